/*
 * Builds the requests and reads the answers of four national services and of a free call, as the
 * steps that TNFeWebService calls. Clear sets status, layout and file stems, the Definir methods
 * fill address, action and FPDadosMsg, and TratarResposta puts the payload in FPRetWS and tells by
 * its status code whether the call succeeded. The address step has to come before the message
 * step, because the requests of the four services copy the FPVersaoServico it sets. Download and
 * distribution read each answer twice: as it came to save the files, then decoded for the result
 * that callers see.
 */
#include "fiscal/services/nfe_servicos_nacionais.h"

#include "fiscal/common/chave_acesso.h"
#include "fiscal/document/fiscal_util.h"
#include "fiscal/document/leitor.h"
#include "fiscal/services/nfe_web_services_texto.h"
#include "fiscal/services/orva_nfe.h"
#include "fiscal/services/soap_texto.h"
#include "platform/text.h"
#include "platform/text_fill.h"

namespace talvora::fiscal {

using texto_servico::dataHoraOuVazio;
using texto_servico::preencherModelo;

namespace {

// The MontarMsgErro overrides here ignore the exception they are given, so the user reads this
// fixed wording whatever failed.
std::string erroDoServico(const std::string& servico) {
  return servico + "\r\n- Inativo ou Inoperante tente novamente.";
}

// "ID" followed by the event code, the key and the sequence: 52 digits.
bool idDeEvento(const std::string& id) {
  // 54 is the two letters plus 52 digits: event type (6), key (44) and sequence (2). Comparing the
  // tail with its own digits makes one separator, dot or letter anywhere in it enough to fail.
  return id.size() == 54 && id.compare(0, 2, "ID") == 0 && ApenasDigitos(id.substr(2)) == id.substr(2);
}

}  // namespace

// ---------------------------------------------------------------- TNFeConsNFeDest

TNFeConsNFeDest::TNFeConsNFeDest(TOrvaNFe& AOwner) : TNFeWebService(AOwner) { TNFeConsNFeDest::Clear(); }

// CNPJ, the two filters and ultNSU are left alone, so a caller's request outlives Clear. The
// result object is replaced, so a reference taken from retConsNFeDest() must not be kept across
// this call.
void TNFeConsNFeDest::Clear() {
  TNFeWebService::Clear();
  FPStatus = stConsNFeDest;
  FPLayout = LayNFeConsNFeDest;
  FPArqEnv = "con-nfe-dest";
  FPArqResp = "nfe-dest";
  FretConsNFeDest = std::make_unique<TRetConsNFeDest>();
}

void TNFeConsNFeDest::DefinirURL() { DefinirURLNacional(LayNFeConsNFeDest); }

void TNFeConsNFeDest::DefinirServicoEAction() {
  // Overwrites whatever service name the table lookup left, and the next line does so with the
  // action; only the address and the version of the lookup are used.
  FPServico = MontarPrefixoWsdl() + "NfeConsultaDest";
  FPSoapAction = FPServico + "/nfeConsultaNFDest";
}

void TNFeConsNFeDest::DefinirDadosMsg() {
  TConsNFeDest pedido;
  pedido.tpAmb = FPConfiguracoesNFe.WebServices().Ambiente();
  pedido.CNPJ = CNPJ;
  pedido.indNFe = indNFe;
  pedido.indEmi = indEmi;
  pedido.ultNSU = ultNSU;
  pedido.Versao = FPVersaoServico;
  ConfigurarGerador(pedido.Gerador.Opcoes);
  pedido.GerarXML();
  FPDadosMsg = pedido.Gerador.ArquivoFormatoXML;
}

bool TNFeConsNFeDest::TratarResposta() {
  FPRetWS = PrimeiraTagPreenchida({"nfeConsultaNFDestResult", "nfeResultMsg"}, FPRetornoWS);
  ConferirRetornoVazio();
  TRetConsNFeDest& r = *FretConsNFeDest;
  r.Leitor.Arquivo = RetornoDecodificado();
  r.LerXml();
  FPMsg = r.xMotivo;
  // Either code counts as success; with any other, FPMsg still carries the reason given by the
  // server.
  return r.cStat == 137 || r.cStat == 138;
}

std::string TNFeConsNFeDest::MontarMsgLog() {
  const TRetConsNFeDest& r = *FretConsNFeDest;
  // The eight %s marks and the eight values stand in the same order, so add or remove them in
  // pairs.
  return preencherModelo(
      "Versão Layout: %s \r\nAmbiente: %s \r\nVersão Aplicativo: %s \r\nStatus Código: %s \r\nStatus Descrição: %s "
      "\r\nRecebimento: %s \r\nInd. Continuação: %s \r\nÚltimo NSU: %s \r\n",
      {r.versao, TipoAmbienteToStr(r.tpAmb), r.verAplic, std::to_string(r.cStat), r.xMotivo, dataHoraOuVazio(r.dhResp),
       IndicadorContinuacaoToStr(r.indCont), r.ultNSU});
}

std::string TNFeConsNFeDest::MontarMsgErro(const std::exception&) {
  return erroDoServico("WebService Consulta NF-e Destinadas:");
}

// ---------------------------------------------------------------- TNFeDownloadNFe

TNFeDownloadNFe::TNFeDownloadNFe(TOrvaNFe& AOwner, TDownloadNFe& ADownload)
    : TNFeWebService(AOwner), FDownload(ADownload) {
  // FDownload is a reference to the caller's request: that object must outlive this one, and its
  // keys are read when the message is built, not here.
  TNFeDownloadNFe::Clear();
}

void TNFeDownloadNFe::Clear() {
  TNFeWebService::Clear();
  FPStatus = stDownloadNFe;
  FPLayout = LayNFeDownloadNFe;
  FPArqEnv = "ped-down-nfe";
  FPArqResp = "down-nfe";
  FretDownloadNFe = std::make_unique<TRetDownloadNFe>();
}

void TNFeDownloadNFe::DefinirURL() { DefinirURLNacional(LayNFeDownloadNFe); }

void TNFeDownloadNFe::DefinirServicoEAction() {
  FPServico = MontarPrefixoWsdl() + "NfeDownloadNF";
  FPSoapAction = FPServico + "/nfeDownloadNF";
}

void TNFeDownloadNFe::DefinirDadosMsg() {
  TDownloadNFe pedido;
  pedido.tpAmb = FPConfiguracoesNFe.WebServices().Ambiente();
  pedido.CNPJ = FDownload.CNPJ;
  // Only the CNPJ and the keys are taken from FDownload. Environment and version come from the
  // component, so values a caller set for them there have no effect.
  for (const TChavesCollectionItem& chave : FDownload.Chaves) pedido.Chaves.Add().chNFe = chave.chNFe;
  pedido.Versao = FPVersaoServico;
  ConfigurarGerador(pedido.Gerador.Opcoes);
  pedido.GerarXML();
  FPDadosMsg = pedido.Gerador.ArquivoFormatoXML;
}

// Saving does not depend on the status of the answer as a whole: every document is judged by its
// own code in the first reading. The object used for that reading is then thrown away, and
// retDownloadNFe() shows the decoded one.
bool TNFeDownloadNFe::TratarResposta() {
  FPRetWS = PrimeiraTagPreenchida({"nfeDownloadNFResult", "nfeResultMsg"}, FPRetornoWS);
  ConferirRetornoVazio();
  // The documents are read as they came: their signed bytes are what is saved.
  FretDownloadNFe->Leitor.Arquivo = FPRetWS;
  FretDownloadNFe->LerXml();
  TArquivosConfNFe& arquivos = FPConfiguracoesNFe.Arquivos();
  for (const TRetNFeCollectionItem& doc : FretDownloadNFe->retNFe) {
    // The code is tested first, so a document that was not handed over is skipped without a log
    // line. The key must be 44 digits because it becomes the file name and, on the call to
    // LerChaveAcesso, chooses the folder.
    if (doc.cStat != 140 || !PrefixoSeguro(doc.chNFe, 44, "Chave")) continue;
    const TDateTime data = arquivos.EmissaoPathNFe ? doc.dhEmi : Now();
    FPDFeOwner.Gravar(doc.chNFe + "-nfe.xml", doc.procNFe,
                      arquivos.GetPathDownload("", LerChaveAcesso(doc.chNFe).cnpjCpf, data), true);
  }
  FretDownloadNFe = std::make_unique<TRetDownloadNFe>();
  FretDownloadNFe->Leitor.Arquivo = RetornoDecodificado();
  FretDownloadNFe->LerXml();
  FPMsg = FretDownloadNFe->xMotivo;
  // This is the code of the whole answer, not the per-document 140 tested above.
  return FretDownloadNFe->cStat == 139;
}

std::string TNFeDownloadNFe::MontarMsgLog() {
  const TRetDownloadNFe& r = *FretDownloadNFe;
  return preencherModelo(
      "Versão Layout: %s \r\nAmbiente: %s \r\nVersão Aplicativo: %s \r\nStatus Código: %s \r\nStatus Descrição: %s "
      "\r\nRecebimento: %s \r\n",
      {r.versao, TipoAmbienteToStr(r.tpAmb), r.verAplic, std::to_string(r.cStat), r.xMotivo,
       dataHoraOuVazio(r.dhResp)});
}

std::string TNFeDownloadNFe::MontarMsgErro(const std::exception&) {
  return erroDoServico("WebService Download de NF-e:");
}

// ---------------------------------------------------------------- TAdministrarCSCNFCe

TAdministrarCSCNFCe::TAdministrarCSCNFCe(TOrvaNFe& AOwner) : TNFeWebService(AOwner) { TAdministrarCSCNFCe::Clear(); }

void TAdministrarCSCNFCe::Clear() {
  TNFeWebService::Clear();
  FPStatus = stAdmCSCNFCe;
  // This class does not override DefinirURL, so the base class looks the address up by this
  // layout.
  FPLayout = LayAdministrarCSCNFCe;
  FPArqEnv = "ped-csc";
  FPArqResp = "csc";
  FretAdmCSCNFCe = std::make_unique<TRetAdmCSCNFCe>();
}

void TAdministrarCSCNFCe::DefinirServicoEAction() {
  FPServico = MontarPrefixoWsdl() + "CscNFCe";
  FPSoapAction = FPServico + "/admCscNFCe";
}

void TAdministrarCSCNFCe::DefinirDadosMsg() {
  TAdmCSCNFCe pedido;
  pedido.tpAmb = FPConfiguracoesNFe.WebServices().Ambiente();
  pedido.raizCNPJ = RaizCNPJ;
  pedido.indOP = indOP;
  pedido.idCsc = idCsc;
  pedido.codigoCsc = codigoCsc;
  pedido.Versao = FPVersaoServico;
  ConfigurarGerador(pedido.Gerador.Opcoes);
  pedido.GerarXML();
  FPDadosMsg = pedido.Gerador.ArquivoFormatoXML;
}

bool TAdministrarCSCNFCe::TratarResposta() {
  FPRetWS = PrimeiraTagPreenchida({"cscNFCeResult", "nfeResultMsg"}, FPRetornoWS);
  ConferirRetornoVazio();
  TRetAdmCSCNFCe& r = *FretAdmCSCNFCe;
  r.Leitor.Arquivo = RetornoDecodificado();
  r.LerXml();
  FPMsg = r.xMotivo;
  // The range includes both ends: 150, 151, 152 and 153 succeed, 149 and 154 do not.
  return r.cStat >= 150 && r.cStat <= 153;
}

std::string TAdministrarCSCNFCe::MontarMsgLog() {
  const TRetAdmCSCNFCe& r = *FretAdmCSCNFCe;
  return preencherModelo("Versão Layout: %s \r\nAmbiente: %s \r\nStatus Código: %s \r\nStatus Descrição: %s \r\n",
                         {r.versao, TipoAmbienteToStr(r.tpAmb), std::to_string(r.cStat), r.xMotivo});
}

std::string TAdministrarCSCNFCe::MontarMsgErro(const std::exception&) {
  return erroDoServico("WebService Administrar CSC da NFC-e:");
}

// ---------------------------------------------------------------- TDistribuicaoDFe

TDistribuicaoDFe::TDistribuicaoDFe(TOrvaNFe& AOwner) : TNFeWebService(AOwner) { TDistribuicaoDFe::Clear(); }

void TDistribuicaoDFe::Clear() {
  TNFeWebService::Clear();
  FPStatus = stDistDFeInt;
  FPLayout = LayDistDFeInt;
  FPArqEnv = "con-dist-dfe";
  FPArqResp = "dist-dfe";
  FPBodyElement = "nfeDistDFeInteresse";
  // PrepararServico remembers this empty value and EncerrarServico puts it back, so the header
  // stays off from one call to the next.
  FPHeaderElement.clear();
  FNomeArq.clear();
  FlistaArqs.clear();
  FretDistDFeInt = std::make_unique<TRetDistDFeInt>();
}

void TDistribuicaoDFe::DefinirURL() { DefinirURLNacional(LayDistDFeInt); }

void TDistribuicaoDFe::DefinirServicoEAction() {
  FPServico = MontarPrefixoWsdl() + "NFeDistribuicaoDFe";
  FPSoapAction = FPServico + "/nfeDistDFeInteresse";
}

void TDistribuicaoDFe::DefinirDadosMsg() {
  TDistDFeInt pedido;
  pedido.tpAmb = FPConfiguracoesNFe.WebServices().Ambiente();
  pedido.cUFAutor = cUFAutor;
  pedido.CNPJCPF = CNPJCPF;
  pedido.ultNSU = trim(ultNSU);
  pedido.NSU = trim(NSU);
  pedido.chNFe = trim(chNFe);
  pedido.Versao = FPVersaoServico;
  ConfigurarGerador(pedido.Gerador.Opcoes);
  pedido.GerarXML();
  FPDadosMsg = pedido.Gerador.ArquivoFormatoXML;
}

// Names are built from digits only. A summary of a cancellation with sequence 1 gives 110111, the
// 44 digits of the key and 01, so 52 digits, then "-resEventoNFe.xml". An empty result tells
// TratarResposta neither to list nor to save the document.
std::string TDistribuicaoDFe::nomeDoDocumento(const TdocZipCollectionItem& doc) {
  switch (doc.schema) {
    case schresNFe: return PrefixoSeguro(doc.resNFe.chNFe, 44, "Chave") ? doc.resNFe.chNFe + "-resNFe.xml" : "";
    case schresEvento: {
      if (!PrefixoSeguro(doc.resEvento.chNFe, 44, "Chave")) return {};
      const int seq = doc.resEvento.nSeqEvento;
      return ApenasDigitos(TpEventoToStr(doc.resEvento.tpEvento) + doc.resEvento.chNFe + PreencherZeros(seq, 2)) +
             "-resEventoNFe.xml";
    }
    case schprocNFe: return PrefixoSeguro(doc.resNFe.chNFe, 44, "Chave") ? doc.resNFe.chNFe + "-nfe.xml" : "";
    case schprocEventoNFe:
      if (idDeEvento(doc.procEvento.Id)) return doc.procEvento.Id.substr(2) + "-procEventoNFe.xml";
      // Logged here because the check on the Id writes nothing itself, while PrefixoSeguro already
      // logs the keys it turns down.
      RegistrarLog("Id do evento \"" + doc.procEvento.Id +
                   "\" não é ID e 52 dígitos: nenhum arquivo gravado com esse nome");
      return {};
    default: return {};
  }
}

// Reads FNomeArq, which TratarResposta must have set for this same document.
void TDistribuicaoDFe::salvarDocumento(const TdocZipCollectionItem& doc) {
  TArquivosConfNFe& arquivos = FPConfiguracoesNFe.Arquivos();
  TDateTime data = Now();
  if (arquivos.EmissaoPathNFe) {
    // A date of 0 means not filled in. The three places are tried in turn because the date sits in
    // a different one according to the kind of document.
    data = doc.resNFe.dhEmi;
    if (data == 0) data = doc.resEvento.dhEvento;
    if (data == 0) data = doc.procEvento.dhEvento;
  }
  const bool evento = doc.schema == schresEvento || doc.schema == schprocEventoNFe;
  if (evento) {
    if (!arquivos.SalvarEvento) return;
    const bool resumo = doc.schema == schresEvento;
    const std::string autor = resumo ? doc.resEvento.CNPJCPF : doc.procEvento.CNPJ;
    // An event without an author is still saved, but an author that is given must be 14 or 11
    // digits, since it goes into the choice of folder.
    if (!autor.empty() && !NomeSeguro(autor, {14, 11}, "CNPJ/CPF")) return;
    const TfscTpEvento tipo = resumo ? doc.resEvento.tpEvento : doc.procEvento.tpEvento;
    FPDFeOwner.Gravar(FNomeArq, doc.XML, arquivos.GetPathEvento(tipo, autor, data), true);
    return;
  }
  if (!doc.resNFe.CNPJCPF.empty() && !NomeSeguro(doc.resNFe.CNPJCPF, {14, 11}, "CNPJ/CPF")) return;
  FPDFeOwner.Gravar(FNomeArq, doc.XML, arquivos.GetPathDownload(doc.resNFe.xNome, doc.resNFe.CNPJCPF, data), true);
}

bool TDistribuicaoDFe::TratarResposta() {
  FPRetWS = PrimeiraTagPreenchida({"nfeDistDFeInteresseResult", "nfeResultMsg"}, FPRetornoWS);
  ConferirRetornoVazio();
  // Read as they came first, so each document is saved with its own bytes.
  FretDistDFeInt->Leitor.Arquivo = FPRetWS;
  FretDistDFeInt->LerXml();
  for (const TdocZipCollectionItem& doc : FretDistDFeInt->docZip) {
    if (doc.XML.empty()) continue;
    // A member rather than a local because salvarDocumento reads it. After the loop it holds the
    // name of the last document that had XML, or "" when that one could not be named.
    FNomeArq = nomeDoDocumento(doc);
    if (FNomeArq.empty()) continue;
    // Names are only added here; Clear is what empties the list between answers.
    FlistaArqs.push_back(FNomeArq);
    if (FPConfiguracoesNFe.Arquivos().Salvar) salvarDocumento(doc);
  }
  FretDistDFeInt = std::make_unique<TRetDistDFeInt>();
  FretDistDFeInt->Leitor.Arquivo = RetornoDecodificado();
  FretDistDFeInt->LerXml();
  FPMsg = FretDistDFeInt->xMotivo;
  return FretDistDFeInt->cStat == 137 || FretDistDFeInt->cStat == 138;
}

std::string TDistribuicaoDFe::MontarMsgLog() {
  const TRetDistDFeInt& r = *FretDistDFeInt;
  return preencherModelo(
      "Versão Layout: %s \r\nAmbiente: %s \r\nVersão Aplicativo: %s \r\nStatus Código: %s \r\nStatus Descrição: %s "
      "\r\nResposta: %s \r\nÚltimo NSU: %s \r\nMáximo NSU: %s \r\n",
      {r.versao, TipoAmbienteToStr(r.tpAmb), r.verAplic, std::to_string(r.cStat), r.xMotivo, dataHoraOuVazio(r.dhResp),
       r.ultNSU, r.maxNSU});
}

std::string TDistribuicaoDFe::MontarMsgErro(const std::exception&) {
  return erroDoServico("WebService Distribuição de DFe:");
}

// ---------------------------------------------------------------- TNFeEnvioWebService

TNFeEnvioWebService::TNFeEnvioWebService(TOrvaNFe& AOwner) : TNFeWebService(AOwner) { TNFeEnvioWebService::Clear(); }

void TNFeEnvioWebService::Clear() {
  TNFeWebService::Clear();
  FPStatus = stEnvioWebService;
  FVersao.clear();
}

void TNFeEnvioWebService::DefinirURL() { FPURL = URLEnvio; }

void TNFeEnvioWebService::DefinirServicoEAction() {
  const size_t barra = SoapActionEnvio.rfind('/');
  // The answer's version is read from the XML itself because no table lookup takes place for this
  // call. SoapActionEnvio "ns/Servico/operacao" gives the service "ns/Servico"; without a "/"
  // service and action are the same text.
  FPServico = barra == std::string::npos ? SoapActionEnvio : SoapActionEnvio.substr(0, barra);
  FPSoapAction = SoapActionEnvio;
}

void TNFeEnvioWebService::DefinirDadosMsg() {
  TLeitor leitor;
  leitor.Arquivo = XMLEnvio;
  leitor.Grupo = XMLEnvio;
  FVersao = leitor.rAtributo("versao=").toString();
  // The message is the caller's text unchanged; it is parsed above only to find its version for
  // the header.
  FPDadosMsg = XMLEnvio;
}

// Replaces the base version, which would look FPLayout up in the services table; this class sets
// no layout.
std::string TNFeEnvioWebService::GerarVersaoDadosSoap() { return "<versaoDados>" + FVersao + "</versaoDados>"; }

bool TNFeEnvioWebService::TratarResposta() {
  // A free call has no result element known beforehand, so the whole body is the payload. No
  // status code is read: whatever passes the check for an empty answer is a success.
  FPRetWS = ConteudoDaTagSoap(FPRetornoWS, "soap:Body");
  ConferirRetornoVazio();
  return true;
}

std::string TNFeEnvioWebService::MontarMsgErro(const std::exception&) {
  return erroDoServico("WebService: " + FPServico);
}

}  // namespace talvora::fiscal
