#include "fiscal/document/leitor.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <unordered_map>

#include "fiscal/common/dfe_exception.h"
#include "fiscal/document/fiscal_util.h"
#include "platform/codepage.h"
#include "platform/datetime.h"
#include "platform/decimal_text.h"
#include "platform/errors.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/text_fill.h"
#include "platform/unicode.h"
#include "platform/xml_declaracao.h"

namespace talvora::fiscal {

namespace {

constexpr char maiusculaAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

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
  std::string r;
  r.reserve(bytes.size() + bytes.size() / 2);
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
    utf8Append(r, u);
  }
  return r;
}

// The lines of `texto` (ended by CR LF, CR or LF) each followed by CR LF, in
// one pass into a text of the exact size.
std::string juntarLinhas(std::string_view texto) {
  const auto quebra = [](char c) { return c == '\r' || c == '\n'; };
  const auto proxima = [&](size_t de) {
    while (de < texto.size() && !quebra(texto[de])) ++de;
    return de;
  };
  const auto depoisDa = [&](size_t fim) {
    return fim + ((texto[fim] == '\r' && fim + 1 < texto.size() && texto[fim + 1] == '\n') ? 2 : 1);
  };
  size_t tamanho = 0;
  for (size_t inicio = 0; inicio < texto.size();) {
    const size_t fim = proxima(inicio);
    tamanho += fim - inicio + 2;
    if (fim == texto.size()) break;
    inicio = depoisDa(fim);
  }
  std::string r;
  r.reserve(tamanho);
  for (size_t inicio = 0; inicio < texto.size();) {
    const size_t fim = proxima(inicio);
    r.append(texto, inicio, fim - inicio).append("\r\n");
    if (fim == texto.size()) break;
    inicio = depoisDa(fim);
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

size_t AcharTexto(std::string_view texto, std::string_view agulha, size_t de) {
  return agulha.starts_with('<') ? acharTag(texto, agulha, de) : achar(texto, agulha, de);
}

std::string ProblemaDeXml(std::string_view texto) {
  std::vector<std::string_view> abertos;
  bool raiz = false;
  const auto nomeValido = [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' ||
           c == '-' || c == '.' || static_cast<unsigned char>(c) >= 0x80;
  };
  const auto branco = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  size_t p = texto.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  while (p < texto.size()) {
    const size_t lt = texto.find('<', p);
    const std::string_view entre = texto.substr(p, lt == std::string_view::npos ? std::string_view::npos : lt - p);
    if (abertos.empty())
      for (char c : entre)
        if (!branco(c)) return raiz ? "texto depois do fim do documento" : "texto antes do início do documento";
    if (lt == std::string_view::npos) break;
    const std::string_view resto = texto.substr(lt);
    const auto pular = [&](std::string_view fim, const char* oQue) -> std::string {
      const size_t f = texto.find(fim, lt);
      if (f == std::string_view::npos) return std::string(oQue) + " sem fim";
      p = f + fim.size();
      return {};
    };
    std::string erro;
    if (resto.starts_with("<?")) {
      erro = pular("?>", "declaração");
    } else if (resto.starts_with("<!--")) {
      erro = pular("-->", "comentário");
    } else if (resto.starts_with("<![CDATA[")) {
      if (abertos.empty()) return "CDATA fora do documento";
      erro = pular("]]>", "CDATA");
    } else if (resto.starts_with("<!")) {
      if (raiz) return "declaração de tipo dentro do documento";
      erro = pular(">", "declaração de tipo");
    } else if (resto.starts_with("</")) {
      size_t f = lt + 2;
      while (f < texto.size() && nomeValido(texto[f])) ++f;
      const std::string_view nome = texto.substr(lt + 2, f - lt - 2);
      while (f < texto.size() && branco(texto[f])) ++f;
      if (f >= texto.size() || texto[f] != '>') return "marca </" + std::string(nome) + " cortada";
      if (abertos.empty() || abertos.back() != nome)
        return "</" + std::string(nome) + "> sem <" + std::string(nome) + "> aberto" +
               (abertos.empty() ? std::string() : " (aberto: <" + std::string(abertos.back()) + ">)");
      abertos.pop_back();
      p = f + 1;
    } else {
      if (raiz && abertos.empty()) return "um segundo elemento depois do fim do documento";
      size_t f = lt + 1;
      while (f < texto.size() && nomeValido(texto[f])) ++f;
      const std::string_view nome = texto.substr(lt + 1, f - lt - 1);
      if (nome.empty()) return "\"<\" solto no texto";
      // Attributes: a quoted value may hold '>' or '/'.
      bool fechou = false, vazio = false;
      while (f < texto.size() && !fechou) {
        const char c = texto[f];
        if (c == '"' || c == '\'') {
          const size_t aspas = texto.find(c, f + 1);
          if (aspas == std::string_view::npos) break;
          f = aspas + 1;
        } else if (c == '>') {
          fechou = true;
          ++f;
        } else if (c == '/' && f + 1 < texto.size() && texto[f + 1] == '>') {
          fechou = vazio = true;
          f += 2;
        } else if (c == '<') {
          break;
        } else {
          ++f;
        }
      }
      if (!fechou) return "marca <" + std::string(nome) + " cortada";
      raiz = true;
      if (!vazio) abertos.push_back(nome);
      p = f;
    }
    if (!erro.empty()) return erro;
  }
  if (!abertos.empty()) return "<" + std::string(abertos.back()) + "> sem </" + std::string(abertos.back()) + ">";
  if (!raiz) return "nenhum elemento";
  return {};
}

std::string DecodificarConteudoDeArquivo(std::string_view bytes) {
  // Each text is decoded once, and not at all when it stands as UTF-8 already.
  std::string convertido;
  std::string_view texto = bytes;
  if (startsWith(bytes, "\xEF\xBB\xBF")) {
    texto = bytes.substr(3);
    // Broken sequences read as the replacement character.
    if (!isValidUtf8(texto)) texto = convertido = utf8Encode(utf8Decode(texto));
  } else if (startsWith(bytes, "\xFF\xFE")) {
    texto = convertido = decodificarUtf16(bytes.substr(2), false);
  } else if (startsWith(bytes, "\xFE\xFF")) {
    texto = convertido = decodificarUtf16(bytes.substr(2), true);
  } else if (!isValidUtf8(bytes)) {
    // The services store documents and answers as UTF-8 without a mark; read as
    // Windows-1252 their accents would double and a signed document would no
    // longer match its signature. Accented Windows-1252 text is practically never valid UTF-8.
    texto = convertido = codePageToUtf8(bytes, CodePage::Cp1252);
  }
  return juntarLinhas(texto);
}

namespace {

// True when every line break of `texto` is CR LF already, so that joining its
// lines changes it at most by the CR LF after the last one.
bool linhasJaJuntas(std::string_view texto) {
  // Line breaks are few in a document: memchr crosses what lies between them.
  const auto cada = [&](char c, auto&& confere) {
    for (const char* p = texto.data();
         (p = static_cast<const char*>(std::memchr(p, c, static_cast<size_t>(texto.data() + texto.size() - p)))); ++p)
      if (!confere(static_cast<size_t>(p - texto.data()))) return false;
    return true;
  };
  if (texto.empty()) return true;
  return cada('\r', [&](size_t i) { return i + 1 < texto.size() && texto[i + 1] == '\n'; }) &&
         cada('\n', [&](size_t i) { return i > 0 && texto[i - 1] == '\r'; });
}

}  // namespace

std::string DecodificarConteudoDeArquivo(std::string&& bytes) {
  const bool marcado =
      startsWith(bytes, "\xEF\xBB\xBF") || startsWith(bytes, "\xFF\xFE") || startsWith(bytes, "\xFE\xFF");
  if (marcado || !isValidUtf8(bytes) || !linhasJaJuntas(bytes))
    return DecodificarConteudoDeArquivo(std::string_view(bytes));
  if (!bytes.empty() && !endsWith(bytes, "\r\n")) bytes += "\r\n";
  return std::move(bytes);
}

std::string CarregarTextoDeArquivo(const std::string& CaminhoArquivo) {
  // Room for the line break decoding may add after the last line, and for
  // the UTF-8 declaration a document is kept with, so that the list of
  // documents can keep this buffer as the text of a document that has none:
  // a document may be many megabytes.
  std::string bytes;
  if (!lerArquivoDoUsuario(CaminhoArquivo, bytes, 2 + kDeclaracaoXmlUtf8.size()))
    throw std::runtime_error("Não foi possível abrir o arquivo \"" + CaminhoArquivo + "\"");
  return DecodificarConteudoDeArquivo(std::move(bytes));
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

// ---- sources and their tags ----

namespace {

// The bytes that end a tag's name as the searches see it: a needle is '<', a
// name, one of these and the rest, so it can only stand where a '<' is followed
// by the same name and the same byte. '<' among them keeps names from
// overlapping, so finding them all costs one pass whatever the text.
constexpr bool delimita(char c) { return c == '>' || c == ' ' || c == ':' || c == '<'; }

// Each byte as the names of tags are hashed: ASCII letters upper-cased, and
// whether it ends a name.
struct ByteDoNome {
  unsigned char maiuscula;
  bool delimita;
};
constexpr std::array<ByteDoNome, 256> kBytesDoNome = [] {
  std::array<ByteDoNome, 256> t{};
  for (int c = 0; c < 256; ++c)
    t[c] = {static_cast<unsigned char>(maiusculaAscii(static_cast<char>(c))), delimita(static_cast<char>(c))};
  return t;
}();

// Where the name after the '<' at `p` ends (at its delimiter, or at the end),
// and `hash`, that of the name and its delimiter, ASCII letters upper-cased.
size_t fimDoNome(std::string_view texto, size_t p, uint32_t& hash) {
  uint32_t h = 2166136261u;
  size_t q = p + 1;
  for (; q < texto.size(); ++q) {
    const ByteDoNome b = kBytesDoNome[static_cast<unsigned char>(texto[q])];
    h = (h ^ b.maiuscula) * 16777619u;
    if (b.delimita) break;
  }
  hash = h;
  return q;
}

// The first tag `maiusculo` (upper-cased, '<' first) in `texto` from `de`, the
// text's ASCII letters compared upper-cased.
size_t acharTagSemCaixa(std::string_view texto, std::string_view maiusculo, size_t de) {
  for (size_t p = de > texto.size() ? npos : proximoMenor(texto, de); p != npos; p = proximoMenor(texto, p + 1))
    if (temEm(texto, p, maiusculo)) return p;
  return npos;
}

}  // namespace

class TLeitor::Fonte {
 public:
  explicit Fonte(std::string proprio) : proprio_(std::move(proprio)), texto_(proprio_) {}
  explicit Fonte(std::string_view texto) : texto_(texto) {}
  Fonte(const Fonte&) = delete;
  Fonte& operator=(const Fonte&) = delete;

  std::string_view texto() const { return texto_; }

  // The first `agulha` ('<' first) from `de` lying wholly before `ate`; with
  // `semCaixa`, `agulha` is upper-cased and so are the text's ASCII letters.
  size_t acharTag(std::string_view agulha, size_t de, size_t ate, bool semCaixa) {
    ate = std::min(ate, texto_.size());
    if (de > ate || agulha.size() > ate - de) return npos;
    if (agulha.empty() || agulha[0] != '<') return procurar(agulha, de, ate, semCaixa);
    uint32_t h = 0;
    const size_t k = fimDoNome(agulha, 0, h);
    if (k == agulha.size()) return procurar(agulha, de, ate, semCaixa);
    indexar();
    if (modo_ == Modo::tabela) return pelaTabela(agulha, h, de, ate, semCaixa);
    if (modo_ == Modo::primeiras) return pelasPrimeiras(agulha, k, de, ate, semCaixa);
    return procurar(agulha, de, ate, semCaixa);
  }

 private:
  // Texts up to this size keep every tag, in order, and are searched through
  // them; longer ones keep where each name first stands, for the searches from
  // their start, and give up keeping when the names are too many to be tags.
  static constexpr size_t kTabela = 64 * 1024;
  static constexpr size_t kMaisNomes = 64 * 1024;
  static constexpr size_t kNomesSemCaixa = 4096;

  struct Marca {
    uint32_t posicao, hash;
  };

  size_t procurar(std::string_view agulha, size_t de, size_t ate, bool semCaixa) const {
    const std::string_view ateOFim = texto_.substr(0, ate);
    const size_t p = semCaixa ? acharTagSemCaixa(ateOFim, agulha, de) : talvora::fiscal::acharTag(ateOFim, agulha, de);
    return p != npos && p + agulha.size() <= ate ? p : npos;
  }

  bool confere(std::string_view agulha, size_t p, size_t ate, bool semCaixa) const {
    if (p + agulha.size() > ate) return false;
    return semCaixa ? temEm(texto_, p, agulha) : texto_.compare(p, agulha.size(), agulha) == 0;
  }

  void indexar() {
    if (modo_ != Modo::porIndexar) return;
    const std::string_view t = texto_;
    if (t.size() <= kTabela) {
      modo_ = Modo::tabela;
      marcas_.reserve(t.size() / 8);
      for (size_t p = proximoMenor(t, 0); p != npos; p = proximoMenor(t, p + 1)) {
        uint32_t h = 0;
        const size_t q = fimDoNome(t, p, h);
        if (q == t.size()) break;
        marcas_.push_back({static_cast<uint32_t>(p), h});
        nomes_[h >> 6 & (nomes_.size() - 1)] |= uint64_t{1} << (h & 63);
      }
      // By name, then by place: a search goes straight to its name's places
      // rather than through every tag after where it starts.
      std::sort(marcas_.begin(), marcas_.end(), [](const Marca& a, const Marca& b) {
        return a.hash != b.hash ? a.hash < b.hash : a.posicao < b.posicao;
      });
      return;
    }
    modo_ = Modo::primeiras;
    for (size_t p = proximoMenor(t, 0); p != npos; p = proximoMenor(t, p + 1)) {
      uint32_t h = 0;
      const size_t q = fimDoNome(t, p, h);
      if (q == t.size()) break;
      primeiras_.try_emplace(t.substr(p + 1, q - p), p);
      if (primeiras_.size() > kMaisNomes) {
        std::unordered_map<std::string_view, size_t>().swap(primeiras_);
        modo_ = Modo::nenhum;
        return;
      }
    }
  }

  // `h`: the hash of the needle's name and delimiter.
  size_t pelaTabela(std::string_view agulha, uint32_t h, size_t de, size_t ate, bool semCaixa) const {
    // Most names asked for are in no tag of the text at all.
    if (!(nomes_[h >> 6 & (nomes_.size() - 1)] >> (h & 63) & 1)) return npos;
    auto i = std::lower_bound(marcas_.begin(), marcas_.end(), Marca{0, h}, [de](const Marca& m, const Marca& chave) {
      return m.hash != chave.hash ? m.hash < chave.hash : m.posicao < de;
    });
    for (; i != marcas_.end() && i->hash == h && i->posicao < ate; ++i)
      if (confere(agulha, i->posicao, ate, semCaixa)) return i->posicao;
    return npos;
  }

  // Through where each name first stands: that first place answers a search
  // from before it; a search from after it, or a needle whose rest does not
  // match there, looks through the text from there on.
  size_t pelasPrimeiras(std::string_view agulha, size_t k, size_t de, size_t ate, bool semCaixa) const {
    const std::string_view chave = agulha.substr(1, k);
    size_t primeira = npos;
    if (!semCaixa) {
      const auto i = primeiras_.find(chave);
      if (i == primeiras_.end()) return npos;
      primeira = i->second;
    } else {
      if (primeiras_.size() > kNomesSemCaixa) return procurar(agulha, de, ate, true);
      for (const auto& [nome, p] : primeiras_)
        if (nome.size() == chave.size() && temEm(nome, 0, chave)) primeira = std::min(primeira, p);
      if (primeira == npos) return npos;
    }
    if (primeira < de) return procurar(agulha, de, ate, semCaixa);
    if (confere(agulha, primeira, ate, semCaixa)) return primeira;
    // Any later place is beyond `ate` as well.
    if (agulha.size() == k + 1 || primeira + agulha.size() > ate) return npos;
    return procurar(agulha, primeira + 1, ate, semCaixa);
  }

  std::string proprio_;
  std::string_view texto_;
  enum class Modo { porIndexar, tabela, primeiras, nenhum } modo_ = Modo::porIndexar;
  std::vector<Marca> marcas_;
  // The names' hashes seen, a bit each.
  std::array<uint64_t, 16> nomes_{};
  std::unordered_map<std::string_view, size_t> primeiras_;
};

TTextoFixo::TTextoFixo(TLeitor& leitor, std::string_view texto)
    : leitor_(leitor), anterior_(std::move(leitor.fixo_)), geracaoAnterior_(leitor.geracaoFixo_) {
  leitor_.fixo_ = std::make_shared<TLeitor::Fonte>(texto);
  leitor_.geracaoFixo_ = leitor_.proximaGeracao_++;
}

TTextoFixo::~TTextoFixo() {
  // Nothing may go on viewing a text its owner is now free to change.
  for (TLeitor::Nivel& n : leitor_.niveis_)
    if (n.fonte == leitor_.fixo_) n = {nullptr, 0, 0, leitor_.proximaGeracao_++};
  if (leitor_.corte_.fonte == leitor_.fixo_) leitor_.corte_ = {};
  leitor_.fixo_ = std::move(anterior_);
  leitor_.geracaoFixo_ = geracaoAnterior_;
}

uint64_t TLeitor::geracaoDoNivel(int nivel) {
  if (nivel > 0) return niveis_[nivel].geracao;
  if (fixo_) return geracaoFixo_;
  // Arquivo is the caller's to change at any time: compared with what it was
  // when a cursor last relied on it, a change gives it a new generation.
  if (geracaoFixo_ == 0 || Arquivo != arquivoVisto_) {
    arquivoVisto_ = Arquivo;
    geracaoFixo_ = proximaGeracao_++;
  }
  return geracaoFixo_;
}

const std::string& TLeitor::rExtrai(int nivel, const std::string& TagInicio, const std::string& TagFim, int item) {
  if (nivel < 1 || nivel > 10) throw std::out_of_range("List index out of bounds (" + std::to_string(nivel) + ")");
  const std::string_view inicio = semBrancos(TagInicio);
  std::string_view fim = semBrancos(TagFim);
  if (fim.empty()) fim = inicio;
  // Built before Grupo is cleared, which the names might have been given from.
  std::string& fecha = fecha_;
  fecha.assign("</").append(fim).push_back('>');
  std::string& abre = agulha_;
  abre.assign("<").append(inicio).push_back('>');
  Grupo.clear();
  corte_ = {};

  // Level nivel-1 as the stretch [de, ate) of `texto`, which is its source's
  // whole text (or Arquivo, which has none).
  Fonte* fonte = nullptr;
  std::string_view texto;
  size_t de = 0, ate = 0;
  if (nivel == 1) {
    fonte = fixo_.get();
    texto = fonte ? fonte->texto() : std::string_view(Arquivo);
    ate = texto.size();
  } else if (const Nivel& acima = niveis_[nivel - 1]; acima.fonte) {
    fonte = acima.fonte.get();
    texto = fonte->texto();
    de = acima.de;
    ate = acima.de + acima.tamanho;
  }
  const auto achar = [&](std::string_view agulha, size_t desde, size_t limite) {
    if (fonte) return fonte->acharTag(agulha, desde, limite, false);
    const size_t p = acharTag(texto.substr(0, limite), agulha, desde);
    return p != npos && p + agulha.size() <= limite ? p : npos;
  };

  // Skip item-1 groups, each up to and including its end tag. A cursor left by
  // an earlier item of the same group in the same text saves skipping those again.
  size_t pos = de;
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
      cursor->posicao = de;
    }
    while (cursor->pulados < item - 1 && cursor->posicao != npos) {
      const size_t p = achar(fecha, cursor->posicao, ate);
      cursor->posicao = p == npos ? p : p + fecha.size();
      ++cursor->pulados;
    }
    if (cursor->posicao == npos) return Grupo;
    pos = cursor->posicao;
  }

  size_t pFim = achar(fecha, pos, ate);
  if (pFim == npos) {
    fecha.back() = ':';
    pFim = achar(fecha, pos, ate);
  }
  if (pFim == npos) return Grupo;
  const size_t ateInicio = std::min(ate, pFim + fecha.size() + 1);

  size_t pInicio = achar(abre, pos, ateInicio);
  for (const char outro : {' ', ':'}) {
    if (pInicio != npos) break;
    abre.back() = outro;
    pInicio = achar(abre, pos, ateInicio);
  }
  if (pInicio == npos || pInicio > pFim) return Grupo;

  size_t fimCorte = pFim + fecha.size();
  while (fimCorte > pInicio && static_cast<unsigned char>(texto[fimCorte - 1]) <= ' ') --fimCorte;
  const std::string_view corte = texto.substr(pInicio, fimCorte - pInicio);
  Nivel& novo = niveis_[nivel];
  if (fonte) {
    novo = {nivel == 1 ? fixo_ : niveis_[nivel - 1].fonte, pInicio, corte.size(), proximaGeracao_++};
  } else {
    novo = {std::make_shared<Fonte>(std::string(corte)), 0, corte.size(), proximaGeracao_++};
  }
  Grupo.assign(corte);
  corte_ = novo;
  return Grupo;
}

namespace {

// A tag's name as the field reads compare it: blanks around it cut, its ASCII
// letters upper-cased.
const std::string& nomeDeTag(std::string_view nome, std::string& r) {
  nome = semBrancos(nome);
  // Most reads name no stop tag.
  if (nome.empty()) {
    r.clear();
    return r;
  }
  r.assign(nome);
  for (char& c : r) c = maiusculaAscii(c);
  return r;
}

}  // namespace

std::string_view TLeitor::grupoParaLer(Fonte*& fonte, size_t& base) {
  fonte = nullptr;
  base = 0;
  if (grupoInteiro_) {
    if (!fixo_) return Arquivo;
    fonte = fixo_.get();
    return fonte->texto();
  }
  // Grupo is the caller's to change: its source serves while it holds what
  // the last cut put there.
  if (corte_.fonte) {
    const std::string_view corte = corte_.fonte->texto().substr(corte_.de, corte_.tamanho);
    if (corte == std::string_view(Grupo)) {
      fonte = corte_.fonte.get();
      base = corte_.de;
      return corte;
    }
    corte_ = {};
  }
  // A group the caller set is kept with its tags for the fields read after.
  constexpr size_t kMaiorGrupoProprio = 64 * 1024;
  if (Grupo.size() > kMaiorGrupoProprio) return Grupo;
  if (!grupoProprio_ || grupoProprio_->texto() != std::string_view(Grupo))
    grupoProprio_ = std::make_shared<Fonte>(std::string(Grupo));
  fonte = grupoProprio_.get();
  return fonte->texto();
}

std::string_view TLeitor::conteudoDoCampo(const std::string& tag, const std::string& TAGparada) {
  // Tags compare without regard to the case of their ASCII letters. The group
  // may be a whole document: it is searched in place, never copied per field.
  const std::string& parada = nomeDeTag(TAGparada, parada_);
  Fonte* fonte = nullptr;
  size_t base = 0;
  const std::string_view grupo = grupoParaLer(fonte, base);
  Marcas m;
  if (fonte) {
    // The needle is built on the stack when it fits, as a tag's name does:
    // a field is read this way many times over for each item of a document.
    char curta[64];
    const auto achar = [&](std::string_view antes, const std::string& nome) {
      std::string_view agulha;
      if (const size_t n = antes.size() + nome.size() + 1; n <= sizeof curta) {
        std::memcpy(curta, antes.data(), antes.size());
        std::memcpy(curta + antes.size(), nome.data(), nome.size());
        curta[n - 1] = '>';
        agulha = std::string_view(curta, n);
      } else {
        agulha = agulha_.assign(antes).append(nome).append(1, '>');
      }
      const size_t p = fonte->acharTag(agulha, base, base + grupo.size(), true);
      return p == npos ? npos : p - base;
    };
    m.abre = achar("<", tag);
    if (!parada.empty()) m.parada = achar("<", parada);
    if (m.abre != npos && (m.parada == npos || m.parada > m.abre)) m.fecha = achar("</", tag);
  } else {
    m = acharMarcas(grupo, "<" + tag + ">", "</" + tag + ">", parada.empty() ? parada : "<" + parada + ">");
  }
  if (m.abre == npos || (m.parada != npos && m.parada < m.abre)) return {};
  // The first end tag of the group, wherever it lies: an earlier element of
  // the same name written with attributes leaves this one empty.
  const size_t de = m.abre + tag.size() + 2;
  if (m.fecha == npos || m.fecha < de) return {};
  return semBrancos(grupo.substr(de, m.fecha - de));
}

std::string TLeitor::rTexto(TfscTipoCampo Tipo, const std::string& TAG, const std::string& TAGparada) {
  const std::string_view texto = conteudoDoCampo(nomeDeTag(TAG, tag_), TAGparada);
  return Tipo == tcStr ? DecodificarTextoXML(texto) : std::string(texto);
}

Variant TLeitor::rCampo(TfscTipoCampo Tipo, const std::string& TAG, const std::string& TAGparada) {
  const std::string& tag = nomeDeTag(TAG, tag_);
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
  Fonte* fonte = nullptr;
  size_t base = 0;
  const std::string_view grupo = grupoParaLer(fonte, base);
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
