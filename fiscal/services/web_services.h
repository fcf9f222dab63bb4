// The container of the NF-e web services of one component: one object of each
// service, the batch send with the polling of its receipt, and the voiding of a
// range of numbers.
#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>

#include "fiscal/services/nfe_servicos_nacionais.h"
#include "fiscal/services/nfe_web_services.h"
#include "fiscal/services/web_services_nfe.h"

namespace talvora::fiscal {

class TWebServices : public IWebServicesNFe {
 public:
  explicit TWebServices(TOrvaNFe& AOwner);
  ~TWebServices() override;

  TOrvaNFe& OrvaNFe() { return FOrvaNFe; }
  TNFeStatusServico& StatusServico() { return *FStatusServico; }
  TNFeRecepcao& Enviar() { return *FEnviar; }
  TNFeRetRecepcao& Retorno() { return *FRetorno; }
  TNFeRecibo& Recibo() { return *FRecibo; }
  TNFeConsulta& Consulta() { return *FConsulta; }
  TNFeInutilizacao& Inutilizacao() { return *FInutilizacao; }
  TNFeConsultaCadastro& ConsultaCadastro() { return *FConsultaCadastro; }
  TNFeEnvEvento& EnvEvento() { return *FEnvEvento; }
  TNFeConsNFeDest& ConsNFeDest() { return *FConsNFeDest; }
  TNFeDownloadNFe& DownloadNFe() { return *FDownloadNFe; }
  TAdministrarCSCNFCe& AdministrarCSCNFCe() { return *FAdministrarCSCNFCe; }
  TDistribuicaoDFe& DistribuicaoDFe() { return *FDistribuicaoDFe; }
  TNFeEnvioWebService& EnvioWebService() { return *FEnvioWebService; }

  // The pause of the receipt polling; tests record it instead of waiting.
  void SetDormir(std::function<void(unsigned)> ADormir) { FRetorno->Dormir = std::move(ADormir); }

  void LimparEnvio() override;
  bool Envia(int ALote, bool ASincrono, bool AZipado) { return Envia(std::to_string(ALote), ASincrono, AZipado); }
  bool Envia(const std::string& ALote, bool ASincrono, bool AZipado) override;
  void Inutiliza(const std::string& ACNPJ, const std::string& AJustificativa, int Ano, int Modelo, int Serie,
                 int NumeroInicial, int NumeroFinal) override;
  TResultadoServico Consulta(const std::string& AChave, std::string& Protocolo) override;
  TResultadoServico EnvEvento(int idLote) override;
  std::string EventoRetornoXMotivo() const override;
  TResultadoServico AdministrarCSCNFCe(const std::string& RaizCNPJ, TfscIndOperacao indOP, int idCsc,
                                       const std::string& codigoCsc) override;
  TResultadoServico DistribuicaoDFe(int cUFAutor, const std::string& CNPJCPF, const std::string& ultNSU,
                                    const std::string& NSU, const std::string& chNFe) override;

  // Before a send, or after one that got no answer: true when every event of
  // the list went out before without an answer and the authority shows each
  // registered; the events are then settled from the consultations and
  // nothing goes out. A copy the authority does not show is dropped (the
  // consultation's answer stays in Consulta), and the list may go out.
  bool EventosJaRegistrados();

 private:
  enum class TSituacao { Resolvida, NaoEncontrada, Indefinida };
  // Asks the authority about a loaded document's key: authorised or cancelled
  // (protocol attached and saved, the kept copy dropped), not found, or an
  // error that the log hook took. Anything else raises.
  TSituacao ConsultarSituacao(const std::string& AChave);
  // The keys of the list that must not go out now: those whose earlier send
  // went unanswered and that the authority has settled since. A key it never
  // got goes out again as the copy kept from that send.
  std::set<std::string> ResolverEnviosPendentes();
  // After a duplicate refusal: true when every refused key turned out to be
  // settled and at least one document is confirmed.
  bool DuplicidadesResolvidas(const std::set<std::string>& chaves);
  // Consults the event's key: the infEvento of the authority's answer when it
  // shows the event registered, else ""; `AEventoRegistrado` gets the signed
  // evento the consultation carried, if any. A consultation that fails raises.
  std::string RegistroDeEvento(const TInfEvento& AEvento, std::string& AEventoRegistrado);
  // After a send: each event refused as a duplicate (573) that a consultation
  // shows registered is settled from it, the kept or the consulted event
  // paired with the registration. A consultation that fails is logged and
  // leaves the duplicate as it was answered.
  void ResolverDuplicidadesDeEvento();

  TOrvaNFe& FOrvaNFe;
  std::unique_ptr<TNFeStatusServico> FStatusServico;
  std::unique_ptr<TNFeRecepcao> FEnviar;
  std::unique_ptr<TNFeRetRecepcao> FRetorno;
  std::unique_ptr<TNFeRecibo> FRecibo;
  std::unique_ptr<TNFeConsulta> FConsulta;
  std::unique_ptr<TNFeInutilizacao> FInutilizacao;
  std::unique_ptr<TNFeConsultaCadastro> FConsultaCadastro;
  std::unique_ptr<TNFeEnvEvento> FEnvEvento;
  std::unique_ptr<TNFeConsNFeDest> FConsNFeDest;
  std::unique_ptr<TNFeDownloadNFe> FDownloadNFe;
  std::unique_ptr<TAdministrarCSCNFCe> FAdministrarCSCNFCe;
  std::unique_ptr<TDistribuicaoDFe> FDistribuicaoDFe;
  std::unique_ptr<TNFeEnvioWebService> FEnvioWebService;
};

}  // namespace talvora::fiscal
