// The 44-digit access key of a fiscal document: state, year and month, issuer,
// model, series, number, emission type, numeric code and check digit.
#pragma once

#include <functional>
#include <string>

#include "platform/datetime.h"

namespace talvora::fiscal {

// Builds the key. A numeric code of 0 or -1 is replaced by a code drawn by
// SortearCodigoNumerico for the number, -2 gives "00000000"; below -2 raises
// EOrvaDFeException.
std::string MontarChaveAcessoDFe(int cUF, TDateTime dataEmissao, const std::string& cnpjCpf, int serie, int numero,
                                 int tpEmis, int cNF, int modelo);

// The digits of a key in groups of four separated by one blank.
std::string FormatarChaveEmGrupos(const std::string& chave);

// Whether the authorities accept `codigo` as the numeric code of the document
// numbered `numero`: from 1 to 99999998, not the number itself, and none of
// the runs anybody could guess (eight equal digits, 12345678, 23456789, ...,
// 90123456, 01234567).
bool CodigoNumericoAceito(long long codigo, int numero);

// A numeric code for the document numbered `numero`, drawn at random until
// one is accepted (CodigoNumericoAceito): nobody can tell a document's key
// from its number.
int SortearCodigoNumerico(int numero);

// Source of the random numeric codes: returns a number from 0 to `limite`
// inclusive. An empty function restores the default generator, the
// operating system's random source.
using GeradorAleatorio = std::function<long long(long long limite)>;
void SetGeradorAleatorio(GeradorAleatorio gerador);

}  // namespace talvora::fiscal
