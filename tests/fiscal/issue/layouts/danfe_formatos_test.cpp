// The receipt printers' shared base: the texts it makes of item and document
// fields, its options' bounds, its errors and the PDF folder.
#include <gtest/gtest.h>

#include <functional>

#include "fiscal/common/chave_acesso.h"
#include "fiscal/common/dfe_exception.h"
#include "fiscal/document/nfe.h"
#include "fiscal/issue/layouts/orva_nfe_danfce_fortes.h"
#include "fiscal/services/configuracoes.h"
#include "fiscal/services/notas_fiscais.h"
#include "fiscal/services/orva_dfe.h"
#include "fiscal/services/orva_nfe.h"
#include "platform/datetime.h"
#include "platform/executable_path.h"
#include "tests/support/temp_dir.h"

namespace talvora::fiscal {
namespace {

// Runs the base printer's text functions from a table and walks its remaining rules through
// step-by-step tests. Each table row pairs a callable with the text it must return, so a row can
// set printer options before it asks for the text. The reference, folder and error tests keep one
// printer through their steps, and there the order matters: a later expectation rests on the
// component, folder or document set before it.
struct CasoFormato {
  const char* nome;
  std::function<std::string(TOrvaNFeDANFEClass&)> fazer;
  const char* esperado;
};

TEST(ImpressoraBase, FormatosDosCampos) {
  const CasoFormato casos[] = {
      {"inteiro sem decimais", [](auto& d) { return d.FormatQuantidade(3, false); }, "3"},
      {"inteiro com decimais forcados", [](auto& d) { return d.FormatQuantidade(3, true); }, "3,00"},
      {"milhar", [](auto& d) { return d.FormatQuantidade(1234.5, false); }, "1.234,50"},
      {"fracao com 3 casas",
       [](auto& d) {
         // With three decimals set, 2.5 becomes "2,500". A whole quantity such as 3 shows decimals
         // only when the second argument forces them.
         d.CasasDecimais().Set_qCom(3);
         return d.FormatQuantidade(2.5, false);
       },
       "2,500"},
      {"unitario 4 casas",
       [](auto& d) {
         d.CasasDecimais().Set_vUnCom(4);
         return d.FormatValorUnitario(10);
       },
       "10,0000"},
      {"unitario por mascara",
       [](auto& d) {
         // In mask mode the mask decides the decimals, not the count: ",0.000" turns 10 into
         // "10,000". The mask is written with a point for the decimals, and the result uses a
         // comma.
         d.CasasDecimais().Formato = tdetMascara;
         d.CasasDecimais()._Mask_vUnCom = ",0.000";
         return d.FormatValorUnitario(10);
       },
       "10,000"},
      {"SEM GTIN cai no codigo",
       [](auto& d) {
         // The marker is matched without regard to case or outer blanks, and the product code that
         // replaces it is trimmed too.
         d.UsaCodigoEanImpressao = true;
         return d.ManterCodigo(" sem gtin ", " 123 ");
       },
       "123"},
      {"GTIN vazio cai no codigo",
       [](auto& d) {
         d.UsaCodigoEanImpressao = true;
         return d.ManterCodigo("", "123");
       },
       "123"},
      {"GTIN impresso",
       [](auto& d) {
         d.UsaCodigoEanImpressao = true;
         return d.ManterCodigo(" 7891000315507 ", "123");
       },
       "7891000315507"},
      {"nome fantasia",
       [](auto& d) {
         d.ImprimeNomeFantasia = true;
         return d.ManterNomeImpresso("RAZAO", "FANTASIA");
       },
       "FANTASIA"},
      {"fantasia vazia",
       [](auto& d) {
         d.ImprimeNomeFantasia = true;
         return d.ManterNomeImpresso("RAZAO", "");
       },
       "RAZAO"},
      {"tributavel zero sem quebra", [](auto& d) { return d.ManterQuantidades(2, 0); }, "2,00"},
      {"tributavel em segunda linha", [](auto& d) { return d.ManterQuantidades(2, 3); }, "2,00\r\n3,00"},
      {"unidades", [](auto& d) { return d.ManterUnidades(" UN ", " KG "); }, "UN\r\nKG"},
      {"unitarios", [](auto& d) { return d.ManterValoresUnitarios(1.5, 0); }, "1,50"},
  };
  for (const CasoFormato& c : casos) {
    // A new printer for each row keeps the decimals, masks and flags set by one callable from
    // reaching the next.
    TOrvaNFeDANFEClass d;
    EXPECT_EQ(c.fazer(d), c.esperado) << c.nome;
  }
}

TEST(ImpressoraBase, CasasForaDaFaixaViram2) {
  TCasasDecimais c;
  // A count out of range falls back to 2 and is not clamped to the nearest bound: 7 gives 2, and
  // so does -1.
  c.Set_qCom(7);
  EXPECT_EQ(c._qCom(), 2);
  c.Set_qCom(-1);
  EXPECT_EQ(c._qCom(), 2);
  c.Set_vUnCom(10);
  // The unit price has a wider range than the quantity: 10 is still accepted and 11 is the first
  // value refused.
  EXPECT_EQ(c._vUnCom(), 10);
  c.Set_vUnCom(11);
  EXPECT_EQ(c._vUnCom(), 2);
}

TEST(ImpressoraBase, DocumentosReferenciados) {
  TOrvaNFeDANFEClass d;
  TNFe nfe;
  // Digits 21 and 22 of an access key are the document's model: 55 in these two keys and 57 in the
  // CT-e key below.
  const std::string nfe1 = "35190211222333000181550010000001231123456780";
  const std::string nfe2 = "35190211222333000181550010000001241123456781";
  const std::string cte = "35190211222333000181570010000000011123456782";
  nfe.Ide.NFref.Add().refNFe = nfe1;
  nfe.Ide.NFref.Add().refNFe = nfe2;
  nfe.Ide.NFref.Add().refCTe = cte;
  // References of one kind share a single caption, each key in its own parentheses, and the
  // separator closes the whole text once.
  EXPECT_EQ(d.ManterDocreferenciados(nfe, true, "|"), "NFe Ref.:(" + FormatarChaveEmGrupos(nfe1) + "), (" +
                                                          FormatarChaveEmGrupos(nfe2) + "), CTe Ref.:(" +
                                                          FormatarChaveEmGrupos(cte) + ")|");
  // With the flag off, not even the separator is returned.
  EXPECT_EQ(d.ManterDocreferenciados(nfe, false, "|"), "");

  TNFe vazio;
  // A reference without a key adds no caption, yet the separator still comes out.
  vazio.Ide.NFref.Add();
  EXPECT_EQ(d.ManterDocreferenciados(vazio, true, "|"), "|");
  // This key differs from nfe1 only in its model digits, 65 instead of 55. That alone changes the
  // caption to NFCe, although the same refNFe field holds it.
  vazio.Ide.NFref.Items(0).refNFe = "35190211222333000181650010000001231123456780";
  EXPECT_EQ(d.ManterDocreferenciados(vazio, true, ""),
            "NFCe Ref.:(" + FormatarChaveEmGrupos(vazio.Ide.NFref.Items(0).refNFe) + ")");
}

TEST(ImpressoraBase, PastaDosPDFs) {
  TOrvaNFeDANFEClass d;
  // Until a folder is set, the PDFs go to "pdf" beside the executable.
  EXPECT_EQ(d.PathPDF(), (executableDir() / "pdf").string() + "/");
  d.SetPathPDF("  /tmp/notas  ");
  EXPECT_EQ(d.PathPDF(), "/tmp/notas/");

  // Separated as the settings file documents: issuer, then the month of emission, then the model's literal.
  testing::TempDir pasta;
  TOrvaNFe orva;
  d.SetOrvaNFe(&orva);
  d.SetPathPDF(pasta.path().string());
  d.UsarSeparadorPathPDF = true;
  EXPECT_EQ(d.PathPDF(), pasta.path().string() + "/") << "no document yet";
  TNFe& nfe = orva.NotasFiscais().Add().NFe();
  nfe.Ide.modelo = 65;
  // A fixed emission date makes the month folder 201902 whatever day the test runs.
  nfe.Ide.dEmi = EncodeDate(2019, 2, 27);
  // The punctuation is dropped for the folder name, which becomes 11222333000181.
  nfe.Emit.CNPJCPF = "11.222.333/0001-81";
  auto& arquivos = orva.Configuracoes().Arquivos();
  arquivos.SepararPorCNPJ = true;
  arquivos.setSepararPorMes(true);
  arquivos.AdicionarLiteral = true;
  arquivos.EmissaoPathNFe = true;
  EXPECT_EQ(d.PathPDF(), pasta.path().string() + "/11222333000181/201902/NFCe/");
}

// A fiscal component that is not the NF-e one.
class OutroComponente : public TOrvaDFe {
 public:
  // A virtual call made inside the base constructor would not reach this class's
  // CriarConfiguracoes, so creation is put off and Inicializar runs from here.
  OutroComponente() : TOrvaDFe(AdiarCriacao{}) { Inicializar(); }
  std::string GetNomeModeloDFe() const override { return "CTe"; }

