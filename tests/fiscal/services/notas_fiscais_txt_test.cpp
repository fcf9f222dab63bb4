// Documents in the TXT form: the XML writer's golden documents give golden TXT
// files written by hand from the record templates; fields after a sub-group and
// the items' own places keep their values; the single document's file and the
// list's file. Set TALVORA_UPDATE_GOLDEN=1 to rewrite the TXT files when a
// change of the output is intended.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "fiscal/services/notas_fiscais.h"
#include "fiscal/services/orva_nfe.h"
#include "tests/fiscal/services/mensagem_de.h"
#include "tests/fiscal/services/orva_nfe_teste.h"

namespace talvora::fiscal {
namespace {

using teste::ComponenteDeTeste;

std::string xmlGoldenTXT(const std::string& nome) {
  return testing::readFile(std::string(TALVORA_SOURCE_DIR) + "/tests/fiscal/document/fixtures/golden/" + nome + ".xml");
}
std::string arquivoTXT(const std::string& nome) {
  return std::string(TALVORA_TEST_DIR) + "/fixtures/txt/" + nome + ".txt";
}

bool temRegistro(const std::string& txt, const std::string& registro) {
  return ("\r\n" + txt + "\r\n").find("\r\n" + registro + "\r\n") != std::string::npos;
}

class TxtGolden : public ::testing::TestWithParam<std::string> {};

TEST_P(TxtGolden, GoldenDocumentGivesItsTxtFile) {
  ComponenteDeTeste t(moNFe);
  TNotasFiscais& lista = t.orva.NotasFiscais();
  ASSERT_TRUE(lista.LoadFromString(xmlGoldenTXT(GetParam())));
  const std::string txt = lista[0].GerarTXT();
  const std::string arquivo = arquivoTXT(GetParam());
  if (std::getenv("TALVORA_UPDATE_GOLDEN")) std::ofstream(arquivo, std::ios::binary) << txt;
  EXPECT_EQ(txt, testing::readFile(arquivo));
  EXPECT_EQ(txt.rfind("A|4.00|" + lista[0].NFe().infNFe.ID + "\r\n", 0), 0u) << txt;
}

INSTANTIATE_TEST_SUITE_P(Documentos, TxtGolden,
                         ::testing::Values("nfce_restaurante_dois_itens_dinheiro_troco", "nfce_varejo_cartao_credito",
                                           "nfe_icms_st_transporte_cobranca"),
                         [](const auto& info) { return info.param; });

// Fields written after a sub-group closes still reach their group's record, and
// an item's empty place stays empty whatever a later item holds.
TEST(TxtDaNota, CamposDepoisDeSubgruposEPorItem) {
  ComponenteDeTeste t(moNFe);
  TNotasFiscais& lista = t.orva.NotasFiscais();
  ASSERT_TRUE(lista.LoadFromString(xmlGoldenTXT("nfe_icms_st_transporte_cobranca")));
  TNFe& nfe = lista[0].NFe();
  nfe.Emit.CNPJCPF = "12345678909";
  TDetCollectionItem& primeiro = nfe.Det[0];
  primeiro.Prod.xPed.clear();
  primeiro.Prod.nItemPed.clear();
  primeiro.infAdProd = "LOTE 12";
  TDetCollectionItem& segundo = nfe.Det.Add();
  segundo.Prod = primeiro.Prod;
  segundo.Prod.nItem = 2;
  segundo.Prod.xPed = "PED-2";
  TDICollectionItem& di = segundo.Prod.DI.Add();
  di.nDi = "1234567890";
  segundo.Prod.nFCI = "12345678-ABCD-1234-ABCD-123456789012";
  segundo.Imposto.ICMS.CST = cstPart10;
  segundo.Imposto.ICMS.UFST = "MG";
  segundo.Imposto.ICMS.pBCOp = 50;

  const std::string txt = lista[0].GerarTXT();
  EXPECT_TRUE(temRegistro(txt, "C02a|12345678909")) << txt;
  EXPECT_TRUE(temRegistro(txt, "C|DISTRIBUIDORA EXEMPLO LTDA|DISTRIBUIDORA EXEMPLO|110042490114||||3")) << txt;
  EXPECT_TRUE(temRegistro(txt, "H|1|LOTE 12")) << txt;
  EXPECT_NE(txt.find("\r\nI|CERV-350-12|7891000100103|CERVEJA PILSEN LATA 350ML CAIXA COM 12|22030000|0302100|S|||"
                     "|5401|CX|10.0000|36.5000000000|365.00|7891000100103|CX|10.0000|36.5000000000|||||1|||\r\n"),
            std::string::npos)
      << txt;
  EXPECT_NE(txt.find("|1|PED-2||12345678-ABCD-1234-ABCD-123456789012\r\n"), std::string::npos) << txt;
  EXPECT_NE(txt.find("\r\nN10a|0|10|"), std::string::npos) << txt;
}

// A value is plain text, and a "|" or a line break in it never splits its
// record: the record keeps the template's number of places.
TEST(TxtDaNota, ValorNuncaQuebraSeuRegistro) {
  ComponenteDeTeste t;
  NotaFiscal& nota = teste::novaNFCe(t);
  // In homologation the first item's description is the authority's notice.
  nota.NFe().Ide.tpAmb = taProducao;
  nota.NFe().Det[0].Prod.xProd = "ARROZ & FEIJAO | 5KG";
  nota.NFe().Det[0].infAdProd = "<LOTE|7>";
  const std::string txt = nota.GerarTXT();
  EXPECT_TRUE(temRegistro(txt, "H|1|<LOTE 7>")) << txt;
  const size_t i = txt.find("\r\nI|");
  ASSERT_NE(i, std::string::npos) << txt;
  const std::string registro = txt.substr(i + 2, txt.find("\r\n", i + 2) - i - 2);
  EXPECT_EQ(registro.rfind("I|101|SEM GTIN|ARROZ & FEIJAO   5KG|21069090|", 0), 0u) << registro;
  EXPECT_EQ(std::count(registro.begin(), registro.end(), '|'), 26) << registro;
}

// Before 4.00 every payment is a pag group of its own; its record still fills.
TEST(TxtDaNota, NFCe310ComPagamento) {
  ComponenteDeTeste t(moNFCe, ve310);
  NotaFiscal& nota = teste::novaNFCe(t);
  nota.NFe().infNFe.SetVersao(3.1);
  const std::string txt = nota.GerarTXT();
  EXPECT_EQ(txt.rfind("A|3.10|NFe", 0), 0u) << txt;
  EXPECT_TRUE(temRegistro(txt, "YA|01|25.50||||")) << txt;
}

TEST(TxtDaNota, VersaoSemModeloNaoTemTxt) {
  ComponenteDeTeste t;
  NotaFiscal& nota = teste::novaNFCe(t);
  nota.NFe().infNFe.SetVersao(3.0);
  EXPECT_EQ(nota.GerarTXT(), "");
  EXPECT_NE(nota.XMLOriginal().find("<infNFe versao=\"3.00\""), std::string::npos);
}

// The document's own file is its TXT as it is: no XML declaration in front.
TEST(GravarTXT, NotaGravaSeuTxtAoLadoDoNomeDoXml) {
  ComponenteDeTeste t;
  NotaFiscal& nota = teste::novaNFCe(t);
  nota.NFe().Emit.xNome = "AÇOUGUE SÃO JOSÉ";
  t.orva.Configuracoes().Geral().RetirarAcentos = false;
  // The name comes from the key, which the first generation makes.
  nota.GerarXML();
  ASSERT_TRUE(nota.GravarTXT("", (t.pasta / "txt").string()));
  const std::filesystem::path arquivo = t.pasta / "txt" / (nota.NumID() + "-nfe.txt");
  EXPECT_EQ(nota.NomeArq, (t.pasta / "txt" / (nota.NumID() + "-nfe.xml")).string());
  const std::string bytes = testing::readFile(arquivo);
  EXPECT_EQ(bytes.rfind("A|4.00|NFe" + nota.NumID() + "\r\n", 0), 0u) << bytes;
  EXPECT_NE(bytes.find("\r\nC|A\xC7OUGUE S\xC3O JOS\xC9|"), std::string::npos) << bytes;
}

TEST(GravarTXT, ListaEmUmArquivoComOCabecalho) {
  ComponenteDeTeste t;
  NotaFiscal& a = teste::novaNFCe(t, 456);
  NotaFiscal& b = teste::novaNFCe(t, 457);
  const std::filesystem::path arquivo = t.pasta / "lista.txt";
  ASSERT_TRUE(t.orva.NotasFiscais().GravarTXT(arquivo.string()));
  const std::string bytes = testing::readFile(arquivo);
  EXPECT_EQ(bytes, "NOTA FISCAL|2\r\n" + a.GerarTXT() + "\r\n" + b.GerarTXT() + "\r\n");
  EXPECT_EQ(bytes.find("\r\n\r\n"), std::string::npos);

  // Without a name the file goes to the saving folder as NFe.TXT.
  ASSERT_TRUE(t.orva.NotasFiscais().GravarTXT());
  EXPECT_EQ(testing::readFile(t.pasta / "docs" / "NFe.TXT"), bytes);
}

// A file that cannot be written is reported through the component's error path;
// a log hook that takes the error gets false instead.
TEST(GravarTXT, FalhaDeGravacaoPeloCaminhoDeErros) {
  ComponenteDeTeste t;
  teste::novaNFCe(t);
  const std::filesystem::path ocupado = t.pasta.write("arquivo", "x");
  const std::string destino = (ocupado / "lista.txt").string();
  EXPECT_EQ(testing::mensagemDe([&] { t.orva.NotasFiscais().GravarTXT(destino); }).rfind("Erro ao salvar.\r\n", 0), 0u);
  t.orva.OnGerarLog = [](const std::string&, bool& tratado) { tratado = true; };
  EXPECT_FALSE(t.orva.NotasFiscais().GravarTXT(destino));
}

// Documents of a version with no TXT template give no records: the save says
// so and leaves no file of the header alone.
TEST(GravarTXT, ListaSemTxtNaoGravaSoOCabecalho) {
  ComponenteDeTeste t;
  teste::novaNFCe(t).NFe().infNFe.SetVersao(3.0);
  const std::filesystem::path arquivo = t.pasta / "sem_txt.txt";
  EXPECT_NE(testing::mensagemDe([&] { t.orva.NotasFiscais().GravarTXT(arquivo.string()); }).find("nada foi salvo"),
            std::string::npos);
  t.orva.OnGerarLog = [](const std::string&, bool& tratado) { tratado = true; };
  EXPECT_FALSE(t.orva.NotasFiscais().GravarTXT(arquivo.string()));
  EXPECT_FALSE(std::filesystem::exists(arquivo));
}

TEST(GravarTXT, ListaVaziaNaoGravaNada) {
  ComponenteDeTeste t;
  const std::filesystem::path arquivo = t.pasta / "vazia.txt";
  EXPECT_FALSE(t.orva.NotasFiscais().GravarTXT(arquivo.string()));
  EXPECT_FALSE(std::filesystem::exists(arquivo));
}

}  // namespace
}  // namespace talvora::fiscal
