#include "fiscal/common/chave_acesso.h"

#include <chrono>
#include <random>

#include "fiscal/common/dfe_exception.h"
#include "fiscal/common/modulo11.h"
#include "platform/text.h"

namespace talvora::fiscal {

namespace {

GeradorAleatorio& geradorAtual() {
  static GeradorAleatorio gerador;
  return gerador;
}

long long sortear(long long limite) {
  if (const auto& g = geradorAtual()) return g(limite);
  static std::mt19937_64 motor(static_cast<std::mt19937_64::result_type>(
      std::chrono::system_clock::now().time_since_epoch().count() ^ std::random_device{}()));
  return std::uniform_int_distribution<long long>(0, limite)(motor);
}

// Zero-filled to `largura`; a longer text keeps its leftmost characters.
std::string inteiroComZeros(long long valor, size_t largura) {
  const std::string s = std::to_string(valor);
  return s.size() >= largura ? s.substr(0, largura) : std::string(largura - s.size(), '0') + s;
}

}  // namespace

void SetGeradorAleatorio(GeradorAleatorio gerador) { geradorAtual() = std::move(gerador); }

std::string MontarChaveAcessoDFe(int cUF, TDateTime dataEmissao, const std::string& cnpjCpf, int serie, int numero,
                                 int tpEmis, int cNF, int modelo) {
  if (cNF < -2) throw EOrvaDFeException("Código Numérico inválido, Chave não Gerada");
  long long codigo = cNF;
  if (codigo == -1) codigo = 0;
  if (codigo == 0) {
    do codigo = sortear(99999998);
    while (codigo == 0);
  } else if (codigo == -2) {
    codigo = 0;
  }

  int ano = 0, mes = 0, dia = 0;
  DecodeDate(dataEmissao, ano, mes, dia);
  std::string documento = onlyDigits(cnpjCpf);
  documento = documento.size() >= 14 ? documento.substr(0, 14) : std::string(14 - documento.size(), '0') + documento;

  const std::string chave = inteiroComZeros(cUF, 2) + inteiroComZeros(ano % 100, 2) + inteiroComZeros(mes, 2) +
                            documento + inteiroComZeros(modelo, 2) + inteiroComZeros(serie, 3) +
                            inteiroComZeros(numero, 9) + inteiroComZeros(tpEmis, 1) + inteiroComZeros(codigo, 8);
  return chave + std::to_string(DigitoModulo11(chave));
}

std::string FormatarChaveEmGrupos(const std::string& chave) {
  const std::string d = onlyDigits(chave);
  std::string r;
  for (size_t i = 0; i < d.size(); i += 4) {
    if (i > 0) r += ' ';
    r += d.substr(i, 4);
  }
  return r;
}

TPartesChave LerChaveAcesso(const std::string& chave) {
  TPartesChave p;
  const std::string d = onlyDigits(chave);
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
  p.digito = numero(43, 1);
  return p;
}

}  // namespace talvora::fiscal
