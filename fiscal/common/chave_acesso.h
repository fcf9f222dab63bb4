// The 44-digit access key of a fiscal document: state, year and month, issuer,
// model, series, number, emission type, numeric code and check digit.
#pragma once

#include <functional>
#include <string>

#include "platform/datetime.h"

namespace talvora::fiscal {

// Builds the key. A numeric code of 0 or -1 is replaced by a random code from
// 1 to 99999998, -2 gives "00000000"; below -2 raises EOrvaDFeException.
std::string MontarChaveAcessoDFe(int cUF, TDateTime dataEmissao, const std::string& cnpjCpf, int serie, int numero,
                                 int tpEmis, int cNF, int modelo);

// The digits of a key in groups of four separated by one blank.
std::string FormatarChaveEmGrupos(const std::string& chave);

// Source of the random numeric codes: returns a number from 0 to `limite`
// inclusive. An empty function restores the default generator, seeded once
// from the clock.
using GeradorAleatorio = std::function<long long(long long limite)>;
void SetGeradorAleatorio(GeradorAleatorio gerador);

}  // namespace talvora::fiscal
