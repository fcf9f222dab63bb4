/*
 * Checks the conversions between the NFe enumerations and the texts that stand for them in
 * documents, service names, schema names and printed pages. Plain code tables go through the
 * shared table walker, which takes a value's position in the code list as its ordinal. Version
 * numbers, layouts, schemas and descriptions have rules of their own and are checked by separate
 * tables of cases. Ordinals outside an enumeration are cast in on purpose, to pin down the
 * fallback that each writer gives for them.
 */
#include "fiscal/document/conversao_nfe.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/fiscal/document/conversao_casos.h"

namespace talvora::fiscal {
namespace {

using teste::conversor;
using teste::ConversorCaso;

TEST(NFeCodeConverters, EveryTableWalkedBothWays) {
  // A nullptr reader marks a table that is only written, so the walker skips the reading half for
  // it. The last argument is the value that an unknown code must read as.
  const std::vector<ConversorCaso> casos = {
      conversor("TipoNFe", TipoNFeToStr, StrToTipoNFe, {"0", "1"}, tnEntrada),
      conversor("FinalidadeNFe", FinalidadeNFeToStr, StrToFinalidadeNFe, {"1", "2", "3", "4"}, fnNormal),
      conversor("ModeloDF", ModeloDFToStr, StrToModeloDF, {"55", "65"}, moNFe),
      conversor("VersaoDF", VersaoDFToStr, nullptr, {"2.00", "3.00", "3.10", "4.00"}, ve200),
      conversor("IndicadorNFe", IndicadorNFeToStr, nullptr, {"0", "1", "2"}, inTodas),
      conversor("VersaoQrCode", VersaoQrCodeToStr, nullptr, {"0", "1", "2"}, veqr000),
      conversor("TipoOperacao", TipoOperacaoToStr, StrToTipoOperacao, {"1", "2", "3", "0"}, toVendaConcessionaria),
      conversor("CondicaoVeiculo", CondicaoVeiculoToStr, StrToCondicaoVeiculo, {"1", "2", "3"}, cvAcabado),
      conversor("TipoArma", TipoArmaToStr, StrToTipoArma, {"0", "1"}, taUsoPermitido),
      conversor("IndEscala", IndEscalaToStr, StrToIndEscala, {"S", "N", ""}, ieRelevante),
      conversor("ModalidadeFrete", ModalidadeFreteToStr, StrToModalidadeFrete, {"0", "1", "2", "3", "4", "9"},
                mfContaEmitente),
  };
  for (const ConversorCaso& caso : casos) teste::percorrerTabela(caso);

  // Starts as true so that the check below proves the reader cleared it. Model 59 is refused here
  // and reads as the default moNFe.
  bool ok = true;
  EXPECT_EQ(StrToModeloDF(ok, "59"), moNFe);
  EXPECT_FALSE(ok);
  EXPECT_EQ(ModeloDFToPrefixo(moNFCe), "NFCe");
  EXPECT_EQ(ModeloDFToPrefixo(moNFe), "NFe");
  EXPECT_EQ(ModeloDFToPrefixo(static_cast<TfscModeloDF>(5)), "NFe");
}

TEST(LayoutVersions, NumbersBothWays) {
  // Indexed by the ordinal of the version, so the order must be that of the enumeration from ve200
  // to ve400.
  const double numeros[] = {2, 3, 3.1, 4};
  for (int v = ve200; v <= ve400; ++v) {
    bool ok = false;
    EXPECT_EQ(VersaoDFToDbl(static_cast<TfscVersaoDF>(v)), numeros[v]);
    EXPECT_EQ(DblToVersaoDF(ok, numeros[v]), v);
    EXPECT_TRUE(ok);
  }
  struct Caso {
    double numero;
    TfscVersaoDF versao;
  };
  // A number between two versions reads as the highest version not above it, so 3.99 gives ve310
  // and 4.5 gives ve400; anything below 2 still gives ve200. There is no rounding tolerance:
  // 3.0999999999999996 is the double just under 3.1 and falls back to ve300. The reader reports ok
  // even for 0, so ok does not tell a caller that the number was an exact version.
  const Caso casos[] = {{3.10, ve310}, {3.09, ve300}, {3.0999999999999996, ve300},
                        {1, ve200},    {2.99, ve200}, {3.99, ve310},
                        {4.5, ve400},  {0, ve200}};
  for (const Caso& c : casos) {
    bool ok = false;
    EXPECT_EQ(DblToVersaoDF(ok, c.numero), c.versao) << c.numero;
    EXPECT_TRUE(ok) << c.numero;
  }
  EXPECT_EQ(VersaoQrCodeToDbl(veqr000), 0);
  EXPECT_EQ(VersaoQrCodeToDbl(veqr100), 1);
  EXPECT_EQ(VersaoQrCodeToDbl(veqr200), 2);
  // A version ordinal read from a settings row that no version has.
  EXPECT_EQ(VersaoDFToDbl(static_cast<TfscVersaoDF>(4)), 0);
  EXPECT_EQ(VersaoDFToStr(static_cast<TfscVersaoDF>(-1)), "");
  EXPECT_EQ(VersaoQrCodeToDbl(static_cast<TfscVersaoQrCode>(3)), 0);
}

TEST(WebServiceLayouts, ServiceNameAndSchemaOfEveryLayout) {
  struct Caso {
    TLayOut layout;
    const char* servico;
    TSchemaNFe schema;
    const char* stem;
  };
  // Several layouts can lead to one schema: LayNfeRecepcao and LayNfeAutorizacao both use schNfe
  // under different service names. The three event layouts share the service name as well, so
  // their name alone cannot tell them apart when read back.
  const Caso casos[] = {
      {LayNfeRecepcao, "NfeRecepcao", schNfe, "Nfe"},
      {LayNfeRetRecepcao, "NfeRetRecepcao", schconsReciNFe, "consReciNFe"},
      {LayNfeCancelamento, "NfeCancelamento", schcancNFe, "cancNFe"},
      {LayNfeInutilizacao, "NfeInutilizacao", schInutNFe, "InutNFe"},
      {LayNfeConsulta, "NfeConsultaProtocolo", schconsSitNFe, "consSitNFe"},
      {LayNfeStatusServico, "NfeStatusServico", schconsStatServ, "consStatServ"},
      {LayNfeCadastro, "NfeConsultaCadastro", schconsCad, "consCad"},
      {LayNFeCCe, "RecepcaoEvento", schenvEvento, "envEvento"},
      {LayNFeEvento, "RecepcaoEvento", schenvEvento, "envEvento"},
      {LayNFeEventoAN, "RecepcaoEvento", schenvEvento, "envEvento"},
      {LayNFeConsNFeDest, "NfeConsultaDest", schconsNFeDest, "consNFeDest"},
      {LayNFeDownloadNFe, "NfeDownloadNF", schdownloadNFe, "downloadNFe"},
      {LayNfeAutorizacao, "NfeAutorizacao", schNfe, "Nfe"},
      {LayNfeRetAutorizacao, "NfeRetAutorizacao", schretEnviNFe, "retEnviNFe"},
      {LayAdministrarCSCNFCe, "AdministrarCSCNFCe", schadmCscNFCe, "admCscNFCe"},
      {LayDistDFeInt, "NFeDistribuicaoDFe", schdistDFeInt, "distDFeInt"},
      {LayNFCeEPEC, "EventoEPEC", scheventoEPEC, "eventoEPEC"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.servico);
    EXPECT_EQ(LayOutToServico(c.layout), c.servico);
    EXPECT_EQ(LayOutToSchema(c.layout), c.schema);
    EXPECT_EQ(SchemaNFeToStr(c.schema), c.stem);
    bool ok = false;
    const TLayOut lido = ServicoToLayOut(ok, c.servico);
    EXPECT_TRUE(ok);
    // The event layouts share their service name; reading it gives the last of them.
    EXPECT_EQ(lido, c.schema == schenvEvento ? LayNFeEventoAN : c.layout);
  }

  // Service names match in either letter case but only as a whole: NfeRecepcaoLote begins with a
  // known name and is still refused, giving LayNfeRecepcao with ok false.
  bool ok = false;
  EXPECT_EQ(ServicoToLayOut(ok, "NFEAUTORIZACAO"), LayNfeAutorizacao);
  EXPECT_TRUE(ok);
  EXPECT_EQ(ServicoToLayOut(ok, "NfeRecepcaoLote"), LayNfeRecepcao);
  EXPECT_FALSE(ok);
  EXPECT_EQ(LayOutToServico(static_cast<TLayOut>(17)), "");
  EXPECT_EQ(LayOutToSchema(static_cast<TLayOut>(17)), schErro);
}

TEST(Schemas, NamesReadFromSchemaAttributesAndFileNames) {
  // Every schema's own name reads back as that schema.
  for (int s = schErro; s <= scheventoEPEC; ++s) {
    const auto schema = static_cast<TSchemaNFe>(s);
    // The name must read back both bare and with the sch prefix, since the reader accepts either
    // form.
    EXPECT_EQ(StrToSchemaNFe(SchemaNFeToStr(schema)), schema) << SchemaNFeToStr(schema);
    EXPECT_EQ(StrToSchemaNFe("sch" + SchemaNFeToStr(schema)), schema) << SchemaNFeToStr(schema);
  }
  // For a file name the part from the underscore on plays no role, so version and extension may
  // change without touching the table.
  EXPECT_EQ(StrToSchemaNFe("resNFe_v1.01.xsd"), schresNFe);
  EXPECT_EQ(StrToSchemaNFe("procEventoNFe_v1.00.xsd"), schprocEventoNFe);
  EXPECT_EQ(StrToSchemaNFe("schprocNFe"), schprocNFe);
  EXPECT_EQ(StrToSchemaNFe("PROCNFE_v4.00.xsd"), schprocNFe);
  // An unknown name gives -1, which is distinct from schErro; schErro is a schema with a name that
  // reads back like the others.
  EXPECT_EQ(StrToSchemaNFe("resCTe_v1.00.xsd"), -1);
  EXPECT_EQ(StrToSchemaNFe(""), -1);
  EXPECT_EQ(SchemaNFeToStr(static_cast<TSchemaNFe>(-1)), "");
}

TEST(NFePrintedTexts, VehicleWeaponAndFreightCodes) {
  EXPECT_EQ(TipoOperacaoToDescricao(toVendaConcessionaria), "1-VENDA CONCESSIONÁRIA");
  EXPECT_EQ(TipoOperacaoToDescricao(toFaturamentoDireto), "2-FAT. DIRETO CONS. FINAL");
  EXPECT_EQ(TipoOperacaoToDescricao(toOutros), "0-OUTROS");
  EXPECT_EQ(CondicaoVeiculoToDescricao(cvSemiAcabado), "3-SEMI-ACABADO");
  EXPECT_EQ(TipoArmaToDescricao(taUsoRestrito), "1-USO RESTRITO");

  struct Texto {
    std::string obtido;
    const char* esperado;
  };
  // A known code is printed with two digits where its table has them, as 5 becomes 05-TRAÇÃO. An
  // unknown one is echoed as given, with the label joined on and no dash, as 8 becomes 8NÃO
  // DEFINIDA. The colour 4294967297 is 2 to the 32nd plus 1, which would wrap to 1 in a 32-bit
  // integer, so it guards against an overflow being read as a real colour.
  const Texto textos[] = {
      {VINToDescricao("R"), "R-REMARCADO"},
      {VINToDescricao("N"), "N-NORMAL"},
      {VINToDescricao("n"), "NÃO DEFINIDA"},
      {TpRestToDescricao(0), "0-NÃO HÁ"},
      {TpRestToDescricao(9), "9-OUTRAS"},
      {TpRestToDescricao(5), "5NÃO DEFINIDO"},
      {EspVeicToDescricao(5), "05-TRAÇÃO"},
      {EspVeicToDescricao(8), "8NÃO DEFINIDA"},
      {TpVeicToDescricao(1), "01-BICICLETA"},
      {TpVeicToDescricao(26), "26-MOTOR-CASA"},
      {TpVeicToDescricao(27), "27NÃO DEFINIDO"},
      {CorDENATRANToDescricao("03"), "03-BEGE"},
      {CorDENATRANToDescricao("16"), "16-FANTASIA"},
      {CorDENATRANToDescricao("99"), "99NÃO DEFINIDA"},
      {CorDENATRANToDescricao("azul"), "azulNÃO DEFINIDA"},
      {CorDENATRANToDescricao("4294967297"), "4294967297NÃO DEFINIDA"},
      {TpCombToDescricao("1"), "01-ÁLCOOL"},
      {TpCombToDescricao("18"), "18-GASOLINA/ELÉTRICO"},
      {TpCombToDescricao(""), "NÃO DEFINIDO"},
      {TpCombToDescricao("0"), "0NÃO DEFINIDO"},
  };
  for (const Texto& t : textos) EXPECT_EQ(t.obtido, t.esperado);

  // Both lists are indexed by ordinal and not by the printed code: mfSemFrete is at index 5
  // although its text starts with 9.
  const char* antigas[] = {"0 - EMITENTE",  "1 - DEST/REM",  "2 - TERCEIROS",
                           "3 - PROP/REMT", "4 - PROP/DEST", "9 - SEM FRETE"};
  const char* v400[] = {"0 - REMETENTE", "1 - DESTINATARIO", "2 - TERCEIROS",
                        "3 - PROP/REMT", "4 - PROP/DEST",    "9 - SEM FRETE"};
  // Only the first two texts depend on the version, so ordinal 0 is 0 - EMITENTE up to ve310 and 0
  // - REMETENTE in ve400.
  for (int m = mfContaEmitente; m <= mfSemFrete; ++m) {
    const auto modalidade = static_cast<TfscModalidadeFrete>(m);
    for (TfscVersaoDF versao : {ve200, ve300, ve310})
      EXPECT_EQ(ModalidadeFreteToDescricao(modalidade, versao), antigas[m]);
    EXPECT_EQ(ModalidadeFreteToDescricao(modalidade, ve400), v400[m]);
  }
}

}  // namespace
}  // namespace talvora::fiscal
