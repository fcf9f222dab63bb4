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

// The parts of an access key, read by their places: state (digits 1-2), year
// and month of issue (3-6), issuer's CNPJ or CPF (7-20), model (21-22),
// series (23-25), number (26-34), emission type (35), numeric code (36-43)
// and check digit (44). Only a key of 44 digits (other characters dropped)
// is read: any other leaves `completa` false and every part empty or 0. The
// check digit is not checked (ChaveAcessoValida does).
struct TPartesChave {
  bool completa = false;
  std::string digitos;  // the 44 digits
  int uf = 0;
  std::string anoMes;  // "AAMM", as the key carries it
  int ano = 0;         // 2000 + AA
  int mes = 0;
  std::string cnpjCpf;  // 14 digits
  std::string modelo;   // "55", "65", ...
  int serie = 0;
  int numero = 0;
  int tipoEmissao = 0;
  int codigo = 0;  // cNF
  int digito = 0;
};
TPartesChave LerChaveAcesso(const std::string& chave);

}  // namespace talvora::fiscal
