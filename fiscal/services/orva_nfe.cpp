/*
 * Runs the NF-e operations over documents, events and web services that one component owns. Enviar
 * signs, validates, transmits and then prints; cancellations and correction letters are turned
 * into entries of the shared event list and leave through EnviarEvento, so each of them replaces
 * what that list held. Service failures are mostly raised through GerarException, which returns
 * instead of raising when the log hook takes the error. The last part holds the rules for status
 * codes, schema choice, the contingency key and the lookup of service addresses.
 */
#include "fiscal/services/orva_nfe.h"

#include <charconv>
#include <cstdio>

#include "fiscal/common/chave_acesso.h"
#include "fiscal/common/codigo_uf.h"
#include "fiscal/common/dfe_exception.h"
#include "fiscal/document/fiscal_util.h"
#include "platform/text.h"
#include "platform/text_fill.h"

namespace talvora::fiscal {

namespace {

// The error texts in Enviar and EnviarEvento spell out both limits, so they must change together
// with these constants.
constexpr int kMaximoNFeNoLote = 50;
constexpr int kMaximoEventosNoLote = 20;

// vNF in cents, halves to the even neighbour.
long long CentavosPar(Currency valor) {
  // Dividing raw() by 100 gives cents. Raw 10050 leaves 100 cents and a remainder of 50, and stays
  // 100 because 100 is even; raw 10150 leaves 101 and 50, and goes up to 102.
  const long long raw = valor.raw();
  long long centavos = raw / 100;
  const long long resto = raw % 100;
  if (resto > 50 || (resto == 50 && centavos % 2 != 0)) ++centavos;
  return centavos;
}

// Modulo 11 check digit over the first 35 digits, each multiplied by the weight at its position. A
// shorter key gives 0, so the caller must pass all 35.
int DigitoChaveContingencia(const std::string& chave) {
  static constexpr std::string_view kPesos = "43298765432987654329876543298765432";
  const std::string digitos = ApenasDigitos(chave);
  if (digitos.size() < kPesos.size()) return 0;
  int soma = 0;
  for (size_t i = 0; i < kPesos.size(); ++i) soma += (digitos[i] - '0') * (kPesos[i] - '0');
  const int resto = soma % 11;
  // A sum of 102 leaves 3 and gives 8; a sum of 100 leaves 1 and gives 0, because 11 - 1 would
  // need two digits.
  return resto <= 1 ? 0 : 11 - resto;
}

}  // namespace

TOrvaNFe::TOrvaNFe() : TOrvaDFe(AdiarCriacao{}) {
  // The configuration must exist before the members below, which are built on this component. The
  // web services come after the documents and events, since they read them.
  Inicializar();
  FNotasFiscais = std::make_unique<TNotasFiscais>(this);
  FCartaCorrecao = std::make_unique<TCartaCorrecao>();
  FEventoNFe = std::make_unique<TEventoNFe>();
  FInutNFe = std::make_unique<TinutNFe>();
  FDownloadNFe = std::make_unique<TDownload>();
  FRetDistDFeInt = std::make_unique<TRetDistDFeInt>();
  FWebServices = CriarWebServicesNFe(*this);
  FRetDownloadNFe = std::make_unique<TRetDownloadNFe>();
}

TOrvaNFe::~TOrvaNFe() {
  // The report may have been linked to another component since, so its pointer is cleared only if
  // it still leads here. The field is written directly, so no setter runs on a component being
  // destroyed.
  if (FDANFE && FDANFE->FOrvaNFe == this) FDANFE->FOrvaNFe = nullptr;
  // The services read the documents and events: they go first.
  FWebServices.reset();
}

std::unique_ptr<TConfiguracoes> TOrvaNFe::CriarConfiguracoes() { return std::make_unique<TConfiguracoesNFe>(this); }

void TOrvaNFe::SetDANFE(TOrvaNFeDANFEClass* AValue) {
  if (AValue == FDANFE) return;
  TOrvaNFeDANFEClass* antigo = FDANFE;
  // The new pointer is stored before either report is told. If SetOrvaNFe calls back with the same
  // value, the test at the top ends the recursion.
  FDANFE = AValue;
  // The old report is released only if it still belongs to this component.
  if (antigo && antigo->OrvaNFe() == this) antigo->SetOrvaNFe(nullptr);
  if (AValue) AValue->SetOrvaNFe(this);
}

void TOrvaNFe::SetStatus(TStatusOrvaNFe stNewStatus) {
  // OnStatusChange fires on a real change only, after FStatus holds the new value.
  if (stNewStatus == FStatus) return;
  FStatus = stNewStatus;
  if (OnStatusChange) OnStatusChange(*this);
}

std::string TOrvaNFe::About() const { return "OrvaNFe Ver: 2.0.0a"; }

std::string TOrvaNFe::SchemaDoServico(const std::string& NomeServico) const {
  bool ok = false;
  const TLayOut layout = ServicoToLayOut(ok, NomeServico);
  // An unknown service name gives an empty stem, which GerarNomeArqSchema takes as "no schema".
  return ok ? SchemaNFeToStr(LayOutToSchema(layout)) : std::string();
}

std::string TOrvaNFe::GetNomeModeloDFe() const { return ModeloDFToPrefixo(Configuracoes().Geral().ModeloDF()); }

std::string TOrvaNFe::GetNameSpaceURI() const { return "http://www.portalfiscal.inf.br/nfe"; }

void TOrvaNFe::EnviarEmail(const std::string& sPara, const std::string& sAssunto, const std::string& sMensagem,
                           const std::vector<std::string>& sCC, const std::vector<std::string>& Anexos,
                           const std::string* StreamNFe, const std::string& NomeArq,
                           const std::vector<std::string>& sReplyTo) {
  SetStatus(stNFeEmail);
  try {
    TOrvaDFe::EnviarEmail(sPara, sAssunto, sMensagem, sCC, Anexos, StreamNFe, NomeArq, sReplyTo);
  } catch (...) {
    // The status must return to idle on failure too, or the component would go on showing that it
    // is sending mail.
    SetStatus(stIdle);
    throw;
  }
  SetStatus(stIdle);
}

// ---------------------------------------------------------------- sending

bool TOrvaNFe::Enviar(int ALote, bool Imprimir, std::optional<bool> Sincrono, bool Zipado) {
  return Enviar(std::to_string(ALote), Imprimir, Sincrono, Zipado);
}

bool TOrvaNFe::Enviar(const std::string& ALote, bool Imprimir, std::optional<bool> Sincrono, bool Zipado) {
  // This runs before the count checks, so even a refused call starts with the former send cleared.
  WebServices().LimparEnvio();
  const int quantidade = NotasFiscais().Count();
  if (quantidade <= 0) GerarException("ERRO: Nenhuma NF-e adicionada ao Lote");
  if (quantidade > kMaximoNFeNoLote)
    GerarException("ERRO: Conjunto de NF-e transmitidas (máximo de 50 NF-e) excedido. Quantidade atual: " +
                   std::to_string(quantidade));

  // Signing comes first so that Validar sees the documents already signed.
  NotasFiscais().Assinar();
  NotasFiscais().Validar();
  // Without an explicit choice, a lot of one document goes synchronously and a lot of two or more
  // does not. A given value wins whatever the count.
  const bool resultado = WebServices().Envia(ALote, Sincrono.value_or(quantidade == 1), Zipado);

  // Printing does not depend on the lot's result: each document is tested on its own, so the
  // confirmed ones are printed even when the call returned false.
  if (DANFE() && Imprimir)
    for (int i = 0; i < NotasFiscais().Count(); ++i)
      if (NotaFiscal& nota = NotasFiscais().Items(i); nota.Confirmada()) nota.Imprimir();
  return resultado;
}

bool TOrvaNFe::EnviarEvento(int idLote) {
  TInfEventoCollection& eventos = EventoNFe().Evento;
  if (eventos.Count() <= 0) GerarException("ERRO: Nenhum Evento adicionado ao Lote");
  if (eventos.Count() > kMaximoEventosNoLote)
    GerarException("ERRO: Conjunto de Eventos transmitidos (máximo de 20) excedido. Quantidade atual: " +
                   std::to_string(eventos.Count()));

  EventoNFe().idLote = idLote;
  for (TInfEventoCollectionItem& item : eventos) {
    TInfEvento& evento = item.InfEvento;
    // 0 stands for a sequence number not filled in; a number set by the caller is kept.
    if (evento.nSeqEvento == 0) evento.nSeqEvento = 1;
    evento.tpAmb = Configuracoes().WebServices().Ambiente();
    // With no documents loaded there is nothing to complete the event from, so it goes with the
    // caller's data and the configured environment.
    if (NotasFiscais().Count() <= 0) continue;

    const std::string chave = ApenasDigitos(evento.chNFe);
    NotaFiscal* nota = nullptr;
    // An event without a key is about the first loaded document. One with a key must match a
    // loaded document, compared by digits only, and the first match is taken.
    if (chave.empty()) {
      nota = &NotasFiscais().Items(0);
    } else {
      for (int i = 0; i < NotasFiscais().Count() && !nota; ++i)
        if (NotasFiscais().Items(i).NumID() == chave) nota = &NotasFiscais().Items(i);
      if (!nota) GerarException("Não existe NFe com a chave [" + chave + "] carregada");
    }
    if (!nota) continue;

    // An event about a document goes in the document's own environment (and
    // so to that environment's address), whatever the settings say now.
    evento.tpAmb = nota->NFe().Ide.tpAmb;
    // Only blanks are filled from the document; a CNPJ given by the caller stays.
    if (trim(evento.CNPJ).empty()) evento.CNPJ = nota->NFe().Emit.CNPJCPF;
    if (chave.empty()) evento.chNFe = nota->NumID();
    // A cancellation needs the authorization protocol. It is looked for in three places in order:
    // the event, the loaded document and, last, a query to the authority, so the extra call is
    // made only when the first two are blank.
    if (trim(evento.detEvento.nProt).empty() && evento.tpEvento == teCancelamento) {
      evento.detEvento.nProt = nota->NFe().procNFe.nProt;
      if (trim(evento.detEvento.nProt).empty()) {
        std::string protocolo;
        const TResultadoServico consulta = WebServices().Consulta(evento.chNFe, protocolo);
        if (consulta.Ok)
          evento.detEvento.nProt = protocolo;
        else
          GerarException(consulta.Msg);
      }
    }
  }

  const TResultadoServico envio = WebServices().EnvEvento(idLote);
  if (!envio.Ok) GerarException(envio.Msg);
  return envio.Ok;
}

bool TOrvaNFe::EnviarCartaCorrecao(int idLote) {
  // The letters replace whatever events were waiting. From here on they follow the same path and
  // limits as other events.
  EventoNFe().Evento.Clear();
  for (const cce::TInfEventoCollectionItem& origem : CartaCorrecao().CCe.Evento) {
    const cce::TInfEvento& o = origem.InfEvento;
    TInfEvento& e = EventoNFe().Evento.Add().InfEvento;
    e.id = o.id;
    e.SetcOrgao(o.cOrgao);
    // EnviarEvento sets the environment again for each event, so the value copied here does not
    // decide where the letter goes.
    e.tpAmb = o.tpAmb;
    e.CNPJ = o.CNPJ;
    e.chNFe = o.chNFe;
    e.dhEvento = o.dhEvento;
    e.nSeqEvento = o.nSeqEvento;
    e.versaoEvento = o.versaoEvento;
    e.detEvento.versao = o.detEvento.versao;
    e.detEvento.descEvento = o.detEvento.descEvento;
    e.detEvento.SetxCondUso(o.detEvento.xCondUso());
    e.detEvento.xCorrecao = o.detEvento.xCorrecao;
    // The type is set here and not copied, so every entry goes out as a correction letter.
    e.tpEvento = teCCe;
  }
  return EnviarEvento(idLote);
}

// Each document is queried and cancelled in a lot of its own, all with the same ALote. An error
// raised midway stops the loop, and the documents before it stay cancelled.
bool TOrvaNFe::Cancelamento(const std::string& AJustificativa, int ALote) {
  if (NotasFiscais().Count() <= 0) GerarException("ERRO: Nenhuma Nota Fiscal Eletrônica Informada!");
  for (int i = 0; i < NotasFiscais().Count(); ++i) {
    const std::string chave = NotasFiscais().Items(i).NumID();
    std::string protocolo;
    const TResultadoServico consulta = WebServices().Consulta(chave, protocolo);
    if (!consulta.Ok) GerarException(consulta.Msg);

    // Without clearing inside the loop, the second document's lot would send the first one's
    // cancellation again.
    EventoNFe().Evento.Clear();
    TInfEvento& evento = EventoNFe().Evento.Add().InfEvento;
    // The issuer and the state are taken from the access key itself, so they agree with the
    // document being cancelled.
    const TPartesChave partes = LerChaveAcesso(chave);
    evento.CNPJ = partes.cnpjCpf;
    evento.SetcOrgao(partes.uf);
    evento.dhEvento = Now();
    evento.tpEvento = teCancelamento;
    evento.chNFe = chave;
    evento.detEvento.nProt = protocolo;
    evento.detEvento.xJust = AJustificativa;
    // The handler for an unanswered call must stay ahead of the general one, which would replace
    // its message with the reason of an event return that never came.
    try {
      EnviarEvento(ALote);
    } catch (const EOrvaDFeChamadaSemResposta&) {
      // A call without the authority's answer is said as what it was.
      throw;
    } catch (const std::exception&) {
      // Other failures are reported with the reason the authority gave for the event, in place of
      // the original message.
      GerarException(WebServices().EventoRetornoXMotivo());
    }
  }
  return true;
}

bool TOrvaNFe::Consultar(const std::string& AChave) {
  if (NotasFiscais().Count() <= 0 && AChave.empty())
    GerarException("ERRO: Nenhuma Nota Fiscal Eletrônica ou Chave Informada!");
  std::string protocolo;
  if (!AChave.empty()) {
    // A given key takes precedence, and the loaded documents are dropped so that the answer is not
    // mixed with them.
    NotasFiscais().Clear();
    WebServices().Consulta(AChave, protocolo);
  } else {
    for (int i = 0; i < NotasFiscais().Count(); ++i) WebServices().Consulta(NotasFiscais().Items(i).NumID(), protocolo);
  }
  return true;
}

bool TOrvaNFe::Inutilizar(const std::string& ACNPJ, const std::string& AJustificativa, int AAno, int ASerie,
                          int ANumInicial, int ANumFinal) {
  WebServices().Inutiliza(ACNPJ, AJustificativa, AAno, Configuracoes().Geral().ModeloDFCodigo(), ASerie, ANumInicial,
                          ANumFinal);
  return true;
}

bool TOrvaNFe::ConsultaNFeDest(const std::string&, TfscIndicadorNFe, TfscIndicadorEmissor, const std::string&) {
  // The service is gone, so this only reports it; false is returned just when the log hook took
  // the error.
  GerarException(
      "Após 02/05/2017 o Web Service ConsultaNFeDest foi desativado pela SEFAZ.\rFavor utilizar o método "
      "DistribuicaoDFe.");
  return false;
}

bool TOrvaNFe::Download() {
  GerarException(
      "Após 02/05/2017 o Web Service DownloadNFe foi desativado pela SEFAZ.\rFavor utilizar o método "
      "DistribuicaoDFe.");
  return false;
}

bool TOrvaNFe::AdministrarCSC(const std::string& ARaizCNPJ, TfscIndOperacao AIndOP, int AIdCSC,
                              const std::string& ACodigoCSC) {
  const TResultadoServico r = WebServices().AdministrarCSCNFCe(ARaizCNPJ, AIndOP, AIdCSC, ACodigoCSC);
  if (!r.Ok) GerarException(r.Msg);
  return r.Ok;
}

bool TOrvaNFe::DistribuicaoDFe(int AcUFAutor, const std::string& ACNPJCPF, const std::string& AultNSU,
                               const std::string& ANSU, const std::string& AchNFe) {
  const TResultadoServico r = WebServices().DistribuicaoDFe(AcUFAutor, ACNPJCPF, AultNSU, ANSU, AchNFe);
  if (!r.Ok) GerarException(r.Msg);
  return r.Ok;
}

// This and the next two methods fill one search field each and leave the other two empty.
bool TOrvaNFe::DistribuicaoDFePorUltNSU(int AcUFAutor, const std::string& ACNPJCPF, const std::string& AultNSU) {
  return DistribuicaoDFe(AcUFAutor, ACNPJCPF, AultNSU, "", "");
}

bool TOrvaNFe::DistribuicaoDFePorNSU(int AcUFAutor, const std::string& ACNPJCPF, const std::string& ANSU) {
  return DistribuicaoDFe(AcUFAutor, ACNPJCPF, "", ANSU, "");
}

bool TOrvaNFe::DistribuicaoDFePorChaveNFe(int AcUFAutor, const std::string& ACNPJCPF, const std::string& AchNFe) {
  return DistribuicaoDFe(AcUFAutor, ACNPJCPF, "", "", AchNFe);
}

// ---------------------------------------------------------------- printing and mail

TOrvaNFeDANFEClass* TOrvaNFe::danfeAssociado() {
  // When the log hook takes the error, execution goes on and null is returned, which is why the
  // printing methods test the pointer.
  if (!FDANFE) GerarException("Componente DANFE não associado.");
  return FDANFE;
}

void TOrvaNFe::ImprimirEvento() {
  if (TOrvaNFeDANFEClass* d = danfeAssociado()) d->ImprimirEVENTO();
}
void TOrvaNFe::ImprimirEventoPDF() {
  if (TOrvaNFeDANFEClass* d = danfeAssociado()) d->ImprimirEVENTOPDF();
}
void TOrvaNFe::ImprimirInutilizacao() {
  if (TOrvaNFeDANFEClass* d = danfeAssociado()) d->ImprimirINUTILIZACAO();
}
void TOrvaNFe::ImprimirInutilizacaoPDF() {
  if (TOrvaNFeDANFEClass* d = danfeAssociado()) d->ImprimirINUTILIZACAOPDF();
}

void TOrvaNFe::EnviarEmailEvento(const std::string& sPara, const std::string& sAssunto, const std::string& sMensagem,
                                 const std::vector<std::string>& sCC, const std::vector<std::string>& Anexos,
                                 const std::vector<std::string>& sReplyTo) {
  std::vector<std::string> anexos = Anexos;
  // The PDF must be written before the mail goes out, because the attachment below is only a path
  // to it.
  ImprimirEventoPDF();
  if (FDANFE && EventoNFe().Evento.Count() > 0)
    anexos.push_back(FDANFE->PathPDF() + ApenasDigitos(EventoNFe().Evento.Items(0).InfEvento.id) +
                     "-procEventoNFe.pdf");
  EnviarEmail(sPara, sAssunto, sMensagem, sCC, anexos, nullptr, "", sReplyTo);
}

// ---------------------------------------------------------------- rules and tables

bool TOrvaNFe::CstatConfirmada(int AValue) const {
  switch (AValue) {
    case 100:
    case 110:
    case 150:
    case 301:
    case 302:
    case 303: return true;
    default: return false;
  }
}

// Shares the list above, so a code added there changes both answers. The cancelled codes are a
// separate set, and no code is in both.
bool TOrvaNFe::CstatProcessado(int AValue) const { return CstatConfirmada(AValue); }

bool TOrvaNFe::CstatCancelada(int AValue) const { return AValue == 101 || AValue == 151 || AValue == 155; }

bool TOrvaNFe::EhAutorizacao(TfscVersaoDF AVersao, TfscModeloDF AModelo, int AUFCodigo) const {
  // Amazonas took NFC-e 3.10 batches on its old reception service.
  if (AModelo == moNFCe && AVersao == ve310) return AUFCodigo != 13;
  // The comparison relies on the versions being declared in ascending order in the enumeration.
  return AVersao >= ve310;
}

TSchemaNFe TOrvaNFe::IdentificaSchema(const std::string& AXML) const {
  // The tags are searched without the closing ">" because attributes may follow the name. The
  // order decides when a text holds more than one of them.
  if (AXML.find("<infNFe") != std::string::npos) return schNfe;
  if (AXML.find("<infCanc") != std::string::npos) return schcancNFe;
  if (AXML.find("<infInut") != std::string::npos) return schInutNFe;
  if (AXML.find("<infEvento") == std::string::npos) return schNfe;

  std::string tipo;
  if (const size_t i = AXML.find("<tpEvento>"); i != std::string::npos) {
    // 10 is the length of "<tpEvento>". Without a closing tag the value runs to the end of the
    // text.
    const size_t inicio = i + 10;
    const size_t fim = AXML.find("</tpEvento>", inicio);
    tipo = trim(AXML.substr(inicio, fim == std::string::npos ? std::string::npos : fim - inicio));
  }
  if (tipo == "110111") return schEnvEventoCancNFe;
  if (tipo == "210200" || tipo == "210210" || tipo == "210220" || tipo == "210240") return schEnvConfRecebto;
  if (tipo == "110140") return schEnvEPEC;
  // Any other type, or none at all, is treated as a correction letter.
  return schEnvCCe;
}

std::string TOrvaNFe::GerarNomeArqSchema(TLayOut ALayOut, double VersaoServico) {
  const std::string stem = SchemaDoServico(LayOutToServico(ALayOut));
  if (stem.empty()) return {};
  // LocalizarSchema may lower the version to that of the file it finds. VersaoServico is a copy,
  // so the caller does not see that change.
  return LocalizarSchema(stem, VersaoServico);
}

std::string TOrvaNFe::GerarChaveContingencia(const TNFe& FNFe) const {
  const bool exterior = FNFe.Dest.EnderDest.UF == "EX";
  // The key is state (2), emission type (1), recipient (14), total (14), ICMS flag (1), ST flag
  // (1) and day (2): 35 digits, plus the check digit. A change to any width breaks the weights in
  // DigitoChaveContingencia.
  std::string chave;
  if (exterior) {
    chave = "99";
  } else {
    // The state's code leads the municipality's code; an address without a
    // municipality still has its state. Without either the key cannot be
    // formed, and a key short of a digit must never reach the form.
    const bool saida = FNFe.Ide.tpNF == tnSaida;
    // The state is the recipient's for an outgoing document and the issuer's for an incoming one.
    const int cMun = saida ? FNFe.Dest.EnderDest.cMun : FNFe.Emit.EnderEmit.cMun;
    // A municipality code has seven digits and starts with the state: 3550308 / 100000 = 35. Other
    // lengths give 0, and the UF is tried next.
    int cUF = cMun >= 1000000 && cMun <= 9999999 ? cMun / 100000 : 0;
    if (!CodigoUFValido(cUF)) cUF = UFToCodigoUF(saida ? FNFe.Dest.EnderDest.UF : FNFe.Emit.EnderEmit.UF);
    // Thrown directly and not through GerarException, so the log hook cannot take the error and
    // let an incomplete key through.
    if (!CodigoUFValido(cUF))
      throw EOrvaNFeException(std::string("Chave de contingência não pode ser gerada: o endereço ") +
                              (saida ? "do destinatário" : "do emitente") +
                              " não tem o código do município (IBGE) nem a UF. Informe-os e imprima novamente.");
    chave = std::to_string(cUF);
  }
  const TfscTipoEmissao tpEmis = FNFe.Ide.tpEmis;
  const bool contingencia = tpEmis == teContingencia || tpEmis == teFSDA || tpEmis == teSVCAN || tpEmis == teSVCRS;
  // Only these four emission types put their own code in the key; the others put "0". The code
  // must be one digit to keep the length.
  chave += contingencia ? TipoEmissaoToStr(tpEmis) : "0";
  // The key holds digits only: a CPF or CNPJ stored with its punctuation would
  // put dots in it and leave its check digit unusable.
  chave += exterior ? std::string(14, '0') : CompletarAEsquerda(ApenasDigitos(FNFe.Dest.CNPJCPF), 14, '0');
  // A total of 1234.56 becomes 123456 cents and then "00000000123456".
  chave += PreencherZeros(CentavosPar(FNFe.Total.ICMSTot.vNF), 14);
  // 1 says that the tax is present, 2 that its value is zero; the next line does the same for ST.
  chave += FNFe.Total.ICMSTot.vICMS != Currency() ? "1" : "2";
  chave += FNFe.Total.ICMSTot.vST != Currency() ? "1" : "2";
  chave += PreencherZeros(DayOf(FNFe.Ide.dEmi), 2);
  return chave + std::to_string(DigitoChaveContingencia(chave));
}

std::string TOrvaNFe::LerVersaoDeParams(TLayOut LayOutServico) {
  const TConfiguracoesNFe& c = Configuracoes();
  const double versao =
      TOrvaDFe::LerVersaoDeParams(GetNomeModeloDFe(), c.WebServices().UF(), c.WebServices().Ambiente(),
                                  LayOutToServico(LayOutServico), VersaoDFToDbl(c.Geral().VersaoDF));
  // Version 4 becomes "4.00". to_chars writes no terminating null, so the returned pointer marks
  // the end of the string.
  char texto[400];  // room for any double in fixed notation, "." whatever the locale
  return std::string(texto, std::to_chars(texto, texto + sizeof texto, versao, std::chars_format::fixed, 2).ptr);
}

void TOrvaNFe::LerServicoDeParams(TLayOut LayOutServico, double& Versao, std::string& URL, std::string& Servico,
                                  std::string& SoapAction) {
  const TConfiguracoesNFe& c = Configuracoes();
  std::string sessaoUF;
  // In these two contingency modes the address comes from the virtual authority's section of the
  // table instead of the state's own.
  switch (c.Geral().FormaEmissao()) {
    case teSVCAN: sessaoUF = "SVC-AN"; break;
    case teSVCRS: sessaoUF = "SVC-RS"; break;
    default: sessaoUF = c.WebServices().UF(); break;
  }
  // Versao goes in as the configured version and may come back changed by the lookup. The texts
  // are emptied first so that nothing from an earlier call can remain in them.
  Versao = VersaoDFToDbl(c.Geral().VersaoDF);
  URL.clear();
  Servico.clear();
  SoapAction.clear();
  TOrvaDFe::LerServicoDeParams(GetNomeModeloDFe(), sessaoUF, c.WebServices().Ambiente(), LayOutToServico(LayOutServico),
                               Versao, URL, Servico, SoapAction);
}

}  // namespace talvora::fiscal
