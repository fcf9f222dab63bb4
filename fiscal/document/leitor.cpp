#include "fiscal/document/leitor.h"

#include <algorithm>
#include <charconv>
#include <cstring>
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

constexpr size_t npos = std::string_view::npos;

std::string_view semBrancos(std::string_view s) {
  const auto branco = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  while (!s.empty() && branco(s.front())) s.remove_prefix(1);
  while (!s.empty() && branco(s.back())) s.remove_suffix(1);
  return s;
}

// The first `agulha` in `texto` from `de`. Over a long text memmem rather than
// find, which calls memchr and memcmp once for every '<' of a document; over a
// short one find, as memmem's set-up would cost more than the search.
size_t achar(std::string_view texto, std::string_view agulha, size_t de = 0) {
  if (de > texto.size()) return npos;
  if (agulha.empty()) return de;
  if (texto.size() - de < 4096) return texto.find(agulha, de);
  const void* p = memmem(texto.data() + de, texto.size() - de, agulha.data(), agulha.size());
  return p ? static_cast<size_t>(static_cast<const char*>(p) - texto.data()) : npos;
}

// The next '<' from `de`: tags lie a few bytes apart, where a call to memchr
// costs more than looking; long texts between them go to memchr.
size_t proximoMenor(std::string_view texto, size_t de) {
  const size_t perto = std::min(texto.size(), de + 16);
  for (; de < perto; ++de)
    if (texto[de] == '<') return de;
  if (de >= texto.size()) return npos;
  const void* p = memchr(texto.data() + de, '<', texto.size() - de);
  return p ? static_cast<size_t>(static_cast<const char*>(p) - texto.data()) : npos;
}

// Whether `texto` at `p`, its ASCII letters upper-cased, reads `maiusculo`.
bool temEm(std::string_view texto, size_t p, std::string_view maiusculo) {
  if (texto.size() - p < maiusculo.size()) return false;
  for (size_t i = 0; i < maiusculo.size(); ++i)
    if (maiusculaAscii(texto[p + i]) != maiusculo[i]) return false;
  return true;
}

// The first tag `agulha` ('<' first) in `texto` from `de`. Over a short text
// each '<' is looked at here, where find would call memcmp for every one of
// them. Over a long one memchr crosses what lies between tags (a huge field
// holds none), faster there than memmem, and memmem searches the markup from
// each '<' found a window at a time, faster there than looking at every '<'.
size_t acharTag(std::string_view texto, std::string_view agulha, size_t de = 0) {
  if (de > texto.size()) return npos;
  if (texto.size() - de < 4096) {
    for (size_t p = proximoMenor(texto, de); p != npos; p = proximoMenor(texto, p + 1)) {
      if (texto.size() - p < agulha.size()) return npos;
      size_t i = 1;
      while (i < agulha.size() && texto[p + i] == agulha[i]) ++i;
      if (i == agulha.size()) return p;
    }
    return npos;
  }
  constexpr size_t kJanela = 64 * 1024;
  for (size_t p = de;;) {
    const void* menor = memchr(texto.data() + p, '<', texto.size() - p);
    if (!menor) return npos;
    p = static_cast<size_t>(static_cast<const char*>(menor) - texto.data());
    const size_t fim = std::min(texto.size(), p + kJanela + agulha.size() - 1);
    const size_t achado = achar(texto.substr(0, fim), agulha, p);
    if (achado != npos || fim == texto.size()) return achado;
    // A tag may start in the window's last bytes and end beyond it.
    p = fim - (agulha.size() - 1);
  }
}

// Where a field's tags first stand in a group, its ASCII letters compared
// upper-cased: the first start tag, the first end tag and the first stop tag,
// each as a search of its own from the group's start would find it; one pass
// over the group's tags finds them all.
struct Marcas {
  size_t abre = npos, fecha = npos, parada = npos;
};

