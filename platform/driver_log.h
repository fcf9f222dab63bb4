// Diagnostic logs of the device drivers: control bytes shown readably, lines
// appended to a log file. Logging never fails the operation it records.
#pragma once

#include <string>
#include <string_view>

namespace talvora {

// Control bytes as "[ESC]", "[LF]" and the like, bytes 32..126 as themselves,
// every other byte as "[" + its decimal value + "]".
std::string TraduzirControles(std::string_view bytes);

// Appends the line and CR LF to the file; write errors are swallowed.
void AcrescentarLinhaAoLog(const std::string& arquivo, std::string_view linha);

}  // namespace talvora
