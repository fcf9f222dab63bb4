// The coded fields that belong to the NF-e and NFC-e themselves: model, layout and
// QR-code versions, operation type and purpose, vehicle, weapon and freight codes,
// the web-service layouts with the schema each request takes, and the states of the
// fiscal component; with the printed texts that the NF-e printouts use.
#pragma once

#include <string>
#include <string_view>

#include "fiscal/document/conversao.h"

namespace talvora::fiscal {

enum TfscTipoNFe : int { tnEntrada, tnSaida };
enum TfscFinalidadeNFe : int { fnNormal, fnComplementar, fnAjuste, fnDevolucao };
enum TfscModeloDF : int { moNFe, moNFCe };
enum TfscVersaoDF : int { ve200, ve300, ve310, ve400 };
enum TfscIndicadorNFe : int { inTodas, inSemManifestacaoComCiencia, inSemManifestacaoSemCiencia };
enum TfscVersaoQrCode : int { veqr000, veqr100, veqr200 };
enum TfscTipoOperacao : int { toVendaConcessionaria, toFaturamentoDireto, toVendaDireta, toOutros };
enum TfscCondicaoVeiculo : int { cvAcabado, cvInacabado, cvSemiAcabado };
enum TfscTipoArma : int { taUsoPermitido, taUsoRestrito };
enum TfscIndEscala : int { ieRelevante, ieNaoRelevante, ieNenhum };
enum TfscModalidadeFrete : int {
  mfContaEmitente,
  mfContaDestinatario,
  mfContaTerceiros,
  mfProprioRemetente,
  mfProprioDestinatario,
  mfSemFrete
};

enum TLayOut : int {
  LayNfeRecepcao,
  LayNfeRetRecepcao,
  LayNfeCancelamento,
  LayNfeInutilizacao,
  LayNfeConsulta,
  LayNfeStatusServico,
  LayNfeCadastro,
  LayNFeCCe,
  LayNFeEvento,
  LayNFeEventoAN,
  LayNFeConsNFeDest,
  LayNFeDownloadNFe,
  LayNfeAutorizacao,
  LayNfeRetAutorizacao,
  LayAdministrarCSCNFCe,
  LayDistDFeInt,
  LayNFCeEPEC
};

enum TSchemaNFe : int {
  schErro,
  schNfe,
  schcancNFe,
  schInutNFe,
  schEnvCCe,
  schEnvEventoCancNFe,
  schEnvConfRecebto,
  schEnvEPEC,
  schresNFe,
  schresEvento,
  schprocNFe,
  schprocEventoNFe,
  schconsReciNFe,
  schconsSitNFe,
  schconsStatServ,
  schconsCad,
  schenvEvento,
  schconsNFeDest,
  schdownloadNFe,
  schretEnviNFe,
  schadmCscNFCe,
  schdistDFeInt,
  scheventoEPEC
};

// What the fiscal component reports while it works.
enum TStatusOrvaNFe : int {
  stIdle,
  stNFeStatusServico,
  stNFeRecepcao,
  stNFeRetRecepcao,
  stNFeConsulta,
  stNFeCancelamento,
  stNFeInutilizacao,
  stNFeRecibo,
  stNFeCadastro,
  stNFeEmail,
  stNFeCCe,
  stNFeEvento,
  stConsNFeDest,
  stDownloadNFe,
  stAdmCSCNFCe,
  stDistDFeInt,
  stEnvioWebService
};

std::string TipoNFeToStr(TfscTipoNFe valor);
TfscTipoNFe StrToTipoNFe(bool& ok, std::string_view codigo);
std::string FinalidadeNFeToStr(TfscFinalidadeNFe valor);
TfscFinalidadeNFe StrToFinalidadeNFe(bool& ok, std::string_view codigo);
std::string ModeloDFToStr(TfscModeloDF valor);
TfscModeloDF StrToModeloDF(bool& ok, std::string_view codigo);
// "NFCe" or "NFe": names the web-service sections and the files of a model.
std::string ModeloDFToPrefixo(TfscModeloDF valor);
std::string IndicadorNFeToStr(TfscIndicadorNFe valor);
std::string TipoOperacaoToStr(TfscTipoOperacao valor);
TfscTipoOperacao StrToTipoOperacao(bool& ok, std::string_view codigo);
std::string CondicaoVeiculoToStr(TfscCondicaoVeiculo valor);
TfscCondicaoVeiculo StrToCondicaoVeiculo(bool& ok, std::string_view codigo);
std::string TipoArmaToStr(TfscTipoArma valor);
TfscTipoArma StrToTipoArma(bool& ok, std::string_view codigo);
std::string IndEscalaToStr(TfscIndEscala valor);
TfscIndEscala StrToIndEscala(bool& ok, std::string_view codigo);
std::string ModalidadeFreteToStr(TfscModalidadeFrete valor);
TfscModalidadeFrete StrToModalidadeFrete(bool& ok, std::string_view codigo);

// Layout versions: "2.00", "3.00", "3.10", "4.00" and the numbers 2, 3, 3.1, 4.
std::string VersaoDFToStr(TfscVersaoDF valor);
double VersaoDFToDbl(TfscVersaoDF valor);
// Any number names a version (ok is always true): below 3 is 2.00, 4 and above 4.00.
TfscVersaoDF DblToVersaoDF(bool& ok, double versao);

std::string VersaoQrCodeToStr(TfscVersaoQrCode valor);
double VersaoQrCodeToDbl(TfscVersaoQrCode valor);

// Service names are the keys of the web-service address table. The three event
// layouts share "RecepcaoEvento", which reads back as LayNFeEventoAN.
std::string LayOutToServico(TLayOut valor);
TLayOut ServicoToLayOut(bool& ok, std::string_view servico);
// schErro for a layout outside the table.
TSchemaNFe LayOutToSchema(TLayOut valor);
// The schema's name without "sch": the stem of its schema file ("Nfe", "consReciNFe").
std::string SchemaNFeToStr(TSchemaNFe valor);
// The schema named by a text such as a distributed document's schema attribute
// ("resNFe_v1.01.xsd"); a name that matches no schema gives TSchemaNFe(-1).
TSchemaNFe StrToSchemaNFe(std::string_view texto);

// Printed texts of the vehicle, weapon and freight codes.
std::string TipoOperacaoToDescricao(TfscTipoOperacao valor);
std::string CondicaoVeiculoToDescricao(TfscCondicaoVeiculo valor);
std::string TipoArmaToDescricao(TfscTipoArma valor);
std::string VINToDescricao(std::string_view vin);
std::string TpRestToDescricao(int codigo);
std::string EspVeicToDescricao(int codigo);
std::string TpVeicToDescricao(int codigo);
std::string CorDENATRANToDescricao(std::string_view codigo);
std::string TpCombToDescricao(std::string_view codigo);
std::string ModalidadeFreteToDescricao(TfscModalidadeFrete valor, TfscVersaoDF versao);

}  // namespace talvora::fiscal
