#include "ui/busca_texto.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "platform/number_format.h"
#include "platform/text.h"
#include "platform/unicode.h"

namespace talvora::app {

namespace {

using persistence::TOperatorSQL;
using persistence::TTipoPropriedade;

// Longer than any number, date or time the database writes as text.
constexpr size_t kTextoDeValor = 32;

bool soCom(std::string_view texto, std::string_view permitidos) {
  return std::all_of(texto.begin(), texto.end(), [&](char c) { return permitidos.find(c) != std::string_view::npos; });
}

// A whole number the column's type holds: an optional sign and digits.
bool inteiro(const std::string& texto) {
  if (texto.empty() || texto.size() > 20) return false;
  const size_t inicio = texto[0] == '-' || texto[0] == '+' ? 1 : 0;
  if (inicio == texto.size() || !soCom(std::string_view(texto).substr(inicio), "0123456789")) return false;
  errno = 0;
  char* fim = nullptr;
  std::strtoll(texto.c_str(), &fim, 10);
  return errno == 0 && fim == texto.c_str() + texto.size();
}

// A number as the database reads it from text: the decimal point is ".".
bool numero(const std::string& texto) {
  if (texto.empty() || texto.size() > kTextoDeValor || !soCom(texto, "0123456789+-.eE")) return false;
  double v = 0;
  return DecimalTextToDouble(texto, v);
}

}  // namespace

bool textoPodeAchar(const persistence::TClassTabela& classe, const std::string& campo, std::string_view texto,
                    TOperatorSQL tipo) {
  const persistence::TPropriedade* coluna = classe.propriedade(trim(campo));
  if (!coluna) return true;
  const std::string valor = trim(std::string(texto));
  const bool parte = tipo == TOperatorSQL::like;
  switch (coluna->tipo) {
    case TTipoPropriedade::Integer:
    case TTipoPropriedade::Int64:
      // The text of a whole number holds digits and a sign only.
      return parte ? valor.size() <= kTextoDeValor && soCom(valor, "0123456789-") : inteiro(valor);
    case TTipoPropriedade::Floating:
      return parte ? valor.size() <= kTextoDeValor && soCom(valor, "0123456789-.eE+") : numero(valor);
    case TTipoPropriedade::Date:
    case TTipoPropriedade::Time:
    case TTipoPropriedade::DateTime:
      return valor.size() <= kTextoDeValor && soCom(valor, "0123456789-./: ");
    case TTipoPropriedade::Text: {
      const int tamanho = coluna->info ? coluna->info->Size : 0;
      return tamanho <= 0 || utf8Length(valor) <= static_cast<size_t>(tamanho);
    }
  }
  return true;
}

}  // namespace talvora::app
