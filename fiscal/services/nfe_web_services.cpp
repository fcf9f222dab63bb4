/*
 * Carries out the NF-e calls to the tax authorities: sending batches, polling receipts, querying
 * keys, registering events, voiding number ranges, and asking for the service status and the
 * taxpayer registry. TNFeWebService holds what they share: the table lookup, the state saved and
 * restored around a call, and the checks that refuse an answer. The steps build on one another:
 * the address step sets FPVersaoServico, the action and message steps use it and the table's
 * names, and the response step checks the answer against what was asked. Accepted protocols are
 * attached to the loaded documents, and copies kept of what was sent are dropped as answers settle
 * them.
 */
#include "fiscal/services/nfe_web_services.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <initializer_list>
#include <string_view>

#include "fiscal/common/chave_acesso.h"
#include "fiscal/common/dfe_exception.h"
#include "fiscal/document/fiscal_util.h"
#include "fiscal/document/pedidos_consulta.h"
#include "fiscal/document/ret_cons_stat_serv.h"
#include "fiscal/services/dfe_ssl.h"
#include "fiscal/services/nfe_web_services_texto.h"
#include "fiscal/services/notas_fiscais.h"
#include "fiscal/services/orva_nfe.h"
#include "fiscal/services/soap_texto.h"
#include "platform/base64.h"
#include "platform/datetime.h"
#include "platform/decimal_text.h"
#include "platform/descompactar.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/text_fill.h"
#include "platform/unicode.h"
#include "platform/xml_declaracao.h"

