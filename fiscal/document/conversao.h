// The coded fields shared by every fiscal document (environment, emission type, tax
// situation codes, payment form, event type and the rest): each is an enumeration in
// the document tree, written to and read from its XML code by a pair of converters.
// Also the states with their IBGE codes, the event table and a few printed texts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace talvora::fiscal {

// Every enumeration has int as its underlying type: settings and registry columns
// store ordinals, and a stored number outside the list must stay a defined value.

enum TfscIndicadorPagamento : int { ipVista, ipPrazo, ipOutras, ipNenhum };
enum TfscTipoImpressao : int { tiSemGeracao, tiRetrato, tiPaisagem, tiSimplificado, tiNFCe, tiMsgEletronica };
enum TfscTipoEmissao : int { teNormal, teContingencia, teSCAN, teDPEC, teFSDA, teSVCAN, teSVCRS, teSVCSP, teOffLine };
enum TfscTipoAmbiente : int { taProducao, taHomologacao };
enum TfscProcessoEmissao : int {
  peAplicativoContribuinte,
  peAvulsaFisco,
  peAvulsaContribuinte,
  peContribuinteAplicativoFisco
};
enum TfscOrigemMercadoria : int {
  oeNacional,
  oeEstrangeiraImportacaoDireta,
  oeEstrangeiraAdquiridaBrasil,
  oeNacionalConteudoImportacaoSuperior40,
  oeNacionalProcessosBasicos,
  oeNacionalConteudoImportacaoInferiorIgual40,
  oeEstrangeiraImportacaoDiretaSemSimilar,
  oeEstrangeiraAdquiridaBrasilSemSimilar,
  oeNacionalConteudoImportacaoSuperior70
};
enum TfscCSTIcms : int {
  cst00,
  cst10,
  cst20,
  cst30,
  cst40,
  cst41,
  cst45,
  cst50,
  cst51,
  cst60,
  cst70,
  cst80,
  cst81,
  cst90,
  cstPart10,
  cstPart90,
  cstRep41,
  cstVazio,
  cstICMSOutraUF,
  cstICMSSN,
  cstRep60
};
enum TfscCSOSNIcms : int {
  csosnVazio,
  csosn101,
  csosn102,
  csosn103,
  csosn201,
  csosn202,
  csosn203,
  csosn300,
  csosn400,
  csosn500,
  csosn900
};
enum TfscDeterminacaoBaseIcms : int { dbiMargemValorAgregado, dbiPauta, dbiPrecoTabelado, dbiValorOperacao };
enum TfscDeterminacaoBaseIcmsST : int {
  dbisPrecoTabelado,
  dbisListaNegativa,
  dbisListaPositiva,
  dbisListaNeutra,
  dbisMargemValorAgregado,
  dbisPauta
};
enum TfscMotivoDesoneracaoICMS : int {
  mdiTaxi,
  mdiDeficienteFisico,
  mdiProdutorAgropecuario,
  mdiFrotistaLocadora,
  mdiDiplomaticoConsular,
  mdiAmazoniaLivreComercio,
  mdiSuframa,
  mdiVendaOrgaosPublicos,
  mdiOutros,
  mdiDeficienteCondutor,
  mdiDeficienteNaoCondutor,
  mdiOrgaoFomento,
  mdiOlimpiadaRio2016,
  mdiSolicitadoFisco
};
enum TfscCstIpi : int {
  ipi00,
  ipi49,
  ipi50,
  ipi99,
  ipi01,
  ipi02,
  ipi03,
  ipi04,
  ipi05,
  ipi51,
  ipi52,
  ipi53,
  ipi54,
  ipi55
};
enum TfscCstPis : int {
  pis01,
  pis02,
  pis03,
  pis04,
  pis05,
  pis06,
  pis07,
  pis08,
  pis09,
  pis49,
  pis50,
  pis51,
  pis52,
  pis53,
  pis54,
  pis55,
  pis56,
  pis60,
  pis61,
  pis62,
  pis63,
  pis64,
  pis65,
  pis66,
  pis67,
  pis70,
  pis71,
  pis72,
  pis73,
  pis74,
  pis75,
  pis98,
  pis99
};
enum TfscCstCofins : int {
  cof01,
  cof02,
  cof03,
  cof04,
  cof05,
  cof06,
  cof07,
  cof08,
  cof09,
  cof49,
  cof50,
  cof51,
  cof52,
  cof53,
  cof54,
  cof55,
  cof56,
  cof60,
  cof61,
  cof62,
  cof63,
  cof64,
  cof65,
  cof66,
  cof67,
  cof70,
  cof71,
  cof72,
  cof73,
  cof74,
  cof75,
  cof98,
  cof99
};
enum TfscIndicadorProcesso : int { ipSEFAZ, ipJusticaFederal, ipJusticaEstadual, ipSecexRFB, ipOutros };
enum TfscCRT : int { crtSimplesNacional, crtSimplesExcessoReceita, crtRegimeNormal };
enum TfscIndicadorTotal : int { itSomaTotalNFe, itNaoSomaTotalNFe };
enum TfscECFModRef : int { ECFModRefVazio, ECFModRef2B, ECFModRef2C, ECFModRef2D };
enum TfscISSQNcSitTrib : int {
  ISSQNcSitTribVazio,
  ISSQNcSitTribNORMAL,
  ISSQNcSitTribRETIDA,
  ISSQNcSitTribSUBSTITUTA,
  ISSQNcSitTribISENTA
};
enum TfscTpEvento : int {
  teNaoMapeado,
  teCCe,
  teCancelamento,
  teManifDestConfirmacao,
  teManifDestCiencia,
  teManifDestDesconhecimento,
  teManifDestOperNaoRealizada,
  teEncerramento,
  teEPEC,
  teInclusaoCondutor,
  teMultiModal,
  teRegistroPassagem,
  teRegistroPassagemBRId,
  teEPECNFe,
  teRegistroCTe,
  teRegistroPassagemNFeCancelado,
  teRegistroPassagemNFeRFID,
  teCTeCancelado,
  teMDFeCancelado,
  teVistoriaSuframa,
  tePedProrrog1,
  tePedProrrog2,
  teCanPedProrrog1,
  teCanPedProrrog2,
  teEventoFiscoPP1,
  teEventoFiscoPP2,
  teEventoFiscoCPP1,
  teEventoFiscoCPP2,
  teRegistroPassagemNFe,
  teConfInternalizacao,
  teCTeAutorizado,
  teMDFeAutorizado,
  tePrestDesacordo,
  teGTV,
  teMDFeAutorizado2,
  teNaoEmbarque,
  teMDFeCancelado2,
  teMDFeAutorizadoComCTe,
  teRegPasNfeProMDFe,
  teRegPasNfeProMDFeCte,
  teRegPasAutMDFeComCte,
  teCancelamentoMDFeAutComCTe,
  teAverbacaoExportacao,
  teAutCteComplementar,
  teCancCteComplementar,
  teCTeSubstituicao,
  teCTeAnulacao,
  teLiberacaoEPEC,
  teLiberacaoPrazoCanc,
  teAutorizadoRedespacho,
  teautorizadoRedespIntermed,
  teAutorizadoSubcontratacao,
  teautorizadoServMultimodal
};
enum TfscIndicadorEmissor : int { ieTodos, ieRaizCNPJDiferente };
enum TfscIndicadorContinuacao : int { icNaoPossuiMaisDocumentos, icPossuiMaisDocumentos };
enum TfscSituacaoManifDest : int {
  smdSemManifestacao,
  smdConfirmada,
  smdDesconhecida,
  smdOperacaoNaoRealizada,
  smdCiencia
};
enum TfscDestinoOperacao : int { doInterna, doInterestadual, doExterior };
enum TfscConsumidorFinal : int { cfNao, cfConsumidorFinal };
enum TfscPresencaComprador : int {
  pcNao,
  pcPresencial,
  pcInternet,
  pcTeleatendimento,
  pcEntregaDomicilio,
  pcPresencialForaEstabelecimento,
  pcOutros
};
enum TfscFormaPagamento : int {
  fpDinheiro,
  fpCheque,
  fpCartaoCredito,
  fpCartaoDebito,
  fpCreditoLoja,
  fpValeAlimentacao,
  fpValeRefeicao,
  fpValePresente,
  fpValeCombustivel,
  fpDuplicataMercantil,
  fpBoletoBancario,
  fpSemPagamento,
  fpOutro,
  // The kinds the authority added later; after the older ones, so a stored
  // ordinal keeps naming the same kind.
  fpDepositoBancario,
  fpPIXDinamico,
  fpTransferenciaBancaria,
  fpProgramaFidelidade,
  fpPIXEstatico,
  fpCreditoEmLoja,
  fpPagamentoEletronicoNaoInformado,
  fpPagamentoPosterior
};
enum TfscBandeiraCartao : int {
  bcVisa,
  bcMasterCard,
  bcAmericanExpress,
  bcSorocred,
  bcDinersClub,
  bcElo,
  bcHipercard,
  bcAura,
  bcCabal,
  bcOutros,
  bcAlelo,
  bcBanesCard,
  bcCalCard,
  bcCredz,
  bcDiscover,
  bcGoodCard,
  bcGreenCard,
  bcHiper,
  bcJcB,
  bcMais,
  bcMaxVan,
  bcPolicard,
  bcRedeCompras,
  bcSodexo,
  bcValeCard,
  bcVerocheque,
  bcVR,
  bcTicket,
  bcNaoInformado  // no brand: the card group goes without tBand
};
enum TfscRegTribISSQN : int {
  RTISSMicroempresaMunicipal,
  RTISSEstimativa,
  RTISSSociedadeProfissionais,
  RTISSCooperativa,
  RTISSMEI,
  RTISSMEEPP,
  RTISSNenhum
};
enum TfscindIEDest : int { inContribuinte, inIsento, inNaoContribuinte };
enum TfscTipoViaTransp : int {
  tvMaritima,
  tvFluvial,
  tvLacustre,
  tvAerea,
  tvPostal,
  tvFerroviaria,
  tvRodoviaria,
  tvConduto,
  tvMeiosProprios,
  tvEntradaSaidaFicta,
  tvCourier,
  tvHandcarry
};
enum TfscTipoIntermedio : int { tiContaPropria, tiContaOrdem, tiEncomenda };
enum TfscindISS : int {
  iiExigivel,
  iiNaoIncidencia,
  iiIsencao,
  iiExportacao,
  iiImunidade,
  iiExigSuspDecisaoJudicial,
  iiExigSuspProcessoAdm
};
enum TfscindIncentivo : int { iiSim, iiNao };
enum TfscTipoAutor : int { taEmpresaEmitente, taEmpresaDestinataria, taEmpresa, taFisco, taRFB, taOutros };
enum TfscIndOperacao : int { ioConsultaCSC, ioNovoCSC, ioRevogaCSC };
enum TfscteModal : int { mdRodoviario, mdAereo, mdAquaviario, mdFerroviario, mdDutoviario, mdMultimodal };
enum TSituacaoDFe : int { snAutorizado, snDenegado, snCancelado, snEncerrado };
enum TtpIntegra : int { tiNaoInformado, tiPagIntegrado, tiPagNaoIntegrado };

