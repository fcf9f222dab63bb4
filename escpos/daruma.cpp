// Daruma's command set. The printer is asked for its model at activation and
// told whether its condensed mode is the narrow one, which sets the columns.
#include <algorithm>

#include "escpos/command_set.h"
#include "escpos/pos_printer.h"
#include "platform/text.h"

namespace talvora::escpos {

namespace {

// Looks a key up in the "key=value" lines that LerInfo builds. Splitting on '\n' leaves a '\r' at
// the end of each line, which trimRight takes off; without that the numbers would carry it into
// the conversion. The "=" is part of the match, so a longer key with the same beginning is not
// taken. An absent key gives an empty string.
std::string valorDe(const std::string& info, const std::string& chave) {
  for (const std::string& linha : split(info, '\n')) {
    const std::string l = trimRight(linha);
    if (startsWith(l, chave + "=")) return l.substr(chave.size() + 1);
  }
  return {};
}
}  // namespace

TOrvaEscDaruma::TOrvaEscDaruma(TOrvaPosPrinter& AOwner) : TOrvaPosPrinterClass(AOwner) {
  ModeloStr = "EscDaruma";
  // Goes with the '1' that ComandoInicializa sends while no model has been read. Configurar
  // changes the ratio and the setting together, and they must stay in step for the columns to come
  // out right.
  RazaoColunaFonte.Condensada = 0.8421;
  Cmd.Zera = B({0x1B, 0x40});
  Cmd.PuloDeLinha = B({0x0A});
  Cmd.EspacoEntreLinhasPadrao = B({0x1B, 0x32});
  Cmd.EspacoEntreLinhas = B({0x1B, 0x33});
  Cmd.FonteNormal = B({0x1B, 0x21, 0x00, 0x12});
  Cmd.FonteA = B({0x14});
  Cmd.FonteB = B({0x1B, 0x0F});
  Cmd.LigaNegrito = B({0x1B, 0x45});
  Cmd.DesligaNegrito = B({0x1B, 0x46});
  Cmd.LigaExpandido = B({0x1B, 0x57, 0x01});
  Cmd.DesligaExpandido = B({0x1B, 0x57, 0x00});
  Cmd.LigaAlturaDupla = B({0x1B, 0x77, 0x01});
  Cmd.DesligaAlturaDupla = B({0x1B, 0x77, 0x00});
  Cmd.LigaSublinhado = B({0x1B, 0x2D, 0x01});
  Cmd.DesligaSublinhado = B({0x1B, 0x2D, 0x00});
  Cmd.LigaItalico = B({0x1B, 0x34, 0x01});
  Cmd.DesligaItalico = B({0x1B, 0x34, 0x00});
  Cmd.LigaCondensado = B({0x1B, 0x0F});
  Cmd.DesligaCondensado = B({0x12});
  Cmd.AlinhadoEsquerda = B({0x1B, 0x6A, 0x00});
  Cmd.AlinhadoCentro = B({0x1B, 0x6A, 0x01});
  Cmd.AlinhadoDireita = B({0x1B, 0x6A, 0x02});
  // Both kinds of cut use the same bytes, so asking for a partial cut sends what a full cut does.
  Cmd.CorteTotal = B({0x1B, 0x6D});
  Cmd.CorteParcial = B({0x1B, 0x6D});
  Cmd.Beep = B({0x07});
  TagsNaoSuportadas = {"<code128c>", "<mp>"};
}

// "X" keeps a setting as it is; the 31st position switches the condensed mode.
std::string TOrvaEscDaruma::ComandoConfiguracao(char condensado) const {
  // Two command bytes and then 40 positions: 30 kept, the condensed switch, 9 kept. The count must
  // stay at 40 when another position is put to use.
  return B({0x1B, 0xC6}) + std::string(30, 'X') + condensado + std::string(9, 'X');
}

// While FConfigurada is false, the setting is put in front of the base initialisation on each
// call; nothing here turns the flag on, only Configurar does.
std::string TOrvaEscDaruma::ComandoInicializa() {
  return (FConfigurada ? std::string() : ComandoConfiguracao('1')) + TOrvaPosPrinterClass::ComandoInicializa();
}

// Clears the flag first, so an early return or a failure leaves ComandoInicializa to send the
// setting. Port types other than these three return before anything is asked of the printer.
void TOrvaEscDaruma::Configurar() {
  FConfigurada = false;
  TOrvaDevice& d = FpOwner.Device();
  if (!(d.IsSerialPort() || d.IsTCPPort() || d.IsDLLPort())) return;
  std::string info;
  try {
    info = LerInfo();
  } catch (const std::exception& e) {
    // A printer that does not answer still prints; the configuration then goes
    // in front of the first printout instead.
    FpOwner.GravarLog(std::string("Configurar - sem resposta: ") + e.what());
    return;
  }
  long long colunas = 0;
  if (tryStrToInt(valorDe(info, "Colunas"), colunas)) FpOwner.ColunasFonteNormal = static_cast<int>(colunas);
  // A missing or unreadable model counts as 0 and so falls in the group up to 20000: '1' with
  // 0.8421. Model 20001 would get '0' with 0.75.
  const long long modelo = strToIntDef(valorDe(info, "Modelo"), 0);
  const char condensado = modelo <= 20000 ? '1' : '0';
  RazaoColunaFonte.Condensada = modelo <= 20000 ? 0.8421 : 0.75;
  // Outside the try: a failure to send goes up to the caller, and FConfigurada is still false
  // then.
  d.EnviaString(ComandoConfiguracao(condensado));
  FConfigurada = true;
}

std::string TOrvaEscDaruma::ComandoCodBarras(const std::string& ATag, const std::string& ACodigo) {
  struct Sistema {
    const char* tag;
    int codigo;
  };
  static constexpr Sistema kSistemas[] = {
      {"<ean13>", 1},    {"<ean8>", 2},     {"<std>", 3},      {"<inter>", 4},   {"<code128>", 5},
      {"<code128a>", 5}, {"<code128b>", 5}, {"<code128c>", 5}, {"<code39>", 6},  {"<code93>", 7},
      {"<upca>", 8},     {"<codabar>", 9},  {"<msi>", 10},     {"<code11>", 11},
  };
  int codigo = 0;
  for (const Sistema& s : kSistemas)
    if (ATag == s.tag) codigo = s.codigo;
  // A tag that is not in the table prints its content as plain text.
  if (!codigo) return ACodigo;
  const TOrvaConfigBarras& cfg = FpOwner.ConfigBarras;
  // Width is held to 2..5 and height to 50..200, so an unset 0 becomes 2 and 50, while a width of
  // 8 becomes 5.
  int largura = std::min(cfg.LarguraLinha, 5);
  if (largura <= 2) largura = 2;
  int altura = std::min(cfg.Altura, 200);
  if (altura <= 50) altura = 50;
  return B({0x1B, 0x62, codigo, largura, altura, cfg.MostrarCodigo ? 1 : 0}) + ACodigo + B({0x00});
}

std::string TOrvaEscDaruma::ComandoQrCode(const std::string& ACodigo) {
  TOrvaConfigQRCode& q = FpOwner.ConfigQRCode;
  char nivel = q.ErrorLevel() == 1 ? 'M' : q.ErrorLevel() == 2 ? 'Q' : q.ErrorLevel() == 3 ? 'H' : '\0';
  if (ACodigo.size() > 256) {
    // Long contents need at least level M and module 4 to be read back; the
    // raised module applies to this code as well as to later ones.
    if (nivel == '\0') nivel = 'M';
    if (q.LarguraModulo() < 4) q.setLarguraModulo(4);
  }
  // An unset module (0) becomes 5, but only for contents of up to 256 bytes, since the step above
  // has already raised it to 4 for longer ones. Other values are held to 3..7.
  const int tamanho = q.LarguraModulo() == 0 ? 5 : std::clamp(q.LarguraModulo(), 3, 7);
  // The length also counts the module and level bytes, and goes low byte first: 300 characters
  // give 302, sent as 0x2E 0x01.
  const int n = static_cast<int>(ACodigo.size()) + 2;
  return B({0x1B, 0x81, n & 0xFF, (n >> 8) & 0xFF, tamanho, nivel}) + ACodigo;
}

std::string TOrvaEscDaruma::ComandoLogo() { return B({0x16, 0x08, 0x16, 0x09}); }

std::string TOrvaEscDaruma::ComandoGaveta(int) { return B({0x1B, 0x70}); }

// Joins the answers to two queries; an empty answer adds no state. Bit 4 is read inverted in both:
// 0x10 raises nothing in either, while 0x00 means off line in the first and cover open in the
// second.
void TOrvaEscDaruma::LerStatus(TOrvaPosPrinterStatus& AStatus) {
  // The bits of each answer that tell nothing are sent clear: 1, 2 and 6 of
  // ENQ's, 2 and 5 of GS ENQ's.
  constexpr TBitsFixos kFixosEnq{0x46, 0x00}, kFixosGsEnq{0x24, 0x00};
  LerStatusOuErro(AStatus, [&](TOrvaPosPrinterStatus& lido) {
    std::string r = FpOwner.TxRx(B({0x05}), 1, 500);
    if (!r.empty()) {
      ConferirRespostaStatus(r, 1, {kFixosEnq});
      const auto b = static_cast<unsigned char>(r[0]);
      if (bit(b, 0)) lido.Include(stImprimindo);
      if (bit(b, 3)) lido.Include(stErro);
      if (!bit(b, 4)) lido.Include(stOffLine);
      if (bit(b, 5)) lido.Include(stSemPapel);
      if (bit(b, 7)) lido.Include(stTampaAberta);
    }
    r = FpOwner.TxRx(B({0x1D, 0x05}), 1, 500);
    if (!r.empty()) {
      ConferirRespostaStatus(r, 1, {kFixosGsEnq});
      const auto b = static_cast<unsigned char>(r[0]);
      if (bit(b, 0)) lido.Include(stPoucoPapel);
      if (bit(b, 1)) lido.Include(stSemPapel);
      if (bit(b, 3)) lido.Include(stOffLine);
      if (!bit(b, 4)) lido.Include(stTampaAberta);
      if (bit(b, 6)) lido.Include(stErro);
      if (bit(b, 7)) lido.Include(stGavetaAberta);
    }
  });
}

std::string TOrvaEscDaruma::LerInfo() {
  std::string info = "Fabricante=Daruma\r\n";
  auto semPrimeiro = [](const std::string& s) { return s.empty() ? s : s.substr(1); };
  info += "Firmware=" + semPrimeiro(FpOwner.TxRx(B({0x1B, 0xC7}), 0x0D, 500, true)) + "\r\n";
  info += "Modelo=" + semPrimeiro(FpOwner.TxRx(B({0x1B, 0xC3}), 0x0D, 500, true)) + "\r\n";
  const std::string r = FpOwner.TxRx(B({0x1B, 0xE5}), 0x0D, 500, true);
  // Positions count from 1, so p must not be 0. A position past the end of the answer gives an
  // empty string, and a short answer therefore ends up as 48 columns below.
  auto pos = [&](size_t p) { return p <= r.size() ? std::string(1, r[p - 1]) : std::string(); };
  info += "Guilhotina=" + pos(9) + "\r\n";
  const std::string largura = pos(12);
  info += std::string("Colunas=") + (largura == "1" ? "52" : largura == "2" ? "34" : "48") + "\r\n";
  info += "CodPage=" + pos(40) + "\r\n";
  return info;
}

}  // namespace talvora::escpos