namespace talvora::fiscal {

using texto_servico::dataHoraOuVazio;
using texto_servico::preencherModelo;
using texto_servico::siglaUF;

namespace {

// The schema stem of the events' own kind, when every event of the batch is
// of one: cancellation, correction letter, the recipient's confirmations,
// EPEC. Empty for the others and for a batch of several kinds, which only the
// batch's schema checks.
std::string schemaDoTipoDeEvento(const std::string& xml) {
  // Two events of type 110111 give "envEventoCancNFe"; a 110111 followed by a 110110 gives "" at
  // the second one. An opening tag without its closing tag also gives "", which leaves the check
  // to the batch's schema.
  std::string tipo;
  for (size_t inicio = xml.find("<tpEvento>"); inicio != std::string::npos;
       inicio = xml.find("<tpEvento>", inicio + 1)) {
    const size_t fim = xml.find("</tpEvento>", inicio);
    if (fim == std::string::npos) return {};
    // "<tpEvento>" is ten characters long, hence the 10 on both sides.
    const std::string este = trim(xml.substr(inicio + 10, fim - inicio - 10));
    if (!tipo.empty() && este != tipo) return {};
    tipo = este;
  }
  if (tipo == "110111") return "envEventoCancNFe";
  if (tipo == "110110") return "envCCe";
  if (tipo == "110140") return "envEPEC";
  if (tipo == "210200" || tipo == "210210" || tipo == "210220" || tipo == "210240") return "envConfRecebto";
  return {};
}

constexpr const char* kMsgAmbienteDiferente =
    "Ambiente do XML (tpAmb) é diferente do configurado no Componente (Configuracoes.WebServices.Ambiente)";
// 500 times 1024, counted in bytes of the message as it goes out, so after compression and Base64
// when the batch is zipped.
constexpr size_t kMaximoDadosMsg = 512000;
// A batch answer that refuses the batch as a whole: received (103), processed
// (104) and in processing (105) are the ones that do not.
bool loteRecusado(int cStat) { return cStat > 0 && cStat != 103 && cStat != 104 && cStat != 105; }

// The search runs on lower-case copies but the pieces are cut from the original, which works
// because ASCII lower-casing keeps every position. The text sought must not be empty: the position
// would never advance.
std::string trocarSemCaixa(const std::string& texto, const std::string& de, const std::string& para) {
  const std::string minusculo = asciiLower(texto), alvo = asciiLower(de);
  std::string r;
  size_t pos = 0;
  for (size_t achado; (achado = minusculo.find(alvo, pos)) != std::string::npos; pos = achado + de.size())
    r += texto.substr(pos, achado - pos) + para;
  return r + texto.substr(pos);
}

// The batch version of the first document, or the configured one.
TfscVersaoDF versaoDoLote(TNotasFiscais& notas, TfscVersaoDF configurada) {
  // The first document speaks for the whole batch, so the documents of one batch are expected to
  // share a version. An empty list or a version that has no enumerated value falls back to the
  // configured one.
  if (notas.Count() == 0) return configurada;
  bool ok = false;
  const TfscVersaoDF v = DblToVersaoDF(ok, notas.Items(0).NFe().infNFe.Versao());
  return ok ? v : configurada;
}

TfscModeloDF modeloDoCodigo(int codigo, TfscModeloDF padrao) {
  bool ok = false;
  // The conversion works on text, so 65 is looked up as "65"; a code it does not know gives the
  // caller's default instead of an error.
  const TfscModeloDF m = StrToModeloDF(ok, std::to_string(codigo));
  return ok ? m : padrao;
}

// The state key of the services table: the contingency sections, else the state.
std::string sessaoDaEmissao(TfscTipoEmissao forma, int cUF) {
  // Only these two forms of issue change the address. Any other, normal issue included, goes to
  // the state's own entry: 35 gives SP.
  if (forma == teSVCAN) return "SVC-AN";
  if (forma == teSVCRS) return "SVC-RS";
  return CodigoUFToSiglaUF(cUF);
}

}  // namespace

// ---------------------------------------------------------------- TNFeWebService

TNFeWebService::TNFeWebService(TOrvaNFe& AOwner)
    : TDFeWebService(AOwner), FPOrvaNFe(AOwner), FPConfiguracoesNFe(AOwner.Configuracoes()) {}

void TNFeWebService::Clear() {
  TDFeWebService::Clear();
  FPStatus = stIdle;
  // Clear also runs from the constructors, where the component may not have its SSL object yet,
  // hence the test. PrepararServico and EncerrarServico use the object without asking, so it must
  // exist before a call is made.
  if (FPDFeOwner.SSL()) FPDFeOwner.SSL()->UseCertificateHTTP = true;
}

// Every change made here has its undo in EncerrarServico. A class that overrides this calls it
// first and then makes its own changes.
void TNFeWebService::PrepararServico() {
  TDFeWebService::PrepararServico();
  FOldSSLType = FPDFeOwner.SSL()->SSLType;
  // Remembered before the next line may clear it: layout 4.00 sends no header, but the value must
  // come back for a later call on an older layout.
  FOldHeaderElement = FPHeaderElement;
  if (FPConfiguracoesNFe.Geral().VersaoDF >= ve400) FPHeaderElement.clear();
  FPOrvaNFe.SetStatus(FPStatus);
}

// Service and action are emptied too, because from layout 4.00 on the action step fills them only
// when the table left them empty; a leftover from an earlier call would be taken for the table's.
void TNFeWebService::DefinirURL() {
  FPVersaoServico.clear();
  FPURL.clear();
  FPServico.clear();
  FPSoapAction.clear();
  double versao = 0;
  FPOrvaNFe.LerServicoDeParams(FPLayout, versao, FPURL, FPServico, FPSoapAction);
  FPVersaoServico = FPDFeOwner.VersaoParaTexto(versao);
}

// Looks in the "AN" section whatever the issuer's state or the form of issue. Unlike DefinirURL it
// does not empty service and action: the classes that call it overwrite both in their action step.
void TNFeWebService::DefinirURLNacional(TLayOut layout) {
  FPVersaoServico.clear();
  FPURL.clear();
  // Goes in as the configured layout version and is read back after the lookup, so FPVersaoServico
  // follows what the lookup leaves in it.
  double versao = VersaoDFToDbl(FPConfiguracoesNFe.Geral().VersaoDF);
  FPDFeOwner.LerServicoDeParams(FPDFeOwner.GetNomeModeloDFe(), "AN", FPConfiguracoesNFe.WebServices().Ambiente(),
                                LayOutToServico(layout), versao, FPURL, FPServico, FPSoapAction);
  FPVersaoServico = FPDFeOwner.VersaoParaTexto(versao);
}

// Puts back what PrepararServico saved, so the two must run as a pair. A class that changes more
// for the length of a call restores it in its own override, as TNFeConsultaCadastro does with the
// body element.
void TNFeWebService::EncerrarServico() {
  FPDFeOwner.SSL()->SSLType = FOldSSLType;
  FPHeaderElement = FOldHeaderElement;
  FPOrvaNFe.SetStatus(stIdle);
}

std::string TNFeWebService::GerarVersaoDadosSoap() {
  // A call that reached this point without a version gets the one the table has for the layout,
  // and it is kept for the rest of the call.
  if (FPVersaoServico.empty()) FPVersaoServico = FPOrvaNFe.LerVersaoDeParams(FPLayout);
  return "<versaoDados>" + FPVersaoServico + "</versaoDados>";
}

TCopiasDeEnvio TNFeWebService::CopiasDeEnvio() const {
  return TCopiasDeEnvio::DosDocumentos(FPConfiguracoes.Arquivos());
}

// A payload that starts with "<" is XML already and must not be decoded again: an "&amp;" inside
// it would become a bare "&" and the text would no longer parse. One that starts with "&lt;" is
// escaped XML and is decoded. Blanks are trimmed only for the test; the text returned keeps them.
std::string TNFeWebService::RetornoDecodificado() const {
  const std::string t = trim(FPRetWS);
  if (!t.empty() && t.front() == '<') return FPRetWS;
  return DecodificarTextoXML(FPRetWS);
}

namespace {

// The local name of the first element of a text, past the declaration,
// comments and blanks; "" when none.
std::string raizDoDocumento(std::string_view texto) {
  // For a declaration followed by "<ns:retEnviNFe versao=...>" the loop steps over "<?", stops at
  // the element, and the prefix is cut off at the colon, which leaves "retEnviNFe".
  size_t i = 0;
  while ((i = texto.find('<', i)) != std::string_view::npos && i + 1 < texto.size() &&
         (texto[i + 1] == '?' || texto[i + 1] == '!'))
    i = texto.find('>', i);
  if (i == std::string_view::npos) return {};
  std::string_view nome = texto.substr(i + 1, texto.find_first_of(" \t\r\n/>", i + 1) - (i + 1));
  if (const size_t doisPontos = nome.find(':'); doisPontos != std::string_view::npos) nome.remove_prefix(doisPontos + 1);
  return std::string(nome);
}

}  // namespace

// The root is compared first because it also names the schema used afterwards. An empty version
// means that of the request. RecusarResposta is counted on not to return: each step below takes
// the earlier ones as passed.
void TNFeWebService::ConferirSchemaDaResposta(const std::string& documento, const std::string& raiz,
                                              const std::string& versao) {
  if (const std::string achada = raizDoDocumento(documento); achada != raiz)
    RecusarResposta("o documento é \"" + achada + "\", não " + raiz, kRespostaForaDoPadrao);
  double numero = TextoParaRealPadrao(versao.empty() ? FPVersaoServico : versao, 0);
  std::string schema, erro;
  // A failure to find the schema ends in the same refusal as an answer that breaks it, with the
  // cause in the message. An answer that cannot be checked is not accepted.
  try {
    schema = FPOrvaNFe.LocalizarSchema(raiz, numero);
  } catch (const std::exception& e) {
    erro = e.what();
  }
  if (schema.empty())
    RecusarResposta("o schema " + raiz + " não foi encontrado para conferi-la" + (erro.empty() ? "" : ": " + erro),
                    kRespostaForaDoPadrao);
  bool aceita = false;
  // If the validator raises, the flag stays false and its message becomes the reason of the
  // refusal.
  try {
    aceita = FPDFeOwner.SSL()->Validar(documento, schema, erro);
  } catch (const std::exception& e) {
    erro = e.what();
  }
  if (!aceita) RecusarResposta("recusada pelo schema " + schema + ": " + erro, kRespostaForaDoPadrao);
}

// FPAmbienteDoPedido must have been set by the address or message step of the same call; otherwise
// the comparison is with an earlier request. The second argument opens the message, so it names
// the part of the answer that was wrong.
void TNFeWebService::ConferirAmbiente(TfscTipoAmbiente recebido, const std::string& oQue) {
  if (recebido == FPAmbienteDoPedido) return;
  RecusarResposta(oQue + " do ambiente " + TipoAmbienteToStr(recebido) + ", pedido no ambiente " +
                      TipoAmbienteToStr(FPAmbienteDoPedido),
                  kRespostaDeOutroAmbiente);
}

bool TNFeWebService::DigestConfere(const NotaFiscal& nota, const std::string& digVal) const {
  // Only a digest that is present and different fails. With the setting off, or when the protocol
  // brings none, the protocol is accepted on its key alone.
  return !FPConfiguracoesNFe.Geral().ValidarDigest || digVal.empty() || digVal == nota.NFe().signature.DigestValue;
}

std::string TNFeWebService::ChaveUF(int cUF) const {
  return sessaoDaEmissao(FPConfiguracoesNFe.Geral().FormaEmissao(), cUF);
}

// Wraps the signed text and its protocol into one document, makes that the document's original XML
// and saves it. The order matters, since SalvarNota writes the original XML.
void TNFeWebService::AnexarProtocolo(NotaFiscal& nota, const std::string& XMLprotNFe) {
  TProcNFe proc;
  // An XML declaration may only stand at the very start of a document, and this text is about to
  // be placed inside another one.
  proc.XML_NFe = XmlSemDeclaracao(nota.XMLAssinado());
  proc.XML_prot = XMLprotNFe;
  proc.Versao = FPVersaoServico;
  ConfigurarGerador(proc.Gerador.Opcoes);
  proc.GerarXML();
  nota.SetXMLOriginal(proc.Gerador.ArquivoFormatoXML);
  SalvarNota(nota);
}

bool TNFeWebService::PrefixoSeguro(const std::string& valor, size_t digitos, const std::string& oQue) {
  return NomeSeguro(valor, {digitos}, oQue);
}

// Accepts a text made only of digits and of one of the given lengths, so nothing that separates
// folders can reach a file name. Empty text fails, which is why callers that allow it test for it
// first. With the lengths 14 and 11 the log reads "14 ou 11".
bool TNFeWebService::NomeSeguro(const std::string& valor, std::initializer_list<size_t> tamanhos,
                                const std::string& oQue) {
  const bool digitos = !valor.empty() && ApenasDigitos(valor) == valor;
  for (size_t t : tamanhos)
    if (digitos && valor.size() == t) return true;
  std::string esperado;
  for (size_t t : tamanhos) esperado += (esperado.empty() ? "" : " ou ") + std::to_string(t);
  RegistrarLog(oQue + " \"" + valor + "\" não tem " + esperado + " dígitos: nenhum arquivo gravado com esse nome");
  return false;
}

// A document loaded from a file is rewritten in place first. When the name computed for it
// differs, it is written there as well, so one call can leave two files with the same content.
void TNFeWebService::SalvarNota(NotaFiscal& nota) {
  const TArquivosConfNFe& arquivos = FPConfiguracoesNFe.Arquivos();
  if (!arquivos.Salvar || (arquivos.SalvarApenasNFeProcessadas && !nota.Processada())) return;
  std::string gravado;
  // The overload that takes an error code reports an unreadable path as not existing instead of
  // raising in the middle of the handling of an answer.
  std::error_code ec;
  if (!nota.NomeArq.empty() && std::filesystem::exists(nota.NomeArq, ec)) {
    FPDFeOwner.Gravar(nota.NomeArq, nota.XMLOriginal(), "", true);
    gravado = nota.NomeArq;
  }
  // Equal names mean the file has just been written above. With nothing written there the text is
  // empty, differs from the computed name, and the document is saved.
  if (nota.CalcularNomeArquivoCompleto() != gravado) nota.GravarXML();
}

// ---------------------------------------------------------------- TNFeRecepcao

TNFeRecepcao::TNFeRecepcao(TOrvaNFe& AOwner, TNotasFiscais& ANotasFiscais)
    : TNFeWebService(AOwner), FNotasFiscais(ANotasFiscais) {
  TNFeRecepcao::Clear();
}

// The batch number and the synchronous and zip choices are not touched: they belong to the caller
// and stay from one send to the next.
void TNFeRecepcao::Clear() {
  TNFeWebService::Clear();
  FPStatus = stNFeRecepcao;
  FPLayout = LayNfeRecepcao;
  FPArqEnv = "env-lot";
  FPArqResp = "rec";
  Fversao.clear();
  FTMed = 0;
  FverAplic.clear();
  FcStat = 0;
  FxMotivo.clear();
  FRecibo.clear();
  FdhRecbto = 0;
  FTpAmb = FPConfiguracoesNFe.WebServices().Ambiente();
  FcUF = FPConfiguracoesNFe.WebServices().UFCodigo();
  // Emptied here, so keys to be left out of a batch have to be given after Clear and before the
  // send.
  ChavesForaDoLote.clear();
  FChavesDoLote.clear();
  FLoteRecusado = false;
  // Two results are kept because the answer has two shapes: this one for a document answered at
  // once, the next for a batch receipt.
  FNFeRetornoSincrono = std::make_unique<TRetConsSitNFe>();
  FNFeRetorno = std::make_unique<TretEnvNFe>();
}

// PrepararServico decided on the header by the configured version; the version of the batch has
// the last word. With 4.00 configured and a 3.10 document loaded, the header cleared there is put
// back here.
void TNFeWebService::AjustarCabecalhoDoLote(TfscVersaoDF versao) {
  if (versao < ve400)
    FPHeaderElement = FOldHeaderElement;
  else
    FPHeaderElement.clear();
}

// Serves both the sending of a batch and the query of its receipt, which differ only in the pair
// of layouts given. Model and state come from the first document when there is one, otherwise from
// the configuration.
void TNFeWebService::DefinirURLDoLote(TNotasFiscais& notas, TfscVersaoDF versaoDF, TLayOut autorizacao,
                                      TLayOut recepcao, TfscTipoAmbiente& tpAmb) {
  TfscModeloDF modelo = FPConfiguracoesNFe.Geral().ModeloDF();
  int cUF = FPConfiguracoesNFe.WebServices().UFCodigo();
  if (notas.Count() > 0) {
    const TNFe& nfe = notas.Items(0).NFe();
    modelo = modeloDoCodigo(nfe.Ide.modelo, modelo);
    cUF = nfe.Ide.cUF;
    // Stops before any address is looked up, so a document made for one environment is not sent to
    // the other. Only the first document is compared.
    if (nfe.Ide.tpAmb != FPConfiguracoesNFe.WebServices().Ambiente()) throw EOrvaNFeException(kMsgAmbienteDiferente);
  }
  double versao = VersaoDFToDbl(versaoDF);
  tpAmb = FPConfiguracoesNFe.WebServices().Ambiente();
  FPVersaoServico.clear();
  FPURL.clear();
  // The choice is kept in FPLayout because the action step reads it again to tell the older
  // reception service from the authorisation one.
  FPLayout = FPOrvaNFe.EhAutorizacao(versaoDF, modelo, cUF) ? autorizacao : recepcao;
  FPDFeOwner.LerServicoDeParams(ModeloDFToPrefixo(modelo), ChaveUF(cUF), tpAmb, LayOutToServico(FPLayout), versao,
                                FPURL, FPServico, FPSoapAction);
  FPVersaoServico = FPDFeOwner.VersaoParaTexto(versao);
}

std::string TNFeRecepcao::Recibo() const { return trim(FRecibo); }
std::string TNFeRecepcao::Lote() const { return trim(FLote); }

// The batch version is settled first, as the later steps read it. The header is adjusted only
// after the base step, which is the one that saves the value to be put back.
void TNFeRecepcao::PrepararServico() {
  FVersaoDF = versaoDoLote(FNotasFiscais, FPConfiguracoesNFe.Geral().VersaoDF);
  TNFeWebService::PrepararServico();
  AjustarCabecalhoDoLote(FVersaoDF);
}

void TNFeRecepcao::DefinirURL() {
  DefinirURLDoLote(FNotasFiscais, FVersaoDF, LayNfeAutorizacao, LayNfeRecepcao, FTpAmb);
  // The answer is later held to this environment, both for the batch and for the protocol in it.
  FPAmbienteDoPedido = FTpAmb;
}

// For the older service and below 4.00 the names are fixed here and replace those of the table;
// from 4.00 on the table's names stand and these only fill the gaps.
void TNFeRecepcao::DefinirServicoEAction() {
  const std::string p = MontarPrefixoWsdl();
  if (FPLayout == LayNfeRecepcao) {
    FPServico = p + "NfeRecepcao2";
    FPSoapAction = FPServico;
  } else if (FVersaoDF < ve400) {
    FPServico = p + "NfeAutorizacao";
    FPSoapAction = FPServico;
  } else {
    if (FPServico.empty()) FPServico = p + "NFeAutorizacao4";
    if (FPSoapAction.empty()) FPSoapAction = FPServico + "/nfeAutorizacaoLote";
  }
  if (Zipado) {
    // The zipped variant differs in the action and the body element, not in the service name:
    // "NfeAutorizacao" becomes "NfeAutorizacaoLoteZip" below 4.00, and "nfeAutorizacaoLote"
    // becomes "nfeAutorizacaoLoteZIP" from 4.00 on.
    FPSoapAction += FVersaoDF < ve400 ? "LoteZip" : "ZIP";
    FPBodyElement = "nfeDadosMsgZip";
  } else {
    FPBodyElement = "nfeDadosMsg";
  }
}

void TNFeRecepcao::DefinirDadosMsg() {
  std::string indSinc;
  if (FPLayout == LayNfeAutorizacao || FPConfiguracoesNFe.Geral().ModeloDF() == moNFCe || FVersaoDF >= ve310)
    indSinc = std::string("<indSinc>") + (Sincrono ? "1" : "0") + "</indSinc>";

  std::string documentos;
  // Filled only with the keys that really enter the message. Sending, reading the answer and
  // dropping copies all go by this list and not by the loaded documents.
  FChavesDoLote.clear();
  for (int i = 0; i < FNotasFiscais.Count(); ++i) {
    NotaFiscal& nota = FNotasFiscais.Items(i);
    if (ChavesForaDoLote.count(nota.NumID())) continue;
    const std::string& xml = nota.XMLAssinado();
    // Only the NFe element is taken, so a declaration or a wrapper with a protocol stays out of
    // the batch. A document without a complete element is skipped and its key is not listed.
    const size_t inicio = xml.find("<NFe");
    if (inicio == std::string::npos) continue;
    const size_t fim = xml.find("</NFe>", inicio);
    if (fim == std::string::npos) continue;
    // "</NFe>" is six characters long. The text is copied as it is, because any change inside it
    // would break the signature.
    documentos += xml.substr(inicio, fim + 6 - inicio);
    FChavesDoLote.push_back(nota.NumID());
  }
  FPDadosMsg = "<enviNFe xmlns=\"" + FPDFeOwner.GetNameSpaceURI() + "\" versao=\"" + FPVersaoServico + "\"><idLote>" +
               FLote + "</idLote>" + indSinc + documentos + "</enviNFe>";

  // The batch is compressed as the UTF-8 it is: narrowed to one code page, the
  // signed documents' accented letters would no longer match their signatures.
  if (Zipado) FPDadosMsg = BytesParaBase64(CompactarEmGzip(FPDadosMsg));

  // Measured on what is sent. Exactly 512000 bytes still pass; 600000 bytes raise the error with
  // "585 Kbytes", the division dropping the remainder.
  if (FPDadosMsg.size() > kMaximoDadosMsg)
    LevantarExcecao("Tamanho do XML de Dados superior a 500 Kbytes. Tamanho atual: " +
                    std::to_string(FPDadosMsg.size() / 1024) + " Kbytes");
  // A receipt left from an earlier answer would otherwise give its name to the files of this
  // synchronous send, through MontarPrefixoArquivo.
  FRecibo.clear();
}

// The copies are stored before the transmission. If the connection breaks once something has left,
// nobody knows whether the authority holds the batch, and the copies remain for a later query to
// settle.
void TNFeRecepcao::TransmitirEnvelope() {
  TCopiasDeEnvio copias = CopiasDeEnvio();
  std::set<std::string> guardadas;
  std::vector<std::string> novas;
  for (int i = 0; i < FNotasFiscais.Count(); ++i) {
    NotaFiscal& nota = FNotasFiscais.Items(i);
    const std::string chave = nota.NumID();
    const bool noLote = std::find(FChavesDoLote.begin(), FChavesDoLote.end(), chave) != FChavesDoLote.end();
    // The first document of a key is the one in the batch.
    if (!noLote || !guardadas.insert(chave).second) continue;
    // Asked before the copy is stored, as afterwards the answer would be yes for all of them. Only
    // keys without an earlier copy are listed for removal if nothing leaves.
    if (!copias.Existe(chave)) novas.push_back(chave);
    copias.Guardar(chave, nota.XMLAssinado());
  }
  try {
    TNFeWebService::TransmitirEnvelope();
  } catch (const EOrvaDFeNaoEnviado&) {
    // Not a byte of the batch left: the authority cannot hold what was kept
    // for this send, and a copy kept would say the document is there. A copy
    // of an earlier send stays, as that send stands.
    for (const std::string& chave : novas) copias.Descartar(chave);
    throw;
  }
}

void TNFeRecepcao::descartarCopiasDoLote() {
  TCopiasDeEnvio copias = CopiasDeEnvio();
  for (const std::string& chave : FChavesDoLote) copias.Descartar(chave);
}

// Reads the answer of a batch that was processed at once. Until all checks have passed none of the
// plain result fields is changed, and each refusal also replaces the parsed object, so a refused
// answer cannot be read through it.
bool TNFeRecepcao::lerSincrono(const std::string& texto) {
  std::string t = texto;
  // The answer carries a protocol much as a key query does. Renaming its root in a local copy lets
  // the reader of that query be used; FPRetWS keeps the text as it came.
  if (t.find("retEnviNFe") != std::string::npos)
    t = trocarSemCaixa(t, "retEnviNFe", "retConsSitNFe");
  else if (t.find("retConsReciNFe") != std::string::npos)
    t = trocarSemCaixa(t, "retConsReciNFe", "retConsSitNFe");
  TRetConsSitNFe& r = *FNFeRetornoSincrono;
  r.Leitor.Arquivo = t;
  const bool lido = r.LerXml();
  if (lido) {
    // Tests the environment itself before calling ConferirAmbiente so that the parsed object can
    // be emptied first; the call then raises.
    const auto recusar = [this](TfscTipoAmbiente tpAmb, const std::string& oQue) {
      if (tpAmb == FPAmbienteDoPedido) return;
      FNFeRetornoSincrono = std::make_unique<TRetConsSitNFe>();
      ConferirAmbiente(tpAmb, oQue);
    };
    recusar(r.tpAmb, "resposta do lote");
    // A protocol status above 0 is the sign, here and below, that the answer holds a protocol at
    // all.
    if (r.protNFe.cStat > 0) recusar(r.protNFe.tpAmb, "protocolo da chave " + ApenasDigitos(r.protNFe.chNFe));
  }
  // The answer is this batch's only when its protocol names a key the batch
  // carried, signed as it went (its digest); a batch processed without one
  // answered no document of it. Anything else settles nothing here.
  if (lido && r.cStat == 104 && r.protNFe.cStat == 0) {
    FNFeRetornoSincrono = std::make_unique<TRetConsSitNFe>();
    RecusarResposta("lote processado (104) sem o protocolo do documento", kRespostaForaDoPadrao);
  }
  if (lido && r.protNFe.cStat > 0) {
    const std::string chave = ApenasDigitos(r.protNFe.chNFe);
    std::string motivo;
    if (std::find(FChavesDoLote.begin(), FChavesDoLote.end(), chave) == FChavesDoLote.end())
      motivo = "protocolo da chave " + chave + ", que não estava no lote";
    for (int i = 0; i < FNotasFiscais.Count() && motivo.empty(); ++i) {
      const NotaFiscal& nota = FNotasFiscais.Items(i);
      if (nota.NumID() == chave && !DigestConfere(nota, r.protNFe.digVal))
        motivo = "protocolo da chave " + chave + " com outro digest (" + r.protNFe.digVal + ")";
    }
    if (!motivo.empty()) {
      FNFeRetornoSincrono = std::make_unique<TRetConsSitNFe>();
      RecusarResposta(motivo, kRespostaDeOutroDocumento);
    }
  }
  Fversao = r.versao;
  FTpAmb = r.tpAmb;
  FverAplic = r.verAplic;
  FcUF = r.cUF;
  FRecibo = r.nRec;
  // The status of the document wins over that of the batch: a batch with 104 whose protocol says
  // 100 leaves 100 here. The message follows the same preference.
  FcStat = r.protNFe.cStat > 0 ? r.protNFe.cStat : r.cStat;
  FxMotivo = !r.protNFe.xMotivo.empty() ? r.protNFe.xMotivo : r.xMotivo;
  FPMsg = FxMotivo;

  // Only an answer read settles anything: a refused batch authorised nothing, a
  // protocol settles its key, except a duplicate, which says another copy of
  // the key may be authorised and is asked about.
  const std::string chave = ApenasDigitos(r.protNFe.chNFe);
  FLoteRecusado = lido && loteRecusado(r.cStat) && r.protNFe.cStat == 0;
  if (FLoteRecusado) descartarCopiasDoLote();
  if (lido && r.cStat == 104 && r.protNFe.cStat > 0 && r.protNFe.cStat != kCStatDuplicidade)
    CopiasDeEnvio().Descartar(chave);

  // Success needs both a processed batch and a protocol whose status counts as processed. A
  // rejected document ends here, with its status and reason already in the fields above.
  if (r.cStat != 104 || !FPOrvaNFe.CstatProcessado(r.protNFe.cStat)) return false;
  for (int i = 0; i < FNotasFiscais.Count(); ++i) {
    NotaFiscal& nota = FNotasFiscais.Items(i);
    if (nota.NumID() != chave) continue;
    // The protocol data goes into the tree before AnexarProtocolo, because the saving it leads to
    // may ask whether the document has been processed.
    TProcNFe& proc = nota.NFe().procNFe;
    proc.cStat = r.protNFe.cStat;
    proc.chNFe = r.protNFe.chNFe;
    proc.dhRecbto = r.protNFe.dhRecbto;
    proc.fusoRecbto = r.protNFe.fusoRecbto;
    proc.nProt = r.protNFe.nProt;
    proc.digVal = r.protNFe.digVal;
    proc.xMotivo = r.protNFe.xMotivo;
    proc.tpAmb = r.tpAmb;
    proc.verAplic = r.verAplic;
    AnexarProtocolo(nota, r.XMLprotNFe);
    break;
  }
  return true;
}

// Root and schema are checked before anything is read. After that there are three ways on: a
// synchronous request answered with a receipt, a synchronous one answered with a protocol, and the
// plain batch receipt.
bool TNFeRecepcao::TratarResposta() {
  FPRetWS = PrimeiraTagPreenchida({"nfeAutorizacaoLoteResult", "nfeAutorizacaoResult", "nfeAutorizacaoLoteZipResult",
                                   "nfeResultMsg", "nfeRecepcaoLote2Result"},
                                  FPRetornoWS);
  ConferirRetornoVazio();
  const std::string texto = RetornoDecodificado();
  ConferirSchemaDaResposta(texto, "retEnviNFe");

  // Below 3.10, unless the model is NFC-e, the synchronous choice is disregarded and the answer is
  // read as a batch receipt.
  const bool sincrono = Sincrono && (FPConfiguracoesNFe.Geral().ModeloDF() == moNFCe || FVersaoDF >= ve310);
  if (sincrono) {
    // A synchronous request that the authority took as a batch comes back as a
    // batch receipt; it is a success the container polls.
    if (texto.find("retEnviNFe") != std::string::npos) {
      TretEnvNFe lote;
      lote.Leitor.Arquivo = texto;
      // Both the status 103 and a receipt number are needed, since without a number there is
      // nothing to poll. Otherwise the text goes on to lerSincrono.
      if (lote.LerXml() && lote.cStat == 103 && !trim(lote.infRec.nRec).empty()) {
        ConferirAmbiente(lote.tpAmb, "recibo do lote");
        Fversao = lote.versao;
        FTpAmb = lote.tpAmb;
        FverAplic = lote.verAplic;
        FcStat = lote.cStat;
        FxMotivo = lote.xMotivo;
        FcUF = lote.cUF;
        FdhRecbto = lote.infRec.dhRecbto;
        FTMed = lote.infRec.tMed;
        FPMsg = FxMotivo;
        FRecibo = lote.infRec.nRec;
        return true;
      }
    }
    return lerSincrono(texto);
  }

  {
    // A throwaway reading, so that an answer of the wrong environment is refused before
    // FNFeRetorno and the fields below take anything from it.
    TretEnvNFe lido;
    lido.Leitor.Arquivo = texto;
    if (lido.LerXml()) ConferirAmbiente(lido.tpAmb, "resposta do lote");
  }
  TretEnvNFe& r = *FNFeRetorno;
  r.Leitor.Arquivo = texto;
  const bool lido = r.LerXml();
  Fversao = r.versao;
  FTpAmb = r.tpAmb;
  FverAplic = r.verAplic;
  FcStat = r.cStat;
  FxMotivo = r.xMotivo;
  FcUF = r.cUF;
  FdhRecbto = r.infRec.dhRecbto;
  FTMed = r.infRec.tMed;
  FPMsg = FxMotivo;
  FRecibo = r.infRec.nRec;
  FLoteRecusado = lido && loteRecusado(r.cStat);
  // A refused batch authorised none of its documents, so there is nothing left to ask about.
  if (FLoteRecusado) descartarCopiasDoLote();
  return FcStat == 103;
}

std::string TNFeRecepcao::MontarMsgLog() {
  // A synchronous request answered with a receipt (103) never filled the synchronous result, so it
  // is logged from the plain fields like any other batch.
  if (Sincrono && FcStat != 103) {
    const TRetConsSitNFe& r = *FNFeRetornoSincrono;
    return preencherModelo(
        "Versão Layout: %s \r\nAmbiente: %s \r\nVersão Aplicativo: %s \r\nStatus Código: %s \r\nStatus Descrição: %s "
        "\r\nUF: %s \r\ndhRecbto: %s \r\nchNFe: %s \r\n",
        {r.versao, TipoAmbienteToStr(r.tpAmb), r.verAplic, std::to_string(r.protNFe.cStat), r.protNFe.xMotivo,
         siglaUF(r.cUF), dataHoraOuVazio(r.dhRecbto), r.chNfe});
  }
  return preencherModelo(
      "Versão Layout: %s \r\nAmbiente: %s \r\nVersão Aplicativo: %s \r\nStatus Código: %s \r\nStatus Descrição: %s "
      "\r\nUF: %s \r\nRecibo: %s \r\nRecebimento: %s \r\nTempo Médio: %s \r\n",
      {Fversao, TipoAmbienteToStr(FTpAmb), FverAplic, std::to_string(FcStat), FxMotivo, siglaUF(FcUF), FRecibo,
       dataHoraOuVazio(FdhRecbto), std::to_string(FTMed)});
}

void TNFeRecepcao::GravarArquivosResposta() {
  // A synchronous answer names its files after the receipt the server sent.
  if (Sincrono && !Recibo().empty() && !PrefixoSeguro(Recibo(), 15, "Recibo")) return;
  TNFeWebService::GravarArquivosResposta();
}

std::string TNFeRecepcao::MontarMarcaDoEnvio() {
  // The mark is made from the first key that entered the batch, so it is available only after the
  // message has been built; an empty batch uses empty text.
  return MarcaUnica(FChavesDoLote.empty() ? std::string() : ApenasDigitos(FChavesDoLote.front()));
}

// Besides returning the prefix this sets the stem of the answer's file, so it has to run before
// that stem is used. A synchronous answer with a receipt is filed as receipt plus "pro-rec", one
// without as batch number plus "pro-lot".
std::string TNFeRecepcao::MontarPrefixoArquivo() {
  if (!Sincrono) return Lote();
  if (!Recibo().empty()) {
    FPArqResp = "pro-rec";
    return Recibo();
  }
  FPArqResp = "pro-lot";
  return Lote();
}

// ---------------------------------------------------------------- TNFeRetRecepcao

TNFeConsultaDeRecibo::TNFeConsultaDeRecibo(TOrvaNFe& AOwner, TNotasFiscais& ANotasFiscais)
    : TNFeWebService(AOwner), FNotasFiscais(ANotasFiscais) {}

// The receipt number is not cleared, as it is the question to be asked again. The parsed answer is
// left to the Clear of each derived class, because one of them still needs the old one.
void TNFeConsultaDeRecibo::LimparRetorno() {
  FverAplic.clear();
  FcStat = 0;
  FxMotivo.clear();
  Fversao.clear();
  FxMsg.clear();
  FcMsg = 0;
  FTpAmb = FPConfiguracoesNFe.WebServices().Ambiente();
  FcUF = FPConfiguracoesNFe.WebServices().UFCodigo();
}

void TNFeConsultaDeRecibo::PrepararServico() {
  FVersaoDF = versaoDoLote(FNotasFiscais, FPConfiguracoesNFe.Geral().VersaoDF);
  TNFeWebService::PrepararServico();
  AjustarCabecalhoDoLote(FVersaoDF);
}

void TNFeConsultaDeRecibo::DefinirURL() {
  DefinirURLDoLote(FNotasFiscais, FVersaoDF, LayNfeRetAutorizacao, LayNfeRetRecepcao, FTpAmb);
}

void TNFeConsultaDeRecibo::DefinirServicoEAction() { DefinirServicoEActionDoRecibo(FVersaoDF); }

// FTpAmb comes from the address step. It is sent in the request and remembered as the environment
// that the answer and each of its protocols must show.
void TNFeConsultaDeRecibo::DefinirDadosMsg() {
  TConsReciNFe pedido;
  pedido.tpAmb = FTpAmb;
  FPAmbienteDoPedido = FTpAmb;
  pedido.nRec = FRecibo;
  pedido.Versao = FPVersaoServico;
  ConfigurarGerador(pedido.Gerador.Opcoes);
  pedido.GerarXML();
  FPDadosMsg = pedido.Gerador.ArquivoFormatoXML;
}

// All checks work on a local reading. FNFeRetorno and the plain fields change only when the whole
// answer has been accepted, so a refusal leaves the previous result as it was.
void TNFeConsultaDeRecibo::LerRetorno() {
  FPRetWS = PrimeiraTagPreenchida(
      {"nfeRetAutorizacaoResult", "nfeRetAutorizacaoLoteResult", "nfeResultMsg", "nfeRetRecepcao2Result"}, FPRetornoWS);
  ConferirRetornoVazio();
  const std::string texto = RetornoDecodificado();
  ConferirSchemaDaResposta(texto, "retConsReciNFe");
  TRetConsReciNFe lido;
  lido.Leitor.Arquivo = texto;
  if (lido.LerXML()) ConferirAmbiente(lido.tpAmb, "consulta do recibo");
  // Each protocol names a document of the batch, once, in the batch's
  // environment: an answer about another key, or two for one, answers none
  // of them.
  std::set<std::string> vistas;
  for (const TProtNFeCollectionItem& prot : lido.ProtNFe) {
    // Keys are compared as digits only on the side of the answer; NumID() is expected to be digits
    // already.
    const std::string chave = ApenasDigitos(prot.chNFe);
    ConferirAmbiente(prot.tpAmb, "protocolo da chave " + chave);
    const NotaFiscal* nota = nullptr;
    for (int i = 0; i < FNotasFiscais.Count() && !nota; ++i)
      if (FNotasFiscais.Items(i).NumID() == chave) nota = &FNotasFiscais.Items(i);
    if (!nota) RecusarResposta("protocolo da chave " + chave + ", que não estava no lote", kRespostaDeOutroDocumento);
    if (!DigestConfere(*nota, prot.digVal))
      RecusarResposta("protocolo da chave " + chave + " com outro digest (" + prot.digVal + ")",
                      kRespostaDeOutroDocumento);
    if (!vistas.insert(chave).second) RecusarResposta("dois protocolos da chave " + chave, kRespostaForaDoPadrao);
  }
  // A batch processed (104) answers each of its documents: one left without
  // its protocol got no answer, as after a synchronous 104 without it.
  if (lido.cStat == 104)
    for (int i = 0; i < FNotasFiscais.Count(); ++i)
      if (const std::string chave = FNotasFiscais.Items(i).NumID(); !chave.empty() && !vistas.contains(chave))
        RecusarResposta("lote processado (104) sem o protocolo da chave " + chave, kRespostaForaDoPadrao);
  // Read a second time, now into the member, since nothing can refuse the answer any more.
  TRetConsReciNFe& r = *FNFeRetorno;
  r.Leitor.Arquivo = texto;
  r.LerXML();
  Fversao = r.versao;
  FTpAmb = r.tpAmb;
  FverAplic = r.verAplic;
  FcStat = r.cStat;
  FcUF = r.cUF;
  FxMotivo = r.xMotivo;
  FcMsg = r.cMsg;
  FxMsg = r.xMsg;
  FPMsg = FxMotivo;
}

TNFeRetRecepcao::TNFeRetRecepcao(TOrvaNFe& AOwner, TNotasFiscais& ANotasFiscais)
    : TNFeConsultaDeRecibo(AOwner, ANotasFiscais) {
  TNFeRetRecepcao::Clear();
}

std::string TNFeRetRecepcao::Recibo() const { return trim(FRecibo); }

void TNFeRetRecepcao::Clear() {
  // Calls the base Clear and LimparRetorno itself, because TNFeConsultaDeRecibo has no Clear of
  // its own.
  TNFeWebService::Clear();
  FPStatus = stNFeRetRecepcao;
  FPLayout = LayNfeRetRecepcao;
  FPArqEnv = "ped-rec";
  FPArqResp = "pro-rec";
  LimparRetorno();
  // Each poll starts over: what the previous answer attached goes.
  if (FNFeRetorno)
    for (const TProtNFeCollectionItem& prot : FNFeRetorno->ProtNFe) {
      // Only documents named in the previous answer lose their protocol data; one that was
      // authorised some other way and not named there keeps it.
      const std::string chave = ApenasDigitos(prot.chNFe);
      for (int i = 0; i < FNotasFiscais.Count(); ++i) {
        NotaFiscal& nota = FNotasFiscais.Items(i);
        if (nota.NumID() != chave) continue;
        TProcNFe& p = nota.NFe().procNFe;
        p.verAplic.clear();
        p.chNFe.clear();
        p.dhRecbto = 0;
        p.nProt.clear();
        p.digVal.clear();
        p.cStat = 0;
        p.xMotivo.clear();
      }
    }
  // Replaced last, since the loop above needs the old answer to know which documents to clean. On
  // the call from the constructor there is no old answer and the loop is skipped.
  FNFeRetorno = std::make_unique<TRetConsReciNFe>();
}

void TNFeWebService::DefinirServicoEActionDoRecibo(TfscVersaoDF versao) {
  const std::string p = MontarPrefixoWsdl();
  if (FPLayout == LayNfeRetRecepcao) {
    FPServico = p + "NfeRetRecepcao2";
    FPSoapAction = FPServico;
  } else if (versao < ve400) {
    FPServico = p + "NfeRetAutorizacao";
    FPSoapAction = FPServico;
  } else {
    if (FPServico.empty()) FPServico = p + "NFeRetAutorizacao4";
    if (FPSoapAction.empty()) FPSoapAction = FPServico + "/nfeRetAutorizacaoLote";
  }
}

// True here means "still in processing, ask again" and not success: it keeps the loop in Executar
// going. Success is decided there, by 104.
bool TNFeRetRecepcao::TratarResposta() {
  LerRetorno();
  return FcStat == 105;
}

void TNFeRetRecepcao::EncerrarServico() {
  // The polling loop owns the status for the whole wait.
  FPDFeOwner.SSL()->SSLType = FOldSSLType;
  // The status is deliberately not set to idle, unlike in the base class; Executar does that once,
  // after the last poll or on an exception.
  FPHeaderElement = FOldHeaderElement;
}

// Waits, then asks until the batch is no longer in processing or the attempts run out, and finally
// attaches the protocols. The result is true only when the batch was processed and at least one
// document was confirmed.
bool TNFeRetRecepcao::Executar() {
  FPOrvaNFe.SetStatus(stNFeRetRecepcao);
  // The waiting function is supplied from outside and may be unset, in which case the polls follow
  // each other without a pause.
  auto dormir = [this](unsigned ms) {
    if (Dormir) Dormir(ms);
  };
  bool resultado = false;
  try {
    const TWebServicesConf& ws = FPConfiguracoesNFe.WebServices();
    dormir(ws.AguardarConsultaRet);
    // At least one second lies between polls: a configured 500 is raised to 1000, while 3000 is
    // kept.
    const unsigned intervalo = ws.IntervaloTentativas() > 1000 ? ws.IntervaloTentativas() : 1000;
    int tentativas = 0;
    // The call comes before the test of the count, so with Tentativas at 5 and a batch that stays
    // in processing the service is asked six times, with five pauses.
    while (TNFeWebService::Executar() && tentativas < ws.Tentativas()) {
      ++tentativas;
      dormir(intervalo);
    }
    // The protocols are attached only after a 104. If the attempts ran out, FcStat is still 105
    // and the documents are left alone.
    resultado = FcStat == 104 && AnexarProtocolos();
  } catch (...) {
    // EncerrarServico does not reset the status in this class, so an exception on the way out has
    // to do it here.
    FPOrvaNFe.SetStatus(stIdle);
    throw;
  }
  FPOrvaNFe.SetStatus(stIdle);
  return resultado;
}

// Expects an answer that LerRetorno has accepted, so each protocol belongs to one loaded document.
// It records the protocols, drops settled copies and sums up the documents that were not
// confirmed.
bool TNFeRetRecepcao::AnexarProtocolos() {
  const TRetConsReciNFe& r = *FNFeRetorno;
  if (r.ProtNFe.Count() > 0) {
    FPMsg = r.ProtNFe.Items(0).xMotivo;
    FxMotivo = FPMsg;
  }
  TCopiasDeEnvio copias = CopiasDeEnvio();
  for (const TProtNFeCollectionItem& prot : r.ProtNFe) {
    const std::string chave = ApenasDigitos(prot.chNFe);
    for (int i = 0; i < FNotasFiscais.Count(); ++i) {
      NotaFiscal& nota = FNotasFiscais.Items(i);
      if (nota.NumID() != chave) continue;
      // A duplicate says that another copy of the key may be authorised, so the copy sent has to
      // stay until a query decides. Any other status settles the key.
      if (prot.cStat != kCStatDuplicidade) copias.Descartar(chave);
      TProcNFe& p = nota.NFe().procNFe;
      // The casts limit the assignment to the protocol part the two types have in common; the
      // other fields of procNFe, its XML among them, keep their values.
      static_cast<TProtocoloNFe&>(p) = static_cast<const TProtocoloNFe&>(prot);
      // A rejection is recorded in the tree above but is not attached to the XML, nor does it
      // cause a save here.
      if (FPOrvaNFe.CstatProcessado(prot.cStat)) AnexarProtocolo(nota, prot.XMLprotNFe);
      break;
    }
  }

  // One confirmed document is enough for success. The others are listed in FPMsg as number, status
  // and message, for example "12->" followed by the status, "-" and the text, so a caller must
  // look at each document as well.
  bool algumaConfirmada = false;
  std::string naoConfirmadas;
  for (int i = 0; i < FNotasFiscais.Count(); ++i) {
    NotaFiscal& nota = FNotasFiscais.Items(i);
    if (nota.Confirmada()) {
      algumaConfirmada = true;
    } else {
      naoConfirmadas +=
          std::to_string(nota.NFe().Ide.nNF) + "->" + std::to_string(nota.cStat()) + "-" + nota.Msg() + "\r\n";
    }
  }
  if (!naoConfirmadas.empty()) FPMsg = "Nota(s) não confirmadas:\r\n" + naoConfirmadas;
  if (r.ProtNFe.Count() > 0) {
    const TProtNFeCollectionItem& primeiro = r.ProtNFe.Items(0);
    ChaveNFe = primeiro.chNFe;
    Protocolo = primeiro.nProt;
    // Replaces the batch's 104 by the status of its first protocol. Executar has already made its
    // test for 104 by then.
    FcStat = primeiro.cStat;
  }
  return algumaConfirmada;
}

// Sets the outcome from a source other than a poll. The parsed answer is not changed, so
// MontarMsgLog, which reads that, still describes the last poll.
void TNFeRetRecepcao::AssumirSituacao(const std::string& AChave, const std::string& AProtocolo, int AcStat,
                                      const std::string& AxMotivo) {
  ChaveNFe = AChave;
  Protocolo = AProtocolo;
  FcStat = AcStat;
  FxMotivo = AxMotivo;
  FPMsg = AxMotivo;
}

std::string TNFeRetRecepcao::MontarMsgLog() {
  const TRetConsReciNFe& r = *FNFeRetorno;
  return preencherModelo(
      "Versão Layout: %s \r\nAmbiente: %s \r\nVersão Aplicativo: %s \r\nRecibo: %s \r\nStatus Código: %s \r\nStatus "
      "Descrição: %s \r\nUF: %s \r\ncMsg: %s \r\nxMsg: %s \r\n",
      {r.versao, TipoAmbienteToStr(r.tpAmb), r.verAplic, r.nRec, std::to_string(r.cStat), r.xMotivo, siglaUF(r.cUF),
       std::to_string(r.cMsg), r.xMsg});
}

std::string TNFeRetRecepcao::MontarPrefixoArquivo() { return Recibo(); }

// The receipt came from the server: it names files only when it is a receipt.
void TNFeRetRecepcao::GravarArquivosEnvio() {
  if (PrefixoSeguro(Recibo(), 15, "Recibo")) TNFeWebService::GravarArquivosEnvio();
}

void TNFeRetRecepcao::GravarArquivosResposta() {
  if (PrefixoSeguro(Recibo(), 15, "Recibo")) TNFeWebService::GravarArquivosResposta();
}

}  // namespace talvora::fiscal