Marcas acharMarcas(std::string_view grupo, std::string_view abre, std::string_view fecha, std::string_view parada) {
  Marcas m;
  for (size_t p = proximoMenor(grupo, 0); p != npos; p = proximoMenor(grupo, p + 1)) {
    if (m.fecha == npos && temEm(grupo, p, fecha)) m.fecha = p;
    if (m.abre == npos && temEm(grupo, p, abre)) m.abre = p;
    if (!parada.empty() && m.parada == npos && temEm(grupo, p, parada)) m.parada = p;
    // A stop tag before the start tag leaves the field absent, whatever follows.
    if (m.abre == npos && m.parada != npos) return m;
    if (m.abre != npos && m.fecha != npos) return m;
  }
  return m;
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

const std::string& TLeitor::rExtrai(int nivel, const std::string& TagInicio, const std::string& TagFim, int item) {
  if (nivel < 1 || nivel > 10) throw std::out_of_range("List index out of bounds (" + std::to_string(nivel) + ")");
  const std::string inicio = trim(TagInicio);
  std::string fim = trim(TagFim);
  if (fim.empty()) fim = inicio;
  const std::string_view fonte = nivel == 1 ? std::string_view(Arquivo) : std::string_view(niveis_[nivel - 1]);
  Grupo.clear();

  // Skip item-1 groups, each up to and including its end tag. A cursor left by
  // an earlier item of the same group in the same text saves skipping those again.
  const std::string fecha = "</" + fim + ">";
  if (nivel > 1 && semFechamento(nivel - 1, fim)) return Grupo;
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
      const size_t p = acharTag(fonte, fecha, cursor->posicao);
      cursor->posicao = p == std::string::npos ? p : p + fecha.size();
      ++cursor->pulados;
    }
    if (cursor->posicao == std::string::npos) return Grupo;
    pos = cursor->posicao;
  }
  const std::string_view s = fonte.substr(pos);

  std::string fechaUsado = fecha;
  size_t pFim = acharTag(s, fecha);
  if (pFim == std::string::npos) {
    fechaUsado.back() = ':';
    pFim = acharTag(s, fechaUsado);
  }
  if (pFim == std::string::npos) return Grupo;
  const std::string_view ate = s.substr(0, pFim + fechaUsado.size() + 1);

  std::string abre = "<" + inicio + ">";
  size_t pInicio = acharTag(ate, abre);
  for (const char outro : {' ', ':'}) {
    if (pInicio != std::string::npos) break;
    abre.back() = outro;
    pInicio = acharTag(ate, abre);
  }
  if (pInicio == std::string::npos || pInicio > pFim) return Grupo;

  std::string_view corte = s.substr(pInicio, pFim + fechaUsado.size() - pInicio);
  while (!corte.empty() && static_cast<unsigned char>(corte.back()) <= ' ') corte.remove_suffix(1);
  niveis_[nivel].assign(corte);
  Grupo.assign(corte);
  geracoes_[nivel] = proximaGeracao_++;
  return Grupo;
}

namespace {

// A tag's name as the field reads compare it: blanks around it cut, its ASCII
// letters upper-cased.
std::string nomeDeTag(std::string_view nome) {
  std::string r(semBrancos(nome));
  for (char& c : r) c = maiusculaAscii(c);
  return r;
}

}  // namespace

std::string_view TLeitor::conteudoDoCampo(const std::string& tag, const std::string& TAGparada) {
  // Tags compare without regard to the case of their ASCII letters. The group
  // may be a whole document: it is searched in place, never copied per field.
  const std::string parada = nomeDeTag(TAGparada);
  Marcas m;
  if (usarIndice(tag, parada)) {
    if (const auto i = indice_.tags.find(tag); i != indice_.tags.end()) {
      m.abre = i->second.abre;
      m.fecha = i->second.fecha;
    }
    if (const auto i = parada.empty() ? indice_.tags.end() : indice_.tags.find(parada); i != indice_.tags.end())
      m.parada = i->second.abre;
  } else {
    m = acharMarcas(Grupo, "<" + tag + ">", "</" + tag + ">", parada.empty() ? parada : "<" + parada + ">");
  }
  if (m.abre == npos || (m.parada != npos && m.parada < m.abre)) return {};
  // The first end tag of the group, wherever it lies: an earlier element of
  // the same name written with attributes leaves this one empty.
  const size_t de = m.abre + tag.size() + 2;
  if (m.fecha == npos || m.fecha < de) return {};
  return semBrancos(std::string_view(Grupo).substr(de, m.fecha - de));
}

