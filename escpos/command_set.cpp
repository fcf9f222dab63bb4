// The plain-text family: what every family does unless it says otherwise.
#include "escpos/command_set.h"

#include <algorithm>

#include "escpos/pos_printer.h"

namespace talvora::escpos {

// Each value keeps only its low eight bits (300 becomes 0x2C), so callers split wider numbers
// themselves. Bytes are appended one by one, which keeps zeros inside the string.
std::string B(std::initializer_list<int> bytes) {
  std::string s;
  s.reserve(bytes.size());
  for (int b : bytes) s += static_cast<char>(static_cast<unsigned char>(b));
  return s;
}

// The length must match exactly, so an answer that is too long raises as well. Bytes beyond the
// end of `fixos` are not compared.
void ConferirRespostaStatus(const std::string& resposta, size_t tamanho, std::initializer_list<TBitsFixos> fixos) {
  if (resposta.size() != tamanho) throw EPosPrinterException("Resposta de status incompleta");
  size_t i = 0;
  for (const TBitsFixos& f : fixos) {
    // With mask 0xE3 and value 0x00, 0x14 passes and 0x20 raises. The size test comes first so
    // that a list longer than the answer raises instead of reading past its end.
    if (i >= resposta.size() || (static_cast<unsigned char>(resposta[i]) & f.mascara) != f.valor)
      throw EPosPrinterException("Resposta de status alheia à linguagem da impressora");
    ++i;
  }
}

void LerStatusOuErro(TOrvaPosPrinterStatus& AStatus, const std::function<void(TOrvaPosPrinterStatus&)>& ler) {
  // Starting from a copy keeps the flags the caller already had, whether the reading succeeds or
  // fails.
  TOrvaPosPrinterStatus lido = AStatus;
  try {
    ler(lido);
  } catch (const std::exception&) {
    AStatus.Include(stErroLeitura);
    return;
  }
  // Reached only when `ler` returned normally, so the flags arrive all together or not at all.
  AStatus = lido;
}

std::string ComandoImagemRaster(const TImagemMonocromatica& AImagem) {
  const int bytes = AImagem.bytesPorLinha();
  std::string s;
  // An empty picture gives no bytes, rather than a command announcing zero size.
  if (bytes <= 0 || AImagem.altura <= 0) return s;
  // Room for the dots plus an eight-byte header per stripe: 600 rows count 600 / 256 + 1 = 3
  // stripes.
  s.reserve(AImagem.pontos.size() + static_cast<size_t>(AImagem.altura / kLinhasPorFaixaRaster + 1) * 8);
  for (int topo = 0; topo < AImagem.altura; topo += kLinhasPorFaixaRaster) {
    // The last stripe takes what is left: 600 rows go as 256, 256 and 88.
    const int linhas = std::min(kLinhasPorFaixaRaster, AImagem.altura - topo);
    // Width goes in bytes and height in rows, both low byte first: 48 bytes by 256 rows is 30 00
    // 00 01.
    s += B({0x1D, 0x76, 0x30, 0x00, bytes & 0xFF, (bytes >> 8) & 0xFF, linhas & 0xFF, (linhas >> 8) & 0xFF});
    // Rows lie end to end, so `pontos` must hold at least altura * bytes bytes. At 48 bytes a row
    // the second stripe starts at 12288.
    const auto inicio = AImagem.pontos.begin() + static_cast<std::ptrdiff_t>(topo) * bytes;
    s.append(inicio, inicio + static_cast<std::ptrdiff_t>(linhas) * bytes);
  }
  return s;
}

// Runs before the derived constructors, which may then replace this line break with their own.
// Every other command stays empty, so plain text carries no control bytes.
TOrvaPosPrinterClass::TOrvaPosPrinterClass(TOrvaPosPrinter& AOwner) : FpOwner(AOwner) { Cmd.PuloDeLinha = "\r\n"; }

std::string TOrvaPosPrinterClass::TraduzirTagBloco(const std::string&, const std::string& ConteudoBloco) {
  return ConteudoBloco;
}

// Without a barcode command the code itself is printed as text, whereas a QR code gives nothing.
std::string TOrvaPosPrinterClass::ComandoCodBarras(const std::string&, const std::string& ACodigo) { return ACodigo; }
std::string TOrvaPosPrinterClass::ComandoQrCode(const std::string&) { return {}; }
std::string TOrvaPosPrinterClass::ComandoPaginaCodigo(TOrvaPosPaginaCodigo) { return {}; }
std::string TOrvaPosPrinterClass::ComandoLogo() { return {}; }
std::string TOrvaPosPrinterClass::ComandoGaveta(int) { return {}; }
std::string TOrvaPosPrinterClass::ComandoConfiguraModoPagina() { return {}; }
void TOrvaPosPrinterClass::Configurar() {}
// Leaves the status as it came: having no status query is not reported as a reading error.
void TOrvaPosPrinterClass::LerStatus(TOrvaPosPrinterStatus&) {}
std::string TOrvaPosPrinterClass::LerInfo() { return {}; }

// Zero asks for the printer's default spacing, not for none. With Bematech's prefix, 30 gives 1B
// 33 1E.
std::string TOrvaPosPrinterClass::ComandoEspacoEntreLinhas(unsigned char Espacos) {
  if (Espacos == 0) return Cmd.EspacoEntreLinhasPadrao;
  // Without a prefix the spacing byte would go out alone and be taken as text.
  if (Cmd.EspacoEntreLinhas.empty()) return {};
  return Cmd.EspacoEntreLinhas + static_cast<char>(Espacos);
}

// Both calls are virtual, so a family changes the result by overriding either one. Cmd.Zera is not
// included.
std::string TOrvaPosPrinterClass::ComandoInicializa() {
  return ComandoEspacoEntreLinhas(FpOwner.EspacoEntreLinhas) + ComandoPaginaCodigo(FpOwner.PaginaDeCodigo);
}

// Each line carries a space before its break, so none goes out empty. Zero or a negative count
// gives an empty string.
std::string TOrvaPosPrinterClass::ComandoPuloLinhas(int NLinhas) {
  std::string s;
  for (int i = 0; i < NLinhas; ++i) s += " " + Cmd.PuloDeLinha;
  return s;
}

// A style whose command the family left empty gives no bytes.
std::string TOrvaPosPrinterClass::ComandoFonte(TOrvaPosTipoFonte TipoFonte, bool Ligar) {
  switch (TipoFonte) {
    case ftCondensado: return Ligar ? Cmd.LigaCondensado : Cmd.DesligaCondensado;
    case ftExpandido: return Ligar ? Cmd.LigaExpandido : Cmd.DesligaExpandido;
    case ftNegrito: return Ligar ? Cmd.LigaNegrito : Cmd.DesligaNegrito;
    case ftSublinhado: return Ligar ? Cmd.LigaSublinhado : Cmd.DesligaSublinhado;
    case ftInvertido: return Ligar ? Cmd.LigaInvertido : Cmd.DesligaInvertido;
    case ftItalico: return Ligar ? Cmd.LigaItalico : Cmd.DesligaItalico;
    // Font B has no off command of its own: turning it off selects font A.
    case ftFonteB: return Ligar ? Cmd.FonteB : Cmd.FonteA;
    case ftAlturaDupla: return Ligar ? Cmd.LigaAlturaDupla : Cmd.DesligaAlturaDupla;
    // Gives nothing either way; Cmd.FonteNormal is not sent from here.
    case ftNormal: return {};
  }
  return {};
}

TOrvaEscEpsonP2::TOrvaEscEpsonP2(TOrvaPosPrinter& AOwner) : TOrvaPosPrinterClass(AOwner) {
  ModeloStr = "EscEpsonP2";
  // This family prints in its condensed font as the normal one.
  Cmd.Zera = B({0x1B, 0x40, 0x0F});
  Cmd.PuloDeLinha = B({0x0A});
  Cmd.EspacoEntreLinhasPadrao = B({0x1B, 0x32});
  Cmd.EspacoEntreLinhas = B({0x1B, 0x30});
  Cmd.LigaNegrito = B({0x1B, 0x47});
  Cmd.DesligaNegrito = B({0x1B, 0x48});
  Cmd.LigaExpandido = B({0x1B, 0x57, 0x31});
  Cmd.DesligaExpandido = B({0x1B, 0x57, 0x30});
  Cmd.LigaSublinhado = B({0x1B, 0x2D, 0x01});
  Cmd.DesligaSublinhado = B({0x1B, 0x2D, 0x00});
  Cmd.LigaItalico = B({0x1B, 0x34});
  Cmd.DesligaItalico = B({0x1B, 0x35});
  Cmd.LigaCondensado = B({0x0F});
  Cmd.DesligaCondensado = B({0x12});
  // Matches the 0x0F that ends Zera, so a reset and a return to the normal font both leave
  // condensed on. Font A is the one that turns it off.
  Cmd.FonteNormal = Cmd.LigaCondensado;
  Cmd.FonteA = Cmd.DesligaCondensado;
  Cmd.FonteB = Cmd.LigaCondensado;
  // This class overrides no method and leaves the alignment, inverted, cut and beep commands
  // empty, so the base would give no bytes for those and would print barcodes as plain text.
  TagsNaoSuportadas = {"<ean8>",         "<ean13>",
                       "<std>",          "<inter>",
                       "<code11>",       "<code39>",
                       "<code93>",       "<code128>",
                       "<upca>",         "<upce>",
                       "<codabar>",      "<msi>",
                       "<code128a>",     "<code128b>",
                       "<code128c>",     "<qrcode>",
                       "<ad>",           "<ae>",
                       "<ce>",           "<in>",
                       "</in>",          "</corte_parcial>",
                       "</corte_total>", "<logo_imprimir>",
                       "</abre_gaveta>", "<abre_gaveta>",
                       "</beep>",        "<mp>"};
}

}  // namespace talvora::escpos
