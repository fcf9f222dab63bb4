// Bematech's command set and Elgin's, which differs in its QR code and status.
#include <algorithm>

#include "escpos/command_set.h"
#include "escpos/pos_printer.h"
#include "platform/text.h"

namespace talvora::escpos {

namespace {
// A byte missing from a short answer reads as 0, so callers may ask for a position without
// checking the length. The unsigned cast keeps bytes from 0x80 up positive.
unsigned char byteEm(const std::string& s, size_t i) { return i < s.size() ? static_cast<unsigned char>(s[i]) : 0; }
}  // namespace

// Fields not set here stay empty, as the base leaves them: ComandoFonte gives no bytes for
// ftInvertido in this family.
TOrvaEscBematech::TOrvaEscBematech(TOrvaPosPrinter& AOwner) : TOrvaPosPrinterClass(AOwner) {
  ModeloStr = "EscBematech";
  Cmd.Zera = B({0x1B, 0x40});
  Cmd.PuloDeLinha = B({0x0A});
  Cmd.EspacoEntreLinhasPadrao = B({0x1B, 0x32});
  // Only the prefix of the command: ComandoEspacoEntreLinhas appends the spacing byte.
  Cmd.EspacoEntreLinhas = B({0x1B, 0x33});
  Cmd.LigaNegrito = B({0x1B, 0x45});
  Cmd.DesligaNegrito = B({0x1B, 0x46});
  Cmd.LigaExpandido = B({0x1B, 0x57, 0x01});
  Cmd.DesligaExpandido = B({0x1B, 0x57, 0x00});
  Cmd.LigaAlturaDupla = B({0x1B, 0x64, 0x01});
  Cmd.DesligaAlturaDupla = B({0x1B, 0x64, 0x00});
  Cmd.LigaSublinhado = B({0x1B, 0x2D, 0x01});
  Cmd.DesligaSublinhado = B({0x1B, 0x2D, 0x00});
  Cmd.LigaItalico = B({0x1B, 0x34});
  Cmd.DesligaItalico = B({0x1B, 0x35});
  Cmd.LigaCondensado = B({0x1B, 0x0F});
  Cmd.DesligaCondensado = B({0x1B, 0x48});
  Cmd.AlinhadoEsquerda = B({0x1B, 0x61, 0x00});
  Cmd.AlinhadoCentro = B({0x1B, 0x61, 0x01});
  Cmd.AlinhadoDireita = B({0x1B, 0x61, 0x02});
  Cmd.CorteTotal = B({0x1B, 0x77});
  Cmd.CorteParcial = B({0x1B, 0x6D});
  Cmd.Beep = B({0x1B, 0x28, 0x41, 0x04, 0x00, 0x01, 0x02, 0x01, 0x00});
  // Print-mode reset, then condensed and italic off: this family has no single command for it.
  Cmd.FonteNormal = B({0x1B, 0x21, 0x00}) + Cmd.DesligaCondensado + Cmd.DesligaItalico;
  // Fonts A and B are condensed mode off and on, copied by value, so these lines must stay below
  // the assignments they copy from.
  Cmd.FonteA = Cmd.DesligaCondensado;
  Cmd.FonteB = Cmd.LigaCondensado;
  TagsNaoSuportadas = {"<msi>", "<code128c>", "<mp>"};
}

// The family's own command goes ahead of the base's spacing and code page, which reach this
// class's ComandoPaginaCodigo through the virtual call. With spacing 0 and pc850 the bytes are 1D
// F9 20 00, 1B 32, 1B 74 02.
std::string TOrvaEscBematech::ComandoInicializa() {
  return B({0x1D, 0xF9, 0x20, 0x00}) + TOrvaPosPrinterClass::ComandoInicializa();
}

// A page without a case here gives no bytes, so the printer keeps the one it has.
std::string TOrvaEscBematech::ComandoPaginaCodigo(TOrvaPosPaginaCodigo APagCodigo) {
  switch (APagCodigo) {
    case pc437: return B({0x1B, 0x74, 3});
    case pc850: return B({0x1B, 0x74, 2});
    case pc860: return B({0x1B, 0x74, 4});
    case pcUTF8: return B({0x1B, 0x74, 8});
    default: return {};
  }
}

// The command carries a single time, so the longer of the two is sent: 50 and 200 give 200. Any
// number below 2, zero included, means the first drawer.
std::string TOrvaEscBematech::ComandoGaveta(int NumGaveta) {
  const int t = std::max(FpOwner.ConfigGaveta.TempoON, FpOwner.ConfigGaveta.TempoOFF);
  return NumGaveta < 2 ? B({0x1B, 0x76, t}) : B({0x1B, 0x80, t});
}

std::string TOrvaEscBematech::ComandoLogo() {
  const TOrvaConfigLogo& l = FpOwner.ConfigLogo;
  int n;
  // With a second key the two characters are read as a decimal number: '1' and '2' give logo 12,
  // and a pair that is no number gives 1.
  if (l.KeyCode2 != 0) {
    const std::string texto{static_cast<char>(l.KeyCode1), static_cast<char>(l.KeyCode2)};
    n = static_cast<int>(strToIntDef(texto, 1));
  } else {
    // A lone key may be a digit character or the number itself: '5' (53) gives 5, while 32 stays
    // 32.
    n = l.KeyCode1 >= '0' && l.KeyCode1 <= '9' ? l.KeyCode1 - '0' : l.KeyCode1;
  }
  // Height adds 2 and width adds 1, so both enlarged give 3. Any factor above 1 counts as double.
  return B({0x1C, 0x70, n, (l.FatorY > 1 ? 2 : 0) + (l.FatorX > 1 ? 1 : 0)});
}

std::string TOrvaEscBematech::ComandoCodBarras(const std::string& ATag, const std::string& ACodigo) {
  return ComandoCodBarrasEpson(FpOwner.ConfigBarras, ATag, ACodigo, false);
}

// The data length goes low byte first in two bytes: 300 characters give 2C 01. The module width is
// doubled here, while Elgin's command takes it as configured.
std::string TOrvaEscBematech::ComandoQrCode(const std::string& ACodigo) {
  const TOrvaConfigQRCode& q = FpOwner.ConfigQRCode;
  const int n = static_cast<int>(ACodigo.size());
  return B({0x1D, 0x6B, 0x51, q.ErrorLevel(), q.LarguraModulo() * 2, 0x00, 0x01, n & 0xFF, (n >> 8) & 0xFF}) + ACodigo;
}

void TOrvaEscBematech::LerStatus(TOrvaPosPrinterStatus& AStatus) {
  // The bits of its first two bytes that tell nothing are sent clear.
  constexpr TBitsFixos kFixos1{0xE3, 0x00}, kFixos2{0x09, 0x00};
  LerStatusOuErro(AStatus, [&](TOrvaPosPrinterStatus& lido) {
    const std::string r = FpOwner.TxRx(B({0x1D, 0xF8, 0x31}), 5, 500);
    // The check must come before any bit is read. Only the first two bytes have fixed bits; the
    // other three just count towards the length.
    ConferirRespostaStatus(r, 5, {kFixos1, kFixos2});
    const unsigned char b1 = byteEm(r, 0), b2 = byteEm(r, 1);
    if (bit(b1, 2)) lido.Include(stImprimindo);
    if (bit(b1, 3)) lido.Include(stOffLine);
    if (bit(b1, 4)) lido.Include(stImprimindo);
    if (bit(b2, 1)) lido.Include(stPoucoPapel);
    if (bit(b2, 2)) lido.Include(stSemPapel);
    // Bits 4 and 7 of the second byte report when clear, the others when set. So 0x00 followed by
    // 0x90 adds no flag at all.
    if (!bit(b2, 4)) lido.Include(stGavetaAberta);
    if (bit(b2, 5)) lido.Include(stSemPapel);
    if (bit(b2, 6)) lido.Include(stErro);
    if (!bit(b2, 7)) lido.Include(stTampaAberta);
  });
}

// Nothing is caught here: a query that raises reaches the caller, and the lines gathered so far
// are lost.
std::string TOrvaEscBematech::LerInfo() {
  std::string info;
  auto linha = [&](const char* chave, const std::string& valor) { info += std::string(chave) + "=" + valor + "\r\n"; };
  linha("Modelo", FpOwner.TxRx(B({0x1D, 0xF9, 0x27, 0x00}), 10, 500));
  linha("Serial", FpOwner.TxRx(B({0x1D, 0xF9, 0x27, 0x01}), 0, 500));
  linha("Firmware", FpOwner.TxRx(B({0x1D, 0xF9, 0x27, 0x03}), 3, 500));
  const std::string r = FpOwner.TxRx(B({0x1D, 0xF8, 0x31}), 5, 500);
  // The bit is inverted in the text: set writes 0, clear writes 1.
  linha("Guilhotina", bit(byteEm(r, 2), 2) ? "0" : "1");
  return info;
}

// ---- Elgin ----

TOrvaEscElgin::TOrvaEscElgin(TOrvaPosPrinter& AOwner) : TOrvaEscBematech(AOwner) { ModeloStr = "EscElgin"; }

// Two commands: the settings, then the data. No length is sent; a zero byte closes the data
// instead. Level 2 with "ABC" gives 1D 6B 0B, "QA,ABC", 00, and any level other than 1 to 3
// becomes L.
std::string TOrvaEscElgin::ComandoQrCode(const std::string& ACodigo) {
  const TOrvaConfigQRCode& q = FpOwner.ConfigQRCode;
  const char nivel = q.ErrorLevel() == 1 ? 'M' : q.ErrorLevel() == 2 ? 'Q' : q.ErrorLevel() == 3 ? 'H' : 'L';
  return B({0x1D, 0x6F, 0x00, q.LarguraModulo(), 0x00, q.Tipo()}) + B({0x1D, 0x6B, 0x0B, nivel, 0x41, 0x2C}) + ACodigo +
         B({0x00});
}

void TOrvaEscElgin::LerStatus(TOrvaPosPrinterStatus& AStatus) {
  // Bits 5 to 7 tell nothing and are sent clear.
  constexpr TBitsFixos kFixos{0xE0, 0x00};
  LerStatusOuErro(AStatus, [&](TOrvaPosPrinterStatus& lido) {
    const std::string r = FpOwner.TxRx(B({0x05}), 1, 500);
    // No answer is not treated as an error here: the status stays as it came, without
    // stErroLeitura, unless TxRx itself raises.
    if (r.empty()) return;
    ConferirRespostaStatus(r, 1, {kFixos});
    const auto b = static_cast<unsigned char>(r[0]);
    // Bits 0 and 3 report when clear, the rest when set, so 0x09 is the answer that adds no flag.
    if (!bit(b, 0)) lido.Include(stOffLine);
    if (bit(b, 1)) lido.Include(stSemPapel);
    if (bit(b, 2)) lido.Include(stGavetaAberta);
    if (!bit(b, 3)) lido.Include(stTampaAberta);
    if (bit(b, 4)) lido.Include(stPoucoPapel);
  });
}

}  // namespace talvora::escpos
