#include "fiscal/document/leitor.h"

#include <charconv>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "fiscal/common/dfe_exception.h"
#include "fiscal/document/fiscal_util.h"
#include "platform/codepage.h"
#include "platform/datetime.h"
#include "platform/decimal_text.h"
#include "platform/errors.h"
#include "platform/text.h"
#include "platform/text_fill.h"
#include "platform/unicode.h"

namespace talvora::fiscal {

namespace {

char maiusculaAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The first place where `texto`, its ASCII letters upper-cased, holds
// `maiusculo` (already upper-cased), as find on an upper-cased copy would give.
size_t acharSemCaixa(std::string_view texto, std::string_view maiusculo) {
  constexpr size_t npos = std::string_view::npos;
  if (maiusculo.empty()) return 0;
  if (maiusculo.size() > texto.size()) return npos;
  const size_t ultimo = texto.size() - maiusculo.size();
  // A first character without case (the '<' of every tag) is found by memchr.
  const bool primeiroSemCaixa = !(maiusculo[0] >= 'A' && maiusculo[0] <= 'Z');
  for (size_t p = 0; p <= ultimo; ++p) {
    if (primeiroSemCaixa) {
      p = texto.find(maiusculo[0], p);
      if (p == npos || p > ultimo) return npos;
    } else if (maiusculaAscii(texto[p]) != maiusculo[0]) {
      continue;
    }
    size_t i = 1;
    while (i < maiusculo.size() && maiusculaAscii(texto[p + i]) == maiusculo[i]) ++i;
    if (i == maiusculo.size()) return p;
  }
  return npos;
}

std::string decodificarUtf16(std::string_view bytes, bool bigEndian) {
  std::u32string pontos;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto b0 = static_cast<unsigned char>(bytes[i]), b1 = static_cast<unsigned char>(bytes[i + 1]);
    char32_t u = bigEndian ? (b0 << 8 | b1) : (b1 << 8 | b0);
    if (u >= 0xD800 && u <= 0xDBFF && i + 3 < bytes.size()) {
      const auto c0 = static_cast<unsigned char>(bytes[i + 2]), c1 = static_cast<unsigned char>(bytes[i + 3]);
      const char32_t baixo = bigEndian ? (c0 << 8 | c1) : (c1 << 8 | c0);
      if (baixo >= 0xDC00 && baixo <= 0xDFFF) {
        u = 0x10000 + ((u - 0xD800) << 10) + (baixo - 0xDC00);
        i += 2;
      } else {
        u = 0xFFFD;
      }
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      u = 0xFFFD;
    }
    pontos += u;
  }
  return utf8Encode(pontos);
}

std::string juntarLinhas(const std::string& texto) {
  std::string r;
  size_t inicio = 0;
  while (inicio < texto.size()) {
    const size_t fim = texto.find_first_of("\r\n", inicio);
    if (fim == std::string::npos) {
      r += texto.substr(inicio) + "\r\n";
      break;
    }
    r += texto.substr(inicio, fim - inicio) + "\r\n";
    inicio = fim + ((texto[fim] == '\r' && fim + 1 < texto.size() && texto[fim + 1] == '\n') ? 2 : 1);
  }
  return r;
}

// Characters from..from+count-1 (1-based) of a date or time text as a number.
int parte(const std::string& texto, size_t de, size_t quantos) {
  const std::string p = de - 1 < texto.size() ? texto.substr(de - 1, quantos) : std::string();
  return static_cast<int>(strToInt(p));
}

TDateTime lerData(const std::string& c, int ano, int mes, int dia) {
  return EncodeDate(parte(c, ano, 4), parte(c, mes, 2), parte(c, dia, 2));
}

TDateTime lerHora(const std::string& c, int hora, int minuto, int segundo) {
  return EncodeTime(parte(c, hora, 2), parte(c, minuto, 2), parte(c, segundo, 2));
}

}  // namespace

std::string DecodificarConteudoDeArquivo(std::string_view bytes) {
  std::string texto;
  if (startsWith(bytes, "\xEF\xBB\xBF"))
    texto = utf8Encode(utf8Decode(bytes.substr(3)));
  else if (startsWith(bytes, "\xFF\xFE"))
    texto = decodificarUtf16(bytes.substr(2), false);
  else if (startsWith(bytes, "\xFE\xFF"))
    texto = decodificarUtf16(bytes.substr(2), true);
  // The services store documents and answers as UTF-8 without a mark; read as
  // Windows-1252 their accents would double and a signed document would no
  // longer match its signature. Accented Windows-1252 text is practically never valid UTF-8.
  else if (isValidUtf8(bytes))
    texto = std::string(bytes);
  else
    texto = codePageToUtf8(bytes, CodePage::Cp1252);
  return juntarLinhas(texto);
}