// Enumerations of the family that are never written as codes.
enum TfscTipoCampo : int {
  tcStr,
  tcInt,
  tcDat,
  tcDatHor,
  tcEsp,
  tcDe2,
  tcDe3,
  tcDe4,
  tcDe10,
  tcHor,
  tcDe6,
  tcDatCFe,
  tcHorCFe,
  tcDatVcto,
  tcDatHorCFe,
  tcBoolStr,
  tcStrOrig,
  tcNumStr
};
enum TfscTagAssinatura : int { taSempre, taNunca, taSomenteSeAssinada, taSomenteParaNaoAssinada };
enum TfscFormatoGravacao : int { fgXML, fgTXT };
enum TDetFormato : int { tdetInteger, tdetMascara };
enum TPosRecibo : int { prCabecalho, prRodape, prEsquerda };
enum TImprimirUnidQtdeValor : int { iuComercial, iuTributavel, iuComercialETributavel };
enum TfscindISSRet : int { iirSim, iirNao };

// Value to code never fails: a value without a code writes as the empty text.
// Code to value reports a code missing from the table through ok (false) and then
// answers the table's first value; codes are compared without regard to letter case.

std::string IndicadorPagamentoToStr(TfscIndicadorPagamento valor);
TfscIndicadorPagamento StrToIndicadorPagamento(bool& ok, std::string_view codigo);
std::string TipoImpressaoToStr(TfscTipoImpressao valor);
TfscTipoImpressao StrToTipoImpressao(bool& ok, std::string_view codigo);
std::string TipoEmissaoToStr(TfscTipoEmissao valor);
TfscTipoEmissao StrToTipoEmissao(bool& ok, std::string_view codigo);
std::string TipoAmbienteToStr(TfscTipoAmbiente valor);
TfscTipoAmbiente StrToTipoAmbiente(bool& ok, std::string_view codigo);
std::string ProcessoEmissaoToStr(TfscProcessoEmissao valor);
TfscProcessoEmissao StrToProcessoEmissao(bool& ok, std::string_view codigo);
std::string OrigemMercadoriaToStr(TfscOrigemMercadoria valor);
TfscOrigemMercadoria StrToOrigemMercadoria(bool& ok, std::string_view codigo);
// The shared, repasse and other-state values write as their base code but read back
// only from codes of their own ("10part", "41rep", "91"...); cst45 has no code.
std::string CSTIcmsToStr(TfscCSTIcms valor);
TfscCSTIcms StrToCSTIcms(bool& ok, std::string_view codigo);
// csosnVazio writes as "0" but reads from the empty code.
std::string CSOSNIcmsToStr(TfscCSOSNIcms valor);
TfscCSOSNIcms StrToCSOSNIcms(bool& ok, std::string_view codigo);
std::string DeterminacaoBaseIcmsToStr(TfscDeterminacaoBaseIcms valor);
TfscDeterminacaoBaseIcms StrToDeterminacaoBaseIcms(bool& ok, std::string_view codigo);
std::string DeterminacaoBaseIcmsSTToStr(TfscDeterminacaoBaseIcmsST valor);
TfscDeterminacaoBaseIcmsST StrToDeterminacaoBaseIcmsST(bool& ok, std::string_view codigo);
std::string MotivoDesoneracaoICMSToStr(TfscMotivoDesoneracaoICMS valor);
TfscMotivoDesoneracaoICMS StrToMotivoDesoneracaoICMS(bool& ok, std::string_view codigo);
std::string CstIpiToStr(TfscCstIpi valor);
TfscCstIpi StrToCstIpi(bool& ok, std::string_view codigo);
std::string CstPisToStr(TfscCstPis valor);
TfscCstPis StrToCstPis(bool& ok, std::string_view codigo);
std::string CstCofinsToStr(TfscCstCofins valor);
TfscCstCofins StrToCstCofins(bool& ok, std::string_view codigo);
std::string IndicadorProcessoToStr(TfscIndicadorProcesso valor);
TfscIndicadorProcesso StrToIndicadorProcesso(bool& ok, std::string_view codigo);
// The empty code also reads as crtRegimeNormal, which still writes as "3".
std::string CRTToStr(TfscCRT valor);
TfscCRT StrToCRT(bool& ok, std::string_view codigo);
std::string IndicadorTotalToStr(TfscIndicadorTotal valor);
TfscIndicadorTotal StrToIndicadorTotal(bool& ok, std::string_view codigo);
std::string ECFModRefToStr(TfscECFModRef valor);
TfscECFModRef StrToECFModRef(bool& ok, std::string_view codigo);
std::string ISSQNcSitTribToStr(TfscISSQNcSitTrib valor);
TfscISSQNcSitTrib StrToISSQNcSitTrib(bool& ok, std::string_view codigo);
std::string IndicadorEmissorToStr(TfscIndicadorEmissor valor);
std::string IndicadorContinuacaoToStr(TfscIndicadorContinuacao valor);
TfscIndicadorContinuacao StrToIndicadorContinuacao(bool& ok, std::string_view codigo);
TfscSituacaoManifDest StrToSituacaoManifDest(bool& ok, std::string_view codigo);
std::string DestinoOperacaoToStr(TfscDestinoOperacao valor);
TfscDestinoOperacao StrToDestinoOperacao(bool& ok, std::string_view codigo);
std::string ConsumidorFinalToStr(TfscConsumidorFinal valor);
TfscConsumidorFinal StrToConsumidorFinal(bool& ok, std::string_view codigo);
std::string PresencaCompradorToStr(TfscPresencaComprador valor);
TfscPresencaComprador StrToPresencaComprador(bool& ok, std::string_view codigo);
std::string FormaPagamentoToStr(TfscFormaPagamento valor);
TfscFormaPagamento StrToFormaPagamento(bool& ok, std::string_view codigo);
std::string BandeiraCartaoToStr(TfscBandeiraCartao valor);
TfscBandeiraCartao StrToBandeiraCartao(bool& ok, std::string_view codigo);
std::string RegTribISSQNToStr(TfscRegTribISSQN valor);
TfscRegTribISSQN StrToRegTribISSQN(bool& ok, std::string_view codigo);
std::string IndIEDestToStr(TfscindIEDest valor);
TfscindIEDest StrToIndIEDest(bool& ok, std::string_view codigo);
std::string TipoViaTranspToStr(TfscTipoViaTransp valor);
TfscTipoViaTransp StrToTipoViaTransp(bool& ok, std::string_view codigo);
std::string TipoIntermedioToStr(TfscTipoIntermedio valor);
TfscTipoIntermedio StrToTipoIntermedio(bool& ok, std::string_view codigo);
std::string IndISSToStr(TfscindISS valor);
TfscindISS StrToIndISS(bool& ok, std::string_view codigo);
std::string IndIncentivoToStr(TfscindIncentivo valor);
TfscindIncentivo StrToIndIncentivo(bool& ok, std::string_view codigo);
std::string TipoAutorToStr(TfscTipoAutor valor);
TfscTipoAutor StrToTipoAutor(bool& ok, std::string_view codigo);
std::string IndOperacaoToStr(TfscIndOperacao valor);
TfscIndOperacao StrToIndOperacao(bool& ok, std::string_view codigo);
TfscteModal StrToModal(bool& ok, std::string_view codigo);
TSituacaoDFe StrToSituacaoDFe(bool& ok, std::string_view codigo);
std::string TpIntegraToStr(TtpIntegra valor);
TtpIntegra StrToTpIntegra(bool& ok, std::string_view codigo);