namespace talvora::fiscal {

// ---------------------------------------------------------------- TNFeRecibo

TNFeRecibo::TNFeRecibo(TOrvaNFe& AOwner, TNotasFiscais& ANotasFiscais)
    : TNFeConsultaDeRecibo(AOwner, ANotasFiscais) {
  TNFeRecibo::Clear();
}

// Unlike TNFeRetRecepcao it leaves the protocol data of the loaded documents alone, because this
// class never writes any.
void TNFeRecibo::Clear() {
  TNFeWebService::Clear();
  FPStatus = stNFeRecibo;
  FPLayout = LayNfeRetRecepcao;
  FPArqEnv = "ped-rec";
  FPArqResp = "pro-rec";
  LimparRetorno();
  FNFeRetorno = std::make_unique<TRetConsReciNFe>();
}

// A single question without polling: a batch still in processing (105) is a false result here. The
// protocols remain in FNFeRetorno and are not attached to the documents.
bool TNFeRecibo::TratarResposta() {
  LerRetorno();
  return FcStat == 104;
}

std::string TNFeRecibo::MontarMsgLog() {
  const TRetConsReciNFe& r = *FNFeRetorno;
  return preencherModelo(
      "Versão Layout: %s \r\nAmbiente: %s \r\nVersão Aplicativo: %s \r\nRecibo: %s \r\nStatus Código: %s \r\nStatus "
      "Descrição: %s \r\nUF: %s \r\n",
      {r.versao, TipoAmbienteToStr(r.tpAmb), r.verAplic, r.nRec, std::to_string(r.cStat), r.xMotivo, siglaUF(r.cUF)});
}

// ---------------------------------------------------------------- TNFeConsulta

TNFeConsulta::TNFeConsulta(TOrvaNFe& AOwner, TNotasFiscais& ANotasFiscais)
    : TNFeWebService(AOwner), FNotasFiscais(ANotasFiscais) {
  TNFeConsulta::Clear();
}

// The key to be queried is not cleared, so it can be set before or after Clear.
void TNFeConsulta::Clear() {
  TNFeWebService::Clear();
  FPStatus = stNFeConsulta;
  FPLayout = LayNfeConsulta;
  FPArqEnv = "ped-sit";
  FPArqResp = "sit";
  FverAplic.clear();
  FcStat = 0;
  FXMotivo.clear();
  FProtocolo.clear();
  FDhRecbto = 0;
  Fversao.clear();
  FRetNFeDFe.clear();
  FTpAmb = FPConfiguracoesNFe.WebServices().Ambiente();
  FcUF = FPConfiguracoesNFe.WebServices().UFCodigo();
  FRetorno = std::make_unique<TRetConsSitNFe>();
}

// Punctuation and blanks are dropped before the key is checked, and the digits are what is stored.
// An invalid key raises and leaves the former one in place.
void TNFeConsulta::SetNFeChave(const std::string& AValue) {
  if (AValue == FNFeChave) return;
  const std::string chave = ApenasDigitos(AValue);
  if (!ChaveAcessoValida(chave)) throw EOrvaNFeException("Chave \"" + AValue + "\" inválida.");
  FNFeChave = chave;
}

// Model and state come from the key itself, so a document of another state is asked about at its
// own authority, or at the contingency one when that form of issue is configured. A model that is
// not recognised is treated as NF-e.
void TNFeConsulta::DefinirURL() {
  FPVersaoServico.clear();
  FPURL.clear();
  bool ok = false;
  const TfscModeloDF modelo = StrToModeloDF(ok, ModeloDaChave(FNFeChave));
  FcUF = LerChaveAcesso(FNFeChave).uf;
  double versao = VersaoDFToDbl(FPConfiguracoesNFe.Geral().VersaoDF);
  // The environment of the first loaded document goes before the configured one; it is both sent
  // and later expected in the answer.
  FTpAmb =
      FNotasFiscais.Count() > 0 ? FNotasFiscais.Items(0).NFe().Ide.tpAmb : FPConfiguracoesNFe.WebServices().Ambiente();
  FPDFeOwner.LerServicoDeParams(ModeloDFToPrefixo(ok ? modelo : moNFe), ChaveUF(FcUF), FTpAmb,
                                LayOutToServico(LayNfeConsulta), versao, FPURL, FPServico, FPSoapAction);
  FPVersaoServico = FPDFeOwner.VersaoParaTexto(versao);
}

void TNFeConsulta::DefinirServicoEAction() {
  const std::string p = MontarPrefixoWsdl();
  const TGeralConfNFe& geral = FPConfiguracoesNFe.Geral();
  if (geral.VersaoDF >= ve400) {
    if (FPServico.empty()) FPServico = p + "NFeConsultaProtocolo4";
    if (FPSoapAction.empty()) FPSoapAction = FPServico + "/nfeConsultaNF";
    return;
  }
  // One combination of state, model, version and normal issue uses the service name without the
  // final 2. All four conditions must hold; a change in any one leads to "NfeConsulta2".
  const bool bahia = FPConfiguracoesNFe.WebServices().UFCodigo() == 29 && ModeloDaChave(FNFeChave) == "55" &&
                     geral.VersaoDF == ve310 && geral.FormaEmissao() == teNormal;
  FPServico = p + (bahia ? "NfeConsulta" : "NfeConsulta2");
  FPSoapAction = FPServico;
}

void TNFeConsulta::DefinirDadosMsg() {
  TConsSitNFe pedido;
  pedido.tpAmb = FTpAmb;
  FPAmbienteDoPedido = FTpAmb;
  pedido.chNFe = FNFeChave;
  pedido.Versao = FPVersaoServico;
  ConfigurarGerador(pedido.Gerador.Opcoes);
  pedido.GerarXML();
  FPDadosMsg = pedido.Gerador.ArquivoFormatoXML;
}

// The state in the header is that of the key, in step with the address chosen in DefinirURL, and
// not the configured one.
std::string TNFeConsulta::MontarCUFSoap() { return "<cUF>" + std::to_string(LerChaveAcesso(FNFeChave).uf) + "</cUF>"; }

bool TNFeConsulta::TratarResposta() {
  FPRetWS = PrimeiraTagPreenchida({"NfeConsultaNF2Result", "NfeConsultaNFResult", "nfeResultMsg"}, FPRetornoWS);
  ConferirRetornoVazio();
  const std::string texto = RetornoDecodificado();
  ConferirSchemaDaResposta(texto, "retConsSitNFe");
  // The answer is this key's only when it names it, and so do its protocol
  // and every event it carries.
  TRetConsSitNFe lida;
  // First reading, for the checks only. FRetorno and the plain fields are filled further down,
  // after the last possible refusal.
  lida.Leitor.Arquivo = texto;
  const bool lidaInteira = lida.LerXml();
  // Keeps the first foreign key found, looking at the answer, then its protocol, then its events;
  // it goes into the message of the refusal.
  std::string outra = ApenasDigitos(lida.chNfe) != FNFeChave ? lida.chNfe : std::string();
  if (outra.empty() && lida.protNFe.cStat > 0 && ApenasDigitos(lida.protNFe.chNFe) != FNFeChave)
    outra = lida.protNFe.chNFe;
  for (const TRetEventoNFeCollectionItem& ev : lida.procEventoNFe)
    for (const TRetInfEventoCollectionItem& reg : ev.RetEventoNFe.retEvento)
      if (outra.empty() && !reg.RetInfEvento.chNFe.empty() && ApenasDigitos(reg.RetInfEvento.chNFe) != FNFeChave)
        outra = reg.RetInfEvento.chNFe;
  if (!outra.empty())
    RecusarResposta("consulta da chave " + FNFeChave + " respondida com a chave " + outra, kRespostaDeOutroDocumento);
  // An authorisation (or denial) is the document's protocol: a status that
  // says so without the protocol of this key settles nothing.
  if (FPOrvaNFe.CstatProcessado(lida.cStat) && lida.protNFe.cStat == 0)
    RecusarResposta("consulta da chave " + FNFeChave + " respondida " + std::to_string(lida.cStat) +
                        " sem o protocolo do documento",
                    kRespostaForaDoPadrao);
  // A protocol of another copy of the key than the one loaded (its digest)
  // is not the loaded document's.
  for (int i = 0; i < FNotasFiscais.Count(); ++i) {
    const NotaFiscal& nota = FNotasFiscais.Items(i);
    if (nota.NumID() != FNFeChave) continue;
    // A loaded document that was not signed has no digest, and DigestConfere would take that for a
    // difference, so it is left out of the comparison.
    if (lida.protNFe.cStat > 0 && !nota.NFe().signature.DigestValue.empty() &&
        !DigestConfere(nota, lida.protNFe.digVal))
      RecusarResposta("protocolo da chave " + FNFeChave + " com outro digest (" + lida.protNFe.digVal + ")",
                      kRespostaDeOutroDocumento);
    break;
  }
  // And of the environment asked about, in each of its results.
  if (lidaInteira) ConferirAmbiente(lida.tpAmb, "consulta da chave " + FNFeChave);
  if (lida.protNFe.cStat > 0) ConferirAmbiente(lida.protNFe.tpAmb, "protocolo da chave " + FNFeChave);
  for (const TRetEventoNFeCollectionItem& ev : lida.procEventoNFe)
    for (const TRetInfEventoCollectionItem& reg : ev.RetEventoNFe.retEvento)
      ConferirAmbiente(reg.RetInfEvento.tpAmb, "evento " + TpEventoToStr(reg.RetInfEvento.tpEvento) + " da chave " +
                                                   FNFeChave);
  TRetConsSitNFe& r = *FRetorno;
  r.Leitor.Arquivo = texto;
  r.LerXml();
  Fversao = r.versao;
  FTpAmb = r.tpAmb;
  FverAplic = r.verAplic;
  FcStat = r.cStat;
  FXMotivo = r.xMotivo;
  FcUF = r.cUF;
  FPMsg = FXMotivo;

  // Decides which protocol number and date are reported. A cancellation goes before the
  // authorisation, and a cancellation event replaces the older form of cancellation; with several
  // such events the last in the answer remains. The protocol of the document itself is used only
  // when no cancellation was found.
  bool achou = false;
  if (r.retCancNFe.cStat >= 1) {
    FProtocolo = r.retCancNFe.nProt;
    FDhRecbto = r.retCancNFe.dhRecbto;
    achou = true;
  }
  for (const TRetEventoNFeCollectionItem& ev : r.procEventoNFe)
    for (const TRetInfEventoCollectionItem& reg : ev.RetEventoNFe.retEvento)
      if (reg.RetInfEvento.tpEvento == teCancelamento) {
        FProtocolo = reg.RetInfEvento.nProt;
        FDhRecbto = reg.RetInfEvento.dhRegEvento;
        FPMsg = reg.RetInfEvento.xMotivo;
        achou = true;
      }
  if (!achou && !r.protNFe.nProt.empty()) {
    FProtocolo = r.protNFe.nProt;
    FDhRecbto = r.protNFe.dhRecbto;
    FPMsg = r.protNFe.xMotivo;
  }

  // A cancelled document is a successful query too: the question was about the situation of the
  // key, not about its validity.
  const bool resultado = FPOrvaNFe.CstatProcessado(FcStat) || FPOrvaNFe.CstatCancelada(FcStat);
  for (int i = 0; i < FNotasFiscais.Count(); ++i)
    if (FNotasFiscais.Items(i).NumID() == FNFeChave) {
      atualizarNota(FNotasFiscais.Items(i), resultado);
      break;
    }
  return resultado;
}

// Brings the loaded document in line with the accepted answer: the tree first, then its XML, then
// the joint text with the events, and last the files. FRetorno, FcStat, FProtocolo and FDhRecbto
// must already be set.
void TNFeConsulta::atualizarNota(NotaFiscal& nota, bool resultado) {
  const TRetConsSitNFe& r = *FRetorno;
  const bool cancelada = FPOrvaNFe.CstatCancelada(FcStat);
  const bool atualizarCancelado = FPConfiguracoesNFe.Geral().AtualizarXMLCancelado;
  // With a cancelled document and AtualizarXMLCancelado off the protocol is at first left out, but
  // if the protocol's own status counts as processed the last test brings it back. The document
  // then keeps its authorisation and its XML does not show the cancellation.
  bool anexar = !r.XMLprotNFe.empty();
  if (cancelada && !atualizarCancelado) anexar = false;
  if (!anexar && FPOrvaNFe.CstatProcessado(r.protNFe.cStat)) anexar = true;

  TProcNFe& proc = nota.NFe().procNFe;
  // Set even when nothing is attached, so the document shows the latest situation of its key.
  proc.cStat = FcStat;
  if (anexar && cancelada && atualizarCancelado) {
    proc.tpAmb = r.tpAmb;
    proc.verAplic = r.verAplic;
    proc.chNFe = r.chNfe;
    proc.xMotivo = r.xMotivo;
    proc.dhRecbto = FDhRecbto;
    proc.nProt = FProtocolo;
    proc.digVal = r.protNFe.digVal;
    proc.Versao = r.protNFe.Versao;
    proc.cStat = FcStat;
    // Here the XML is generated again from the tree, with the cancellation's protocol and date in
    // it. The other branch keeps the existing text and only wraps it.
    nota.GerarXML();
  } else if (anexar) {
    static_cast<TProtocoloNFe&>(proc) = static_cast<const TProtocoloNFe&>(r.protNFe);
    proc.Versao = r.protNFe.Versao;
    TProcNFe novo;
    // The signed text is reused and not generated again, so the signature still matches it; the
    // declaration goes because the text is placed inside another element.
    novo.XML_NFe = XmlSemDeclaracao(nota.XMLOriginal());
    novo.XML_prot = r.XMLprotNFe;
    // A protocol that does not state its version takes that of the request.
    novo.Versao = r.protNFe.Versao.empty() ? FPVersaoServico : r.protNFe.Versao;
    ConfigurarGerador(novo.Gerador.Opcoes);
    novo.GerarXML();
    nota.SetXMLOriginal(novo.Gerador.ArquivoFormatoXML);
  }

  // The text of an earlier query must not remain when this answer brings no events.
  FRetNFeDFe.clear();
  const size_t inicioEventos = FPRetWS.find("<procEventoNFe");
  if (inicioEventos != std::string::npos && !ConteudoDaTagSoap(FPRetWS, "procEventoNFe").empty()) {
    const size_t fim = FPRetWS.find("</retConsSitNFe");
    // All events are taken in one piece, from the first one up to the closing tag of the answer
    // or, without that tag, up to the end. The text is copied as the server wrote it, signatures
    // included.
    const std::string eventos =
        FPRetWS.substr(inicioEventos, fim == std::string::npos ? std::string::npos : fim - inicioEventos);
    const std::string versaoAttr = " versao=\"" + r.versao + "\"";
    FRetNFeDFe = std::string(kDeclaracaoXmlUtf8) + "<NFeDFe><procNFe" + versaoAttr + ">" +
                 ConteudoDaTagSoap(nota.XMLOriginal(), "nfeProc") + "</procNFe><procEventoNFe" + versaoAttr + ">" +
                 eventos + "</procEventoNFe></NFeDFe>";
  }

  // The joint text above is built in memory in any case; files need a successful query, an
  // attached protocol and saving turned on.
  if (!resultado || !anexar || !FPConfiguracoesNFe.Arquivos().Salvar) return;
  const TArquivosConfNFe& arquivos = FPConfiguracoesNFe.Arquivos();
  const TDateTime data = arquivos.EmissaoPathNFe ? nota.NFe().Ide.dEmi : Now();
  if (!FRetNFeDFe.empty())
    FPDFeOwner.Gravar(FNFeChave + "-NFeDFe.xml", FRetNFeDFe,
                      FPConfiguracoesNFe.Arquivos().GetPathNFe(data, nota.NFe().Emit.CNPJCPF, nota.NFe().Ide.modelo),
                      true);
  SalvarNota(nota);
}

std::string TNFeConsulta::MontarMsgLog() {
  return preencherModelo(
      "Versão Layout: %s \r\nIdentificador: %s \r\nAmbiente: %s \r\nVersão Aplicativo: %s \r\nStatus Código: %s "
      "\r\nStatus Descrição: %s \r\nUF: %s \r\nChave Acesso: %s \r\nRecebimento: %s \r\nProtocolo: %s \r\nDigest "
      "Value: %s \r\n",
      {Fversao, FNFeChave, TipoAmbienteToStr(FTpAmb), FverAplic, std::to_string(FcStat), FXMotivo, siglaUF(FcUF),
       FNFeChave, FormatDateTime("dd/mm/yyyy hh:nn:ss", FDhRecbto), FProtocolo, FRetorno->protNFe.digVal});
}

std::string TNFeConsulta::MontarPrefixoArquivo() { return trim(FNFeChave); }

}  // namespace talvora::fiscal