std::string CarregarTextoDeArquivo(const std::string& CaminhoArquivo) {
  std::ifstream f(CaminhoArquivo, std::ios::binary);
  if (!f) throw std::runtime_error("Não foi possível abrir o arquivo \"" + CaminhoArquivo + "\"");
  const std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  if (f.bad()) throw std::runtime_error("Não foi possível ler o arquivo \"" + CaminhoArquivo + "\"");
  return DecodificarConteudoDeArquivo(bytes);
}

bool TLeitor::CarregarArquivo(const std::string& CaminhoArquivo) {
  Arquivo = CarregarTextoDeArquivo(CaminhoArquivo);
  return true;
}

bool TLeitor::CarregarArquivo(std::istream& Stream) {
  std::ostringstream s;
  s << Stream.rdbuf();
  Arquivo = s.str();
  return true;
}

uint64_t TLeitor::geracaoDoNivel(int nivel) {
  // Arquivo is the caller's to change at any time: compared with what it was
  // when a cursor last relied on it, a change gives it a new generation.
  if (nivel == 0 && (geracoes_[0] == 0 || Arquivo != arquivoVisto_)) {
    arquivoVisto_ = Arquivo;
    geracoes_[0] = proximaGeracao_++;
  }
  return geracoes_[nivel];
}

std::string TLeitor::rExtrai(int nivel, const std::string& TagInicio, const std::string& TagFim, int item) {
  if (nivel < 1 || nivel > 10) throw std::out_of_range("List index out of bounds (" + std::to_string(nivel) + ")");
  const std::string inicio = trim(TagInicio);
  std::string fim = trim(TagFim);
  if (fim.empty()) fim = inicio;
  const std::string_view fonte = nivel == 1 ? std::string_view(Arquivo) : std::string_view(niveis_[nivel - 1]);
  Grupo.clear();

  // Skip item-1 groups, each up to and including its end tag. A cursor left by
  // an earlier item of the same group in the same text saves skipping those again.
  const std::string fecha = "</" + fim + ">";
  size_t pos = 0;
  if (item > 1) {
    const uint64_t geracao = geracaoDoNivel(nivel - 1);
    Cursor* cursor = nullptr;
    for (Cursor& c : cursores_)
      if (c.nivel == nivel && c.fecha == fecha) cursor = &c;
    if (!cursor) {
      // A handful of groups are walked at once at most; the oldest make room.
      constexpr size_t kMaxCursores = 16;
      if (cursores_.size() == kMaxCursores) cursores_.erase(cursores_.begin());
      cursor = &cursores_.emplace_back();
      cursor->nivel = nivel;
      cursor->fecha = fecha;
    }
    if (cursor->geracao != geracao || cursor->pulados > item - 1) {
      cursor->geracao = geracao;
      cursor->pulados = 0;
      cursor->posicao = 0;
    }
    while (cursor->pulados < item - 1 && cursor->posicao != std::string::npos) {
      const size_t p = fonte.find(fecha, cursor->posicao);
      cursor->posicao = p == std::string::npos ? p : p + fecha.size();
      ++cursor->pulados;
    }
    if (cursor->posicao == std::string::npos) return "";
    pos = cursor->posicao;
  }
  const std::string_view s = fonte.substr(pos);

  std::string fechaUsado = fecha;
  size_t pFim = s.find(fecha);
  if (pFim == std::string::npos) {
    fechaUsado = "</" + fim + ":";
    pFim = s.find(fechaUsado);
  }
  if (pFim == std::string::npos) return "";
  const std::string_view ate = s.substr(0, pFim + fechaUsado.size() + 1);

  size_t pInicio = ate.find("<" + inicio + ">");
  if (pInicio == std::string::npos) pInicio = ate.find("<" + inicio + " ");
  if (pInicio == std::string::npos) pInicio = ate.find("<" + inicio + ":");
  if (pInicio == std::string::npos || pInicio > pFim) return "";

  Grupo = trimRight(s.substr(pInicio, pFim + fechaUsado.size() - pInicio));
  niveis_[nivel] = Grupo;
  geracoes_[nivel] = proximaGeracao_++;
  return Grupo;
}