bool TLeitor::usarIndice(const std::string& tag, const std::string& parada) {
  // A name holding '>', starting with '/' or longer than any kept would not be
  // found by name.
  constexpr size_t kMaiorGrupo = 64 * 1024, kMaiorNome = 64;
  const auto serve = [](const std::string& n) {
    return n.size() < kMaiorNome && n.find('>') == std::string::npos && (n.empty() || n[0] != '/');
  };
  if (Grupo.size() > kMaiorGrupo || !serve(tag) || !serve(parada)) return false;
  if (Grupo != indice_.texto) {
    indice_.texto = Grupo;
    indice_.montado = false;
    return false;
  }
  if (!indice_.montado) {
    indice_.tags.clear();
    const std::string_view g = Grupo;
    for (size_t p = proximoMenor(g, 0); p != npos; p = proximoMenor(g, p + 1)) {
      const size_t q = g.find('>', p + 1);
      if (q == npos) break;  // no '<' further on is closed either
      if (q - p - 1 > kMaiorNome) continue;
      const bool fecha = g[p + 1] == '/';
      const size_t de = p + (fecha ? 2 : 1);
      std::string nome(g.substr(de, q - de));
      for (char& c : nome) c = maiusculaAscii(c);
      PrimeirasTags& primeiras = indice_.tags[std::move(nome)];
      size_t& marca = fecha ? primeiras.fecha : primeiras.abre;
      if (marca == npos) marca = p;
    }
    indice_.montado = true;
  }
  return true;
}

std::string TLeitor::rTexto(TfscTipoCampo Tipo, const std::string& TAG, const std::string& TAGparada) {
  const std::string_view texto = conteudoDoCampo(nomeDeTag(TAG), TAGparada);
  return Tipo == tcStr ? DecodificarTextoXML(texto) : std::string(texto);
}

bool TLeitor::semFechamento(int nivel, const std::string& fim) {
  // A name holding '>' or ':' is not kept by its whole name.
  if (fim.find_first_of(">:") != std::string::npos) return false;
  FinsDoNivel& f = fins_;
  if (f.nivel != nivel || f.geracao != geracoes_[nivel]) {
    f.nivel = nivel;
    f.geracao = geracoes_[nivel];
    f.montado = false;
    return false;
  }
  if (!f.montado) {
    f.nomes.clear();
    const std::string_view texto = niveis_[nivel];
    for (size_t p = acharTag(texto, "</"); p != npos; p = acharTag(texto, "</", p + 1)) {
      const size_t q = texto.find_first_of(">:", p + 2);
      if (q == npos) break;  // no end tag further on is closed either
      f.nomes.push_back(texto.substr(p + 2, q - p - 2));
    }
    std::sort(f.nomes.begin(), f.nomes.end());
    f.montado = true;
  }
  return !std::binary_search(f.nomes.begin(), f.nomes.end(), std::string_view(fim));
}

Variant TLeitor::rCampo(TfscTipoCampo Tipo, const std::string& TAG, const std::string& TAGparada) {
  const std::string tag = nomeDeTag(TAG);
  const std::string_view texto = conteudoDoCampo(tag, TAGparada);
  if (Tipo == tcStr) return DecodificarTextoXML(texto);
  const std::string conteudo(texto);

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
  // The group may be a whole document: it is read in place, never copied.
  const std::string_view grupo = Grupo;
  size_t p = achar(grupo, atributo);
  const size_t pTag = tag.empty() ? npos : achar(grupo, tag);
  if (pTag != npos && (p == npos || p < pTag)) p = achar(grupo, atributo, pTag);
  if (p == npos) return std::string();

  const std::string_view resto = semBrancos(grupo.substr(p + atributo.size()));
  const size_t aspas = resto.find('"'), apostrofo = resto.find('\'');
  if (aspas == npos && apostrofo == npos) return std::string();
  const char delimitador = (aspas == npos || (apostrofo != npos && apostrofo < aspas)) ? '\'' : '"';
  const size_t de = resto.find(delimitador) + 1;
  const size_t ate = resto.find(delimitador, de);
  if (ate == npos) return std::string();
  const std::string_view valor = semBrancos(resto.substr(de, ate - de));
  if (valor.empty()) return std::string();
  return DecodificarTextoXML(valor);
}

int TLeitor::PosLast(const std::string& SubStr, const std::string& S) {
  if (SubStr.empty()) return 0;
  const size_t p = S.rfind(SubStr);
  return p == std::string::npos ? 0 : static_cast<int>(p) + 1;
}

}  // namespace talvora::fiscal