 protected:
  std::unique_ptr<TConfiguracoes> CriarConfiguracoes() override { return std::make_unique<TConfiguracoesNFe>(this); }
};

TEST(ImpressoraBase, Erros) {
  TOrvaNFeDANFCeFortes danfce;
  try {
    danfce.ImprimirINUTILIZACAO();
    FAIL() << "a impressora de NFC-e nao imprime inutilizacao";
  } catch (const EOrvaNFeException& e) {
    EXPECT_STREQ(e.what(), "ImprimirINUTILIZACAO não implementado em: TOrvaNFeDANFCeFortes");
  }
  try {
    danfce.ImprimirDANFE();
    FAIL() << "sem documento e sem componente";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Componente OrvaNFe não atribuído");
  }

  TOrvaNFe orva;
  danfce.SetOrvaNFe(&orva);
  OutroComponente outro;
  try {
    danfce.SetOrvaNFe(&outro);
    FAIL() << "so um TOrvaNFe se liga";
  } catch (const EOrvaNFeException& e) {
    EXPECT_STREQ(e.what(), "OrvaDANFE.NFE deve ser do tipo TOrvaNFe");
  }
  // The refused component leaves the earlier link whole on both sides. SetOrvaNFe had also made
  // the printer the component's DANFE.
  EXPECT_EQ(danfce.OrvaNFe(), &orva);
  EXPECT_EQ(orva.DANFE(), &danfce);
}

}  // namespace
}  // namespace talvora::fiscal
