/*
 * Builds, formats and reads the 44-digit access key of a fiscal document. MontarChaveAcessoDFe
 * joins fixed-width fields into 43 digits, drawing the numeric code when the caller gives none,
 * and adds the modulo 11 digit; LerChaveAcesso cuts the same positions apart again, so the two
 * layouts must change together. The draw uses the kernel's random source unless
 * SetGeradorAleatorio has installed another generator, which then serves the whole process.
 */
#include "fiscal/common/chave_acesso.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdint>
#include <stdexcept>

#include "fiscal/common/dfe_exception.h"
#include "fiscal/common/modulo11.h"
#include "platform/text.h"

namespace talvora::fiscal {

namespace {

GeradorAleatorio& geradorAtual() {
  static GeradorAleatorio gerador;
  return gerador;
}

// 64 bits from the kernel's random source (never a clock or a counter).
uint64_t bitsAleatorios() {
  uint64_t valor = 0;
  auto* p = reinterpret_cast<unsigned char*>(&valor);
  size_t lidos = 0;
  while (lidos < sizeof valor) {
    // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop
    // fills the rest.
    const ssize_t n = getrandom(p + lidos, sizeof valor - lidos, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("Fonte aleatória do sistema indisponível: código numérico da chave não sorteado");
    }
    lidos += static_cast<size_t>(n);
  }
  return valor;
}

long long sortear(long long limite) {
  if (const auto& g = geradorAtual()) return g(limite);
  // Drawn over the largest multiple of the range, so every code is as likely.
  const uint64_t faixa = static_cast<uint64_t>(limite) + 1;
  // With a source of 0 to 255 and a range of 100, teto would be 200: keeping 200 to 255 would
  // favour the results 0 to 55.
  const uint64_t teto = UINT64_MAX - UINT64_MAX % faixa;
  uint64_t v = 0;
  do v = bitsAleatorios();
  while (v >= teto);
  return static_cast<long long>(v % faixa);
}

// Zero-filled to `largura`; a longer text keeps its leftmost characters.
std::string inteiroComZeros(long long valor, size_t largura) {
  const std::string s = std::to_string(valor);
  return s.size() >= largura ? s.substr(0, largura) : std::string(largura - s.size(), '0') + s;
}

}  // namespace

// An empty generator brings the kernel's source back.
void SetGeradorAleatorio(GeradorAleatorio gerador) { geradorAtual() = std::move(gerador); }

bool CodigoNumericoAceito(long long codigo, int numero) {
  if (codigo < 1 || codigo > 99999998 || codigo == numero) return false;
  const std::string d = inteiroComZeros(codigo, 8);
  // Refuses one repeated digit, as in 11111111; the loop below refuses runs such as 12345678 or
  // 89012345.
  if (d.find_first_not_of(d[0]) == std::string::npos) return false;
  // Each digit one more than the one before it, 9 going on to 0.
  for (size_t i = 1; i < d.size(); ++i)
    if (d[i] - '0' != (d[i - 1] - '0' + 1) % 10) return true;
  return false;
}

int SortearCodigoNumerico(int numero) {
  long long codigo = 0;
  // An installed generator must sooner or later yield an accepted code, or this does not end.
  do codigo = sortear(99999998);
  while (!CodigoNumericoAceito(codigo, numero));
  return static_cast<int>(codigo);
}

std::string MontarChaveAcessoDFe(int cUF, TDateTime dataEmissao, const std::string& cnpjCpf, int serie, int numero,
                                 int tpEmis, int cNF, int modelo) {
  if (cNF < -2) throw EOrvaDFeException("Código Numérico inválido, Chave não Gerada");
  long long codigo = cNF;
  // -1 and 0 both ask for a draw, while -2 asks for the code 00000000; a positive code is used as
  // given.
  if (codigo == -1) codigo = 0;
  if (codigo == 0) {
    codigo = SortearCodigoNumerico(numero);
  } else if (codigo == -2) {
    codigo = 0;
  }

  int ano = 0, mes = 0, dia = 0;
  DecodeDate(dataEmissao, ano, mes, dia);
  std::string documento = onlyDigits(cnpjCpf);
  // An 11-digit CPF gets three leading zeros to fill the 14 places.
  documento = documento.size() >= 14 ? documento.substr(0, 14) : std::string(14 - documento.size(), '0') + documento;

  const std::string chave = inteiroComZeros(cUF, 2) + inteiroComZeros(ano % 100, 2) + inteiroComZeros(mes, 2) +
                            documento + inteiroComZeros(modelo, 2) + inteiroComZeros(serie, 3) +
                            inteiroComZeros(numero, 9) + inteiroComZeros(tpEmis, 1) + inteiroComZeros(codigo, 8);
  return chave + std::to_string(DigitoModulo11(chave));
}

std::string FormatarChaveEmGrupos(const std::string& chave) {
  const std::string d = onlyDigits(chave);
  std::string r;
  // 44 digits give 11 groups; "12345" gives "1234 5".
  for (size_t i = 0; i < d.size(); i += 4) {
    if (i > 0) r += ' ';
    r += d.substr(i, 4);
  }
  return r;
}

TPartesChave LerChaveAcesso(const std::string& chave) {
  TPartesChave p;
  const std::string d = onlyDigits(chave);
  // Separators are already gone, so a key in groups is accepted too. With any other length
  // completa is not set.
  if (d.size() != 44) return p;
  const auto numero = [&d](size_t inicio, size_t tamanho) { return std::stoi(d.substr(inicio, tamanho)); };
  p.completa = true;
  p.digitos = d;
  p.uf = numero(0, 2);
  p.anoMes = d.substr(2, 4);
  p.ano = 2000 + numero(2, 2);
  p.mes = numero(4, 2);
  p.cnpjCpf = d.substr(6, 14);
  p.modelo = d.substr(20, 2);
  p.serie = numero(22, 3);
  p.numero = numero(25, 9);
  p.tipoEmissao = numero(34, 1);
  p.codigo = numero(35, 8);
  // Only read here, not compared with the computed digit.
  p.digito = numero(43, 1);
  return p;
}

}  // namespace talvora::fiscal
