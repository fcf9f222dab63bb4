// Reading the lines of an import file strictly, so that a file is stored whole
// or not at all and a refused file says which line to mend and why.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace talvora::app {

// A line of an import file that cannot be stored as it stands; nothing of its
// file is stored. `linha` counts the file's lines from 1 (the header is line 1);
// 0 is the file as a whole (one without data lines).
class EImportacao : public std::runtime_error {
 public:
  EImportacao(size_t linha, const std::string& motivo);
  size_t linha() const { return linha_; }
  const std::string& motivo() const { return motivo_; }
  // The refusal naming the file too, for a log or a message.
  std::string mensagem(const std::string& arquivo) const;

 private:
  size_t linha_;
  std::string motivo_;
};

// A line or a field as a message quotes it (trechoLegivel): what cannot be
// seen named, and a long one cut to its first 40 characters, "…" and its
// length, so that a huge line makes no huge message.
std::string trechoImportacao(std::string_view texto);

class TLinhaImportacao;

// What an import stored: the rows, and the data lines skipped because a field
// they need is empty (blank lines are not counted), the first by its number.
struct TResultadoImportacao {
  size_t gravados = 0;
  size_t ignoradas = 0;
  size_t primeiraIgnorada = 0;
};

// Told the rows stored of all after each one.
using TPassoImportacao = std::function<void(size_t feitas, size_t total)>;

// The lines an import reads before it stores anything: the rows it will store
// and the lines it skips. `exigir` raises EImportacao when no line gave a row
// (the file would store nothing where a table may have been cleared for it):
// a file without data lines is refused as a whole, otherwise at the first line
// skipped, quoted, with `campos`, the fields the import needs.
class TLeituraImportacao {
 public:
  // Line `indice` (of the file's list) gave no row: counted when not blank.
  void ignorar(const std::vector<std::string>& Lista, size_t indice);
  void exigir(const std::vector<std::string>& Lista, size_t linhasLidas, const char* campos) const;
  // `valor`, read from field `campo` (`nome`) of `linha`, is a code the file
  // gives once (a state's or a municipality's): the second line that gives it
  // raises EImportacao naming both lines.
  void unico(const TLinhaImportacao& linha, size_t campo, const std::string& valor, const char* nome);
  TResultadoImportacao resultado(size_t gravados) const { return {gravados, ignoradas_, primeira_}; }

 private:
  size_t ignoradas_ = 0;
  size_t primeira_ = 0;
  std::map<std::pair<size_t, std::string>, size_t> vistos_;  // field and value: the line that gave it
};

// The fields of one line of an import file (split as camposImportacao splits
// it), read against the columns they go to. Each reader raises EImportacao
// naming the line, the field and the reason.
class TLinhaImportacao {
 public:
  // `indice` is the line's index in the file's list of lines.
  TLinhaImportacao(const std::vector<std::string>& Lista, size_t indice, size_t maximo);

  bool vazio(size_t campo) const { return campos_[campo].empty(); }
  // The line's number in the file (the header is line 1).
  size_t numero() const { return numero_; }
  // The field as given. Every reader of a text (this one too) refuses a
  // character the database's Windows-1252 columns cannot hold (an emoji),
  // naming the field and the character, rather than have it stored as "?".
  const std::string& bruto(size_t campo) const;
  // The field as given, or upper-cased; longer than `largura` characters (as
  // it would be stored) is a bad line.
  std::string texto(size_t campo, size_t largura, const char* nome, bool maiusculas = false) const;
  // The same checks of a value made from a field (a name built around it).
  void caber(const std::string& valor, size_t campo, size_t largura, const char* nome) const;
  // An integer column: digits only (a sign allowed) and within the column's range.
  int inteiro(size_t campo, const char* nome) const;
  // A number in the local format (decimal comma).
  double numero(size_t campo, const char* nome) const;
  // The same for a column that takes only values from `minimo` to `maximo`
  // (a price is never negative, nor more than a sale can carry): one outside
  // them is a bad line.
  double numeroEntre(size_t campo, const char* nome, double minimo, double maximo) const;
  // A code of exactly `quantos` digits (an IBGE code); `oQue` says what it
  // codes, for the message.
  const std::string& codigo(size_t campo, size_t quantos, const char* nome, const char* oQue) const;
  [[noreturn]] void recusar(const std::string& motivo) const;

 private:
  // Refuses `valor` (of field `campo`, named `nome` when not null) holding a
  // character Windows-1252 cannot hold.
  void guardavel(const std::string& valor, size_t campo, const char* nome) const;

  size_t numero_;
  std::vector<std::string> campos_;
};

}  // namespace talvora::app