namespace talvora::fiscal {

namespace {

// The n-th (from 0) element `tag` of a text, whole; "" when there is none. The
// elements looked for here never nest in themselves.
std::string elementoDeOrdem(const std::string& texto, const std::string& tag, int n) {
  // The position moves past each closing tag before the next search, so counting goes on behind
  // the element just passed: asking for number 1 in "<evento>a</evento><evento>b</evento>" returns
  // the second one, tags included.
  size_t pos = 0;
  for (int i = 0;; ++i) {
    size_t inicio = texto.find("<" + tag, pos);
    while (inicio != std::string::npos) {
      // A longer name that begins alike must not match: a search for "evento" has to pass over
      // "<eventoX>". Only ">", a blank or "/" may follow the name.
      const char depois = inicio + tag.size() + 1 < texto.size() ? texto[inicio + tag.size() + 1] : '\0';
      if (depois == '>' || depois == ' ' || depois == '/') break;
      inicio = texto.find("<" + tag, inicio + 1);
    }
    if (inicio == std::string::npos) return {};
    const std::string fecha = "</" + tag + ">";
    const size_t fim = texto.find(fecha, inicio);
    if (fim == std::string::npos) return {};
    if (i == n) return texto.substr(inicio, fim + fecha.size() - inicio);
    pos = fim + fecha.size();
  }
}

// The same three codes decide in a query and in the answer to a batch whether an event stands. Any
// other code, a duplicate included, is not a registration.
bool eventoRegistrado(int cStat) { return cStat == 135 || cStat == 136 || cStat == 155; }

// The text of the first element `tag` that holds no element of its own; "" when none.
std::string valorDe(const std::string& texto, const std::string& tag) {
  // Matches the tag without attributes only. Empty text may mean a missing element or an empty
  // one; the callers treat both alike.
  const std::string abre = "<" + tag + ">", fecha = "</" + tag + ">";
  const size_t a = texto.find(abre);
  if (a == std::string::npos) return {};
  const size_t b = texto.find(fecha, a + abre.size());
  return b == std::string::npos ? std::string() : texto.substr(a + abre.size(), b - a - abre.size());
}

}  // namespace

// Searches the last query's answer for a registered event of this key, type and sequence. It
// returns the registration's infEvento as text and puts the event itself in the last argument;
// when nothing matches both are empty. Working on the text keeps the signed parts exactly as they
// were.
std::string TNFeConsulta::RegistroDeEvento(const std::string& chave, TfscTpEvento tipo, int nSeqEvento,
                                           std::string& evento) const {
  evento.clear();
  const std::string codigo = TpEventoToStr(tipo);
  for (int k = 0;; ++k) {
    const std::string proc = elementoDeOrdem(FPRetWS, "procEventoNFe", k);
    if (proc.empty()) return {};
    // Both the event and its registration contain an infEvento, so the search goes into retEvento
    // first; otherwise the one of the event would be found.
    const std::string registro = elementoDeOrdem(elementoDeOrdem(proc, "retEvento", 0), "infEvento", 0);
    long long seq = 0, cStat = 0;
    if (ApenasDigitos(valorDe(registro, "chNFe")) != ApenasDigitos(chave) || valorDe(registro, "tpEvento") != codigo ||
        !tryStrToInt(trim(valorDe(registro, "nSeqEvento")), seq) || seq != nSeqEvento ||
        !tryStrToInt(trim(valorDe(registro, "cStat")), cStat) || !eventoRegistrado(static_cast<int>(cStat)))
      continue;
    // Taken only after a full match, so an event that was looked at and passed over never reaches
    // the caller.
    evento = elementoDeOrdem(proc, "evento", 0);
    return registro;
  }
}

// ---------------------------------------------------------------- TNFeEnvEvento

TNFeEnvEvento::TNFeEnvEvento(TOrvaNFe& AOwner, TEventoNFe& AEvento) : TNFeWebService(AOwner), FEvento(AEvento) {
  TNFeEnvEvento::Clear();
}

// The batch of events is the caller's object and is not touched; the batch number stays as well.
void TNFeEnvEvento::Clear() {
  TNFeWebService::Clear();
  FPStatus = stNFeEvento;
  FPLayout = LayNFeEvento;
  FPArqEnv = "ped-eve";
  FPArqResp = "eve";
  FcStat = 0;
  FxMotivo.clear();
  FCNPJ.clear();
  FTpAmb = FPConfiguracoesNFe.WebServices().Ambiente();
  FEventoRetorno = std::make_unique<TRetEventoNFe>();
}

// The first event decides address, layout, environment and CNPJ for the whole batch, so events
// that belong to different authorities need separate batches.
void TNFeEnvEvento::DefinirURL() {
  if (FEvento.Evento.Count() == 0) throw EOrvaNFeException("ERRO: Nenhum Evento adicionado ao Lote");
  const TInfEvento& primeiro = FEvento.Evento.Items(0).InfEvento;
  // Set again on each call, because an earlier batch may have left one of the other two layouts
  // here.
  FPLayout = LayNFeEvento;
  double versao = VersaoDFToDbl(FPConfiguracoesNFe.Geral().VersaoDF);
  FCNPJ = primeiro.CNPJ;
  FTpAmb = primeiro.tpAmb;
  FPAmbienteDoPedido = FTpAmb;
  bool ok = false;
  const TfscModeloDF modelo = StrToModeloDF(ok, ModeloDaChave(primeiro.chNFe));
  // Takes contingency into account. It is replaced by "AN" below for the kinds that the national
  // environment receives.
  std::string sessao = ChaveUF(LerChaveAcesso(primeiro.chNFe).uf);
  const TfscTpEvento tipo = primeiro.tpEvento;
  // Three destinations: this one combination has a layout of its own; correction letters,
  // cancellations and the four extension events go to the state; all others, such as the
  // recipient's confirmations, go to the national environment.
  if (tipo == teEPECNFe && FPConfiguracoesNFe.WebServices().UFCodigo() == 35 &&
      FPConfiguracoesNFe.Geral().ModeloDF() == moNFCe) {
    FPLayout = LayNFCeEPEC;
  } else if (tipo != teCCe && tipo != teCancelamento && tipo != tePedProrrog1 && tipo != tePedProrrog2 &&
             tipo != teCanPedProrrog1 && tipo != teCanPedProrrog2) {
    FPLayout = LayNFeEventoAN;
    sessao = "AN";
  }
  FPURL.clear();
  FPDFeOwner.LerServicoDeParams(ModeloDFToPrefixo(ok ? modelo : moNFe), sessao, FTpAmb, LayOutToServico(FPLayout),
                                versao, FPURL, FPServico, FPSoapAction);
  FPVersaoServico = FPDFeOwner.VersaoParaTexto(versao);
}

void TNFeEnvEvento::DefinirServicoEAction() {
  const std::string p = MontarPrefixoWsdl();
  if (FPConfiguracoesNFe.Geral().VersaoDF < ve400) {
    FPServico = p + "RecepcaoEvento";
    FPSoapAction = FPServico;
    return;
  }
  if (FPServico.empty()) FPServico = p + "NFeRecepcaoEvento4";
  if (FPSoapAction.empty()) FPSoapAction = FPServico + "/nfeRecepcaoEvento";
}

// Generates the batch from copies of the caller's events, cuts it into single events, signs each
// one, puts them together again and validates the result. The caller's events receive only their
// generated Ids.
void TNFeEnvEvento::DefinirDadosMsg() {
  TEventoNFe lote;
  lote.idLote = idLote;
  for (const TInfEventoCollectionItem& origem : FEvento.Evento) {
    TInfEvento& e = lote.Evento.Add().InfEvento;
    e = origem.InfEvento;
    // One batch has one environment, so that of the first event is applied to all.
    e.tpAmb = FTpAmb;
    e.SetcOrgao(origem.InfEvento.cOrgao());
  }
  lote.Versao = FPVersaoServico;
  ConfigurarGerador(lote.Gerador.Opcoes);
  lote.GerarXML();
  const std::string& xml = lote.Gerador.ArquivoFormatoXML;

  const size_t primeiroEvento = xml.find("<evento ");
  // Everything in front of the first event, such as the opening of the batch and its number. The
  // closing tag is written again at the end, because the part cut out below does not contain it.
  const std::string cabeca = xml.substr(0, primeiroEvento);
  const std::string conteudo = ConteudoDaTagSoap(xml, "envEvento");
  const size_t inicio = conteudo.find("<evento ");
  std::string eventos = inicio == std::string::npos ? std::string() : conteudo.substr(inicio);

  // Each event carries its own signature, over its own infEvento.
  std::string assinados;
  for (size_t fim; !eventos.empty() && (fim = eventos.find("</evento>")) != std::string::npos;) {
    const std::string evento = eventos.substr(0, fim + 9);
    eventos.erase(0, fim + 9);
    // The signer leaves its result in FPDadosMsg, so that member is used as a workspace here. Each
    // result is collected before the next signature replaces it, and the finished batch is
    // assigned after the loop.
    AssinarDadosMsg(evento, "evento", "infEvento", "Falha ao assinar o Envio de Evento ");
    assinados += FPDadosMsg;
  }
  // A declaration the signer put in front goes before the whole batch.
  std::string declaracao;
  // Three events signed with a declaration each would leave three of them in the middle of the
  // batch. All are cut out and the first is kept for the front.
  for (size_t d; (d = assinados.find("?>")) != std::string::npos;) {
    const size_t abre = assinados.rfind("<?xml", d);
    if (declaracao.empty())
      declaracao =
          assinados.substr(abre == std::string::npos ? 0 : abre, d + 2 - (abre == std::string::npos ? 0 : abre));
    assinados.erase(abre == std::string::npos ? 0 : abre, d + 2 - (abre == std::string::npos ? 0 : abre));
  }
  FPDadosMsg = declaracao + cabeca + assinados + "</envEvento>";

  // A batch goes out only as its schema takes it, as a document does: a
  // cancellation without the protocol it cancels never reaches the authority.
  // The kind's own schema checks the event's details too (the batch's skips
  // them), where the package has one.
  FPMsg.clear();
  const double versao = TextoParaRealPadrao(FPVersaoServico, 0);
  std::string schema;
  if (const std::string proprio = schemaDoTipoDeEvento(FPDadosMsg); !proprio.empty()) {
    double versaoPropria = versao;
    schema = FPOrvaNFe.LocalizarSchema(proprio, versaoPropria);
  }
  // Reached when the batch mixes kinds, has a kind without a schema of its own, or that schema was
  // not found; the schema of the batch's layout is used then.
  if (schema.empty()) schema = FPOrvaNFe.GerarNomeArqSchema(FPLayout, versao);
  if (!schema.empty() && !FPDFeOwner.SSL()->Validar(FPDadosMsg, schema, FPMsg))
    throw EOrvaNFeException("Falha na validação dos dados do evento: " + FPMsg);

  // The Ids arise while the batch is generated and are copied back by position, which works
  // because the copies were added in the order of the originals. TratarResposta needs them to name
  // the files.
  for (int i = 0; i < FEvento.Evento.Count() && i < lote.Evento.Count(); ++i)
    FEvento.Evento.Items(i).InfEvento.id = lote.Evento.Items(i).InfEvento.id;
}

// Two separate settings govern the two files: the general one for the message, the web service one
// for the full envelope, which gets "-soap" in its name. Both go to the folder of the first
// event's kind.
void TNFeEnvEvento::gravarNaPastaDeEventos(const std::string& stem, const std::string& documento,
                                           const std::string& envelope) {
  if (stem.empty() || FEvento.Evento.Count() == 0) return;
  const std::string pasta =
      FPConfiguracoesNFe.Arquivos().GetPathEvento(FEvento.Evento.Items(0).InfEvento.tpEvento, FCNPJ, 0);
  const std::string prefixo = MontarPrefixoArquivo() + FPMarcaDoEnvio + "-" + stem;
  if (FPConfiguracoes.Geral().Salvar) FPDFeOwner.Gravar(prefixo + ".xml", documento, pasta, true);
  if (FPConfiguracoes.WebServices().Salvar) FPDFeOwner.Gravar(prefixo + "-soap.xml", envelope, pasta, true);
}

void TNFeEnvEvento::GravarArquivosEnvio() { gravarNaPastaDeEventos(FPArqEnv, FPDadosMsg, FPEnvelopeSoap); }

// The ending holds type and sequence because one key can have several events waiting: its second
// correction letter ends in "-110110-2-eve.xml" and does not replace the first.
TCopiasDeEnvio TNFeEnvEvento::CopiasDeEvento(const TInfEvento& AEvento) const {
  return TCopiasDeEnvio::DosEventos(FPConfiguracoes.Arquivos(),
                                    "-" + TpEventoToStr(AEvento.tpEvento) + "-" + std::to_string(AEvento.nSeqEvento) + "-eve.xml");
}

void TNFeEnvEvento::TransmitirEnvelope() {
  // The copies are stored before the transmission, so an event whose answer gets lost can still be
  // settled later. The event at position i of the message must be the one at position i of the
  // list.
  for (int i = 0; i < FEvento.Evento.Count(); ++i) {
    const TInfEvento& ev = FEvento.Evento.Items(i).InfEvento;
    CopiasDeEvento(ev).Guardar(ev.chNFe, elementoDeOrdem(FPDadosMsg, "evento", i));
  }
  TNFeWebService::TransmitirEnvelope();
}

// Returns a position in the answer, or -1 when the event has no result there. That position also
// serves to find the same result in the text of FPRetWS.
int TNFeEnvEvento::resultadoDoEvento(const TInfEvento& ev) const {
  // Two events of one key (a correction letter and its successor) each take
  // their own registration: the key alone would give both the first.
  const TRetEventoNFe& r = *FEventoRetorno;
  for (int j = 0; j < r.retEvento.Count(); ++j) {
    const TRetInfEvento& reg = r.retEvento.Items(j).RetInfEvento;
    if (reg.chNFe == ev.chNFe && reg.tpEvento == ev.tpEvento && reg.nSeqEvento == ev.nSeqEvento) return j;
  }
  return -1;
}

// Takes over events that a query showed to be registered. It composes the request and the answer
// that a send would have produced and lets TratarResposta handle them, so files, copies and
// results come out the same way. Both lists run parallel to the events; a short list or an empty
// entry falls back to the last send.
void TNFeEnvEvento::AssumirRegistros(const std::vector<std::string>& eventos,
                                     const std::vector<std::string>& registros) {
  const std::string versao = FPOrvaNFe.LerVersaoDeParams(LayNFeEvento);
  const std::string ns = FPDFeOwner.GetNameSpaceURI();
  // The registrations stand for the batch's answer: the batch's environment
  // is the events' own, as a send would have taken it (DefinirURL).
  if (FEvento.Evento.Count() > 0) FPAmbienteDoPedido = FEvento.Evento.Items(0).InfEvento.tpAmb;
  std::string pedido = "<envEvento versao=\"" + versao + "\" xmlns=\"" + ns + "\"><idLote>" + std::to_string(idLote) +
                       "</idLote>";
  std::string resultados, primeiro;
  // The loop still reads the old FPDadosMsg, FPRetWS and parsed answer for its fallbacks, so these
  // are replaced only after it.
  for (int i = 0; i < FEvento.Evento.Count(); ++i) {
    const bool registrado = i < static_cast<int>(registros.size()) && !registros[i].empty();
    const std::string evento = i < static_cast<int>(eventos.size()) && !eventos[i].empty()
                                   ? eventos[i]
                                   : elementoDeOrdem(FPDadosMsg, "evento", i);
    pedido += evento;
    // The procEventoNFe file is named after the Id of the event registered.
    const size_t id = evento.find("Id=\"");
    if (id != std::string::npos) {
      // The 4 steps over the characters of Id=" so that the value alone is kept.
      const size_t fim = evento.find('"', id + 4);
      if (fim != std::string::npos) FEvento.Evento.Items(i).InfEvento.id = evento.substr(id + 4, fim - id - 4);
    }
    std::string registro;
    if (registrado) {
      registro = registros[i];
    } else if (const int j = resultadoDoEvento(FEvento.Evento.Items(i).InfEvento); j >= 0) {
      registro = elementoDeOrdem(elementoDeOrdem(FPRetWS, "retEvento", j), "infEvento", 0);
    }
    // An event without a registration stays in the request but has no result in the answer, and
    // TratarResposta then refuses the whole batch.
    if (registro.empty()) continue;
    if (primeiro.empty()) primeiro = registro;
    resultados += "<retEvento versao=\"" + versao + "\">" + registro + "</retEvento>";
  }
  pedido += "</envEvento>";
  // The fields at the head of the answer are borrowed from the first registration; one that is
  // empty there is left out instead of being written as an empty element.
  const auto campo = [&](const std::string& tag) {
    const std::string valor = valorDe(primeiro, tag);
    return valor.empty() ? valor : "<" + tag + ">" + valor + "</" + tag + ">";
  };
  const std::string resposta = "<retEnvEvento versao=\"" + versao + "\" xmlns=\"" + ns + "\"><idLote>" +
                               std::to_string(idLote) + "</idLote>" + campo("tpAmb") + campo("verAplic") +
                               campo("cOrgao") + "<cStat>128</cStat><xMotivo>Lote de Evento Processado</xMotivo>" +
                               resultados + "</retEnvEvento>";
  FPDadosMsg = pedido;
  // Wrapped in one of the element names that TratarResposta looks for.
  FPRetornoWS = "<nfeResultMsg>" + resposta + "</nfeResultMsg>";
  FEventoRetorno = std::make_unique<TRetEventoNFe>();
  // Tells TratarResposta to skip the schema check for this composed answer. It is reset on both
  // ways out, or the next real answer would go unchecked.
  FAssumindoRegistros = true;
  try {
    TratarResposta();
  } catch (...) {
    FAssumindoRegistros = false;
    throw;
  }
  FAssumindoRegistros = false;
}

void TNFeEnvEvento::GravarArquivosResposta() { gravarNaPastaDeEventos(FPArqResp, FPRetWS, FPRetornoWS); }

bool TNFeEnvEvento::TratarResposta() {
  FEvento.idLote = idLote;
  FPRetWS =
      PrimeiraTagPreenchida({"nfeRecepcaoEventoResult", "nfeRecepcaoEventoNFResult", "nfeResultMsg"}, FPRetornoWS);
  ConferirRetornoVazio();
  const std::string texto = RetornoDecodificado();
  // The answer built from registrations a consultation showed was checked
  // as the consultation's.
  if (!FAssumindoRegistros) ConferirSchemaDaResposta(texto, "retEnvEvento");
  // A processed batch answers each of its events once, by key, type and
  // sequence: a result of another event, two for one, or none for one is
  // not this batch's answer.
  {
    TRetEventoNFe lido;
    lido.Leitor.Arquivo = texto;
    if (lido.LerXml()) ConferirAmbiente(lido.tpAmb, "lote de eventos");
    for (const TRetInfEventoCollectionItem& item : lido.retEvento)
      ConferirAmbiente(item.RetInfEvento.tpAmb, "resultado do evento " + item.RetInfEvento.chNFe);
    if (lido.cStat == 128) {
      // Counts the results per event, in the order of the batch: after the loop each entry must be
      // exactly 1. A second result is refused at once, a missing one in the loop that follows.
      std::vector<int> resultados(FEvento.Evento.Count(), 0);
      for (const TRetInfEventoCollectionItem& item : lido.retEvento) {
        const TRetInfEvento& reg = item.RetInfEvento;
        int i = 0;
        while (i < FEvento.Evento.Count() && !(FEvento.Evento.Items(i).InfEvento.chNFe == reg.chNFe &&
                                               FEvento.Evento.Items(i).InfEvento.tpEvento == reg.tpEvento &&
                                               FEvento.Evento.Items(i).InfEvento.nSeqEvento == reg.nSeqEvento))
          ++i;
        const std::string qual =
            reg.chNFe + " " + TpEventoToStr(reg.tpEvento) + " sequência " + std::to_string(reg.nSeqEvento);
        if (i == FEvento.Evento.Count())
          RecusarResposta("resultado do evento " + qual + ", que não estava no lote", kRespostaDeOutroEvento);
        if (++resultados[i] > 1) RecusarResposta("dois resultados do evento " + qual, kRespostaForaDoPadrao);
      }
      for (int i = 0; i < FEvento.Evento.Count(); ++i)
        if (resultados[i] == 0)
          RecusarResposta("lote processado sem o resultado do evento " + FEvento.Evento.Items(i).InfEvento.chNFe,
                          kRespostaDeOutroEvento);
    }
  }
  // Read again into the member only now, so a refused answer leaves the earlier result in place.
  TRetEventoNFe& r = *FEventoRetorno;
  r.Leitor.Arquivo = texto;
  r.LerXml();
  FcStat = r.cStat;
  FxMotivo = r.xMotivo;
  FPMsg = FxMotivo;
  FTpAmb = r.tpAmb;
  // A batch refused as a whole registered none of its events: nothing is
  // left to settle.
  if (FcStat != 128) {
    // A status of 0 means that none was read, which settles nothing, so the copies stay.
    if (FcStat > 0)
      for (const TInfEventoCollectionItem& item : FEvento.Evento)
        CopiasDeEvento(item.InfEvento).Descartar(item.InfEvento.chNFe);
    return false;
  }

  const std::string versao = FPOrvaNFe.LerVersaoDeParams(LayNFeEvento);
  for (int i = 0; i < FEvento.Evento.Count(); ++i) {
    TInfEventoCollectionItem& item = FEvento.Evento.Items(i);
    const TInfEvento& ev = item.InfEvento;
    const int j = resultadoDoEvento(ev);
    if (j < 0) continue;
    TRetInfEvento& reg = r.retEvento.Items(j).RetInfEvento;
    TRetInfEvento& ret = item.RetInfEvento;
    ret.tpAmb = reg.tpAmb;
    ret.nProt = reg.nProt;
    ret.dhRegEvento = reg.dhRegEvento;
    ret.cStat = reg.cStat;
    ret.xMotivo = reg.xMotivo;
    if (!eventoRegistrado(reg.cStat)) {
      // Without a registration there is no event document to offer, so a text left from an earlier
      // attempt is removed.
      reg.XML.clear();
      ret.XML.clear();
      // A duplicate says an earlier event of the key may stand: its copy
      // stays until a consultation settles it.
      if (reg.cStat != kCStatDuplicidadeEvento) CopiasDeEvento(ev).Descartar(ev.chNFe);
      continue;
    }
    // The event as it was sent, found by its position in the message.
    const std::string evento = elementoDeOrdem(FPDadosMsg, "evento", i);
    // Puts the registered event together from pieces of the sent text and of the answer, without
    // generating anything again, so that the signature still fits. SignedInfo, SignatureValue and
    // KeyInfo must stand in this order in an XML signature.
    const std::string proc = "<procEventoNFe versao=\"" + versao + "\" xmlns=\"" + FPDFeOwner.GetNameSpaceURI() +
                             "\"><evento versao=\"" + versao + "\">" + elementoDeOrdem(evento, "infEvento", 0) +
                             "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\">" +
                             elementoDeOrdem(evento, "SignedInfo", 0) + elementoDeOrdem(evento, "SignatureValue", 0) +
                             elementoDeOrdem(evento, "KeyInfo", 0) + "</Signature></evento><retEvento versao=\"" +
                             versao + "\">" + elementoDeOrdem(elementoDeOrdem(FPRetWS, "retEvento", j), "infEvento", 0) +
                             "</retEvento></procEventoNFe>";
    if (FPConfiguracoesNFe.Arquivos().Salvar) {
      const std::string pasta = PastaComBarraFinal(
          FPConfiguracoesNFe.Arquivos().GetPathEvento(FEvento.Evento.Items(0).InfEvento.tpEvento, ev.CNPJ, 0));
      // The Id loses its letters, which leaves the digits of type, key and sequence as the name.
      // It was set when the batch was generated or taken over.
      const std::string nome = pasta + ApenasDigitos(ev.id) + "-procEventoNFe.xml";
      FPDFeOwner.Gravar(nome, proc, "", true);
      reg.NomeArquivo = nome;
      ret.NomeArquivo = nome;
    }
    reg.XML = proc;
    ret.XML = proc;
    // The copy sent is dropped only once the registered event is stored.
    CopiasDeEvento(ev).Descartar(ev.chNFe);
  }
  // True means that the batch was processed, not that its events were registered: each event
  // carries its own status in RetInfEvento.
  return true;
}

std::string TNFeEnvEvento::MontarMsgLog() {
  const TRetEventoNFe& r = *FEventoRetorno;
  std::string texto = preencherModelo(
      "Versão Layout: %s \r\nAmbiente: %s \r\nVersão Aplicativo: %s \r\nStatus Código: %s \r\nStatus Descrição: %s "
      "\r\n",
      {r.versao, TipoAmbienteToStr(r.tpAmb), r.verAplic, std::to_string(r.cStat), r.xMotivo});
  if (r.retEvento.Count() > 0)
    texto += "Recebimento: " + dataHoraOuVazio(r.retEvento.Items(0).RetInfEvento.dhRegEvento) + " \r\n";
  return texto;
}

std::string TNFeEnvEvento::MontarPrefixoArquivo() { return std::to_string(idLote); }

std::string TNFeEnvEvento::MontarMarcaDoEnvio() {
  return MarcaUnica(FEvento.Evento.Count() > 0 ? ApenasDigitos(FEvento.Evento.Items(0).InfEvento.chNFe) : "");
}

}  // namespace talvora::fiscal

