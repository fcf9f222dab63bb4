/*
 * Reads the fields of an import file's lines and refuses what cannot be stored, with a message
 * naming line and field. TLinhaImportacao holds one split line, and its readers end in recusar,
 * which throws, so a value they return has passed their checks. TLeituraImportacao follows the
 * file as a whole: ignorar notes skipped lines, unico finds repeated values, and exigir, given the
 * count of lines read, refuses a file that yielded none. Indexes start at 0 in the code and at 1
 * in messages.
 */
#include "registry/importacao.h"

#include <limits>

#include "platform/codepage.h"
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

std::string trechoImportacao(std::string_view texto) { return trechoLegivel(texto); }

void TLeituraImportacao::ignorar(const std::vector<std::string>& Lista, size_t indice) {
  // Blank lines are not counted, so a file with nothing else below its header is reported as
  // having no data.
  if (Lista.at(indice).find_first_not_of(" \t\r") == std::string::npos) return;
  // Only the first skipped line is remembered, as a 1-based number, for exigir to quote.
  if (ignoradas_++ == 0) primeira_ = indice + 1;
}

void TLeituraImportacao::exigir(const std::vector<std::string>& Lista, size_t linhasLidas, const char* campos) const {
  if (linhasLidas > 0) return;
  if (ignoradas_ == 0)
    throw EImportacao(0, "o arquivo não tem linhas de dados além do cabeçalho; nada foi importado.");
  // `Lista` must be the list that ignorar was given, since primeira_ is turned back into an index
  // of it.
  throw EImportacao(primeira_, "\"" + trechoImportacao(Lista.at(primeira_ - 1)) + "\" não tem " + campos +
                                   "; nenhuma linha do arquivo pôde ser importada.");
}

namespace {
std::string nomeDoCampo(size_t campo, const char* nome) {
  std::string dito = "o campo " + std::to_string(campo + 1);
  return nome ? dito + " (" + nome + ")" : dito;
}
}  // namespace

TLinhaImportacao::TLinhaImportacao(const std::vector<std::string>& Lista, size_t indice, size_t maximo)
    : numero_(indice + 1), campos_(camposImportacao(Lista.at(indice), maximo)) {}

const std::string& TLinhaImportacao::bruto(size_t campo) const {
  // No column name is known here, so a refusal gives the field number alone.
  guardavel(campos_[campo], campo, nullptr);
  return campos_[campo];
}

// The text columns are Windows-1252: a character they cannot hold would be
// stored as "?" without a word.
void TLinhaImportacao::guardavel(const std::string& valor, size_t campo, const char* nome) const {
  if (const std::string fora = foraDoWindows1252(valor); !fora.empty())
    recusar(recusaForaDoWindows1252(nomeDoCampo(campo, nome), fora, "no arquivo e importe-o de novo."));
}

void TLeituraImportacao::unico(const TLinhaImportacao& linha, size_t campo, const std::string& valor,
                               const char* nome) {
  // The key joins field and value, so equal values in different columns do not clash. On a repeat
  // try_emplace keeps the first entry, whose line number the message quotes.
  const auto [onde, novo] = vistos_.try_emplace({campo, valor}, linha.numero());
  if (!novo)
    linha.recusar(nomeDoCampo(campo, nome) + " \"" + trechoImportacao(valor) + "\" já está na linha " +
                  std::to_string(onde->second) + "; deixe só uma das duas linhas.");
}

void TLinhaImportacao::recusar(const std::string& motivo) const { throw EImportacao(numero_, motivo); }

void TLinhaImportacao::caber(const std::string& valor, size_t campo, size_t largura, const char* nome) const {
  guardavel(valor, campo, nome);
  // The width counts characters, not bytes: "São" is 3, though it takes 4 bytes.
  const size_t n = utf8Length(valor);
  if (n > largura)
    recusar(nomeDoCampo(campo, nome) + " tem " + std::to_string(n) + " caracteres, o máximo é " +
            std::to_string(largura) + ".");
}

std::string TLinhaImportacao::texto(size_t campo, size_t largura, const char* nome, bool maiusculas) const {
  // The text is checked as the file has it, then caber checks it again after the case change,
  // because that is the form returned.
  guardavel(campos_[campo], campo, nome);
  std::string v = maiusculas ? unicodeUpper(campos_[campo]) : campos_[campo];
  caber(v, campo, largura, nome);
  return v;
}

int TLinhaImportacao::inteiro(size_t campo, const char* nome) const {
  const std::string& v = campos_[campo];
  long long n = 0;
  // Turns the general conversion error into one that names line and field. recusar throws, so the
  // 0 in `n` is never returned for a bad text.
  try {
    n = strToInt(v);
  } catch (const EConvertError&) {
    recusar(nomeDoCampo(campo, nome) + " \"" + trechoImportacao(v) + "\" não é um número inteiro.");
  }
  // strToInt reads 64 bits; 3000000000 passes it but would not survive the cast to int.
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
  // Both limits are themselves accepted. A minimum of 0 gets its own wording, so the user reads
  // "negative" and not "less than 0".
  if (n < minimo)
    recusar(minimo == 0 ? dito + " é negativo: o campo não aceita valores negativos."
                        : dito + " é menor que " + FormatFloat("#,##0.##", minimo) + ", o menor valor que o campo aceita.");
  if (n > maximo)
    recusar(dito + " passa de " + FormatFloat("#,##0.##", maximo) + ", o maior valor que o campo aceita.");
  return n;
}

const std::string& TLinhaImportacao::codigo(size_t campo, size_t quantos, const char* nome, const char* oQue) const {
  const std::string& v = campos_[campo];
  // The length must match exactly and no sign or blank is allowed: with `quantos` 8, "1234567" is
  // refused. The code stays text, which keeps its leading zeros, and the reference returned is
  // valid only as long as this line object.
  if (v.size() != quantos || v.find_first_not_of("0123456789") != std::string::npos)
    recusar(nomeDoCampo(campo, nome) + " \"" + trechoImportacao(v) + "\" não é " + oQue + ": são " +
            std::to_string(quantos) + " dígitos.");
  return v;
}

}  // namespace talvora::app
