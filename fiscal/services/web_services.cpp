/*
 * Runs the NF-e services of one component so that a document or event whose answer was lost is
 * asked about before it is sent again. Envia consults the keys that have a kept copy, sends what
 * remains and takes the outcome from the synchronous reply or from polling the receipt; EnvEvento
 * wraps its own send in similar checks. Consultations share the single FConsulta, so a result must
 * be read before the next key is set.
 */
#include "fiscal/services/web_services.h"

#include <thread>

#include "fiscal/common/dfe_exception.h"
#include "fiscal/document/fiscal_util.h"
#include "fiscal/services/orva_nfe.h"
#include "platform/text.h"
#include "platform/text_fill.h"

namespace talvora::fiscal {

namespace {

// The consultation's status of a key the authority never received.
constexpr int kNaoConstaNaBase = 217;

}  // namespace

// The owner's lists are fetched while this object is being built, so AOwner must already be able
// to hand them out. FOrvaNFe is only a reference: the owner has to outlive the container.
TWebServices::TWebServices(TOrvaNFe& AOwner)
    : FOrvaNFe(AOwner),
      FStatusServico(std::make_unique<TNFeStatusServico>(AOwner)),
      FEnviar(std::make_unique<TNFeRecepcao>(AOwner, AOwner.NotasFiscais())),
      FRetorno(std::make_unique<TNFeRetRecepcao>(AOwner, AOwner.NotasFiscais())),
      FRecibo(std::make_unique<TNFeRecibo>(AOwner, AOwner.NotasFiscais())),
      FConsulta(std::make_unique<TNFeConsulta>(AOwner, AOwner.NotasFiscais())),
      FInutilizacao(std::make_unique<TNFeInutilizacao>(AOwner)),
      FConsultaCadastro(std::make_unique<TNFeConsultaCadastro>(AOwner)),
      FEnvEvento(std::make_unique<TNFeEnvEvento>(AOwner, AOwner.EventoNFe())),
      FConsNFeDest(std::make_unique<TNFeConsNFeDest>(AOwner)),
      FDownloadNFe(std::make_unique<TNFeDownloadNFe>(AOwner, AOwner.DownloadNFe().Download)),
      FAdministrarCSCNFCe(std::make_unique<TAdministrarCSCNFCe>(AOwner)),
      FDistribuicaoDFe(std::make_unique<TDistribuicaoDFe>(AOwner)),
      FEnvioWebService(std::make_unique<TNFeEnvioWebService>(AOwner)) {
  FRetorno->Dormir = [](unsigned ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
}

TWebServices::~TWebServices() = default;

void TWebServices::LimparEnvio() {
  FEnviar->Clear();
  FRetorno->Clear();
}

// On success the kept copy goes and FRetorno takes the protocol as if polling had brought it.
// Status 217 comes back as a value, because the caller can then send again; other failures go to
// LevantarExcecao, and Indefinida is reached only when that call returns.
TWebServices::TSituacao TWebServices::ConsultarSituacao(const std::string& AChave) {
  FConsulta->SetNFeChave(AChave);
  if (FConsulta->Executar()) {
    FEnviar->CopiasDeEnvio().Descartar(AChave);
    FRetorno->AssumirSituacao(AChave, FConsulta->Protocolo(), FConsulta->cStat(), FConsulta->XMotivo());
    return TSituacao::Resolvida;
  }
  if (FConsulta->cStat() == kNaoConstaNaBase) return TSituacao::NaoEncontrada;
  FConsulta->LevantarExcecao(FConsulta->Msg());
  return TSituacao::Indefinida;
}

std::set<std::string> TWebServices::ResolverEnviosPendentes() {
  std::set<std::string> fora;
  TCopiasDeEnvio copias = FEnviar->CopiasDeEnvio();
  TNotasFiscais& notas = FOrvaNFe.NotasFiscais();
  for (int i = 0; i < notas.Count(); ++i) {
    NotaFiscal& nota = notas.Items(i);
    const std::string chave = nota.NumID();
    if (!copias.Existe(chave)) continue;
    // The document is the copy that went out: one signed again may differ from
    // it (another time of issue), and the authority may hold the first.
    const std::string enviada = copias.Ler(chave);
    // Emptied before the read so that nothing of a document signed later mixes with the copy; the
    // key was already taken by value.
    nota.NFe() = TNFe();
    nota.LerXML(enviada);
    // Indefinida stays out of the batch too, since sending with the outcome unknown could create a
    // duplicate. Of three pending keys, one resolved, one at 217 and one undefined, only the
    // second goes out.
    if (ConsultarSituacao(chave) != TSituacao::NaoEncontrada) fora.insert(chave);
  }
  return fora;
}

// An empty set gives false, so a caller without duplicates goes on to raise its error. Each key
// must belong to a loaded document and consult as Resolvida; the first that does not ends the
// loop, with later keys unasked and earlier ones already settled.
bool TWebServices::DuplicidadesResolvidas(const std::set<std::string>& chaves) {
  if (chaves.empty()) return false;
  TNotasFiscais& notas = FOrvaNFe.NotasFiscais();
  for (const std::string& chave : chaves) {
    bool carregada = false;
    for (int i = 0; i < notas.Count() && !carregada; ++i) carregada = notas.Items(i).NumID() == chave;
    if (!carregada || ConsultarSituacao(chave) != TSituacao::Resolvida) return false;
  }
  // Settled is not the same as confirmed, hence this second test; it looks at the whole list, not
  // just at the keys asked about.
  for (int i = 0; i < notas.Count(); ++i)
    if (notas.Items(i).Confirmada()) return true;
  return false;
}

bool TWebServices::Envia(const std::string& ALote, bool ASincrono, bool AZipado) {
  // Cleared before ResolverEnviosPendentes, which already hands outcomes to FRetorno; clearing
  // afterwards could lose them.
  FEnviar->Clear();
  FRetorno->Clear();
  const std::set<std::string> fora = ResolverEnviosPendentes();
  TNotasFiscais& notas = FOrvaNFe.NotasFiscais();
  // With three documents and two of them in fora this is 1 and the batch goes out; with all three
  // it is 0 and the call succeeds without sending. An empty list does not count as that case and
  // goes on to Executar.
  int aEnviar = 0;
  for (int i = 0; i < notas.Count(); ++i) aEnviar += fora.count(notas.Items(i).NumID()) ? 0 : 1;
  if (notas.Count() > 0 && aEnviar == 0) return true;

  FEnviar->ChavesForaDoLote = fora;
  FEnviar->SetLote(ALote);
  FEnviar->Sincrono = ASincrono;
  FEnviar->Zipado = AZipado;
  const bool processado = FEnviar->Executar();
  // The synchronous answer settles its key as a poll would: the container's
  // Retorno reads the same after either way of sending, authorised or refused.
  const TRetConsSitNFe& sincrono = FEnviar->NFeRetornoSincrono();
  if (ASincrono && sincrono.protNFe.cStat > 0) {
    FRetorno->SetRecibo(FEnviar->Recibo());
    FRetorno->AssumirSituacao(sincrono.protNFe.chNFe, sincrono.protNFe.nProt, sincrono.protNFe.cStat,
                              sincrono.protNFe.xMotivo);
  }
  if (!processado) {
    // A batch refused as a whole processed nothing: no document was refused,
    // and the caller keeps its record as it was.
    if (FEnviar->LoteRecusado()) {
      const std::string texto = "A SEFAZ recusou o lote sem processar o documento (" +
                                std::to_string(FEnviar->cStat()) + " - " + FEnviar->xMotivo() +
                                "): nada foi autorizado nem rejeitado, e o documento pode ser enviado de novo.";
      // The log hook may set this; the refusal is then reported by the false result instead of the
      // exception.
      bool tratado = false;
      FOrvaNFe.FazerLog("ERRO: " + texto, tratado);
      if (!tratado) throw EOrvaNFeLoteRecusado(texto);
      return false;
    }
    // A duplicate says another copy of the key may be authorised: ask.
    std::set<std::string> duplicadas;
    if (FEnviar->cStat() == kCStatDuplicidade) duplicadas.insert(ApenasDigitos(sincrono.protNFe.chNFe));
    if (!DuplicidadesResolvidas(duplicadas)) FEnviar->LevantarExcecao(FEnviar->Msg());
  }
  // Answered at once: the protocol is attached already. Only a synchronous
  // request the authority took as a batch (103 with a receipt) is polled.
  if (ASincrono && (FEnviar->Recibo().empty() || FEnviar->cStat() != 103)) return true;

  FRetorno->SetRecibo(FEnviar->Recibo());
  if (!FRetorno->Executar()) {
    std::set<std::string> duplicadas;
    // After polling, refusals stand on each document, so the duplicates are gathered from the list
    // and not from one protocol.
    for (int i = 0; i < notas.Count(); ++i)
      if (notas.Items(i).cStat() == kCStatDuplicidade) duplicadas.insert(notas.Items(i).NumID());
    if (!DuplicidadesResolvidas(duplicadas)) FRetorno->LevantarExcecao(FRetorno->Msg());
  }
  return true;
}

void TWebServices::Inutiliza(const std::string& ACNPJ, const std::string& AJustificativa, int Ano, int Modelo,
                             int Serie, int NumeroInicial, int NumeroFinal) {
  const std::string cnpj = ApenasDigitos(ACNPJ);
  // Checked before the shared request object is touched, so an invalid CNPJ leaves its fields as
  // they were.
  if (!CNPJValido(cnpj)) throw EOrvaNFeException("CNPJ: " + cnpj + ", inválido.");
  TNFeInutilizacao& inu = *FInutilizacao;
  inu.CNPJ = cnpj;
  inu.Modelo = Modelo;
  inu.Serie = Serie;
  inu.Ano = Ano;
  inu.NumeroInicial = NumeroInicial;
  inu.NumeroFinal = NumeroFinal;
  inu.SetJustificativa(AJustificativa);
  if (!inu.Executar()) inu.LevantarExcecao(inu.Msg());
}

// Unlike ConsultarSituacao, this only reports: it drops no kept copy and passes nothing to
// FRetorno. Protocolo is overwritten even when Ok is false.
TResultadoServico TWebServices::Consulta(const std::string& AChave, std::string& Protocolo) {
  FConsulta->SetNFeChave(AChave);
  const bool ok = FConsulta->Executar();
  Protocolo = FConsulta->Protocolo();
  return {ok, FConsulta->Msg()};
}

std::string TWebServices::RegistroDeEvento(const TInfEvento& AEvento, std::string& AEventoRegistrado) {
  FConsulta->SetNFeChave(AEvento.chNFe);
  // The result is not tested: the search below, by key, event type and sequence, decides whether
  // the event is registered.
  FConsulta->Executar();
  return FConsulta->RegistroDeEvento(AEvento.chNFe, AEvento.tpEvento, AEvento.nSeqEvento, AEventoRegistrado);
}

// Settles all or nothing. With two events, the first registered and the second not, the second's
// copy is dropped and both go out; if the first is then refused as a duplicate,
// ResolverDuplicidadesDeEvento deals with it.
bool TWebServices::EventosJaRegistrados() {
  TInfEventoCollection& lista = FOrvaNFe.EventoNFe().Evento;
  if (lista.Count() == 0) return false;
  std::vector<std::string> eventos, registros;
  for (const TInfEventoCollectionItem& item : lista) {
    const TInfEvento& ev = item.InfEvento;
    TCopiasDeEnvio copias = FEnvEvento->CopiasDeEvento(ev);
    if (!copias.Existe(ev.chNFe)) return false;
    std::string daConsulta;
    const std::string registro = RegistroDeEvento(ev, daConsulta);
    // Never registered: the earlier send was lost on its way in.
    if (registro.empty()) {
      copias.Descartar(ev.chNFe);
      return false;
    }
    // The registration is paired with the copy that was sent, not with the event now in the list
    // or the one in daConsulta.
    eventos.push_back(copias.Ler(ev.chNFe));
    registros.push_back(registro);
  }
  FEnvEvento->AssumirRegistros(eventos, registros);
  return true;
}

void TWebServices::ResolverDuplicidadesDeEvento() {
  if (FEnvEvento->cStat() != 128) return;
  TInfEventoCollection& lista = FOrvaNFe.EventoNFe().Evento;
  // Sized to the list so that position i is event i; entries stay empty for events not settled
  // here.
  std::vector<std::string> eventos(lista.Count()), registros(lista.Count());
  bool algum = false;
  for (int i = 0; i < lista.Count(); ++i) {
    const TInfEventoCollectionItem& item = lista.Items(i);
    if (item.RetInfEvento.cStat != kCStatDuplicidadeEvento) continue;
    // The answer came and stands: a consultation that fails leaves the
    // duplicate as answered, and the copy kept has the next try ask again.
    try {
      registros[i] = RegistroDeEvento(item.InfEvento, eventos[i]);
    } catch (const std::exception& e) {
      bool tratado = false;
      FOrvaNFe.FazerLog("Consulta do evento " + item.InfEvento.chNFe + " recusado como duplicado falhou: " + e.what(),
                        tratado);
      // RegistroDeEvento may have filled its output before raising, so both entries are emptied
      // together.
      registros[i].clear();
      eventos[i].clear();
    }
    algum = algum || !registros[i].empty();
  }
  if (algum) FEnvEvento->AssumirRegistros(eventos, registros);
}

TResultadoServico TWebServices::EnvEvento(int idLote) {
  FEnvEvento->idLote = idLote;
  // An event whose earlier send went unanswered is asked about first: the
  // authority may have registered it, and a second send would only be
  // refused as a duplicate.
  if (EventosJaRegistrados()) return {true, FEnvEvento->Msg()};
  const bool ok = FEnvEvento->Executar();
  if (ok) ResolverDuplicidadesDeEvento();
  return {ok, FEnvEvento->Msg()};
}

std::string TWebServices::EventoRetornoXMotivo() const { return FEnvEvento->EventoRetorno().xMotivo; }

TResultadoServico TWebServices::AdministrarCSCNFCe(const std::string& RaizCNPJ, TfscIndOperacao indOP, int idCsc,
                                                   const std::string& codigoCsc) {
  TAdministrarCSCNFCe& csc = *FAdministrarCSCNFCe;
  csc.RaizCNPJ = RaizCNPJ;
  csc.indOP = indOP;
  csc.idCsc = idCsc;
  csc.codigoCsc = codigoCsc;
  const bool ok = csc.Executar();
  return {ok, csc.Msg()};
}

TResultadoServico TWebServices::DistribuicaoDFe(int cUFAutor, const std::string& CNPJCPF, const std::string& ultNSU,
                                                const std::string& NSU, const std::string& chNFe) {
  // The service object keeps its fields between calls, so all five are assigned even when empty;
  // otherwise an old NSU or key would enter this query.
  TDistribuicaoDFe& dist = *FDistribuicaoDFe;
  dist.cUFAutor = cUFAutor;
  dist.CNPJCPF = CNPJCPF;
  dist.ultNSU = ultNSU;
  dist.NSU = NSU;
  dist.chNFe = chNFe;
  const bool ok = dist.Executar();
  return {ok, dist.Msg()};
}

}  // namespace talvora::fiscal
