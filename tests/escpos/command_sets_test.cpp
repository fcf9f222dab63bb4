/*
 * Pins down the exact bytes that the printer command sets produce. One test compares the static
 * command table of the families field by field; the others send tagged text through a printer
 * whose output is captured, or ask a command set directly for its initialisation string. Bytes are
 * compared as spaced hex text, and fromHex turns them back where lengths or positions matter.
 * Settings and font state live in the printer object, so the tests build a new one for each case.
 */
#include <gtest/gtest.h>

#include "escpos/command_set.h"
#include "escpos/pos_printer.h"
#include "fakes.h"

namespace talvora::escpos {
namespace {

using testing::fromHex;
using testing::hex;
using testing::SpoolerFalso;

// A printer whose output ends up in enviado. The callback holds this, so an Impressora must not be
// copied or moved.
struct Impressora {
  TOrvaPosPrinter p{std::make_shared<SpoolerFalso>()};
  std::string enviado;

  explicit Impressora(TOrvaPosPrinterModelo modelo) {
    p.setModelo(modelo);
    p.setPorta("DLL");
    // Setting tratado reports the bytes as handled, so no device is needed. The callback must be
    // in place before Ativar and Inicializar, as these may already send.
    p.OnEnviarStringDevice = [this](const std::string& s, bool& tratado) {
      enviado += s;
      tratado = true;
    };
    // Replaces the device's timing with functions that return at once and a clock fixed at 0, so
    // no test spends real time waiting.
    p.Device().Tempo = RelogioDispositivo{[](int) {}, [] { return int64_t{0}; }, [](int, int) { return false; }};
    p.Ativar();
    p.Inicializar();  // the initialisation is out of the way of what the tests look at
  }
  // Only the captured bytes are cleared; fonts and settings from earlier calls stay in force,
  // which the column test relies on.
  std::string imprimir(const std::string& texto) {
    enviado.clear();
    p.Imprimir(texto);
    return hex(enviado);
  }
};

TEST(CommandSets, TableOfEveryFamily) {
  // The cells are hex text; an empty one means that the family leaves that command as an empty
  // string.
  struct Linha {
    const char* entrada;
    const char* epson;
    const char* diebold;
    const char* bematech;  // Elgin too
    const char* daruma;
    const char* epsonP2;
  };
  const Linha tabela[] = {
      {"Zera", "1B 40", "1B 40", "1B 40", "1B 40", "1B 40 0F"},
      {"PuloDeLinha", "0A", "0A", "0A", "0A", "0A"},
      {"EspacoEntreLinhasPadrao", "1B 32", "1B 32", "1B 32", "1B 32", "1B 32"},
      {"EspacoEntreLinhas", "1B 33", "1B 33", "1B 33", "1B 33", "1B 30"},
      {"FonteNormal", "1B 21 00", "1B 21 00", "1B 21 00 1B 48 1B 35", "1B 21 00 12", "0F"},
      {"FonteA", "1B 4D 00", "1B 4D 00", "1B 48", "14", "12"},
      {"FonteB", "1B 4D 01", "1B 4D 01", "1B 0F", "1B 0F", "0F"},
      {"LigaNegrito", "1B 45 01", "1B 45 01", "1B 45", "1B 45", "1B 47"},
      {"DesligaNegrito", "1B 45 00", "1B 45 00", "1B 46", "1B 46", "1B 48"},
      {"LigaExpandido", "1D 21 10", "1D 21 10", "1B 57 01", "1B 57 01", "1B 57 31"},
      {"DesligaExpandido", "1D 21 00", "1B 21 00", "1B 57 00", "1B 57 00", "1B 57 30"},
      {"LigaAlturaDupla", "1D 21 01", "1D 21 01", "1B 64 01", "1B 77 01", ""},
      {"DesligaAlturaDupla", "1D 21 00", "1D 21 00", "1B 64 00", "1B 77 00", ""},
      {"LigaSublinhado", "1B 2D 01", "1B 2D 01", "1B 2D 01", "1B 2D 01", "1B 2D 01"},
      {"DesligaSublinhado", "1B 2D 00", "1B 2D 00", "1B 2D 00", "1B 2D 00", "1B 2D 00"},
      {"LigaItalico", "1B 34", "1B 34", "1B 34", "1B 34 01", "1B 34"},
      {"DesligaItalico", "1B 35", "1B 35", "1B 35", "1B 34 00", "1B 35"},
      {"LigaCondensado", "0F", "0F", "1B 0F", "1B 0F", "0F"},
      {"DesligaCondensado", "12", "12", "1B 48", "12", "12"},
      {"LigaInvertido", "1D 42 01", "1D 42 01", "", "", ""},
      {"DesligaInvertido", "1D 42 00", "1D 42 00", "", "", ""},
      {"AlinhadoEsquerda", "1B 61 00", "1B 61 00", "1B 61 00", "1B 6A 00", ""},
      {"AlinhadoCentro", "1B 61 01", "1B 61 01", "1B 61 01", "1B 6A 01", ""},
      {"AlinhadoDireita", "1B 61 02", "1B 61 02", "1B 61 02", "1B 6A 02", ""},
      {"CorteTotal", "1D 56 00", "1D 56 00", "1B 77", "1B 6D", ""},
      {"CorteParcial", "1D 56 01", "1D 56 01", "1B 6D", "1B 6D", ""},
      {"Beep", "1B 28 41 05 00 61 64 01 32 32", "1B 28 41 05 00 61 64 01 32 32", "1B 28 41 04 00 01 02 01 00", "07",
       ""},
      {"LigaModoPagina", "1B 4C", "1B 4C", "", "", ""},
      {"DesligaModoPagina", "1B 53", "1B 53", "", "", ""},
      {"ImprimePagina", "1B 0C", "1B 0C", "", "", ""},
  };
  using Campo = std::string TOrvaPosComandos::*;
  // Pointers to members let one loop read the same field from seven command sets, chosen by the
  // name in the table.
  const std::map<std::string, Campo> campos = {
      {"Zera", &TOrvaPosComandos::Zera},
      {"PuloDeLinha", &TOrvaPosComandos::PuloDeLinha},
      {"EspacoEntreLinhasPadrao", &TOrvaPosComandos::EspacoEntreLinhasPadrao},
      {"EspacoEntreLinhas", &TOrvaPosComandos::EspacoEntreLinhas},
      {"FonteNormal", &TOrvaPosComandos::FonteNormal},
      {"FonteA", &TOrvaPosComandos::FonteA},
      {"FonteB", &TOrvaPosComandos::FonteB},
      {"LigaNegrito", &TOrvaPosComandos::LigaNegrito},
      {"DesligaNegrito", &TOrvaPosComandos::DesligaNegrito},
      {"LigaExpandido", &TOrvaPosComandos::LigaExpandido},
      {"DesligaExpandido", &TOrvaPosComandos::DesligaExpandido},
      {"LigaAlturaDupla", &TOrvaPosComandos::LigaAlturaDupla},
      {"DesligaAlturaDupla", &TOrvaPosComandos::DesligaAlturaDupla},
      {"LigaSublinhado", &TOrvaPosComandos::LigaSublinhado},
      {"DesligaSublinhado", &TOrvaPosComandos::DesligaSublinhado},
      {"LigaItalico", &TOrvaPosComandos::LigaItalico},
      {"DesligaItalico", &TOrvaPosComandos::DesligaItalico},
      {"LigaCondensado", &TOrvaPosComandos::LigaCondensado},
      {"DesligaCondensado", &TOrvaPosComandos::DesligaCondensado},
      {"LigaInvertido", &TOrvaPosComandos::LigaInvertido},
      {"DesligaInvertido", &TOrvaPosComandos::DesligaInvertido},
      {"AlinhadoEsquerda", &TOrvaPosComandos::AlinhadoEsquerda},
      {"AlinhadoCentro", &TOrvaPosComandos::AlinhadoCentro},
      {"AlinhadoDireita", &TOrvaPosComandos::AlinhadoDireita},
      {"CorteTotal", &TOrvaPosComandos::CorteTotal},
      {"CorteParcial", &TOrvaPosComandos::CorteParcial},
      {"Beep", &TOrvaPosComandos::Beep},
      {"LigaModoPagina", &TOrvaPosComandos::LigaModoPagina},
      {"DesligaModoPagina", &TOrvaPosComandos::DesligaModoPagina},
      {"ImprimePagina", &TOrvaPosComandos::ImprimePagina},
  };
  // Equal sizes catch an entry added on one side only, and a name in the table that the map lacks
  // makes at() throw below.
  ASSERT_EQ(campos.size(), std::size(tabela));

  TOrvaPosPrinter p{std::make_shared<SpoolerFalso>()};
  const TOrvaEscPosEpson epson(p);
  const TOrvaEscDiebold diebold(p);
  const TOrvaEscBematech bematech(p);
  const TOrvaEscElgin elgin(p);
  const TOrvaEscDaruma daruma(p);
  const TOrvaEscEpsonP2 p2(p);
  const TOrvaPosPrinterClass texto(p);
  for (const Linha& l : tabela) {
    const Campo c = campos.at(l.entrada);
    EXPECT_EQ(hex(epson.Cmd.*c), l.epson) << "Epson " << l.entrada;
    EXPECT_EQ(hex(diebold.Cmd.*c), l.diebold) << "Diebold " << l.entrada;
    EXPECT_EQ(hex(bematech.Cmd.*c), l.bematech) << "Bematech " << l.entrada;
    EXPECT_EQ(hex(elgin.Cmd.*c), l.bematech) << "Elgin " << l.entrada;
    EXPECT_EQ(hex(daruma.Cmd.*c), l.daruma) << "Daruma " << l.entrada;
    EXPECT_EQ(hex(p2.Cmd.*c), l.epsonP2) << "EpsonP2 " << l.entrada;
    // Plain text has just the line feed, and as CR LF, where the printer families send a lone 0A.
    EXPECT_EQ(hex(texto.Cmd.*c), std::string(l.entrada) == "PuloDeLinha" ? "0D 0A" : "") << "Texto " << l.entrada;
  }
}

TEST(CommandSets, FamilyNamesAndUnsupportedTags) {
  struct Caso {
    TOrvaPosPrinterModelo modelo;
    const char* nome;
    std::vector<std::string> naoSuportadas;
  };
  const Caso casos[] = {
      {ppTexto, "Texto", {}},
      {ppEscPosEpson, "EscPosEpson", {"<msi>"}},
      {ppEscDiebold, "EscDiebold", {"<msi>", "<code128c>"}},
      {ppEscBematech, "EscBematech", {"<msi>", "<code128c>", "<mp>"}},
      {ppEscVox, "EscElgin", {"<msi>", "<code128c>", "<mp>"}},
      {ppEscDaruma, "EscDaruma", {"<code128c>", "<mp>"}},
  };
  for (const Caso& c : casos) {
    Impressora imp(c.modelo);
    EXPECT_EQ(imp.p.Comandos().ModeloStr, c.nome);
    EXPECT_EQ(imp.p.TagsNaoSuportadas(), c.naoSuportadas) << c.nome;
  }
  // This list is long, so only its size, one position and its end are checked; position 15 also
  // depends on the order of the tags.
  Impressora p2(ppEscEpsonP2);
  EXPECT_EQ(p2.p.TagsNaoSuportadas().size(), 28u);
  EXPECT_EQ(p2.p.TagsNaoSuportadas()[15], "<qrcode>");
  EXPECT_EQ(p2.p.TagsNaoSuportadas().back(), "<mp>");
}

// In the Epson code128 case the length byte 05 is two bytes of prefix, 7B 42, plus the three
// letters. In code128c, 56789 gets a leading zero and is packed in pairs as 05, 67 and 89, which
// are the bytes 05 43 59. Text that starts with its own subset, as {CA does, gets no second
// prefix. Diebold and Bematech send the digits of code128c unpacked and without a prefix.
TEST(CommandSets, OperationEncodings) {
  struct Caso {
    const char* nome;
    TOrvaPosPrinterModelo modelo;
    // Settings in the tags are brought into range: for Epson ean13 a width of 9 becomes 4 and a
    // height of 300 becomes FF, and 123 is padded with zeros to twelve digits. On Daruma a width
    // of 9 becomes 5, and ean8 is padded to seven digits.
    const char* texto;
    // Sizes of two bytes go low byte first: the page width 300 is 2C 01. The Epson QR data block
    // for AB has length 05 00, three fixed bytes plus two of data.
    const char* bytes;
  };
  // Epson keeps its font styles in one byte after 1B 21: condensed is 01, bold adds 08 to make 09,
  // and ending condensed leaves 08. Expanded is 20, and underline adds 80 to make A0. Inverse and
  // italic are not in that byte and are sent again after it. Bematech sends the separate commands
  // from its table instead.
  const Caso casos[] = {
      {"Epson bold while condensed, then condensed off", ppEscPosEpson, "<c><n></c>", "1B 21 01 1B 21 09 1B 21 08"},
      {"Epson expanded + underline + inverse + italic", ppEscPosEpson, "<in><i><e><s>",
       "1D 42 01 1B 34 1B 21 20 1D 42 01 1B 34 1B 21 A0 1D 42 01 1B 34"},
      {"Epson font B uses the table", ppEscPosEpson, "</fb></fa>", "1B 4D 01 1B 4D 00"},
      {"Epson code128", ppEscPosEpson, "<code128>ABC</code128>",
       "1D 77 02 1D 68 32 1D 48 00 1D 6B 49 05 7B 42 41 42 43"},
      {"Epson code128c packs pairs", ppEscPosEpson, "<code128c>56789</code128c>",
       "1D 77 02 1D 68 32 1D 48 00 1D 6B 49 05 7B 43 05 43 59"},
      {"Epson code128a subset", ppEscPosEpson, "<code128a>A</code128a>",
       "1D 77 02 1D 68 32 1D 48 00 1D 6B 49 03 7B 41 41"},
      {"Epson code128 data with its own subset", ppEscPosEpson, "<code128>{CA</code128>",
       "1D 77 02 1D 68 32 1D 48 00 1D 6B 49 03 7B 43 41"},
      {"Epson ean13 with settings", ppEscPosEpson,
       "<barra_largura>9</barra_largura><barra_altura>300</barra_altura><barra_mostrar>1</barra_mostrar>"
       "<ean13>123</ean13>",
       "1D 77 04 1D 68 FF 1D 48 02 1D 6B 43 0C 30 30 30 30 30 30 30 30 30 31 32 33"},
      {"Epson std prints its digits", ppEscPosEpson, "<std>12a3</std>", "31 32 33"},
      {"Epson default drawer pulse", ppEscPosEpson, "</abre_gaveta>", "1B 70 00 32 C8"},
      {"Epson second drawer", ppEscPosEpson, "<abre_gaveta>2</abre_gaveta>", "1B 70 01 32 C8"},
      {"Epson drawer block not a number", ppEscPosEpson, "<abre_gaveta>x</abre_gaveta>", "1B 70 00 32 C8"},
      {"Epson QR code", ppEscPosEpson, "<qrcode>AB</qrcode>",
       "1D 28 6B 04 00 31 41 32 00 1D 28 6B 03 00 31 43 04 1D 28 6B 03 00 31 45 30 "
       "1D 28 6B 05 00 31 50 30 41 42 1D 28 6B 03 00 31 51 30"},
      {"Epson logo by key codes", ppEscPosEpson, "</logo>", "1D 28 4C 06 00 30 45 20 20 01 01"},
      {"Epson stored logo by digit", ppEscPosEpson,
       "<logo_kc2>0</logo_kc2><logo_kc1>49</logo_kc1><logo_fatorx>2</logo_fatorx></logo>", "1C 70 01 01"},
      {"Epson logo ignored", ppEscPosEpson, "<logo_imprimir>0</logo_imprimir></logo>", ""},
      {"Epson page mode set-up", ppEscPosEpson,
       "<mp_direcao>1</mp_direcao><mp_esquerda>10</mp_esquerda><mp_largura>300</mp_largura></mp_configurar>",
       "1B 54 03 1B 32 1B 57 0A 00 00 00 2C 01 00 00"},
      {"Epson page mode on and off", ppEscPosEpson, "<mp></mp>", "1B 4C 1B 0C 1B 53"},
      {"Diebold QR code centred", ppEscDiebold, "</ce><qrcode>A</qrcode>",
       "1B 61 01 1B 28 6B 03 00 31 42 31 1B 28 6B 03 00 31 43 04 1B 28 6B 03 00 31 45 30 "
       "1B 28 6B 04 00 31 50 30 41 1B 28 6B 03 00 31 51 30"},
      {"Diebold code128c unpacked", ppEscDiebold, "<code128c>12</code128c>",
       "1D 77 02 1D 68 32 1D 48 00 1D 6B 49 02 31 32"},
      {"Diebold logo", ppEscDiebold, "<logo_kc1>49</logo_kc1><logo_kc2>50</logo_kc2></logo>", "1D 30 39 09"},
      {"Bematech code128c", ppEscBematech, "<code128c>5678</code128c>",
       "1D 77 02 1D 68 32 1D 48 00 1D 6B 49 04 35 36 37 38"},
      {"Bematech second drawer", ppEscBematech, "<abre_gaveta>2</abre_gaveta>", "1B 80 C8"},
      {"Bematech first drawer", ppEscBematech, "</abre_gaveta>", "1B 76 C8"},
      {"Bematech QR code", ppEscBematech, "<qrcode_error>2</qrcode_error><qrcode>AB</qrcode>",
       "1D 6B 51 02 08 00 01 02 00 41 42"},
      {"Bematech logo from two key codes", ppEscBematech, "<logo_kc1>49</logo_kc1><logo_kc2>50</logo_kc2></logo>",
       "1C 70 0C 00"},
      {"Bematech font uses the table", ppEscBematech, "<n><c></c></n>", "1B 45 1B 0F 1B 48 1B 46"},
      {"Elgin QR code", ppEscVox, "<qrcode_error>3</qrcode_error><qrcode>AB</qrcode>",
       "1D 6F 00 04 00 02 1D 6B 0B 48 41 2C 41 42 00"},
      {"Daruma barcode", ppEscDaruma, "<barra_largura>9</barra_largura><ean8>1</ean8>",
       "1B 62 02 05 32 00 30 30 30 30 30 30 31 00"},
      {"Daruma QR level M", ppEscDaruma, "<qrcode_error>1</qrcode_error><qrcode>A</qrcode>", "1B 81 03 00 04 4D 41"},
      {"Daruma QR level none", ppEscDaruma, "<qrcode>A</qrcode>", "1B 81 03 00 04 00 41"},
      {"Daruma logo and drawer", ppEscDaruma, "</logo><abre_gaveta>2</abre_gaveta>", "16 08 16 09 1B 70"},
      {"plain text ignores formatting", ppTexto, "<n>a</n></corte_total></abre_gaveta>", "61"},
  };
  for (const Caso& c : casos) {
    // A new printer per case keeps settings such as the barcode width or the QR error level from
    // reaching the next one.
    Impressora imp(c.modelo);
    EXPECT_EQ(imp.imprimir(c.texto), c.bytes) << c.nome;
  }
}

// One byte holds the length, so 300 letters are cut: the two bytes of {B and 253 letters make 255.
// The whole output is the 12 header bytes, the length byte and those 255.
TEST(CommandSets, Code128LengthByteHoldsPrefixAndContent) {
  Impressora imp(ppEscPosEpson);
  const std::string bytes = fromHex(imp.imprimir("<code128>" + std::string(300, 'A') + "</code128>"));
  const std::string cabecalho = fromHex("1D 77 02 1D 68 32 1D 48 00 1D 6B 49");
  ASSERT_EQ(bytes.substr(0, cabecalho.size()), cabecalho);
  // Plain char may be signed, and then 255 would compare as -1 without the cast.
  EXPECT_EQ(static_cast<unsigned char>(bytes[cabecalho.size()]), 255);
  EXPECT_EQ(bytes.size(), cabecalho.size() + 1 + 255);
  EXPECT_EQ(bytes.substr(cabecalho.size() + 1, 3), "{BA");
}

// The length counts two bytes besides the data: 302 is 2E 01, low byte first. The level byte is 4D
// although none was configured, where a short code sends 00. The module width of 3 is raised to 4
// in the configuration itself, so it stays raised for later codes.
TEST(CommandSets, DarumaLongQrCodeGetsLevelMAndAWiderModule) {
  Impressora imp(ppEscDaruma);
  imp.p.ConfigQRCode.setLarguraModulo(3);
  const std::string bytes = fromHex(imp.imprimir("<qrcode>" + std::string(300, 'x') + "</qrcode>"));
  EXPECT_EQ(hex(bytes.substr(0, 6)), "1B 81 2E 01 04 4D");
  EXPECT_EQ(imp.p.ConfigQRCode.LarguraModulo(), 4);
}

// Expanded text halves the columns. Condensed gives 64 from 48 on Epson but 57 on Daruma, and
// fractions are dropped: 40 columns give 53 on Epson, a third more being 53.3.
TEST(CommandSets, ColumnsFollowTheFontAndTheFamily) {
  struct Caso {
    TOrvaPosPrinterModelo modelo;
    int normal, condensada, expandida;
  };
  const Caso casos[] = {
      {ppEscPosEpson, 48, 64, 24}, {ppEscPosEpson, 40, 53, 20}, {ppEscDaruma, 48, 57, 24}, {ppEscDaruma, 40, 47, 20}};
  for (const Caso& c : casos) {
    Impressora imp(c.modelo);
    imp.p.ColunasFonteNormal = c.normal;
    EXPECT_EQ(imp.p.ColunasFonteCondensada(), c.condensada);
    EXPECT_EQ(imp.p.ColunasFonteExpandida(), c.expandida);
    imp.imprimir("<e>");
    EXPECT_EQ(imp.p.Colunas(), c.expandida);
    // Expanded is still on from the call before, so this also shows that condensed decides the
    // column count when both are set.
    imp.imprimir("<c>");
    EXPECT_EQ(imp.p.Colunas(), c.condensada);
    const std::string linha = fromHex(imp.imprimir("</c></e></linha_simples>"));
    EXPECT_EQ(imp.p.Colunas(), c.normal);
    // The search skips the font commands in front; all that follows is compared, so the rule must
    // be exactly as wide as the normal font.
    EXPECT_EQ(linha.substr(linha.find('-')), std::string(static_cast<size_t>(c.normal), '-'));
  }
}

// A line spacing of 0 selects the default command 1B 32, while 30 sends 1B 33 1E. The code page
// comes last, 02 for pc850 and 10 for pc1252 on Epson, and is left out for UTF-8, for pc852 on
// Bematech and for EpsonP2. Plain text gives nothing even with a spacing set.
TEST(CommandSets, InitialisationCommands) {
  struct Caso {
    TOrvaPosPrinterModelo modelo;
    TOrvaPosPaginaCodigo pagina;
    unsigned char espaco;
    const char* bytes;
  };
  const Caso casos[] = {
      {ppEscPosEpson, pc850, 0, "1B 32 1B 74 02"},
      {ppEscPosEpson, pc1252, 30, "1B 33 1E 1B 74 10"},
      {ppEscPosEpson, pcUTF8, 0, "1B 32"},
      {ppEscBematech, pc850, 0, "1D F9 20 00 1B 32 1B 74 02"},
      {ppEscBematech, pc852, 0, "1D F9 20 00 1B 32"},
      {ppEscEpsonP2, pc850, 5, "1B 30 05"},
      {ppTexto, pc850, 5, ""},
  };
  for (const Caso& c : casos) {
    TOrvaPosPrinter p{std::make_shared<SpoolerFalso>()};
    p.setModelo(c.modelo);
    p.PaginaDeCodigo = c.pagina;
    p.EspacoEntreLinhas = c.espaco;
    // The string is asked for directly, so the printer needs neither a port nor activation.
    EXPECT_EQ(hex(p.Comandos().ComandoInicializa()), c.bytes) << p.Comandos().ModeloStr;
  }
  // A Daruma that has not answered its configuration gets it in front; its
  // code page stays as the printer keeps it.
  TOrvaPosPrinter d{std::make_shared<SpoolerFalso>()};
  d.setModelo(ppEscDaruma);
  // The configuration is 40 characters after 1B C6, all X except the 31st, which is the character
  // 1 (hex 31). The default line spacing follows, with no code page command.
  EXPECT_EQ(hex(d.Comandos().ComandoInicializa()),
            "1B C6 " + hex(std::string(30, 'X')) + " 31 " + hex(std::string(9, 'X')) + " 1B 32");
}

}  // namespace
}  // namespace talvora::escpos