namespace talvora::fiscal {

// ---------------------------------------------------------------- TNFeInutilizacao

TNFeInutilizacao::TNFeInutilizacao(TOrvaNFe& AOwner) : TNFeWebService(AOwner) { TNFeInutilizacao::Clear(); }

// The range to be voided, its issuer and the justification are the caller's and stay; only the
// outcome is cleared.
void TNFeInutilizacao::Clear() {
  TNFeWebService::Clear();
  FPStatus = stNFeInutilizacao;
  FPLayout = LayNfeInutilizacao;
  FPArqEnv = "ped-inu";
  FPArqResp = "inu";
  Fversao.clear();
  FverAplic.clear();
  FcStat = 0;
  FxMotivo.clear();
  FdhRecbto = 0;
  Protocolo.clear();
  FXML_ProcInutNFe.clear();
  FTpAmb = FPConfiguracoesNFe.WebServices().Ambiente();
  FcUF = FPConfiguracoesNFe.WebServices().UFCodigo();
}

// The text is trimmed before it is measured, and it is measured in characters, not bytes: an
// accented letter takes two bytes in UTF-8 but counts as one. A text that is refused leaves the
// former justification unchanged.
void TNFeInutilizacao::SetJustificativa(const std::string& AValue) {
  const std::string j = trim(AValue);
  if (j.empty()) {
    LevantarExcecao("Informar uma Justificativa para Inutilização de numeração da Nota Fiscal Eletronica");
  } else if (utf8Length(j) < 15) {
    LevantarExcecao(
        "A Justificativa para Inutilização de numeração da Nota Fiscal Eletronica deve ter no minimo 15 caracteres");
  }
  FJustificativa = j;
}

// Always uses the configured state, whatever the form of issue, so contingency does not redirect a
// voiding. An unknown model raises here instead of falling back to NF-e as a key query does.
void TNFeInutilizacao::DefinirURL() {
  FPVersaoServico.clear();
  FPURL.clear();
  bool ok = false;
  const TfscModeloDF modelo = StrToModeloDF(ok, std::to_string(Modelo));
  if (!ok) throw EOrvaNFeException("Modelo Inválido: " + std::to_string(Modelo));
  double versao = VersaoDFToDbl(FPConfiguracoesNFe.Geral().VersaoDF);
  FPDFeOwner.LerServicoDeParams(ModeloDFToPrefixo(modelo), FPConfiguracoesNFe.WebServices().UF(),
                                FPConfiguracoesNFe.WebServices().Ambiente(), LayOutToServico(LayNfeInutilizacao),
                                versao, FPURL, FPServico, FPSoapAction);
  FPVersaoServico = FPDFeOwner.VersaoParaTexto(versao);
}

void TNFeInutilizacao::DefinirServicoEAction() {
  const std::string p = MontarPrefixoWsdl();
  const TGeralConfNFe& geral = FPConfiguracoesNFe.Geral();
  if (geral.VersaoDF >= ve400) {
    if (FPServico.empty()) FPServico = p + "NFeInutilizacao4";
    if (FPSoapAction.empty()) FPSoapAction = FPServico + "/nfeInutilizacaoNF";
    return;
  }
  // The same combination of state, model, version and normal issue as in the key query. Here the
  // table's service name is kept when there is one, and the action is that name plus the
  // operation.
  if (FPConfiguracoesNFe.WebServices().UFCodigo() == 29 && Modelo == 55 && geral.VersaoDF == ve310 &&
      geral.FormaEmissao() == teNormal) {
    if (FPServico.empty()) FPServico = p + "NfeInutilizacao";
    FPSoapAction = FPServico + "/NfeInutilizacao";
  } else {
    FPServico = p + "NfeInutilizacao2";
    FPSoapAction = FPServico;
  }
}

void TNFeInutilizacao::DefinirDadosMsg() {
  TinutNFe pedido;
  ConfigurarGerador(pedido.Gerador.Opcoes);
  pedido.tpAmb = FPConfiguracoesNFe.WebServices().Ambiente();
  pedido.cUF = FPConfiguracoesNFe.WebServices().UFCodigo();
  pedido.ano = Ano;
  pedido.CNPJ = CNPJ;
  pedido.modelo = Modelo;
  pedido.serie = Serie;
  pedido.nNFIni = NumeroInicial;
  pedido.nNFFin = NumeroFinal;
  pedido.xJust = FJustificativa;
  pedido.Versao = FPVersaoServico;
  pedido.GerarXML();
  // The signer leaves the signed request in FPDadosMsg, so nothing more is assigned to it.
  AssinarDadosMsg(pedido.Gerador.ArquivoFormatoXML, "inutNFe", "infInut",
                  "Falha ao assinar Inutilização Nota Fiscal Eletrônica ");
  // The Id exists only once the XML has been generated. Its digits are the prefix of this call's
  // files, so they cannot be named before this step.
  ID = pedido.ID;
}

std::string TNFeInutilizacao::pastaInutilizacao() {
  TArquivosConfNFe& arquivos = FPConfiguracoesNFe.Arquivos();
  // An empty CNPJ stands for a folder that is not divided by issuer.
  return arquivos.GetPathInu(arquivos.SepararPorCNPJ ? CNPJ : std::string());
}

// The message is written twice when general saving is on: by the base class, and once more in the
// folder for voided numbers. The answer is handled in the same way.
void TNFeInutilizacao::GravarArquivosEnvio() {
  TNFeWebService::GravarArquivosEnvio();
  if (FPConfiguracoes.Geral().Salvar)
    FPDFeOwner.Gravar(MontarPrefixoArquivo() + "-" + FPArqEnv + ".xml", FPDadosMsg, pastaInutilizacao(), true);
}

void TNFeInutilizacao::GravarArquivosResposta() {
  TNFeWebService::GravarArquivosResposta();
  if (FPConfiguracoes.Geral().Salvar)
    FPDFeOwner.Gravar(MontarPrefixoArquivo() + "-" + FPArqResp + ".xml", FPRetWS, pastaInutilizacao(), true);
}

bool TNFeInutilizacao::TratarResposta() {
  FPRetWS = PrimeiraTagPreenchida({"nfeInutilizacaoNF2Result", "nfeInutilizacaoNFResult", "nfeResultMsg"}, FPRetornoWS);
  ConferirRetornoVazio();
  const std::string texto = RetornoDecodificado();
  ConferirSchemaDaResposta(texto, "retInutNFe");
  TinutNFe resposta;
  resposta.Leitor.Arquivo = texto;
  // Only the answer part of this object is read, and that part has a reader of its own which needs
  // the text.
  resposta.RetInutNFe.Leitor.Arquivo = resposta.Leitor.Arquivo;
  resposta.RetInutNFe.LerXml();
  const TRetInutNFe& r = resposta.RetInutNFe;
  // The answer is this request's only when it is of its environment and,
  // once it voids (or says voided), names its range: issuer, year, model,
  // series, first and last number. A range it names is the one asked
  // whatever it answered.
  {
    // Both codes mean that the range is void, now or already, so the range must be confirmed field
    // by field. With any other code it is compared only when the answer names one.
    const bool anula = r.cStat == 102 || r.cStat == 563;
    const bool faixa = texto.find("nNFIni>") != std::string::npos || texto.find("<serie>") != std::string::npos;
    std::string diferente;
    // The answer gives the year with two digits: a request for 2025 is matched with 25, as 2025 %
    // 100 is 25. FJustificativa is not compared.
    if (r.tpAmb != FPConfiguracoesNFe.WebServices().Ambiente())
      diferente = "ambiente " + TipoAmbienteToStr(r.tpAmb);
    else if ((anula || faixa) && (ApenasDigitos(r.CNPJ) != CNPJ || r.ano != Ano % 100 || r.Modelo != Modelo ||
                                  r.Serie != Serie || r.nNFIni != NumeroInicial || r.nNFFin != NumeroFinal))
      diferente = "CNPJ " + r.CNPJ + ", ano " + std::to_string(r.ano) + ", modelo " + std::to_string(r.Modelo) +
                  ", série " + std::to_string(r.Serie) + ", números " + std::to_string(r.nNFIni) + " a " +
                  std::to_string(r.nNFFin);
    if (!diferente.empty()) RecusarResposta("inutilização respondida com " + diferente, kRespostaDeOutraFaixa);
  }
  Fversao = r.versao;
  FTpAmb = r.tpAmb;
  FverAplic = r.verAplic;
  FcStat = r.cStat;
  FxMotivo = r.xMotivo;
  FcUF = r.cUF;
  FdhRecbto = r.dhRecbto;
  Protocolo = r.nProt;
  FPMsg = FxMotivo;

  if (FcStat == 102 || FcStat == 563) {
    // Request and answer are joined under one root with a single declaration at the front, so the
    // one of the request is removed.
    FXML_ProcInutNFe = std::string(kDeclaracaoXmlUtf8) + "<ProcInutNFe versao=\"" + FPVersaoServico + "\" xmlns=\"" +
                       FPDFeOwner.GetNameSpaceURI() + "\">" + XmlSemDeclaracao(FPDadosMsg) + FPRetWS + "</ProcInutNFe>";
    // The name is set even when saving is off; it alone does not prove that the file exists.
    NomeArquivo = PastaComBarraFinal(pastaInutilizacao()) + MontarPrefixoArquivo() + "-procInutNFe.xml";
    if (FPConfiguracoesNFe.Arquivos().Salvar) FPDFeOwner.Gravar(NomeArquivo, FXML_ProcInutNFe, "", true);
  }
  // A range that was void already (563) yields its document above, yet the call itself reports
  // false, since it voided nothing.
  return FcStat == 102;
}

std::string TNFeInutilizacao::MontarMsgLog() {
  return preencherModelo(
      "Versão Layout: %s \r\nAmbiente: %s \r\nVersão Aplicativo: %s \r\nStatus Código: %s \r\nStatus Descrição: %s "
      "\r\nUF: %s \r\nRecebimento: %s \r\n",
      {Fversao, TipoAmbienteToStr(FTpAmb), FverAplic, std::to_string(FcStat), FxMotivo, siglaUF(FcUF),
       dataHoraOuVazio(FdhRecbto)});
}

std::string TNFeInutilizacao::MontarPrefixoArquivo() { return trim(ApenasDigitos(ID)); }

}  // namespace talvora::fiscal

