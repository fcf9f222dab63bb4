// A statement as the framework builds it: the lines of its SQL text as the
// database would read them with values written in (quoted literals, :NAME
// parameters), and, beside it, the same statement with every value taken out
// as a bound parameter. The first is what tests and logs show; the second is
// what runs, so no typed text ever becomes SQL and the prepared form is reused.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "persistence/value.h"

namespace talvora::persistence {

// The one quoting helper for text spliced into SQL: between single quotes,
// every single quote doubled ("D'AGUA" gives 'D''AGUA').
std::string QuotedStr(std::string_view text);

// Marks a parameter's place in the executable text; drivers replace it with
// their own placeholder. The statement's own bytes may hold this byte too (a
// quoted text is data), so in the executable text it always opens a pair: the
// byte twice is the byte itself, the byte and kParamMarkerFim is a parameter.
inline constexpr char kParamMarker = '\x01';
inline constexpr char kParamMarkerFim = '?';

class TSqlComando {
 public:
  TSqlComando() = default;
  // A raw text run as it stands (DDL and PSQL bodies keep their colons).
  static TSqlComando bruto(std::string_view text);
  // A text whose ":NAME" outside quotes and comments become parameters.
  static TSqlComando deTexto(std::string_view text);

  // Starts a new line with plain SQL.
  TSqlComando& linha(std::string_view sql = "");
  // Appends plain SQL to the current line.
  TSqlComando& mais(std::string_view sql);
  // Appends SQL that runs differently from how it reads (a driver's own spelling).
  TSqlComando& mais(std::string_view sql, std::string_view executavel);
  // Appends a text value that the SQL shows as a quoted literal.
  TSqlComando& literal(std::string_view value);
  // The same, run with a value of the column's own type (an integer column
  // compared with an integer), which the literal's text would give anyway.
  TSqlComando& literal(std::string_view value, TParamValue comoExecuta);
  // Appends a named parameter (":NAME") with its value.
  TSqlComando& parametro(std::string_view name, TParamValue value);

  const std::vector<std::string>& linhas() const { return linhas_; }
  // The lines joined with line breaks.
  std::string texto() const;
  // The text with a marker per parameter, and the parameters in marker order.
  std::string textoExecutavel() const;
  const std::vector<TParamValue>& parametros() const { return params_; }
  // Names of the parameters in marker order ("" for literals).
  const std::vector<std::string>& nomesParametros() const { return nomes_; }
  std::vector<TParamValue>& parametros() { return params_; }

 private:
  std::vector<std::string> linhas_;
  std::vector<std::string> exec_;
  std::vector<TParamValue> params_;
  std::vector<std::string> nomes_;
};

// Replaces every parameter marker with what `placeholder(i)` gives for the
// i-th parameter (0-based), and gives the statement's own bytes back as they were.
template <class F>
std::string renderPlaceholders(std::string_view exec, F placeholder) {
  std::string out;
  out.reserve(exec.size() + 16);
  size_t i = 0;
  for (size_t k = 0; k < exec.size(); ++k) {
    if (exec[k] != kParamMarker) {
      out += exec[k];
    } else if (++k < exec.size() && exec[k] == kParamMarker) {
      out += kParamMarker;
    } else {
      out += placeholder(i++);
    }
  }
  return out;
}

}  // namespace talvora::persistence
