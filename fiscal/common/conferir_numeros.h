// Plausibility checks of foreign-trade numbers (import declaration, export
// registration, drawback act, RECOPI, NVE). The two-digit years inside them are
// compared with the current year of the program's clock. None of them raises.
#pragma once

#include <string>

namespace talvora::fiscal {

bool ConferirNumeroDI(const std::string& numero);
bool ConferirNumeroDIDV(const std::string& numero);
bool ConferirNumeroRE(const std::string& numero);
bool ConferirNumeroDrawback(const std::string& numero);
bool ConferirNumeroRECOPI(const std::string& numero);
bool ConferirCodigoNVE(const std::string& codigo);

}  // namespace talvora::fiscal