namespace talvora::fiscal {

// ---------------------------------------------------------------- TNFeStatusServico

TNFeStatusServico::TNFeStatusServico(TOrvaNFe& AOwner) : TNFeWebService(AOwner) { TNFeStatusServico::Clear(); }

void TNFeStatusServico::Clear() {
  TNFeWebService::Clear();
  FPStatus = stNFeStatusServico;
  FPLayout = LayNfeStatusServico;
  FPArqEnv = "ped-sta";
  FPArqResp = "sta";
  Fversao.clear();
  FverAplic.clear();
  FcStat = 0;
  FxMotivo.clear();
  FdhRecbto = 0;
  FTMed = 0;
  FdhRetorno = 0;
  FxObs.clear();
  FtpAmb = FPConfiguracoesNFe.WebServices().Ambiente();
  FcUF = FPConfiguracoesNFe.WebServices().UFCodigo();
}

// The base class's address step has emptied service and action before the lookup, so from 4.00 on
// the tests for empty ask whether the table supplied a name.
void TNFeStatusServico::DefinirServicoEAction() {
  const std::string p = MontarPrefixoWsdl();
  const TGeralConfNFe& geral = FPConfiguracoesNFe.Geral();
  if (geral.VersaoDF >= ve400) {
    if (FPServico.empty()) FPServico = p + "NFeStatusServico4";
    if (FPSoapAction.empty()) FPSoapAction = FPServico + "/nfeStatusServicoNF";
    return;
  }
  // The same exception as in the key query, but with the model taken from the configuration, as no
  // document is involved here.
  if (FPConfiguracoesNFe.WebServices().UFCodigo() == 29 && geral.ModeloDF() == moNFe && geral.VersaoDF == ve310 &&
      geral.FormaEmissao() == teNormal) {
    FPServico = p + "NfeStatusServico";
    FPSoapAction = FPServico + "/NfeStatusServicoNF";
  } else {
    FPServico = p + "NfeStatusServico2";
    FPSoapAction = FPServico;
  }
}

void TNFeStatusServico::DefinirDadosMsg() {
  TConsStatServ pedido;
  pedido.tpAmb = FPConfiguracoesNFe.WebServices().Ambiente();
  FPAmbienteDoPedido = pedido.tpAmb;
  pedido.cUF = FPConfiguracoesNFe.WebServices().UFCodigo();
  pedido.Versao = FPVersaoServico;
  ConfigurarGerador(pedido.Gerador.Opcoes);
  pedido.GerarXML();
  FPDadosMsg = pedido.Gerador.ArquivoFormatoXML;
}

// Reads into a local object and copies all its fields, so the answer itself is not kept once the
// call ends.
bool TNFeStatusServico::TratarResposta() {
  FPRetWS =
      PrimeiraTagPreenchida({"nfeStatusServicoNF2Result", "NfeStatusServicoNFResult", "nfeResultMsg"}, FPRetornoWS);
  ConferirRetornoVazio();
  TRetConsStatServ r;
  r.Leitor.Arquivo = RetornoDecodificado();
  if (r.LerXml()) ConferirAmbiente(r.tpAmb, "situação do serviço");
  Fversao = r.versao;
  FtpAmb = r.tpAmb;
  FverAplic = r.verAplic;
  FcStat = r.cStat;
  FxMotivo = r.xMotivo;
  FcUF = r.cUF;
  FTMed = r.tMed;
  FdhRetorno = r.dhRetorno;
  FxObs = r.xObs;
  // May be moved back by one hour below. Dates count in days, so the difference times 24 and 60 is
  // in minutes, and 1.0 / 24 is an hour: with 15:00 received and 14:00 on the local clock, 60
  // exceeds 50 and 14:00 is kept. In summer time the value stays as received.
  FdhRecbto = r.dhRecbto;
  // The shared authority of Rio Grande do Sul answered an hour ahead outside
  // summer time.
  if (asciiLower(FPURL).find("svrs.rs.gov.br") != std::string::npos && FdhRecbto != 0 &&
      std::abs(Now() - FdhRecbto) * 24 * 60 > 50 && !HorarioVeraoUF(siglaUF(FcUF), FdhRecbto))
    FdhRecbto -= 1.0 / 24;
  // Always two parts, so the message ends in a line break when there is no observation.
  FPMsg = FxMotivo + "\r\n" + FxObs;
  // Writes to the shared configuration: the mean time is in seconds and the wait in milliseconds,
  // so 5 becomes 5000 and a negative value 0. TNFeRetRecepcao waits this long before its first
  // poll.
  if (FPConfiguracoesNFe.WebServices().AjustaAguardaConsultaRet)
    FPConfiguracoesNFe.WebServices().AguardarConsultaRet = static_cast<unsigned>(FTMed > 0 ? FTMed : 0) * 1000;
  return FcStat == 107;
}

std::string TNFeStatusServico::MontarMsgLog() {
  return preencherModelo(
      "Versão Layout: %s \r\nAmbiente: %s\r\nVersão Aplicativo: %s \r\nStatus Código: %s\r\nStatus Descrição: "
      "%s\r\nUF: %s\r\nRecebimento: %s\r\nTempo Médio: %s\r\nRetorno: %s\r\nObservação: %s\r\n",
      {Fversao, TipoAmbienteToStr(FtpAmb), FverAplic, std::to_string(FcStat), FxMotivo, siglaUF(FcUF),
       dataHoraOuVazio(FdhRecbto), std::to_string(FTMed), dataHoraOuVazio(FdhRetorno), FxObs});
}

std::string TNFeStatusServico::MontarMsgErro(const std::exception&) {
  // The exception's own text is not shown; the user gets the same sentence whatever went wrong.
  return "WebService Consulta Status serviço:\r\n- Inativo ou Inoperante tente novamente.";
}

}  // namespace talvora::fiscal