Variant TLeitor::rCampo(TfscTipoCampo Tipo, const std::string& TAG, const std::string& TAGparada) {
  // Tags compare without regard to the case of their ASCII letters. The group
  // may be a whole document: it is searched in place, never copied per field.
  const std::string tag = asciiUpper(trim(TAG));
  const std::string abre = "<" + tag + ">";
  const size_t pAbre = acharSemCaixa(Grupo, abre);
  std::string conteudo;
  bool achou = pAbre != std::string::npos;
  const std::string parada = asciiUpper(trim(TAGparada));
  if (achou && !parada.empty()) {
    const size_t pParada = acharSemCaixa(Grupo, "<" + parada + ">");
    if (pParada != std::string::npos && pParada < pAbre) achou = false;
  }
  if (achou) {
    // The first end tag of the group, wherever it lies: an earlier element of
    // the same name written with attributes leaves this one empty.
    const size_t pFecha = acharSemCaixa(Grupo, "</" + tag + ">");
    const size_t de = pAbre + abre.size();
    if (pFecha != std::string::npos && pFecha >= de) conteudo = trim(Grupo.substr(de, pFecha - de));
  }

  switch (Tipo) {
    case tcStr: return DecodificarTextoXML(conteudo);
    case tcEsp: return conteudo;
    case tcInt: {
      if (conteudo.empty()) return 0;
      const std::string digitos = ApenasDigitos(conteudo);
      int32_t n = 0;
      const auto [fimNumero, erro] = std::from_chars(digitos.data(), digitos.data() + digitos.size(), n);
      if (digitos.empty() || erro != std::errc() || fimNumero != digitos.data() + digitos.size()) return 0;
      return n;
    }
    case tcDe2:
    case tcDe3:
    case tcDe4:
    case tcDe6:
    case tcDe10: return conteudo.empty() ? 0.0 : TextoParaRealPadrao(conteudo, 0);
    case tcDat: return conteudo.empty() ? 0.0 : lerData(conteudo, 1, 6, 9);
    case tcDatHor: return conteudo.empty() ? 0.0 : lerData(conteudo, 1, 6, 9) + lerHora(conteudo, 12, 15, 18);
    case tcHor: return conteudo.empty() ? 0.0 : lerHora(conteudo, 1, 4, 7);
    case tcDatCFe: return conteudo.empty() ? 0.0 : lerData(conteudo, 1, 5, 7);
    case tcHorCFe: return conteudo.empty() ? 0.0 : lerHora(conteudo, 1, 3, 5);
    case tcDatVcto:
      return conteudo.empty() ? 0.0 : EncodeDate(parte(conteudo, 7, 4), parte(conteudo, 4, 2), parte(conteudo, 1, 2));
    case tcDatHorCFe: return conteudo.empty() ? 0.0 : lerData(conteudo, 1, 5, 7) + lerHora(conteudo, 9, 11, 13);
    case tcBoolStr:
    case tcStrOrig:
    case tcNumStr: break;
  }
  throw EOrvaDFeException("Tag <" + tag + "> com conteúdo inválido. " + conteudo);
}

std::string TLeitor::rCampoCNPJCPF(const std::string& TAGparada) {
  std::string r = rCampo(tcStr, "CNPJ", TAGparada).toString();
  if (trim(r).empty()) r = rCampo(tcStr, "CPF", TAGparada).toString();
  return r;
}

Variant TLeitor::rAtributo(const std::string& Atributo, const std::string& Tag) {
  const std::string atributo = trim(Atributo), tag = trim(Tag);
  if (atributo.empty()) return std::string();
  size_t p = Grupo.find(atributo);
  const size_t pTag = tag.empty() ? std::string::npos : Grupo.find(tag);
  if (pTag != std::string::npos && (p == std::string::npos || p < pTag)) p = Grupo.find(atributo, pTag);
  if (p == std::string::npos) return std::string();

  const std::string resto = trim(std::string_view(Grupo).substr(p + atributo.size()));
  const size_t aspas = resto.find('"'), apostrofo = resto.find('\'');
  if (aspas == std::string::npos && apostrofo == std::string::npos) return std::string();
  const char delimitador =
      (aspas == std::string::npos || (apostrofo != std::string::npos && apostrofo < aspas)) ? '\'' : '"';
  const size_t de = resto.find(delimitador) + 1;
  const size_t ate = resto.find(delimitador, de);
  if (ate == std::string::npos) return std::string();
  const std::string valor = trim(resto.substr(de, ate - de));
  if (valor.empty()) return std::string();
  return DecodificarTextoXML(valor);
}

int TLeitor::PosLast(const std::string& SubStr, const std::string& S) {
  if (SubStr.empty()) return 0;
  const size_t p = S.rfind(SubStr);
  return p == std::string::npos ? 0 : static_cast<int>(p) + 1;
}

}  // namespace talvora::fiscal
