/*
 * Checks what tagged text turns into, first with the scanner and the tag processor alone, then
 * through a whole printer. The processor tests install callbacks that return marked text, so a
 * result shows what was replaced and in what order. The printer tests catch the bytes in the send
 * hook. One printer serves several calls within a test, so options set by one call still hold in
 * the next.
 */
#include "escpos/tag_processor.h"

#include <gtest/gtest.h>

#include "escpos/pos_printer.h"
#include "fakes.h"
#include "platform/tag_scanner.h"

namespace talvora::escpos {
namespace {

using testing::SpoolerFalso;

// A printer whose bytes are caught before the port: what the tags turn into.
struct ImpressoraCaptura {
  // Declared before the printer because members are built in this order and p takes it in its
  // constructor.
  std::shared_ptr<SpoolerFalso> spooler = std::make_shared<SpoolerFalso>();
  TOrvaPosPrinter p{spooler};
  std::string enviado;

  explicit ImpressoraCaptura(TOrvaPosPrinterModelo modelo = ppTexto) {
    p.setModelo(modelo);
    p.setPorta("DLL");
    // The lambda keeps this, so the object must not be copied or moved: a copied hook would still
    // write to the first object's enviado.
    p.OnEnviarStringDevice = [this](const std::string& s, bool& tratado) {
      enviado += s;
      tratado = true;
    };
    p.Ativar();
  }
  std::string imprimir(const std::string& texto) {
    enviado.clear();
    p.Imprimir(texto);
    return enviado;
  }
};

TEST(TagScanner, FindsTheInnermostTagBeforeTheFirstClosingBracket) {
  struct Caso {
    const char* texto;
    size_t inicio;
    const char* tag;
    size_t pos;
  };
  // In the first row the bracket at 2 gives way to the one at 6, the nearest before the closing
  // bracket. The fourth starts at 1, past the first opening bracket, and so finds the tag at 4. A
  // miss is an empty name with npos.
  const Caso casos[] = {
      {"a < b <N>x", 0, "<n>", 6}, {"abc > def", 0, "", std::string::npos}, {"sem fecho <n", 0, "", std::string::npos},
      {"<e>x</E>", 1, "</e>", 4},  {"", 0, "", std::string::npos},
  };
  for (const Caso& c : casos) {
    size_t pos = 0;
    EXPECT_EQ(ProximaMarcacao(c.texto, c.inicio, pos), c.tag) << c.texto;
    EXPECT_EQ(pos, c.pos) << c.texto;
  }
}

TEST(TagProcessor, TagNamesAreNormalisedAndNumberedInTableOrder) {
  TOrvaTagProcessor proc;
  // Blanks, capitals and absent brackets are accepted on entry. One help text for three tags
  // leaves the others empty, and numbering starts at 1.
  proc.AddTags({" E ", "</CE>", "<x"}, {"ajuda"}, false);
  ASSERT_EQ(proc.Tags.Count(), 3u);
  EXPECT_EQ(proc.Tags[0].Nome(), "<e>");
  EXPECT_EQ(proc.Tags[0].Ajuda, "ajuda");
  EXPECT_EQ(proc.Tags[1].Nome(), "</ce>");
  EXPECT_EQ(proc.Tags[2].Nome(), "<x>");
  EXPECT_EQ(proc.Tags[2].Sequencia, 3);
  EXPECT_EQ(proc.Tags[2].Ajuda, "");
  EXPECT_EQ(proc.Tags.AcharTag("<E>"), &proc.Tags[0]);
}

TEST(TagProcessor, DecodesSimpleBlockAndUnknownTags) {
  TOrvaTagProcessor proc;
  proc.AddTags({"<n>", "</n>", "<vazia>"}, {}, false);
  proc.AddTags({"<b>", "<ignorar_tags>"}, {}, true);
  proc.OnTraduzirTag = [](const std::string& t) { return t == "<vazia>" ? std::string() : "[" + t.substr(1); };
  proc.OnTraduzirTagBloco = [](const std::string&, const std::string& c) { return "{" + c + "}"; };

  struct Caso {
    const char* nome;
    const char* entrada;
    const char* saida;
  };
  // The fifth row shows the order: the inner tags become text first, giving 1[n>2[/n>, and only
  // then does the block callback add its braces.
  const Caso casos[] = {
      {"stray < before a tag", "a < b <N>x", "a < b [n>x"},
      {"unknown tag kept as written", "<Xyz>a<n>", "<Xyz>a[n>"},
      {"empty translation vanishes", "a<vazia>b", "ab"},
      {"block, closing tag in any case", "<b>q</B>!", "{q}!"},
      {"inner tags decoded first", "<B>1<n>2</n></b>", "{1[n>2[/n>}"},
      {"unclosed block tag removed", "<b>resto", "resto"},
      {"ignorar_tags keeps its content", "<ignorar_tags><n>t</n></ignorar_tags>", "<n>t</n>"},
      {"replacement never scanned again", "<n><n>", "[n>[n>"},
  };
  for (const Caso& c : casos) EXPECT_EQ(proc.DecodificarTagsFormatacao(c.entrada), c.saida) << c.nome;

  // Known tags vanish, while block content and unknown tags stay.
  proc.IgnorarTags = true;
  EXPECT_EQ(proc.DecodificarTagsFormatacao("<n>a</n><b>c</b><zz>"), "ac<zz>");
  proc.IgnorarTags = false;
  proc.TraduzirTags = false;
  EXPECT_EQ(proc.DecodificarTagsFormatacao("<n>a\x1B</n><b>"), "<n>a\x1B</n><b>");
}

TEST(TagProcessor, AlignmentBlocksFillTheColumns) {
  ImpressoraCaptura imp;
  // Centring ABC in 10 columns leaves 7 blanks, 3 before and 4 after. Longer text is cut to 10,
  // and an unclosed block is not aligned at all.
  imp.p.ColunasFonteNormal = 10;
  EXPECT_EQ(imp.imprimir("<ce>ABC</ce>"), "   ABC    ");
  EXPECT_EQ(imp.imprimir("<ad>ABC</ad>"), "       ABC");
  EXPECT_EQ(imp.imprimir("<ae>ABC</ae>"), "ABC       ");
  EXPECT_EQ(imp.imprimir("<ce>0123456789AB</ce>"), "0123456789");
  EXPECT_EQ(imp.imprimir("<ce>ABC"), "ABC");
}

// The block is padded after its inner tags are translated, so two visible letters get one blank on
// each side instead of four.
TEST(TagProcessor, CommandBytesInsideABlockCountAsCharacters) {
  ImpressoraCaptura imp(ppEscPosEpson);
  imp.p.ColunasFonteNormal = 10;
  // "<n>" and "</n>" become three bytes each: 3 + 2 + 3 = 8 of 10 columns (after
  // the initialisation that goes in front of the first send).
  EXPECT_EQ(testing::hex(imp.imprimir("<ce><n>AB</n></ce>")), "1B 32 1B 74 02 20 1B 21 08 41 42 1B 21 00 20");
}

TEST(TagProcessor, BarcodeContentIsPreparedForItsSymbology) {
  ImpressoraCaptura imp;  // the plain-text family prints the prepared content
  struct Caso {
    const char* entrada;
    const char* saida;
  };
  // Fixed-length codes are zero-filled on the left or cut on the right, to 12, 7 and 11 digits,
  // one short of the full symbol, which ends in a check digit. Interleaved codes need pairs, so
  // 456 gains a zero and 4567 does not. Characters outside the symbology are dropped, not refused.
  const Caso casos[] = {
      {"<ean13>4567</ean13>", "000000004567"},
      {"<ean8>12-3</ean8>", "0000123"},
      {"<upca>1234567890123</upca>", "12345678901"},
      {"<inter>456</inter>", "0456"},
      {"<inter>4567</inter>", "4567"},
      {"<code128c>12a34</code128c>", "1234"},
      {"<code39>AbC-1 *</code39>", "AC-1 *"},
      {"<codabar>a1:Z$</codabar>", "a1:$"},
      {"<code128>a b</code128>", "a b"},
  };
  for (const Caso& c : casos) EXPECT_EQ(imp.imprimir(c.entrada), c.saida) << c.entrada;
  EXPECT_EQ(imp.imprimir("<code128>" + std::string(300, 'x') + "</code128>").size(), 255u);
}

TEST(TagProcessor, ConfigurationTagsPrintNothingAndLast) {
  ImpressoraCaptura imp;
  EXPECT_EQ(imp.imprimir("a<barra_altura>80</barra_altura><barra_mostrar>true</barra_mostrar>"
                         "<qrcode_largura>40</qrcode_largura><logo_imprimir>0</logo_imprimir>"
                         "<mp_direcao>x</mp_direcao><barra_largura>x</barra_largura>b"),
            "ab");
  EXPECT_EQ(imp.p.ConfigBarras.Altura, 80);
  EXPECT_TRUE(imp.p.ConfigBarras.MostrarCodigo);
  EXPECT_EQ(imp.p.ConfigBarras.LarguraLinha, 0);
  EXPECT_EQ(imp.p.ConfigQRCode.LarguraModulo(), 16);
  // The tag says whether to print, the field whether to skip, hence 0 gives true.
  EXPECT_TRUE(imp.p.ConfigLogo.IgnorarLogo);
  EXPECT_EQ(imp.p.ConfigModoPagina.Direcao, dirEsquerdaParaDireita);
}

TEST(TagProcessor, ListsTheTableWithHelp) {
  ImpressoraCaptura imp;
  std::vector<std::string> linhas;
  imp.p.RetornarTags(linhas, true);
  ASSERT_EQ(linhas.size(), 75u);
  EXPECT_EQ(linhas[0], "<e> - Liga Expandido");
  EXPECT_EQ(linhas[34], "<ce> - Bloco - Texto Centralizado");
  std::vector<std::string> qr;
  for (const auto& l : linhas)
    if (l.rfind("<qrcode> ", 0) == 0) qr.push_back(l);
  ASSERT_EQ(qr.size(), 2u);
  EXPECT_EQ(qr[0], "<qrcode> - Bloco - Cod.Barras QrCode");
  EXPECT_EQ(linhas.back(), "<ignorar_tags> - Bloco - Ignora todas as Tags contidas no Bloco");
  // The same vector is passed again and entry 34 now lacks its help, so the call replaces the old
  // lines rather than adding to them.
  imp.p.RetornarTags(linhas, false);
  EXPECT_EQ(linhas[34], "<ce>");
}

}  // namespace
}  // namespace talvora::escpos
