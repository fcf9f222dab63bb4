/*
 * Translates between the enumerations of the fiscal documents and the texts that stand for them in
 * XML and in print. Most conversions are data: a constant table pairs texts with values, and the
 * macro lines further down turn a table into a writing and a reading function. The ICMS codes have
 * one table for each direction, and a few enumerations are converted one way only. Event types
 * have a table of their own, reached by ordinal when writing and by scan when reading. The reading
 * functions take an `ok` flag, which tells a known code from the fallback value.
 */
#include "fiscal/document/conversao.h"

#include <cstddef>

#include "fiscal/document/conversao_tabela.h"

namespace talvora::fiscal {

namespace {

// Shortens the rows below: each entry pairs a text with one value of the enumeration E.
template <typename E>
using T = CodigoValor<E>;

// The order of the entries matters: the first one is the answer for an unknown code,
// and of two entries for one value the later one is the code written.

constexpr T<TfscIndicadorPagamento> kIndicadorPagamento[] = {
    {"0", ipVista}, {"1", ipPrazo}, {"2", ipOutras}, {"", ipNenhum}};

// With "0" in front, an unknown code is read as tiSemGeracao.
constexpr T<TfscTipoImpressao> kTipoImpressao[] = {{"0", tiSemGeracao},   {"1", tiRetrato}, {"2", tiPaisagem},
                                                   {"3", tiSimplificado}, {"4", tiNFCe},    {"5", tiMsgEletronica}};

// An unknown or empty code becomes teNormal, so a caller that must tell normal emission from a bad
// code has to look at `ok`.
constexpr T<TfscTipoEmissao> kTipoEmissao[] = {{"1", teNormal}, {"2", teContingencia}, {"3", teSCAN},
                                               {"4", teDPEC},   {"5", teFSDA},         {"6", teSVCAN},
                                               {"7", teSVCRS},  {"8", teSVCSP},        {"9", teOffLine}};

// An unknown code is read as taProducao, the value with which the request and answer classes also
// start.
constexpr T<TfscTipoAmbiente> kTipoAmbiente[] = {{"1", taProducao}, {"2", taHomologacao}};

// An unknown code is read as peAplicativoContribuinte, the row in front.
constexpr T<TfscProcessoEmissao> kProcessoEmissao[] = {{"0", peAplicativoContribuinte},
                                                       {"1", peAvulsaFisco},
                                                       {"2", peAvulsaContribuinte},
                                                       {"3", peContribuinteAplicativoFisco}};

// The codes do not follow the size of the import content: "5" is up to 40 percent, "3" above 40
// and "8" above 70. An unknown code is read as oeNacional.
constexpr T<TfscOrigemMercadoria> kOrigemMercadoria[] = {{"0", oeNacional},
                                                         {"1", oeEstrangeiraImportacaoDireta},
                                                         {"2", oeEstrangeiraAdquiridaBrasil},
                                                         {"3", oeNacionalConteudoImportacaoSuperior40},
                                                         {"4", oeNacionalProcessosBasicos},
                                                         {"5", oeNacionalConteudoImportacaoInferiorIgual40},
                                                         {"6", oeEstrangeiraImportacaoDiretaSemSimilar},
                                                         {"7", oeEstrangeiraAdquiridaBrasilSemSimilar},
                                                         {"8", oeNacionalConteudoImportacaoSuperior70}};

// ICMS reads and writes through two tables. The variant groups (shared ICMS, repasse,
// other state) carry their base code in the XML; only the reader's own markers tell
// them apart, so reading "90" must give plain cst90.
constexpr T<TfscCSTIcms> kCSTIcmsEscrita[] = {
    {"", cstVazio},    {"00", cst00},     {"10", cst10},     {"20", cst20},    {"30", cst30},
    {"40", cst40},     {"41", cst41},     {"50", cst50},     {"51", cst51},    {"60", cst60},
    {"70", cst70},     {"80", cst80},     {"81", cst81},     {"90", cst90},    {"90", cstICMSOutraUF},
    {"SN", cstICMSSN}, {"10", cstPart10}, {"90", cstPart90}, {"41", cstRep41}, {"60", cstRep60}};

// The table for reading. "91", "10part", "90part", "41rep" and "60rep" are the markers the reader
// passes for the variant groups; the writing table never gives them out. There is no row for the
// empty code either: empty text is read as cst00, the first row, although cstVazio is written as
// empty text.
constexpr T<TfscCSTIcms> kCSTIcmsLeitura[] = {
    {"00", cst00},         {"10", cst10},         {"20", cst20},       {"30", cst30},          {"40", cst40},
    {"41", cst41},         {"50", cst50},         {"51", cst51},       {"60", cst60},          {"70", cst70},
    {"80", cst80},         {"81", cst81},         {"90", cst90},       {"91", cstICMSOutraUF}, {"SN", cstICMSSN},
    {"10part", cstPart10}, {"90part", cstPart90}, {"41rep", cstRep41}, {"60rep", cstRep60}};

// For writing. csosnVazio goes out as "0", the one row in which this table differs from the
// reading table below.
constexpr T<TfscCSOSNIcms> kCSOSNIcmsEscrita[] = {
    {"0", csosnVazio}, {"101", csosn101}, {"102", csosn102}, {"103", csosn103}, {"201", csosn201}, {"202", csosn202},
    {"203", csosn203}, {"300", csosn300}, {"400", csosn400}, {"500", csosn500}, {"900", csosn900}};

// Here the empty code stands for csosnVazio. The "0" that the writing table produces has no row,
// yet it is read as csosnVazio too, because that row comes first and answers for unknown codes.
// Moving it would change both results.
constexpr T<TfscCSOSNIcms> kCSOSNIcmsLeitura[] = {
    {"", csosnVazio},  {"101", csosn101}, {"102", csosn102}, {"103", csosn103}, {"201", csosn201}, {"202", csosn202},
    {"203", csosn203}, {"300", csosn300}, {"400", csosn400}, {"500", csosn500}, {"900", csosn900}};

// An unknown code is read as dbiMargemValorAgregado.
constexpr T<TfscDeterminacaoBaseIcms> kDeterminacaoBaseIcms[] = {
    {"0", dbiMargemValorAgregado}, {"1", dbiPauta}, {"2", dbiPrecoTabelado}, {"3", dbiValorOperacao}};

// The numbering is not that of the table above: the margin is "4" here and "0" there, the pauta
// "5" here and "1" there. A code must therefore go through the converter of its own enumeration.
// An unknown code is read as dbisPrecoTabelado.
constexpr T<TfscDeterminacaoBaseIcmsST> kDeterminacaoBaseIcmsST[] = {
    {"0", dbisPrecoTabelado}, {"1", dbisListaNegativa},       {"2", dbisListaPositiva},
    {"3", dbisListaNeutra},   {"4", dbisMargemValorAgregado}, {"5", dbisPauta}};

// The codes jump from 12 to 16 and then to 90, so a code cannot be worked out from the position of
// a value and has to be looked up. An unknown code is read as mdiTaxi.
constexpr T<TfscMotivoDesoneracaoICMS> kMotivoDesoneracaoICMS[] = {{"1", mdiTaxi},
                                                                   {"2", mdiDeficienteFisico},
                                                                   {"3", mdiProdutorAgropecuario},
                                                                   {"4", mdiFrotistaLocadora},
                                                                   {"5", mdiDiplomaticoConsular},
                                                                   {"6", mdiAmazoniaLivreComercio},
                                                                   {"7", mdiSuframa},
                                                                   {"8", mdiVendaOrgaosPublicos},
                                                                   {"9", mdiOutros},
                                                                   {"10", mdiDeficienteCondutor},
                                                                   {"11", mdiDeficienteNaoCondutor},
                                                                   {"12", mdiOrgaoFomento},
                                                                   {"16", mdiOlimpiadaRio2016},
                                                                   {"90", mdiSolicitadoFisco}};

// The rows are not in numeric order. As no code and no value repeats, only the first place
// matters: "00" must stay there for unknown codes to be read as ipi00.
constexpr T<TfscCstIpi> kCstIpi[] = {{"00", ipi00}, {"49", ipi49}, {"50", ipi50}, {"99", ipi99}, {"01", ipi01},
                                     {"02", ipi02}, {"03", ipi03}, {"04", ipi04}, {"05", ipi05}, {"51", ipi51},
                                     {"52", ipi52}, {"53", ipi53}, {"54", ipi54}, {"55", ipi55}};

// The codes have two digits with a leading zero, so "1" is not "01": it counts as unknown and is
// read as pis01 only because that row comes first.
constexpr T<TfscCstPis> kCstPis[] = {
    {"01", pis01}, {"02", pis02}, {"03", pis03}, {"04", pis04}, {"05", pis05}, {"06", pis06}, {"07", pis07},
    {"08", pis08}, {"09", pis09}, {"49", pis49}, {"50", pis50}, {"51", pis51}, {"52", pis52}, {"53", pis53},
    {"54", pis54}, {"55", pis55}, {"56", pis56}, {"60", pis60}, {"61", pis61}, {"62", pis62}, {"63", pis63},
    {"64", pis64}, {"65", pis65}, {"66", pis66}, {"67", pis67}, {"70", pis70}, {"71", pis71}, {"72", pis72},
    {"73", pis73}, {"74", pis74}, {"75", pis75}, {"98", pis98}, {"99", pis99}};

// The same codes in the same order as the PIS table, but for a separate enumeration. A code added
// to one tax does not reach the other by itself.
constexpr T<TfscCstCofins> kCstCofins[] = {
    {"01", cof01}, {"02", cof02}, {"03", cof03}, {"04", cof04}, {"05", cof05}, {"06", cof06}, {"07", cof07},
    {"08", cof08}, {"09", cof09}, {"49", cof49}, {"50", cof50}, {"51", cof51}, {"52", cof52}, {"53", cof53},
    {"54", cof54}, {"55", cof55}, {"56", cof56}, {"60", cof60}, {"61", cof61}, {"62", cof62}, {"63", cof63},
    {"64", cof64}, {"65", cof65}, {"66", cof66}, {"67", cof67}, {"70", cof70}, {"71", cof71}, {"72", cof72},
    {"73", cof73}, {"74", cof74}, {"75", cof75}, {"98", cof98}, {"99", cof99}};

// After "3" the codes jump to "9". An unknown code is read as ipSEFAZ. A new value also needs a
// row in kIndicadorProcessoDescricao, from which the printed text comes.
constexpr T<TfscIndicadorProcesso> kIndicadorProcesso[] = {
    {"0", ipSEFAZ}, {"1", ipJusticaFederal}, {"2", ipJusticaEstadual}, {"3", ipSecexRFB}, {"9", ipOutros}};

// A document without CRT is read as the normal regime, which is written as "3".
constexpr T<TfscCRT> kCRT[] = {
    {"", crtRegimeNormal}, {"1", crtSimplesNacional}, {"2", crtSimplesExcessoReceita}, {"3", crtRegimeNormal}};

// An unknown code is read as itNaoSomaTotalNFe, which leaves the item out of the total.
constexpr T<TfscIndicadorTotal> kIndicadorTotal[] = {{"0", itNaoSomaTotalNFe}, {"1", itSomaTotalNFe}};

// The empty row makes a missing model a known code. It is also the first row, so an unrecognised
// model ends as ECFModRefVazio as well, and that value is written as empty text.
constexpr T<TfscECFModRef> kECFModRef[] = {
    {"", ECFModRefVazio}, {"2B", ECFModRef2B}, {"2C", ECFModRef2C}, {"2D", ECFModRef2D}};

// The codes are letters, with empty text for ISSQNcSitTribVazio. That row comes first, so an
// unknown letter is read as if no situation had been given.
constexpr T<TfscISSQNcSitTrib> kISSQNcSitTrib[] = {{"", ISSQNcSitTribVazio},
                                                   {"N", ISSQNcSitTribNORMAL},
                                                   {"R", ISSQNcSitTribRETIDA},
                                                   {"S", ISSQNcSitTribSUBSTITUTA},
                                                   {"I", ISSQNcSitTribISENTA}};

// Used for writing alone, by IndicadorEmissorToStr.
constexpr T<TfscIndicadorEmissor> kIndicadorEmissor[] = {{"0", ieTodos}, {"1", ieRaizCNPJDiferente}};

// An unknown or missing code is read as icNaoPossuiMaisDocumentos, so a caller that asks for page
// after page while indCont says there is more comes to a stop instead of going on.
constexpr T<TfscIndicadorContinuacao> kIndicadorContinuacao[] = {{"0", icNaoPossuiMaisDocumentos},
                                                                 {"1", icPossuiMaisDocumentos}};

// Used for reading alone, by StrToSituacaoManifDest. A summary without cSitConf gets
// smdSemManifestacao from the first row.
constexpr T<TfscSituacaoManifDest> kSituacaoManifDest[] = {{"0", smdSemManifestacao},
                                                           {"1", smdConfirmada},
                                                           {"2", smdDesconhecida},
                                                           {"3", smdOperacaoNaoRealizada},
                                                           {"4", smdCiencia}};

// The codes start at "1": a "0" is unknown here and is read as doInterna.
constexpr T<TfscDestinoOperacao> kDestinoOperacao[] = {{"1", doInterna}, {"2", doInterestadual}, {"3", doExterior}};

// An unknown code is read as cfNao.
constexpr T<TfscConsumidorFinal> kConsumidorFinal[] = {{"0", cfNao}, {"1", cfConsumidorFinal}};

// The codes jump from "5" to "9", and an unknown one is read as pcNao.
constexpr T<TfscPresencaComprador> kPresencaComprador[] = {{"0", pcNao},
                                                           {"1", pcPresencial},
                                                           {"2", pcInternet},
                                                           {"3", pcTeleatendimento},
                                                           {"4", pcEntregaDomicilio},
                                                           {"5", pcPresencialForaEstabelecimento},
                                                           {"9", pcOutros}};

// The codes have two digits: "1" is not "01", counts as unknown and is read as fpDinheiro, the
// first row. The ways of payment stand in three places: here with their codes, in
// kFormaPagamentoDescricao with the printed text and in FormasPagamentoPorCodigo with the text of
// the list. A new one needs an entry in each.
constexpr T<TfscFormaPagamento> kFormaPagamento[] = {{"01", fpDinheiro},
                                                     {"02", fpCheque},
                                                     {"03", fpCartaoCredito},
                                                     {"04", fpCartaoDebito},
                                                     {"05", fpCreditoLoja},
                                                     {"10", fpValeAlimentacao},
                                                     {"11", fpValeRefeicao},
                                                     {"12", fpValePresente},
                                                     {"13", fpValeCombustivel},
                                                     {"14", fpDuplicataMercantil},
                                                     {"15", fpBoletoBancario},
                                                     {"16", fpDepositoBancario},
                                                     {"17", fpPIXDinamico},
                                                     {"18", fpTransferenciaBancaria},
                                                     {"19", fpProgramaFidelidade},
                                                     {"20", fpPIXEstatico},
                                                     {"21", fpCreditoEmLoja},
                                                     {"22", fpPagamentoEletronicoNaoInformado},
                                                     {"90", fpSemPagamento},
                                                     {"91", fpPagamentoPosterior},
                                                     {"99", fpOutro}};

// Here the empty row comes last, unlike in the other tables that have one. A missing code is still
// found and gives bcNaoInformado, but an unknown code falls to the first row, "01". If the empty
// row were moved to the front, unknown codes would be read as bcNaoInformado instead.
constexpr T<TfscBandeiraCartao> kBandeiraCartao[] = {
    {"01", bcVisa},       {"02", bcMasterCard}, {"03", bcAmericanExpress}, {"04", bcSorocred},
    {"05", bcDinersClub}, {"06", bcElo},        {"07", bcHipercard},       {"08", bcAura},
    {"09", bcCabal},      {"10", bcAlelo},      {"11", bcBanesCard},       {"12", bcCalCard},
    {"13", bcCredz},      {"14", bcDiscover},   {"15", bcGoodCard},        {"16", bcGreenCard},
    {"17", bcHiper},      {"18", bcJcB},        {"19", bcMais},            {"20", bcMaxVan},
    {"21", bcPolicard},   {"22", bcRedeCompras}, {"23", bcSodexo},         {"24", bcValeCard},
    {"25", bcVerocheque}, {"26", bcVR},         {"27", bcTicket},          {"99", bcOutros},
    {"", bcNaoInformado}};

// An unknown code is read as RTISSNenhum.
constexpr T<TfscRegTribISSQN> kRegTribISSQN[] = {{"0", RTISSNenhum},      {"1", RTISSMicroempresaMunicipal},
                                                 {"2", RTISSEstimativa},  {"3", RTISSSociedadeProfissionais},
                                                 {"4", RTISSCooperativa}, {"5", RTISSMEI},
                                                 {"6", RTISSMEEPP}};

// The codes are "1", "2" and "9". Anything else is read as inContribuinte, the first row.
constexpr T<TfscindIEDest> kIndIEDest[] = {{"1", inContribuinte}, {"2", inIsento}, {"9", inNaoContribuinte}};

// These codes carry no leading zero, unlike those of payments and cards: the sea route is "1", and
// "01" would be unknown. An unknown code is read as tvMaritima, which gives the same value as "1"
// but by the fallback.
constexpr T<TfscTipoViaTransp> kTipoViaTransp[] = {
    {"1", tvMaritima},    {"2", tvFluvial},    {"3", tvLacustre}, {"4", tvAerea},         {"5", tvPostal},
    {"6", tvFerroviaria}, {"7", tvRodoviaria}, {"8", tvConduto},  {"9", tvMeiosProprios}, {"10", tvEntradaSaidaFicta},
    {"11", tvCourier},    {"12", tvHandcarry}};

// An unknown code is read as tiContaPropria.
constexpr T<TfscTipoIntermedio> kTipoIntermedio[] = {{"1", tiContaPropria}, {"2", tiContaOrdem}, {"3", tiEncomenda}};

// An unknown code is read as iiExigivel.
constexpr T<TfscindISS> kIndISS[] = {
    {"1", iiExigivel},           {"2", iiNaoIncidencia}, {"3", iiIsencao},
    {"4", iiExportacao},         {"5", iiImunidade},     {"6", iiExigSuspDecisaoJudicial},
    {"7", iiExigSuspProcessoAdm}};

// No is "2" here, not "0" as in the yes-or-no tables above. A "0" has no row and is read as iiSim,
// the first one.
constexpr T<TfscindIncentivo> kIndIncentivo[] = {{"1", iiSim}, {"2", iiNao}};

// "4", "7" and "8" have no row; they are read as taEmpresaEmitente like any unknown code.
constexpr T<TfscTipoAutor> kTipoAutor[] = {
    {"1", taEmpresaEmitente}, {"2", taEmpresaDestinataria}, {"3", taEmpresa}, {"5", taFisco}, {"6", taRFB},
    {"9", taOutros}};

// The CSC request writes indOp from this table and its answer is read back through it. An unknown
// code gives ioConsultaCSC, the value both classes start with.
constexpr T<TfscIndOperacao> kIndOperacao[] = {{"1", ioConsultaCSC}, {"2", ioNovoCSC}, {"3", ioRevogaCSC}};

// Used for reading alone, by StrToModal; an unknown code is read as mdRodoviario.
constexpr T<TfscteModal> kModal[] = {{"01", mdRodoviario},  {"02", mdAereo},      {"03", mdAquaviario},
                                     {"04", mdFerroviario}, {"05", mdDutoviario}, {"06", mdMultimodal}};

// Used for reading alone, by StrToSituacaoDFe. An unknown code gives snAutorizado, the same value
// as a real "1"; only `ok` tells the two apart.
constexpr T<TSituacaoDFe> kSituacaoDFe[] = {
    {"1", snAutorizado}, {"2", snDenegado}, {"3", snCancelado}, {"4", snEncerrado}};

// A payment without the field is read as tiNaoInformado and written as empty text.
constexpr T<TtpIntegra> kTpIntegra[] = {{"", tiNaoInformado}, {"1", tiPagIntegrado}, {"2", tiPagNaoIntegrado}};

// Printed texts go through the same lookup, the text standing in for the code.
constexpr T<TfscIndicadorProcesso> kIndicadorProcessoDescricao[] = {{"SEFAZ", ipSEFAZ},
                                                                    {"JUSTIÇA FEDERAL", ipJusticaFederal},
                                                                    {"JUSTIÇA ESTADUAL", ipJusticaEstadual},
                                                                    {"SECEX / RFB", ipSecexRFB},
                                                                    {"OUTROS", ipOutros}};

// Only FormaPagamentoToDescricao uses these rows, to go from value to text. Each value stands in
// one row, so the order has no effect. Some texts differ from those in FormasPagamentoPorCodigo:
// fpCreditoLoja is "Crédito Loja" here and "Cartão da Loja (Private Label)" there.
constexpr T<TfscFormaPagamento> kFormaPagamentoDescricao[] = {{"Dinheiro", fpDinheiro},
                                                              {"Cheque", fpCheque},
                                                              {"Cartão de Crédito", fpCartaoCredito},
                                                              {"Cartão de Débito", fpCartaoDebito},
                                                              {"Crédito Loja", fpCreditoLoja},
                                                              {"Vale Alimentação", fpValeAlimentacao},
                                                              {"Vale Refeição", fpValeRefeicao},
                                                              {"Vale Presente", fpValePresente},
                                                              {"Vale Combustível", fpValeCombustivel},
                                                              {"Duplicata Mercantil", fpDuplicataMercantil},
                                                              {"Boleto Bancário", fpBoletoBancario},
                                                              {"Sem Pagamento", fpSemPagamento},
                                                              {"Outro", fpOutro},
                                                              {"Depósito Bancário", fpDepositoBancario},
                                                              {"PIX Dinâmico", fpPIXDinamico},
                                                              {"Transferência bancária/Carteira Digital",
                                                               fpTransferenciaBancaria},
                                                              {"Programa de fidelidade/Cashback/Crédito Virtual",
                                                               fpProgramaFidelidade},
                                                              {"PIX Estático", fpPIXEstatico},
                                                              {"Crédito em Loja", fpCreditoEmLoja},
                                                              {"Pagamento Eletrônico não Informado",
                                                               fpPagamentoEletronicoNaoInformado},
                                                              {"Pagamento Posterior", fpPagamentoPosterior}};

// Leads from a value to the identifier of its field group, and several values share one: cst40,
// cst41 and cst50 all give "06", cstPart10 and cstPart90 give "10a", cstRep41 and cstRep60 give
// "10b". The table therefore cannot be used backwards. cstVazio, cstICMSOutraUF and cstICMSSN have
// no row.
constexpr T<TfscCSTIcms> kCSTIcmsIdGrupo[] = {
    {"02", cst00}, {"03", cst10},      {"04", cst20},      {"05", cst30},     {"06", cst40},    {"06", cst41},
    {"06", cst50}, {"07", cst51},      {"08", cst60},      {"09", cst70},     {"10", cst80},    {"11", cst81},
    {"12", cst90}, {"10a", cstPart10}, {"10a", cstPart90}, {"10b", cstRep41}, {"10b", cstRep60}};

// Several values are written in one group: csosn102, csosn103, csosn300 and csosn400 in "102",
// csosn202 and csosn203 in "202". The others have a group of their own, and csosnVazio has none.
constexpr T<TfscCSOSNIcms> kCSOSNIcmsGrupo[] = {
    {"101", csosn101}, {"102", csosn102}, {"102", csosn103}, {"102", csosn300}, {"102", csosn400},
    {"201", csosn201}, {"202", csosn202}, {"202", csosn203}, {"500", csosn500}, {"900", csosn900}};

// Gathers the values exactly as kCSOSNIcmsGrupo does, so a value moved to another group must be
// moved in both tables: "10d" belongs to group "102" and "10f" to group "202".
constexpr T<TfscCSOSNIcms> kCSOSNIcmsIdGrupo[] = {
    {"10c", csosn101}, {"10d", csosn102}, {"10d", csosn103}, {"10d", csosn300}, {"10d", csosn400},
    {"10e", csosn201}, {"10f", csosn202}, {"10f", csosn203}, {"10g", csosn500}, {"10h", csosn900}};

// One event type with both of its texts, so that code and name come from the same row.
struct Evento {
  // Repeats the row's position as an enumerator, which lets eventosEmOrdem check the order.
  TfscTpEvento valor;
  // Kept as text: "000000" would lose its zeros as a number.
  std::string_view codigo;
  std::string_view nome;
};

// Indexed by the value's ordinal; the check below keeps the rows in declaration order.
constexpr Evento kEventos[] = {{teNaoMapeado, "-99999", "NaoMapeado"},
                               {teCCe, "110110", "CCe"},
                               {teCancelamento, "110111", "Cancelamento"},
                               {teManifDestConfirmacao, "210200", "ManifDestConfirmacao"},
                               {teManifDestCiencia, "210210", "ManifDestCiencia"},
                               {teManifDestDesconhecimento, "210220", "ManifDestDesconhecimento"},
                               {teManifDestOperNaoRealizada, "210240", "ManifDestOperNaoRealizada"},
                               {teEncerramento, "110112", "Encerramento"},
                               {teEPEC, "110113", "EPEC"},
                               {teInclusaoCondutor, "110114", "InclusaoCondutor"},
                               {teMultiModal, "110160", "MultiModal"},
                               {teRegistroPassagem, "310620", "RegistroPassagem"},
                               {teRegistroPassagemBRId, "510620", "RegistroPassagemBRId"},
                               {teEPECNFe, "110140", "EPECNFe"},
                               {teRegistroCTe, "610600", "RegistroCTe"},
                               {teRegistroPassagemNFeCancelado, "610501", "RegistroPassagemNFeCancelado"},
                               {teRegistroPassagemNFeRFID, "610550", "RegistroPassagemNFeRFID"},
                               {teCTeCancelado, "610601", "CTeCancelado"},
                               {teMDFeCancelado, "610611", "MDFeCancelado"},
                               {teVistoriaSuframa, "990900", "VistoriaSuframa"},
                               {tePedProrrog1, "111500", "PedProrrog1"},
                               {tePedProrrog2, "111501", "PedProrrog2"},
                               {teCanPedProrrog1, "111502", "CanPedProrrog1"},
                               {teCanPedProrrog2, "111503", "CanPedProrrog2"},
                               {teEventoFiscoPP1, "411500", "EventoFiscoPP1"},
                               {teEventoFiscoPP2, "411501", "EventoFiscoPP2"},
                               {teEventoFiscoCPP1, "411502", "EventoFiscoCPP1"},
                               {teEventoFiscoCPP2, "411503", "EventoFiscoCPP2"},
                               {teRegistroPassagemNFe, "610500", "RegistroPassagemNFe"},
                               {teConfInternalizacao, "990910", "ConfInternalizacao"},
                               {teCTeAutorizado, "000000", "CTeAutorizado"},
                               {teMDFeAutorizado, "610610", "MDFeAutorizado"},
                               {tePrestDesacordo, "610110", "PrestDesacordo"},
                               {teGTV, "110170", "GTV"},
                               {teMDFeAutorizado2, "310610", "MDFeAutorizado2"},
                               {teNaoEmbarque, "110115", "NaoEmbarque"},
                               {teMDFeCancelado2, "310611", "MDFeCancelado2"},
                               {teMDFeAutorizadoComCTe, "610614", "MDFeAutorizadoComCTe"},
                               {teRegPasNfeProMDFe, "610510", "RegPasNfeProMDFe"},
                               {teRegPasNfeProMDFeCte, "610514", "RegPasNfeProMDFeCte"},
                               {teRegPasAutMDFeComCte, "610554", "RegPasAutMDFeComCte"},
                               {teCancelamentoMDFeAutComCTe, "610615", "CancelamentoMDFeAutComCTe"},
                               {teAverbacaoExportacao, "790700", "AverbacaoExportacao"},
                               {teAutCteComplementar, "240130", "AutCteComplementar"},
                               {teCancCteComplementar, "240131", "CancCteComplementar"},
                               {teCTeSubstituicao, "240140", "CTeSubstituicao"},
                               {teCTeAnulacao, "240150", "CTeAnulacao"},
                               {teLiberacaoEPEC, "240160", "LiberacaoEPEC"},
                               {teLiberacaoPrazoCanc, "240170", "LiberacaoPrazoCanc"},
                               {teAutorizadoRedespacho, "440130", "AutorizadoRedespacho"},
                               {teautorizadoRedespIntermed, "440140", "AutorizadoRedespIntermed"},
                               {teAutorizadoSubcontratacao, "440150", "AutorizadoSubcontratacao"},
                               {teautorizadoServMultimodal, "440160", "AutorizadoServMultimodal"}};

// Compares each row's value with its index and gives false at the first difference. Being
// constexpr, it can run while the program is compiled.
constexpr bool eventosEmOrdem() {
  for (std::size_t i = 0; i < std::size(kEventos); ++i)
    if (static_cast<std::size_t>(kEventos[i].valor) != i) return false;
  return true;
}
// Two rows swapped, or one left out in the middle, would make eventoDe return another event's
// code; here they stop the build. A row missing at the end would pass the order test, and the
// count catches it. Whoever adds an event puts the row at the position of its enumerator and
// raises 53.
static_assert(std::size(kEventos) == 53 && eventosEmOrdem());

// An ordinal read from storage may be outside the enumeration: it has no entry.
const Evento* eventoDe(TfscTpEvento valor) {
  // As an unsigned number a negative ordinal becomes a very large one, so the single comparison
  // below covers both ends: -1 and 53 both give nullptr.
  const auto i = static_cast<std::size_t>(valor);
  return i < std::size(kEventos) ? &kEventos[i] : nullptr;
}

// A state of the short table below; the look-ups in this namespace compare `sigla` with letter
// case counting.
struct UF {
  std::string_view sigla;
  int codigo;
};

constexpr UF kUFs[] = {{"AC", 12}, {"AL", 27}, {"AP", 16}, {"AM", 13}, {"BA", 29}, {"CE", 23}, {"DF", 53},
                       {"ES", 32}, {"GO", 52}, {"MA", 21}, {"MT", 51}, {"MS", 50}, {"MG", 31}, {"PA", 15},
                       {"PB", 25}, {"PR", 41}, {"PE", 26}, {"PI", 22}, {"RJ", 33}, {"RN", 24}, {"RS", 43},
                       {"RO", 11}, {"RR", 14}, {"SC", 42}, {"SP", 35}, {"SE", 28}, {"TO", 17}};

}  // namespace

// Each line takes the enumeration, the stem of the function names and the table: the stem
// IndOperacao gives IndOperacaoToStr and StrToIndOperacao. The enumerations with separate tables
// for writing and reading, and those converted one way only, are not in this list and have
// functions written out below.
TALVORA_CONVERSORES_DE_TABELA(TfscIndicadorPagamento, IndicadorPagamento, kIndicadorPagamento)
TALVORA_CONVERSORES_DE_TABELA(TfscTipoImpressao, TipoImpressao, kTipoImpressao)
TALVORA_CONVERSORES_DE_TABELA(TfscTipoEmissao, TipoEmissao, kTipoEmissao)
TALVORA_CONVERSORES_DE_TABELA(TfscTipoAmbiente, TipoAmbiente, kTipoAmbiente)
TALVORA_CONVERSORES_DE_TABELA(TfscProcessoEmissao, ProcessoEmissao, kProcessoEmissao)
TALVORA_CONVERSORES_DE_TABELA(TfscOrigemMercadoria, OrigemMercadoria, kOrigemMercadoria)
TALVORA_CONVERSORES_DE_TABELA(TfscDeterminacaoBaseIcms, DeterminacaoBaseIcms, kDeterminacaoBaseIcms)
TALVORA_CONVERSORES_DE_TABELA(TfscDeterminacaoBaseIcmsST, DeterminacaoBaseIcmsST, kDeterminacaoBaseIcmsST)
TALVORA_CONVERSORES_DE_TABELA(TfscMotivoDesoneracaoICMS, MotivoDesoneracaoICMS, kMotivoDesoneracaoICMS)
TALVORA_CONVERSORES_DE_TABELA(TfscCstIpi, CstIpi, kCstIpi)
TALVORA_CONVERSORES_DE_TABELA(TfscCstPis, CstPis, kCstPis)
TALVORA_CONVERSORES_DE_TABELA(TfscCstCofins, CstCofins, kCstCofins)
TALVORA_CONVERSORES_DE_TABELA(TfscIndicadorProcesso, IndicadorProcesso, kIndicadorProcesso)
TALVORA_CONVERSORES_DE_TABELA(TfscCRT, CRT, kCRT)
TALVORA_CONVERSORES_DE_TABELA(TfscIndicadorTotal, IndicadorTotal, kIndicadorTotal)
TALVORA_CONVERSORES_DE_TABELA(TfscECFModRef, ECFModRef, kECFModRef)
TALVORA_CONVERSORES_DE_TABELA(TfscISSQNcSitTrib, ISSQNcSitTrib, kISSQNcSitTrib)
TALVORA_CONVERSORES_DE_TABELA(TfscIndicadorContinuacao, IndicadorContinuacao, kIndicadorContinuacao)
TALVORA_CONVERSORES_DE_TABELA(TfscDestinoOperacao, DestinoOperacao, kDestinoOperacao)
TALVORA_CONVERSORES_DE_TABELA(TfscConsumidorFinal, ConsumidorFinal, kConsumidorFinal)
TALVORA_CONVERSORES_DE_TABELA(TfscPresencaComprador, PresencaComprador, kPresencaComprador)
TALVORA_CONVERSORES_DE_TABELA(TfscFormaPagamento, FormaPagamento, kFormaPagamento)
TALVORA_CONVERSORES_DE_TABELA(TfscBandeiraCartao, BandeiraCartao, kBandeiraCartao)
TALVORA_CONVERSORES_DE_TABELA(TfscRegTribISSQN, RegTribISSQN, kRegTribISSQN)
TALVORA_CONVERSORES_DE_TABELA(TfscindIEDest, IndIEDest, kIndIEDest)
TALVORA_CONVERSORES_DE_TABELA(TfscTipoViaTransp, TipoViaTransp, kTipoViaTransp)
TALVORA_CONVERSORES_DE_TABELA(TfscTipoIntermedio, TipoIntermedio, kTipoIntermedio)
TALVORA_CONVERSORES_DE_TABELA(TfscindISS, IndISS, kIndISS)
TALVORA_CONVERSORES_DE_TABELA(TfscindIncentivo, IndIncentivo, kIndIncentivo)
TALVORA_CONVERSORES_DE_TABELA(TfscTipoAutor, TipoAutor, kTipoAutor)
TALVORA_CONVERSORES_DE_TABELA(TfscIndOperacao, IndOperacao, kIndOperacao)
TALVORA_CONVERSORES_DE_TABELA(TtpIntegra, TpIntegra, kTpIntegra)

std::string CSTIcmsToStr(TfscCSTIcms valor) { return ValorToCodigo<TfscCSTIcms>(valor, kCSTIcmsEscrita); }
// Not the inverse of CSTIcmsToStr for the variants: cstPart10 is written as "10", and "10" is read
// as cst10. To get cstPart10 the caller, knowing which group it is in, passes "10part".
TfscCSTIcms StrToCSTIcms(bool& ok, std::string_view codigo) {
  return CodigoToValor<TfscCSTIcms>(ok, codigo, kCSTIcmsLeitura);
}

std::string CSOSNIcmsToStr(TfscCSOSNIcms valor) { return ValorToCodigo<TfscCSOSNIcms>(valor, kCSOSNIcmsEscrita); }
// Uses the reading table, in which empty text, and not "0", is the code of csosnVazio.
TfscCSOSNIcms StrToCSOSNIcms(bool& ok, std::string_view codigo) {
  return CodigoToValor<TfscCSOSNIcms>(ok, codigo, kCSOSNIcmsLeitura);
}

std::string IndicadorEmissorToStr(TfscIndicadorEmissor valor) {
  return ValorToCodigo<TfscIndicadorEmissor>(valor, kIndicadorEmissor);
}
// Reading has no counterpart for writing here; the same holds for the two functions that follow.
TfscSituacaoManifDest StrToSituacaoManifDest(bool& ok, std::string_view codigo) {
  return CodigoToValor<TfscSituacaoManifDest>(ok, codigo, kSituacaoManifDest);
}
TfscteModal StrToModal(bool& ok, std::string_view codigo) { return CodigoToValor<TfscteModal>(ok, codigo, kModal); }
TSituacaoDFe StrToSituacaoDFe(bool& ok, std::string_view codigo) {
  return CodigoToValor<TSituacaoDFe>(ok, codigo, kSituacaoDFe);
}

// Goes straight to the row instead of scanning. teNaoMapeado has a row and gives "-99999"; empty
// text comes only from an ordinal outside the table.
std::string TpEventoToStr(TfscTpEvento valor) {
  const Evento* e = eventoDe(valor);
  return e ? std::string(e->codigo) : std::string();
}

// The name is the enumerator without its "te" prefix: teCCe gives "CCe". An ordinal outside the
// table gives empty text.
std::string TpEventoToNome(TfscTpEvento valor) {
  const Evento* e = eventoDe(valor);
  return e ? std::string(e->nome) : std::string();
}

// Unlike the table converters, the fallback is written out here. The text "-99999" is found in the
// first row and gives teNaoMapeado with `ok` true; an unknown code gives the same value with `ok`
// false, so the value alone does not tell whether the code was known.
TfscTpEvento StrToTpEvento(bool& ok, std::string_view codigo) {
  for (const Evento& e : kEventos) {
    if (equalsIgnoreCase(e.codigo, codigo)) {
      ok = true;
      return e.valor;
    }
  }
  ok = false;
  return teNaoMapeado;
}

// An unknown abbreviation gives -1, where UFToCodigoUF gives 0: a caller that changes from one
// function to the other must change its test too. "EX" and "sp" in small letters both give -1.
int SiglaUFToCodigoUF(std::string_view sigla) {
  for (const UF& uf : kUFs)
    if (uf.sigla == sigla) return uf.codigo;
  return -1;
}

// Empty for a code without a row, 90 and 91 included.
std::string CodigoUFToSiglaUF(int codigo) {
  for (const UF& uf : kUFs)
    if (uf.codigo == codigo) return std::string(uf.sigla);
  return {};
}

// ipJusticaFederal gives "JUSTIÇA FEDERAL": the table holds the printed text in the place of the
// code, so the ordinary writing look-up finds it.
std::string IndicadorProcessoToDescricao(TfscIndicadorProcesso valor) {
  return ValorToCodigo<TfscIndicadorProcesso>(valor, kIndicadorProcessoDescricao);
}

// Gives the shorter texts for print; the list below has its own wording for a few of them.
std::string FormaPagamentoToDescricao(TfscFormaPagamento valor) {
  return ValorToCodigo<TfscFormaPagamento>(valor, kFormaPagamentoDescricao);
}

// The list is built on the first call and lives until the program ends, so the reference stays
// valid and each caller gets the same object. The entries follow the order of the codes in
// kFormaPagamento, from "01" to "99", and a new one has to be put in its place by hand.
const std::vector<TFormaPagamentoNome>& FormasPagamentoPorCodigo() {
  static const std::vector<TFormaPagamentoNome> formas = {
      {fpDinheiro, "Dinheiro"},
      {fpCheque, "Cheque"},
      {fpCartaoCredito, "Cartão de Crédito"},
      {fpCartaoDebito, "Cartão de Débito"},
      {fpCreditoLoja, "Cartão da Loja (Private Label)"},
      {fpValeAlimentacao, "Vale Alimentação"},
      {fpValeRefeicao, "Vale Refeição"},
      {fpValePresente, "Vale Presente"},
      {fpValeCombustivel, "Vale Combustível"},
      {fpDuplicataMercantil, "Duplicata Mercantil"},
      {fpBoletoBancario, "Boleto Bancário"},
      {fpDepositoBancario, "Depósito Bancário"},
      {fpPIXDinamico, "PIX Dinâmico"},
      {fpTransferenciaBancaria, "Transferência bancária/Carteira Digital"},
      {fpProgramaFidelidade, "Programa de fidelidade/Cashback/Crédito Virtual"},
      {fpPIXEstatico, "PIX Estático"},
      {fpCreditoEmLoja, "Crédito em Loja"},
      {fpPagamentoEletronicoNaoInformado, "Pagamento Eletrônico não Informado - falha de hardware do sistema emissor"},
      {fpSemPagamento, "Sem pagamento"},
      {fpPagamentoPosterior, "Pagamento Posterior"},
      {fpOutro, "Outros"}};
  return formas;
}

// Built once and shared like the list of payments, in the order of the codes. bcNaoInformado is
// left out: it stands for a missing code and has no name to show.
const std::vector<TBandeiraCartaoNome>& BandeirasCartaoPorCodigo() {
  static const std::vector<TBandeiraCartaoNome> bandeiras = {
      {bcVisa, "Visa"},          {bcMasterCard, "Mastercard"}, {bcAmericanExpress, "American Express"},
      {bcSorocred, "Sorocred"},  {bcDinersClub, "Diners Club"}, {bcElo, "Elo"},
      {bcHipercard, "Hipercard"}, {bcAura, "Aura"},              {bcCabal, "Cabal"},
      {bcAlelo, "Alelo"},        {bcBanesCard, "Banes Card"},  {bcCalCard, "CalCard"},
      {bcCredz, "Credz"},        {bcDiscover, "Discover"},     {bcGoodCard, "GoodCard"},
      {bcGreenCard, "GreenCard"}, {bcHiper, "Hiper"},           {bcJcB, "JcB"},
      {bcMais, "Mais"},          {bcMaxVan, "MaxVan"},         {bcPolicard, "Policard"},
      {bcRedeCompras, "RedeCompras"}, {bcSodexo, "Sodexo"},    {bcValeCard, "ValeCard"},
      {bcVerocheque, "Verocheque"}, {bcVR, "VR"},              {bcTicket, "Ticket"},
      {bcOutros, "Outros"}};
  return bandeiras;
}

// For the identifier of the group, not the CST itself: cst00 gives "02".
std::string CSTIcmsToIdGrupo(TfscCSTIcms valor) { return ValorToCodigo<TfscCSTIcms>(valor, kCSTIcmsIdGrupo); }
// Names the group in which a CSOSN is written, while CSOSNIcmsToIdGrupo gives the identifier of
// that group: csosn300 gives "102" here and "10d" there.
std::string CSOSNIcmsToGrupo(TfscCSOSNIcms valor) { return ValorToCodigo<TfscCSOSNIcms>(valor, kCSOSNIcmsGrupo); }
std::string CSOSNIcmsToIdGrupo(TfscCSOSNIcms valor) { return ValorToCodigo<TfscCSOSNIcms>(valor, kCSOSNIcmsIdGrupo); }

}  // namespace talvora::fiscal