// Events: the six-character tpEvento code and the short name under which the stored
// event files are filed. An unknown code reads as teNaoMapeado with ok false.
std::string TpEventoToStr(TfscTpEvento valor);
TfscTpEvento StrToTpEvento(bool& ok, std::string_view codigo);
std::string TpEventoToNome(TfscTpEvento valor);

// The 27 states and their IBGE codes. The abbreviation is compared with letter case
// significant: -1 when it is not one of them; an unknown code gives the empty text.
int SiglaUFToCodigoUF(std::string_view sigla);
std::string CodigoUFToSiglaUF(int codigo);

// Printed texts; a value outside the lists gives the empty text.
std::string IndicadorProcessoToDescricao(TfscIndicadorProcesso valor);
std::string FormaPagamentoToDescricao(TfscFormaPagamento valor);

// The authority's tables by name, in the order of their codes: the payment
// kinds (tPag) and the card brands (tBand, bcNaoInformado not among them).
// The registry's screen offers them and the document builders map them.
struct TFormaPagamentoNome {
  TfscFormaPagamento forma;
  const char* nome;
};
struct TBandeiraCartaoNome {
  TfscBandeiraCartao bandeira;
  const char* nome;
};
const std::vector<TFormaPagamentoNome>& FormasPagamentoPorCodigo();
const std::vector<TBandeiraCartaoNome>& BandeirasCartaoPorCodigo();

// The ICMS group that the item-tax writer opens: the identifier that follows "N" in
// the layout, and for the simple-national codes the suffix of the group "ICMSSN".
std::string CSTIcmsToIdGrupo(TfscCSTIcms valor);
std::string CSOSNIcmsToGrupo(TfscCSOSNIcms valor);
std::string CSOSNIcmsToIdGrupo(TfscCSOSNIcms valor);

}  // namespace talvora::fiscal
