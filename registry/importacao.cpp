#include "registry/importacao.h"

#include <limits>

#include "platform/errors.h"
#include "platform/number_format.h"
#include "platform/text.h"
#include "platform/unicode.h"
#include "registry/model_catalogo.h"

namespace talvora::app {

EImportacao::EImportacao(size_t linha, const std::string& motivo)
    : std::runtime_error(linha == 0 ? motivo : "Linha " + std::to_string(linha) + ": " + motivo),
      linha_(linha),
      motivo_(motivo) {}

std::string EImportacao::mensagem(const std::string& arquivo) const {
  if (linha_ == 0) return "Arquivo \"" + arquivo + "\" recusado: " + motivo_;
  return "Arquivo \"" + arquivo + "\" recusado, linha " + std::to_string(linha_) + ": " + motivo_;
}

std::string trechoImportacao(std::string_view texto) {
  constexpr size_t kMaximo = 40;
  // Lines are UTF-8 once read; a field cut from one may not be, and is cut by bytes.
  if (!isValidUtf8(texto))
    return texto.size() <= kMaximo ? std::string(texto) : std::string(texto.substr(0, kMaximo)) + "...";
  if (utf8Length(texto) <= kMaximo) return std::string(texto);
  return utf8Left(texto, kMaximo) + "...";
}

void TLeituraImportacao::ignorar(const std::vector<std::string>& Lista, size_t indice) {
  if (Lista.at(indice).find_first_not_of(" \t\r") == std::string::npos) return;
  if (ignoradas_++ == 0) primeira_ = indice + 1;
}

void TLeituraImportacao::exigir(const std::vector<std::string>& Lista, size_t linhasLidas, const char* campos) const {
  if (linhasLidas > 0) return;
  if (ignoradas_ == 0)
    throw EImportacao(0, "o arquivo não tem linhas de dados além do cabeçalho; nada foi importado.");
  throw EImportacao(primeira_, "\"" + trechoImportacao(Lista.at(primeira_ - 1)) + "\" não tem " + campos +
                                   "; nenhuma linha do arquivo pôde ser importada.");
}

TLinhaImportacao::TLinhaImportacao(const std::vector<std::string>& Lista, size_t indice, size_t maximo)
    : numero_(indice + 1), campos_(camposImportacao(Lista.at(indice), maximo)) {}

void TLinhaImportacao::recusar(const std::string& motivo) const { throw EImportacao(numero_, motivo); }

namespace {
std::string nomeDoCampo(size_t campo, const char* nome) {
  return "o campo " + std::to_string(campo + 1) + " (" + nome + ")";
}
}  // namespace

void TLinhaImportacao::caber(const std::string& valor, size_t campo, size_t largura, const char* nome) const {
  const size_t n = utf8Length(valor);
  if (n > largura)
    recusar(nomeDoCampo(campo, nome) + " tem " + std::to_string(n) + " caracteres, o máximo é " +
            std::to_string(largura) + ".");
}

std::string TLinhaImportacao::texto(size_t campo, size_t largura, const char* nome, bool maiusculas) const {
  std::string v = maiusculas ? unicodeUpper(campos_[campo]) : campos_[campo];
  caber(v, campo, largura, nome);
  return v;
}

int TLinhaImportacao::inteiro(size_t campo, const char* nome) const {
  const std::string& v = campos_[campo];
  long long n = 0;
  try {
    n = strToInt(v);
  } catch (const EConvertError&) {
    recusar(nomeDoCampo(campo, nome) + " \"" + trechoImportacao(v) + "\" não é um número inteiro.");
  }
  if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
    recusar(nomeDoCampo(campo, nome) + " \"" + trechoImportacao(v) + "\" está fora do intervalo de um número inteiro.");
  return static_cast<int>(n);
}

double TLinhaImportacao::numero(size_t campo, const char* nome) const {
  const std::string& v = campos_[campo];
  double n = 0;
  if (!TryStrToFloat(v, n)) recusar(nomeDoCampo(campo, nome) + " \"" + trechoImportacao(v) + "\" não é um número.");
  return n;
}

double TLinhaImportacao::numeroEntre(size_t campo, const char* nome, double minimo, double maximo) const {
  const double n = numero(campo, nome);
  const std::string dito = nomeDoCampo(campo, nome) + " \"" + trechoImportacao(campos_[campo]) + "\"";
  if (n < minimo)
    recusar(minimo == 0 ? dito + " é negativo: o campo não aceita valores negativos."
                        : dito + " é menor que " + FormatFloat("#,##0.##", minimo) + ", o menor valor que o campo aceita.");
  if (n > maximo)
    recusar(dito + " passa de " + FormatFloat("#,##0.##", maximo) + ", o maior valor que o campo aceita.");
  return n;
}

const std::string& TLinhaImportacao::codigo(size_t campo, size_t quantos, const char* nome, const char* oQue) const {
  const std::string& v = campos_[campo];
  if (v.size() != quantos || v.find_first_not_of("0123456789") != std::string::npos)
    recusar(nomeDoCampo(campo, nome) + " \"" + trechoImportacao(v) + "\" não é " + oQue + ": são " +
            std::to_string(quantos) + " dígitos.");
  return v;
}

}  // namespace talvora::app
