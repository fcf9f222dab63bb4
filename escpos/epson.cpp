// The Epson ESC/POS family and Diebold, which speaks it with a few changes.
#include <algorithm>

#include "escpos/command_set.h"
#include "escpos/pos_printer.h"
#include "platform/text.h"
#include "platform/text_fill.h"

namespace talvora::escpos {

namespace {

char byteDe(int v) { return static_cast<char>(static_cast<unsigned char>(v)); }

// Low byte first, as the length and coordinate fields of these commands want it: 300 (0x012C)
// becomes 2C 01. Bits above the sixteenth are dropped.
std::string doisBytes(int v) { return std::string{byteDe(v & 0xFF), byteDe((v >> 8) & 0xFF)}; }

// The logo number of the stored-logo command: a key code typed as a digit
// character counts as that digit.
int numeroDoLogo(int keyCode) { return keyCode >= '0' && keyCode <= '9' ? keyCode - '0' : keyCode; }

// Bit 0 doubles the width and bit 1 the height, so any factor above 1 counts as double: FatorX 3
// with FatorY 1 gives 1, both above 1 give 3.
int fatorLogo(const TOrvaConfigLogo& l) { return (l.FatorY > 1 ? 2 : 0) + (l.FatorX > 1 ? 1 : 0); }

// Digits in pairs, each pair one byte of its decimal value (code128 subset C).
std::string empacotarPares(std::string digitos) {
  // An odd count gets a leading zero to complete the first pair: "12345" is read as 01 23 45 and
  // gives the bytes 1, 23 and 45. The arithmetic below checks nothing, so the caller must pass
  // digits only.
  if (digitos.size() % 2) digitos.insert(digitos.begin(), '0');
  std::string out;
  for (size_t i = 0; i < digitos.size(); i += 2) out += byteDe((digitos[i] - '0') * 10 + (digitos[i + 1] - '0'));
  return out;
}

void epsonTabela(TOrvaPosComandos& c) {
  c.Zera = B({0x1B, 0x40});
  c.PuloDeLinha = B({0x0A});
  c.EspacoEntreLinhasPadrao = B({0x1B, 0x32});
  c.EspacoEntreLinhas = B({0x1B, 0x33});
  c.FonteNormal = B({0x1B, 0x21, 0x00});
  c.FonteA = B({0x1B, 0x4D, 0x00});
  c.FonteB = B({0x1B, 0x4D, 0x01});
  c.LigaNegrito = B({0x1B, 0x45, 0x01});
  c.DesligaNegrito = B({0x1B, 0x45, 0x00});
  // Width and height share the one GS ! size byte, so each of these four sequences sets both:
  // turning expanded on clears double height, and either "off" returns to normal size.
  // ComandoFonte avoids this by building a combined byte.
  c.LigaExpandido = B({0x1D, 0x21, 0x10});
  c.DesligaExpandido = B({0x1D, 0x21, 0x00});
  c.LigaAlturaDupla = B({0x1D, 0x21, 0x01});
  c.DesligaAlturaDupla = B({0x1D, 0x21, 0x00});
  c.LigaSublinhado = B({0x1B, 0x2D, 0x01});
  c.DesligaSublinhado = B({0x1B, 0x2D, 0x00});
  c.LigaItalico = B({0x1B, 0x34});
  c.DesligaItalico = B({0x1B, 0x35});
  c.LigaCondensado = B({0x0F});
  c.DesligaCondensado = B({0x12});
  c.LigaInvertido = B({0x1D, 0x42, 0x01});
  c.DesligaInvertido = B({0x1D, 0x42, 0x00});
  c.AlinhadoEsquerda = B({0x1B, 0x61, 0x00});
  c.AlinhadoCentro = B({0x1B, 0x61, 0x01});
  c.AlinhadoDireita = B({0x1B, 0x61, 0x02});
  c.CorteTotal = B({0x1D, 0x56, 0x00});
  c.CorteParcial = B({0x1D, 0x56, 0x01});
  c.Beep = B({0x1B, 0x28, 0x41, 0x05, 0x00, 0x61, 0x64, 0x01, 0x32, 0x32});
  c.LigaModoPagina = B({0x1B, 0x4C});
  c.DesligaModoPagina = B({0x1B, 0x53});
  c.ImprimePagina = B({0x1B, 0x0C});
}

}  // namespace

TOrvaEscPosEpson::TOrvaEscPosEpson(TOrvaPosPrinter& AOwner) : TOrvaPosPrinterClass(AOwner) {
  ModeloStr = "EscPosEpson";
  epsonTabela(Cmd);
  TagsNaoSuportadas = {"<msi>"};
}

std::string TOrvaEscPosEpson::ComandoFonte(TOrvaPosTipoFonte TipoFonte, bool Ligar) {
  if (TipoFonte != ftCondensado && TipoFonte != ftExpandido && TipoFonte != ftNegrito && TipoFonte != ftSublinhado &&
      TipoFonte != ftAlturaDupla)
    return TOrvaPosPrinterClass::ComandoFonte(TipoFonte, Ligar);
  // One print-mode byte carries all of these, so it is built from the whole set.
  TOrvaPosFonte f = FpOwner.FonteStatus();
  // The change is made on a local copy, and the byte is then built from the result: with bold
  // already on, turning expanded on gives 8 + 32 = 40, sent as 1B 21 28. Sending expanded alone
  // would switch bold off.
  f.Set(TipoFonte, Ligar);
  int n = 0;
  if (f.Contains(ftCondensado)) n += 1;
  if (f.Contains(ftNegrito)) n += 8;
  if (f.Contains(ftAlturaDupla)) n += 16;
  if (f.Contains(ftExpandido)) n += 32;
  if (f.Contains(ftSublinhado)) n += 128;
  std::string r = B({0x1B, 0x21, n});
  // Inverted and italic have no bit in the print-mode byte, so their own "on" commands follow it.
  if (f.Contains(ftInvertido)) r += Cmd.LigaInvertido;
  if (f.Contains(ftItalico)) r += Cmd.LigaItalico;
  return r;
}

// The last byte is the printer's table number, not the code page's: 850 is table 2. A page without
// an entry yields an empty string, so there is no command to send.
std::string TOrvaEscPosEpson::ComandoPaginaCodigo(TOrvaPosPaginaCodigo APagCodigo) {
  switch (APagCodigo) {
    case pc437: return B({0x1B, 0x74, 0});
    case pc850: return B({0x1B, 0x74, 2});
    case pc852: return B({0x1B, 0x74, 18});
    case pc860: return B({0x1B, 0x74, 3});
    case pc1252: return B({0x1B, 0x74, 16});
    default: return {};
  }
}

// Drawer numbers up to 1 select the first output and any higher one the second. The pulse times go
// out unconverted, in the command's own units.
std::string TOrvaEscPosEpson::ComandoGaveta(int NumGaveta) {
  const TOrvaConfigGaveta& g = FpOwner.ConfigGaveta;
  return B({0x1B, 0x70, NumGaveta > 1 ? 1 : 0, g.TempoON, g.TempoOFF});
}

std::string TOrvaEscPosEpson::ComandoLogo() {
  const TOrvaConfigLogo& l = FpOwner.ConfigLogo;
  // A second key code means a logo stored under a two-character key; the length 06 00 counts the
  // six bytes from 0x30 to FatorY. Without it the logo is addressed by number, and KeyCode1 may be
  // 1 or the character '1'.
  if (l.KeyCode2 != 0) return B({0x1D, 0x28, 0x4C, 0x06, 0x00, 0x30, 0x45, l.KeyCode1, l.KeyCode2, l.FatorX, l.FatorY});
  return B({0x1C, 0x70, numeroDoLogo(l.KeyCode1), fatorLogo(l)});
}

std::string TOrvaEscPosEpson::ComandoCodBarras(const std::string& ATag, const std::string& ACodigo) {
  return ComandoCodBarrasEpson(FpOwner.ConfigBarras, ATag, ACodigo, true);
}

// Shared by the Epson and Diebold classes. With PrefixoSubconjunto the code128 data starts with
// its subset selector; without it the data goes out as given and the three subset tags are looked
// up as plain code128.
std::string ComandoCodBarrasEpson(const TOrvaConfigBarras& cfg, const std::string& ATagOriginal,
                                  const std::string& ACodigo, bool PrefixoSubconjunto) {
  const bool code128 = ATagOriginal == "<code128a>" || ATagOriginal == "<code128b>" || ATagOriginal == "<code128c>";
  const std::string ATag = !PrefixoSubconjunto && code128 ? "<code128>" : ATagOriginal;
  struct Sistema {
    const char* tag;
    int codigo;
    const char* prefixo;
  };
  // These system codes belong to the form of GS k that carries a length byte, so the data needs no
  // terminator. The prefix is used for code128 alone.
  static constexpr Sistema kSistemas[] = {
      {"<upca>", 0x41, ""},      {"<upce>", 0x42, ""},       {"<ean13>", 0x43, ""},      {"<ean8>", 0x44, ""},
      {"<code39>", 0x45, ""},    {"<inter>", 0x46, ""},      {"<codabar>", 0x47, ""},    {"<code93>", 0x48, ""},
      {"<code128>", 0x49, "{B"}, {"<code128b>", 0x49, "{B"}, {"<code128a>", 0x49, "{A"}, {"<code128c>", 0x49, "{C"},
      {"<msi>", 0x52, ""},
  };
  const Sistema* s = nullptr;
  for (const Sistema& x : kSistemas)
    if (ATag == x.tag) s = &x;
  // An unknown tag hands the code back unchanged, without any barcode command around it.
  if (!s) return ACodigo;

  // Zero means "not configured" and takes the default; other values are pulled into range, so a
  // width of 9 becomes 4 and a negative height 1.
  const int w = cfg.LarguraLinha == 0 ? 2 : std::clamp(cfg.LarguraLinha, 1, 4);
  const int h = cfg.Altura == 0 ? 50 : std::clamp(cfg.Altura, 1, 255);
  const int hri = cfg.MostrarCodigo ? 2 : 0;

  std::string dados = ACodigo;
  if (s->codigo == 0x49 && PrefixoSubconjunto) {
    // For subset C, "12345" packs into 01 17 2D and with "{C" in front makes 5 bytes. A packed
    // byte is at most 99 and '{' is 123, so packed data gets its prefix here. In the other
    // subsets, data that already starts with '{' keeps the selector it came with.
    if (ATag == "<code128c>") dados = empacotarPares(ApenasDigitos(dados));
    if (dados.empty() || dados[0] != '{') dados = s->prefixo + dados;
  }
  // The length is one byte: prefix and data must fit in 255 together.
  if (dados.size() > 255) dados.resize(255);

  // Width, height and the position of the readable text must come before GS k, which prints the
  // symbol with the settings in force.
  return B({0x1D, 0x77, w, 0x1D, 0x68, h, 0x1D, 0x48, hri, 0x1D, 0x6B, s->codigo, static_cast<int>(dados.size())}) +
         dados;
}

// Sets model, module size and error level, then stores the data and prints the stored symbol; the
// settings have to precede the print. The stored length includes the three bytes 31 50 30, so a
// 10-byte code announces 13, sent as 0D 00.
std::string TOrvaEscPosEpson::ComandoQrCode(const std::string& ACodigo) {
  const TOrvaConfigQRCode& q = FpOwner.ConfigQRCode;
  return B({0x1D, 0x28, 0x6B, 0x04, 0x00, 0x31, 0x41, '0' + q.Tipo(), 0x00}) +
         B({0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x43, q.LarguraModulo()}) +
         B({0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x45, '0' + q.ErrorLevel()}) + B({0x1D, 0x28, 0x6B}) +
         doisBytes(static_cast<int>(ACodigo.size()) + 3) + B({0x31, 0x50, 0x30}) + ACodigo +
         B({0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x51, 0x30});
}

std::string TOrvaEscPosEpson::ComandoConfiguraModoPagina() {
  const TOrvaConfigModoPagina& m = FpOwner.ConfigModoPagina;
  int d = 0;
  switch (m.Direcao) {
    case dirEsquerdaParaDireita: d = 0; break;
    case dirTopoParaBaixo: d = 3; break;
    case dirDireitaParaEsquerda: d = 2; break;
    case dirBaixoParaTopo: d = 1; break;
  }
  // The print area goes out as left, top, width and height, two bytes each with the low one first.
  return B({0x1B, 0x54, d}) + ComandoEspacoEntreLinhas(static_cast<unsigned char>(m.EspacoEntreLinhas)) +
         B({0x1B, 0x57}) + doisBytes(m.Esquerda) + doisBytes(m.Topo) + doisBytes(m.Largura) + doisBytes(m.Altura);
}

void TOrvaEscPosEpson::LerStatus(TOrvaPosPrinterStatus& AStatus) {
  // Every answer to DLE EOT has bits 1 and 4 set and bits 0 and 7 clear.
  constexpr TBitsFixos kFixos{0x93, 0x12};
  // Asks for three one-byte reports, waiting up to 500 ms for each. A query that gets no answer is
  // skipped, so the absence of a flag can also mean that its report did not arrive.
  LerStatusOuErro(AStatus, [&](TOrvaPosPrinterStatus& lido) {
    std::string r = FpOwner.TxRx(B({0x10, 0x04, 0x01}), 1, 500);
    if (!r.empty()) {
      ConferirRespostaStatus(r, 1, {kFixos});
      const auto b = static_cast<unsigned char>(r[0]);
      // This bit is inverted: 0x12 reports the drawer open, 0x16 does not.
      if (!bit(b, 2)) lido.Include(stGavetaAberta);
      if (bit(b, 3)) lido.Include(stOffLine);
      if (bit(b, 5)) lido.Include(stErro);
      if (bit(b, 6)) lido.Include(stImprimindo);
    }
    r = FpOwner.TxRx(B({0x10, 0x04, 0x02}), 1, 500);
    if (!r.empty()) {
      ConferirRespostaStatus(r, 1, {kFixos});
      const auto b = static_cast<unsigned char>(r[0]);
      if (bit(b, 2)) lido.Include(stTampaAberta);
      if (bit(b, 3)) lido.Include(stImprimindo);
      if (bit(b, 5)) lido.Include(stSemPapel);
      if (bit(b, 6)) lido.Include(stErro);
    }
    r = FpOwner.TxRx(B({0x10, 0x04, 0x04}), 1, 500);
    if (!r.empty()) {
      ConferirRespostaStatus(r, 1, {kFixos});
      const auto b = static_cast<unsigned char>(r[0]);
      // Each paper sensor answers with a pair of bits and both must be set: 0x1E means paper is
      // low, 0x72 that it has run out.
      if (bit(b, 2) && bit(b, 3)) lido.Include(stPoucoPapel);
      if (bit(b, 5) && bit(b, 6)) lido.Include(stSemPapel);
    }
  });
}

std::string TOrvaEscPosEpson::LerInfo() {
  std::string info;
  auto linha = [&](const char* chave, const std::string& valor) { info += std::string(chave) + "=" + valor + "\r\n"; };
  auto texto = [&](int n) {
    const std::string r = FpOwner.TxRx(B({0x1D, 0x49, n}), 0, 500, true);
    // The first byte of the reply is a header, not text. The empty case is handled apart because
    // substr(1) throws on an empty string.
    return r.empty() ? r : r.substr(1);
  };
  linha("Fabricante", texto(0x42));
  linha("Firmware", texto(0x41));
  linha("Modelo", texto(0x43));
  linha("Serial", texto(0x44));
  const std::string r = FpOwner.TxRx(B({0x1D, 0x49, 0x32}), 1, 500);
  // Unlike the text lines above, which are written with an empty value when nothing comes back,
  // this one is left out without an answer.
  if (!r.empty()) linha("Guilhotina", bit(static_cast<unsigned char>(r[0]), 1) ? "1" : "0");
  return info;
}

// ---- Diebold ----

TOrvaEscDiebold::TOrvaEscDiebold(TOrvaPosPrinter& AOwner) : TOrvaEscPosEpson(AOwner) {
  // The base constructor has already filled Cmd and the tag list, so these lines override it. The
  // list is replaced, not extended, which is why "<msi>" is repeated.
  ModeloStr = "EscDiebold";
  Cmd.DesligaExpandido = B({0x1B, 0x21, 0x00});
  TagsNaoSuportadas = {"<msi>", "<code128c>"};
}

std::string TOrvaEscDiebold::ComandoCodBarras(const std::string& ATag, const std::string& ACodigo) {
  return ComandoCodBarrasEpson(FpOwner.ConfigBarras, ATag, ACodigo, false);
}

std::string TOrvaEscDiebold::ComandoQrCode(const std::string& ACodigo) {
  const TOrvaConfigQRCode& q = FpOwner.ConfigQRCode;
  // Function 0x42 carries the alignment here, where the Epson sequence sends the model. Centre and
  // right both give '1'.
  const char alinhado = FpOwner.Alinhamento() != alEsquerda ? '1' : '0';
  return B({0x1B, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x42, alinhado}) +
         B({0x1B, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x43, q.LarguraModulo()}) +
         B({0x1B, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x45, '0' + q.ErrorLevel()}) + B({0x1B, 0x28, 0x6B}) +
         doisBytes(static_cast<int>(ACodigo.size()) + 3) + B({0x31, 0x50, 0x30}) + ACodigo +
         B({0x1B, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x51, 0x30});
}

std::string TOrvaEscDiebold::ComandoLogo() {
  const TOrvaConfigLogo& l = FpOwner.ConfigLogo;
  const std::string texto{byteDe(l.KeyCode1), byteDe(l.KeyCode2)};
  // The two key codes are read as the characters of one decimal number: '0' and '5' give 5, while
  // '1' and '2' give 12, limited to 9.
  const int n = std::clamp(static_cast<int>(strToIntDef(texto, 0)), 0, 9);
  return B({0x1D, 0x30, 0x39, n});
}

std::string TOrvaEscDiebold::LerInfo() { return "Fabricante=Diebold\r\n"; }

}  // namespace talvora::escpos