namespace talvora::fiscal {

// ---------------------------------------------------------------- TNFeConsultaCadastro

TNFeConsultaCadastro::TNFeConsultaCadastro(TOrvaNFe& AOwner) : TNFeWebService(AOwner) { TNFeConsultaCadastro::Clear(); }

// State and search key are kept, so a query can be prepared before Clear.
void TNFeConsultaCadastro::Clear() {
  TNFeWebService::Clear();
  FPStatus = stNFeCadastro;
  FPLayout = LayNfeCadastro;
  FPArqEnv = "ped-cad";
  FPArqResp = "cad";
  Fversao.clear();
  FverAplic.clear();
  FcStat = 0;
  FxMotivo.clear();
  FdhCons = 0;
  FcUF = FPConfiguracoesNFe.WebServices().UFCodigo();
  FRetConsCad = std::make_unique<TRetConsCad>();
}

// The registry is searched by one key at a time, so setting one of the three empties the others: a
// CNPJ followed by an IE leaves the IE alone. An empty value clears only its own field, so
// assigning blanks in any order does no harm to the one in use.
void TNFeConsultaCadastro::SetIE(const std::string& AValue) {
  if (!AValue.empty()) {
    FCNPJ.clear();
    FCPF.clear();
  }
  FIE = AValue;
}

void TNFeConsultaCadastro::SetCNPJ(const std::string& AValue) {
  if (!AValue.empty()) {
    FIE.clear();
    FCPF.clear();
  }
  FCNPJ = AValue;
}

void TNFeConsultaCadastro::SetCPF(const std::string& AValue) {
  if (!AValue.empty()) {
    FIE.clear();
    FCNPJ.clear();
  }
  FCPF = AValue;
}

namespace {

// Holds for exactly 4.00 and ignores the case of the state. The body element and the wrapping of
// the message both depend on this test and must change together.
bool mtNoLayout4(const TConfiguracoesNFe& c, const std::string& uf) {
  return c.Geral().VersaoDF == ve400 && asciiUpper(uf) == "MT";
}

}  // namespace

void TNFeConsultaCadastro::PrepararServico() {
  // Runs first, so the body element is saved and changed on top of the state that the base class
  // has prepared.
  TNFeWebService::PrepararServico();
  FOldBodyElement = FPBodyElement;
  // Mato Grosso's registry takes its own body element around the request.
  if (mtNoLayout4(FPConfiguracoesNFe, UF)) FPBodyElement = "consultaCadastro";
}

void TNFeConsultaCadastro::EncerrarServico() {
  TNFeWebService::EncerrarServico();
  // Without this the special body element would be used for a later query to another state as
  // well.
  FPBodyElement = FOldBodyElement;
}

void TNFeConsultaCadastro::DefinirURL() {
  FPVersaoServico.clear();
  FPURL.clear();
  double versao = VersaoDFToDbl(FPConfiguracoesNFe.Geral().VersaoDF);
  // The default is stored in the public field, so it also serves the header and the message of
  // this call and remains for later ones.
  if (UF.empty()) UF = FPConfiguracoesNFe.WebServices().UF();
  FPDFeOwner.LerServicoDeParams(FPDFeOwner.GetNomeModeloDFe(), UF, FPConfiguracoesNFe.WebServices().Ambiente(),
                                LayOutToServico(LayNfeCadastro), versao, FPURL, FPServico, FPSoapAction);
  FPVersaoServico = FPDFeOwner.VersaoParaTexto(versao);
}

void TNFeConsultaCadastro::DefinirServicoEAction() {
  const std::string p = MontarPrefixoWsdl();
  if (FPConfiguracoesNFe.Geral().VersaoDF < ve400) {
    FPServico = p + "CadConsultaCadastro2";
    FPSoapAction = FPServico;
    return;
  }
  if (FPServico.empty()) FPServico = p + "CadConsultaCadastro4";
  if (FPSoapAction.empty()) FPSoapAction = FPServico + "/consultaCadastro";
}

std::string TNFeConsultaCadastro::MontarCUFSoap() {
  // The header names the state being asked, not the issuer's; "sp" is raised to "SP" before its
  // code is looked up.
  return "<cUF>" + std::to_string(SiglaUFToCodigoUF(asciiUpper(UF))) + "</cUF>";
}

void TNFeConsultaCadastro::DefinirDadosMsg() {
  TConsCad pedido;
  // The registry's schema knows the states in capitals only.
  pedido.UF = asciiUpper(UF);
  pedido.IE = FIE;
  pedido.CNPJ = FCNPJ;
  pedido.CPF = FCPF;
  pedido.Versao = FPVersaoServico;
  ConfigurarGerador(pedido.Gerador.Opcoes);
  pedido.GerarXML();
  FPDadosMsg = pedido.Gerador.ArquivoFormatoXML;
  // The special body element has taken the place of the usual one, so the usual one is written
  // here, inside it, around the request.
  if (mtNoLayout4(FPConfiguracoesNFe, UF)) FPDadosMsg = "<nfeDadosMsg>" + FPDadosMsg + "</nfeDadosMsg>";
}

bool TNFeConsultaCadastro::TratarResposta() {
  FPRetWS = PrimeiraTagPreenchida({"consultaCadastro2Result", "nfeResultMsg"}, FPRetornoWS);
  ConferirRetornoVazio();
  // The answer is read straight into the member, so retained results always come from the latest
  // answer, whatever its status.
  TRetConsCad& r = *FRetConsCad;
  r.Leitor.Arquivo = RetornoDecodificado();
  r.LerXML();
  Fversao = r.versao;
  FverAplic = r.verAplic;
  FcStat = r.cStat;
  FxMotivo = r.xMotivo;
  FdhCons = r.dhCons;
  FcUF = r.cUF;
  FPMsg = FxMotivo;
  // Either code counts as success; the records found, if there are any, are in FRetConsCad.
  return FcStat == 111 || FcStat == 112;
}

std::string TNFeConsultaCadastro::MontarMsgLog() {
  return preencherModelo(
      "Versão Layout: %s \r\nVersão Aplicativo: %s \r\nStatus Código: %s \r\nStatus Descrição: %s \r\nUF: %s "
      "\r\nConsulta: %s \r\n",
      {Fversao, FverAplic, std::to_string(FcStat), FxMotivo, siglaUF(FcUF),
       FormatDateTime("dd/mm/yyyy hh:nn:ss", FdhCons)});
}

}  // namespace talvora::fiscal
