/*
 * Builds each statement in two parallel forms: linhas_ holds the SQL as it reads, exec_ the SQL as
 * it runs, with a marker pair where each value stood. The appending methods extend the last entry
 * of both lists, opening a line first when there is none. Each value also pushes one entry to
 * params_ and one to nomes_. Markers carry no number, so these two lists must stay in the order in
 * which the markers appear in the text.
 */
#include "persistence/sql_comando.h"

#include <cctype>

namespace talvora::persistence {

std::string QuotedStr(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '\'';
  for (char c : text) {
    if (c == '\'') out += '\'';
    out += c;
  }
  out += '\'';
  return out;
}

namespace {

constexpr char kMarcaParametro[] = {kParamMarker, kParamMarkerFim, '\0'};

// Appends SQL text to an executable text, its marker bytes kept as data.
void acrescentarSqlExecutavel(std::string& exec, std::string_view sql) {
  for (char c : sql) {
    // Doubled so that renderPlaceholders gives back one byte. A single one would swallow the byte
    // after it and count as a parameter, shifting every later value by one place.
    if (c == kParamMarker) exec += kParamMarker;
    exec += c;
  }
}

}  // namespace

TSqlComando& TSqlComando::linha(std::string_view sql) {
  linhas_.emplace_back(sql);
  exec_.emplace_back();
  acrescentarSqlExecutavel(exec_.back(), sql);
  return *this;
}

TSqlComando& TSqlComando::mais(std::string_view sql) {
  if (linhas_.empty()) return linha(sql);
  linhas_.back() += sql;
  acrescentarSqlExecutavel(exec_.back(), sql);
  return *this;
}

TSqlComando& TSqlComando::mais(std::string_view sql, std::string_view executavel) {
  if (linhas_.empty()) linha();
  linhas_.back() += sql;
  acrescentarSqlExecutavel(exec_.back(), executavel);
  return *this;
}

TSqlComando& TSqlComando::literal(std::string_view value) {
  if (linhas_.empty()) linha();
  linhas_.back() += QuotedStr(value);
  exec_.back() += kMarcaParametro;
  params_.push_back({TFieldType::ftString, std::string(value), true});
  // A literal has no name, but its empty entry keeps nomes_ in step with params_.
  nomes_.emplace_back();
  return *this;
}

TSqlComando& TSqlComando::literal(std::string_view value, TParamValue comoExecuta) {
  if (linhas_.empty()) linha();
  linhas_.back() += QuotedStr(value);
  exec_.back() += kMarcaParametro;
  params_.push_back(std::move(comoExecuta));
  nomes_.emplace_back();
  return *this;
}

TSqlComando& TSqlComando::parametro(std::string_view name, TParamValue value) {
  if (linhas_.empty()) linha();
  linhas_.back() += ":";
  linhas_.back() += name;
  exec_.back() += kMarcaParametro;
  params_.push_back(std::move(value));
  nomes_.emplace_back(name);
  return *this;
}

namespace {

std::string join(const std::vector<std::string>& lines) {
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) out += '\n';
    out += lines[i];
  }
  return out;
}

// The cast matters because isalnum is undefined for negative values, which bytes of accented
// letters have where char is signed.
bool isNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$'; }

}  // namespace

std::string TSqlComando::texto() const { return join(linhas_); }
std::string TSqlComando::textoExecutavel() const { return join(exec_); }

TSqlComando TSqlComando::bruto(std::string_view text) {
  TSqlComando c;
  c.linha(text);
  return c;
}

TSqlComando TSqlComando::deTexto(std::string_view text) {
  TSqlComando c;
  c.linhas_.emplace_back(text);
  std::string exec;
  exec.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    char ch = text[i];
    if (ch == '\'' || ch == '"') {  // quoted text or identifier: copied whole
      // A doubled quote is content, so the search jumps over both: in 'D''AGUA' it meets the pair
      // at 2 and 3, resumes at 4 and closes at 8. With no closing quote, the rest of the text is
      // copied as quoted.
      size_t end = text.find(ch, i + 1);
      while (end != std::string_view::npos && end + 1 < text.size() && text[end + 1] == ch)
        end = text.find(ch, end + 2);
      end = end == std::string_view::npos ? text.size() : end + 1;
      acrescentarSqlExecutavel(exec, text.substr(i, end - i));
      i = end;
    } else if (ch == '-' && i + 1 < text.size() && text[i + 1] == '-') {
      size_t end = text.find('\n', i);
      end = end == std::string_view::npos ? text.size() : end;
      acrescentarSqlExecutavel(exec, text.substr(i, end - i));
      i = end;
    } else if (ch == '/' && i + 1 < text.size() && text[i + 1] == '*') {
      size_t end = text.find("*/", i + 2);
      end = end == std::string_view::npos ? text.size() : end + 2;
      acrescentarSqlExecutavel(exec, text.substr(i, end - i));
      i = end;
    } else if (ch == ':' && i + 1 < text.size() && isNameChar(text[i + 1]) &&
               !(i > 0 && (text[i - 1] == ':' || isNameChar(text[i - 1])))) {
      // A colon gets here only with a name character after it and neither a colon nor a name
      // character before it, so "x::int" and "10:30" stay plain text.
      size_t end = i + 1;
      while (end < text.size() && isNameChar(text[end])) ++end;
      exec += kMarcaParametro;
      c.nomes_.emplace_back(text.substr(i + 1, end - i - 1));
      // Holds the place with an empty value until the caller sets it through parametros(). A name
      // used twice gets two entries, and both need the value.
      c.params_.emplace_back();
      i = end;
    } else {
      acrescentarSqlExecutavel(exec, text.substr(i, 1));
      ++i;
    }
  }
  c.exec_.push_back(std::move(exec));
  return c;
}

}  // namespace talvora::persistence
