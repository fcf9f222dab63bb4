/*
 * Checks the code tables shared by the fiscal documents, by writing each value as its code and
 * reading the code back. Most tables are rows handed to the shared walker, where a code's position
 * in its list is the ordinal of the value. Codes that break the simple round trip are read one by
 * one in a second table. Event types, states, printed texts and ICMS groups follow with expected
 * tables of their own. Casts from plain integers stand for stored ordinals, so moving an
 * enumerator changes what these tests expect.
 */
#include "fiscal/document/conversao.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/fiscal/document/conversao_casos.h"

namespace talvora::fiscal {
namespace {

using teste::conversor;
using teste::ConversorCaso;
using teste::percorrerTabela;

// Every coded table, its codes by ordinal as the XML layout fixes them.
std::vector<ConversorCaso> casos() {
  // The position in each list is the ordinal, not the numeric order of the codes: in
  // FormaPagamento the code 16 comes after 99 and belongs to ordinal 13. A new enumerator
  // therefore needs its code at the matching place, or the codes after it are checked against the
  // wrong values. An empty string in a list is a code like the others and must read back as its
  // own value, unless the row's exceptions say it is refused. A nullptr writer marks a table that
  // is only read.
  return {
      conversor("IndicadorPagamento", IndicadorPagamentoToStr, StrToIndicadorPagamento, {"0", "1", "2", ""}, ipVista),
      conversor("TipoImpressao", TipoImpressaoToStr, StrToTipoImpressao, {"0", "1", "2", "3", "4", "5"}, tiSemGeracao),
      conversor("TipoEmissao", TipoEmissaoToStr, StrToTipoEmissao, {"1", "2", "3", "4", "5", "6", "7", "8", "9"},
                teNormal),
      conversor("TipoAmbiente", TipoAmbienteToStr, StrToTipoAmbiente, {"1", "2"}, taProducao),
      conversor("ProcessoEmissao", ProcessoEmissaoToStr, StrToProcessoEmissao, {"0", "1", "2", "3"},
                peAplicativoContribuinte),
      conversor("OrigemMercadoria", OrigemMercadoriaToStr, StrToOrigemMercadoria,
                {"0", "1", "2", "3", "4", "5", "6", "7", "8"}, oeNacional),
      // The variants write their base code, which reads as the plain value; cst45 and
      // cstVazio write nothing, which no reader accepts.
      conversor("CSTIcms", CSTIcmsToStr, StrToCSTIcms, {"00", "10", "20", "30", "40", "41", "", "50", "51", "60", "70",
                                                        "80", "81", "90", "10", "90", "41", "", "90", "SN", "60"},
                cst00,
                {{cst45, ConversorCaso::kRecusado},
                 {cstVazio, ConversorCaso::kRecusado},
                 {cstPart10, cst10},
                 {cstPart90, cst90},
                 {cstRep41, cst41},
                 {cstICMSOutraUF, cst90},
                 {cstRep60, cst60}}),
      conversor("CSOSNIcms", CSOSNIcmsToStr, StrToCSOSNIcms,
                {"0", "101", "102", "103", "201", "202", "203", "300", "400", "500", "900"}, csosnVazio,
                {{csosnVazio, ConversorCaso::kRecusado}}),
      conversor("DeterminacaoBaseIcms", DeterminacaoBaseIcmsToStr, StrToDeterminacaoBaseIcms, {"0", "1", "2", "3"},
                dbiMargemValorAgregado),
      conversor("DeterminacaoBaseIcmsST", DeterminacaoBaseIcmsSTToStr, StrToDeterminacaoBaseIcmsST,
                {"0", "1", "2", "3", "4", "5"}, dbisPrecoTabelado),
      conversor("MotivoDesoneracaoICMS", MotivoDesoneracaoICMSToStr, StrToMotivoDesoneracaoICMS,
                {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "16", "90"}, mdiTaxi),
      conversor("CstIpi", CstIpiToStr, StrToCstIpi,
                {"00", "49", "50", "99", "01", "02", "03", "04", "05", "51", "52", "53", "54", "55"}, ipi00),
      conversor("CstPis", CstPisToStr, StrToCstPis, teste::codigosPisCofins(), pis01),
      conversor("CstCofins", CstCofinsToStr, StrToCstCofins, teste::codigosPisCofins(), cof01),
      conversor("IndicadorProcesso", IndicadorProcessoToStr, StrToIndicadorProcesso, {"0", "1", "2", "3", "9"},
                ipSEFAZ),
      conversor("CRT", CRTToStr, StrToCRT, {"1", "2", "3"}, crtRegimeNormal),
      conversor("IndicadorTotal", IndicadorTotalToStr, StrToIndicadorTotal, {"1", "0"}, itNaoSomaTotalNFe),
      conversor("ECFModRef", ECFModRefToStr, StrToECFModRef, {"", "2B", "2C", "2D"}, ECFModRefVazio),
      conversor("ISSQNcSitTrib", ISSQNcSitTribToStr, StrToISSQNcSitTrib, {"", "N", "R", "S", "I"}, ISSQNcSitTribVazio),
      conversor("IndicadorEmissor", IndicadorEmissorToStr, nullptr, {"0", "1"}, ieTodos),
      conversor("IndicadorContinuacao", IndicadorContinuacaoToStr, StrToIndicadorContinuacao, {"0", "1"},
                icNaoPossuiMaisDocumentos),
      conversor("SituacaoManifDest", nullptr, StrToSituacaoManifDest, {"0", "1", "2", "3", "4"}, smdSemManifestacao),
      conversor("DestinoOperacao", DestinoOperacaoToStr, StrToDestinoOperacao, {"1", "2", "3"}, doInterna),
      conversor("ConsumidorFinal", ConsumidorFinalToStr, StrToConsumidorFinal, {"0", "1"}, cfNao),
      conversor("PresencaComprador", PresencaCompradorToStr, StrToPresencaComprador,
                {"0", "1", "2", "3", "4", "5", "9"}, pcNao),
      conversor("FormaPagamento", FormaPagamentoToStr, StrToFormaPagamento,
                {"01", "02", "03", "04", "05", "10", "11", "12", "13", "14", "15", "90", "99", "16", "17", "18", "19",
                 "20", "21", "22", "91"},
                fpDinheiro),
      conversor("BandeiraCartao", BandeiraCartaoToStr, StrToBandeiraCartao,
                {"01", "02", "03", "04", "05", "06", "07", "08", "09", "99", "10", "11", "12", "13", "14", "15", "16",
                 "17", "18", "19", "20", "21", "22", "23", "24", "25", "26", "27", ""},
                bcVisa),
      conversor("RegTribISSQN", RegTribISSQNToStr, StrToRegTribISSQN, {"1", "2", "3", "4", "5", "6", "0"}, RTISSNenhum),
      conversor("IndIEDest", IndIEDestToStr, StrToIndIEDest, {"1", "2", "9"}, inContribuinte),
      conversor("TipoViaTransp", TipoViaTranspToStr, StrToTipoViaTransp,
                {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"}, tvMaritima),
      conversor("TipoIntermedio", TipoIntermedioToStr, StrToTipoIntermedio, {"1", "2", "3"}, tiContaPropria),
      conversor("IndISS", IndISSToStr, StrToIndISS, {"1", "2", "3", "4", "5", "6", "7"}, iiExigivel),
      conversor("IndIncentivo", IndIncentivoToStr, StrToIndIncentivo, {"1", "2"}, iiSim),
      conversor("TipoAutor", TipoAutorToStr, StrToTipoAutor, {"1", "2", "3", "5", "6", "9"}, taEmpresaEmitente),
      conversor("IndOperacao", IndOperacaoToStr, StrToIndOperacao, {"1", "2", "3"}, ioConsultaCSC),
      conversor("Modal", nullptr, StrToModal, {"01", "02", "03", "04", "05", "06"}, mdRodoviario),
      conversor("SituacaoDFe", nullptr, StrToSituacaoDFe, {"1", "2", "3", "4"}, snAutorizado),
      conversor("TpIntegra", TpIntegraToStr, StrToTpIntegra, {"", "1", "2"}, tiNaoInformado),
  };
}

TEST(CodeConverters, EveryTableWalkedBothWays) {
  for (const ConversorCaso& caso : casos()) percorrerTabela(caso);
}

// Covers readings that the walker cannot reach, because no writer produces these codes or because
// the empty code has a meaning of its own.
TEST(CodeConverters, CodesOfTheirOwnAndTheEmptyCode) {
  struct Leitura {
    const char* nome;
    // Returns int so that readers of different enumerations fit in one table; the enumerators
    // convert to it implicitly.
    std::function<int(bool&)> ler;
    int esperado;
    bool ok;
  };
  // The ICMS variants have reading codes that differ from what they write: cstPart10 is written as
  // 10, which reads as cst10, and only 10PART leads back to it. Likewise 91 reads as
  // cstICMSOutraUF, which itself writes 90. Empty text is accepted for CRT and CSOSN but refused
  // for CST, and the value alone does not show which, since CRT gives crtRegimeNormal for both the
  // empty code and the refused 4. Codes are compared whole, so 1 and a 03 with a leading blank are
  // not payment forms.
  const std::vector<Leitura> leituras = {
      {"CRT empty", [](bool& ok) { return StrToCRT(ok, ""); }, crtRegimeNormal, true},
      {"CRT 4", [](bool& ok) { return StrToCRT(ok, "4"); }, crtRegimeNormal, false},
      {"CSOSN empty", [](bool& ok) { return StrToCSOSNIcms(ok, ""); }, csosnVazio, true},
      {"CST 91", [](bool& ok) { return StrToCSTIcms(ok, "91"); }, cstICMSOutraUF, true},
      {"CST sn", [](bool& ok) { return StrToCSTIcms(ok, "sn"); }, cstICMSSN, true},
      {"CST 10PART", [](bool& ok) { return StrToCSTIcms(ok, "10PART"); }, cstPart10, true},
      {"CST 90part", [](bool& ok) { return StrToCSTIcms(ok, "90part"); }, cstPart90, true},
      {"CST 41rep", [](bool& ok) { return StrToCSTIcms(ok, "41rep"); }, cstRep41, true},
      {"CST 60Rep", [](bool& ok) { return StrToCSTIcms(ok, "60Rep"); }, cstRep60, true},
      {"CST empty", [](bool& ok) { return StrToCSTIcms(ok, ""); }, cst00, false},
      {"IndicadorPagamento empty", [](bool& ok) { return StrToIndicadorPagamento(ok, ""); }, ipNenhum, true},
      {"IndicadorTotal 2", [](bool& ok) { return StrToIndicadorTotal(ok, "2"); }, itNaoSomaTotalNFe, false},
      {"FormaPagamento 1", [](bool& ok) { return StrToFormaPagamento(ok, "1"); }, fpDinheiro, false},
      {"FormaPagamento blank", [](bool& ok) { return StrToFormaPagamento(ok, " 03"); }, fpDinheiro, false},
      {"ECFModRef 2c", [](bool& ok) { return StrToECFModRef(ok, "2c"); }, ECFModRef2C, true},
      {"ISSQNcSitTrib r", [](bool& ok) { return StrToISSQNcSitTrib(ok, "r"); }, ISSQNcSitTribRETIDA, true},
      {"TpIntegra empty", [](bool& ok) { return StrToTpIntegra(ok, ""); }, tiNaoInformado, true},
  };
  for (const Leitura& l : leituras) {
    // Starts as the opposite of the expected result, so a reader that leaves ok untouched fails in
    // both directions.
    bool ok = !l.ok;
    EXPECT_EQ(l.ler(ok), l.esperado) << l.nome;
    EXPECT_EQ(ok, l.ok) << l.nome;
  }
  EXPECT_EQ(CRTToStr(crtRegimeNormal), "3");
  EXPECT_EQ(IndicadorTotalToStr(itSomaTotalNFe), "1");
}

// The writers must check the ordinal before using it, because a stored number may lie outside the
// enumeration. Ordinal 53 is the first one past the 53 event types, which run from 0 to 52, and 21
// is the first past the 21 payment forms; -1 checks the lower end.
TEST(CodeConverters, AStoredOrdinalOutsideTheEnumerationWritesNothing) {
  EXPECT_EQ(TipoAmbienteToStr(static_cast<TfscTipoAmbiente>(7)), "");
  EXPECT_EQ(TpEventoToStr(static_cast<TfscTpEvento>(53)), "");
  EXPECT_EQ(TpEventoToNome(static_cast<TfscTpEvento>(-1)), "");
  EXPECT_EQ(FormaPagamentoToDescricao(static_cast<TfscFormaPagamento>(21)), "");
}

// Codes and identifiers of the event types in declaration order; the short name
// is the identifier without "te".
struct EventoEsperado {
  const char* codigo;
  // Spelled exactly as the enumerator, letter case included, because the expected folder name is
  // derived from it.
  const char* identificador;
};
// The index of a row is the ordinal it is checked against, so a row out of place shifts the rows
// after it. The first row doubles as the fallback: a code that is not in the table reads as
// teNaoMapeado.
constexpr EventoEsperado kEventos[] = {
    {"-99999", "teNaoMapeado"},
    {"110110", "teCCe"},
    {"110111", "teCancelamento"},
    {"210200", "teManifDestConfirmacao"},
    {"210210", "teManifDestCiencia"},
    {"210220", "teManifDestDesconhecimento"},
    {"210240", "teManifDestOperNaoRealizada"},
    {"110112", "teEncerramento"},
    {"110113", "teEPEC"},
    {"110114", "teInclusaoCondutor"},
    {"110160", "teMultiModal"},
    {"310620", "teRegistroPassagem"},
    {"510620", "teRegistroPassagemBRId"},
    {"110140", "teEPECNFe"},
    {"610600", "teRegistroCTe"},
    {"610501", "teRegistroPassagemNFeCancelado"},
    {"610550", "teRegistroPassagemNFeRFID"},
    {"610601", "teCTeCancelado"},
    {"610611", "teMDFeCancelado"},
    {"990900", "teVistoriaSuframa"},
    {"111500", "tePedProrrog1"},
    {"111501", "tePedProrrog2"},
    {"111502", "teCanPedProrrog1"},
    {"111503", "teCanPedProrrog2"},
    {"411500", "teEventoFiscoPP1"},
    {"411501", "teEventoFiscoPP2"},
    {"411502", "teEventoFiscoCPP1"},
    {"411503", "teEventoFiscoCPP2"},
    {"610500", "teRegistroPassagemNFe"},
    {"990910", "teConfInternalizacao"},
    {"000000", "teCTeAutorizado"},
    {"610610", "teMDFeAutorizado"},
    {"610110", "tePrestDesacordo"},
    {"110170", "teGTV"},
    {"310610", "teMDFeAutorizado2"},
    {"110115", "teNaoEmbarque"},
    {"310611", "teMDFeCancelado2"},
    {"610614", "teMDFeAutorizadoComCTe"},
    {"610510", "teRegPasNfeProMDFe"},
    {"610514", "teRegPasNfeProMDFeCte"},
    {"610554", "teRegPasAutMDFeComCte"},
    {"610615", "teCancelamentoMDFeAutComCTe"},
    {"790700", "teAverbacaoExportacao"},
    {"240130", "teAutCteComplementar"},
    {"240131", "teCancCteComplementar"},
    {"240140", "teCTeSubstituicao"},
    {"240150", "teCTeAnulacao"},
    {"240160", "teLiberacaoEPEC"},
    {"240170", "teLiberacaoPrazoCanc"},
    {"440130", "teAutorizadoRedespacho"},
    {"440140", "teautorizadoRedespIntermed"},
    {"440150", "teAutorizadoSubcontratacao"},
    {"440160", "teautorizadoServMultimodal"},
};

TEST(EventTable, CodesAndFolderNamesOfEveryEvent) {
  int ordinal = 0;
  for (const EventoEsperado& e : kEventos) {
    SCOPED_TRACE(e.identificador);
    // The counter moves on here, once per row, so after the loop it holds the number of rows.
    const auto valor = static_cast<TfscTpEvento>(ordinal++);
    EXPECT_EQ(TpEventoToStr(valor), e.codigo);
    bool ok = false;
    EXPECT_EQ(StrToTpEvento(ok, e.codigo), valor);
    EXPECT_TRUE(ok);
    // Drops the leading te, so teCCe becomes CCe.
    std::string nome = std::string(e.identificador).substr(2);
    // The first letter is raised for the identifiers that go on in lower case after te:
    // teautorizadoRedespIntermed has to give AutorizadoRedespIntermed. The cast to unsigned char
    // is needed because toupper is undefined for negative char values.
    nome[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(nome[0])));
    EXPECT_EQ(TpEventoToNome(valor), nome);
  }
  // Ties the number of rows to the last enumerator, so a row missing from the table cannot go
  // unnoticed while that enumerator stays last.
  EXPECT_EQ(ordinal, teautorizadoServMultimodal + 1);
  EXPECT_EQ(TpEventoToNome(teautorizadoServMultimodal), "AutorizadoServMultimodal");

  // The fallback is a real enumerator, so ok is what tells an unknown code apart from -99999,
  // which reads as the same value with ok true.
  bool ok = true;
  EXPECT_EQ(StrToTpEvento(ok, "110199"), teNaoMapeado);
  EXPECT_FALSE(ok);
}

TEST(States, AbbreviationsAndIbgeCodes) {
  const std::map<std::string, int> ufs = {
      {"AC", 12}, {"AL", 27}, {"AP", 16}, {"AM", 13}, {"BA", 29}, {"CE", 23}, {"DF", 53}, {"ES", 32}, {"GO", 52},
      {"MA", 21}, {"MT", 51}, {"MS", 50}, {"MG", 31}, {"PA", 15}, {"PB", 25}, {"PR", 41}, {"PE", 26}, {"PI", 22},
      {"RJ", 33}, {"RN", 24}, {"RS", 43}, {"RO", 11}, {"RR", 14}, {"SC", 42}, {"SP", 35}, {"SE", 28}, {"TO", 17}};
  // The mapping must be one to one, because each pair is checked in both directions.
  for (const auto& [sigla, codigo] : ufs) {
    EXPECT_EQ(SiglaUFToCodigoUF(sigla), codigo) << sigla;
    EXPECT_EQ(CodigoUFToSiglaUF(codigo), sigla) << codigo;
  }
  // Unlike the code tables above, abbreviations are matched in upper case only. The failure value
  // is -1 and not 0, while the opposite direction answers an unknown code with an empty string.
  EXPECT_EQ(SiglaUFToCodigoUF("sp"), -1);
  EXPECT_EQ(SiglaUFToCodigoUF("EX"), -1);
  EXPECT_EQ(SiglaUFToCodigoUF(""), -1);
  EXPECT_EQ(CodigoUFToSiglaUF(91), "");
  EXPECT_EQ(CodigoUFToSiglaUF(0), "");
}

TEST(PrintedTexts, PaymentFormsAndLegalProcesses) {
  const std::vector<std::string> formas = {"Dinheiro",
                                           "Cheque",
                                           "Cartão de Crédito",
                                           "Cartão de Débito",
                                           "Crédito Loja",
                                           "Vale Alimentação",
                                           "Vale Refeição",
                                           "Vale Presente",
                                           "Vale Combustível",
                                           "Duplicata Mercantil",
                                           "Boleto Bancário",
                                           "Sem Pagamento",
                                           "Outro"};
  // The index is the ordinal and not the payment code: index 11 is Sem Pagamento, whose code is
  // 90. The list covers the first 13 ordinals, a part of the 21 values in the code table.
  for (size_t i = 0; i < formas.size(); ++i)
    EXPECT_EQ(FormaPagamentoToDescricao(static_cast<TfscFormaPagamento>(i)), formas[i]);
  const std::vector<std::string> processos = {"SEFAZ", "JUSTIÇA FEDERAL", "JUSTIÇA ESTADUAL", "SECEX / RFB", "OUTROS"};
  for (size_t i = 0; i < processos.size(); ++i)
    EXPECT_EQ(IndicadorProcessoToDescricao(static_cast<TfscIndicadorProcesso>(i)), processos[i]);
}

TEST(IcmsGroups, NamesAndLayoutIdsOfEveryCode) {
  // The group depends on the enumerator and not on the written code: cst41 and cstRep41 both write
  // 41, yet belong to 06 and 10b. Reading the code back before asking for the group would
  // therefore lose the variant. Several codes may share a group, as cst40, cst41 and cst50 do with
  // 06, and cst45, cstVazio, cstICMSOutraUF and cstICMSSN have none and give an empty id.
  const std::map<TfscCSTIcms, std::string> cst = {
      {cst00, "02"},        {cst10, "03"},   {cst20, "04"},      {cst30, "05"},      {cst40, "06"},     {cst41, "06"},
      {cst45, ""},          {cst50, "06"},   {cst51, "07"},      {cst60, "08"},      {cst70, "09"},     {cst80, "10"},
      {cst81, "11"},        {cst90, "12"},   {cstPart10, "10a"}, {cstPart90, "10a"}, {cstRep41, "10b"}, {cstVazio, ""},
      {cstICMSOutraUF, ""}, {cstICMSSN, ""}, {cstRep60, "10b"}};
  for (const auto& [valor, id] : cst) EXPECT_EQ(CSTIcmsToIdGrupo(valor), id) << valor;

  struct Sn {
    TfscCSOSNIcms valor;
    const char* grupo;
    const char* id;
  };
  // Codes with the same layout are gathered under one of them, so 103, 300 and 400 give group 102
  // with id 10d, and 203 gives group 202 with id 10f. The empty code has neither a group nor an
  // id.
  const Sn sn[] = {{csosnVazio, "", ""},     {csosn101, "101", "10c"}, {csosn102, "102", "10d"},
                   {csosn103, "102", "10d"}, {csosn201, "201", "10e"}, {csosn202, "202", "10f"},
                   {csosn203, "202", "10f"}, {csosn300, "102", "10d"}, {csosn400, "102", "10d"},
                   {csosn500, "500", "10g"}, {csosn900, "900", "10h"}};
  for (const Sn& s : sn) {
    EXPECT_EQ(CSOSNIcmsToGrupo(s.valor), s.grupo) << s.valor;
    EXPECT_EQ(CSOSNIcmsToIdGrupo(s.valor), s.id) << s.valor;
  }
}

}  // namespace
}  // namespace talvora::fiscal
