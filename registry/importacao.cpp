#include "registry/importacao.h"

#include <limits>

#include "platform/errors.h"
#include "platform/number_format.h"
#include "platform/text.h"
#include "platform/unicode.h"
#include "registry/model_catalogo.h"

namespace talvora::app {

EImportacao::EImportacao(size_t linha, const std::string& motivo)
    : std::runtime_error("Linha " + std::to_string(linha) + ": " + motivo), linha_(linha), motivo_(motivo) {}

std::string EImportacao::mensagem(const std::string& arquivo) const {
  return "Arquivo \"" + arquivo + "\" recusado, linha " + std::to_string(linha_) + ": " + motivo_;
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
    recusar(nomeDoCampo(campo, nome) + " \"" + v + "\" não é um número inteiro.");
  }
  if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
    recusar(nomeDoCampo(campo, nome) + " \"" + v + "\" está fora do intervalo de um número inteiro.");
  return static_cast<int>(n);
}

double TLinhaImportacao::numero(size_t campo, const char* nome) const {
  const std::string& v = campos_[campo];
  double n = 0;
  if (!TryStrToFloat(v, n)) recusar(nomeDoCampo(campo, nome) + " \"" + v + "\" não é um número.");
  return n;
}

}  // namespace talvora::app
