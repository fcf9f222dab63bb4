#include "fiscal/services/web_services.h"

#include <thread>

#include "fiscal/common/dfe_exception.h"
#include "fiscal/services/orva_nfe.h"
#include "fiscal/document/fiscal_util.h"
#include "platform/text.h"
#include "platform/text_fill.h"

namespace talvora::fiscal {

namespace {

[[noreturn]] void servicoIndisponivel() { throw EOrvaNFeException("Serviços web da NF-e não disponíveis"); }

}  // namespace

TWebServices::TWebServices(TOrvaNFe& AOwner)
    : FOrvaNFe(AOwner),
      FStatusServico(std::make_unique<TNFeStatusServico>(AOwner)),
      FEnviar(std::make_unique<TNFeRecepcao>(AOwner, AOwner.NotasFiscais())),
      FRetorno(std::make_unique<TNFeRetRecepcao>(AOwner, AOwner.NotasFiscais())),
      FConsulta(std::make_unique<TNFeConsulta>(AOwner, AOwner.NotasFiscais())),
      FEnvEvento(std::make_unique<TNFeEnvEvento>(AOwner, AOwner.EventoNFe())),
      FInutilizacao(std::make_unique<TNFeInutilizacao>(AOwner)) {
  FRetorno->Dormir = [](unsigned ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
}

TWebServices::~TWebServices() = default;

void TWebServices::LimparEnvio() {
  FEnviar->Clear();
  FRetorno->Clear();
}

bool TWebServices::Envia(const std::string& ALote, bool ASincrono, bool AZipado) {
  FEnviar->Clear();
  FRetorno->Clear();
  FEnviar->SetLote(ALote);
  FEnviar->Sincrono = ASincrono;
  FEnviar->Zipado = AZipado;
  if (!FEnviar->Executar()) FEnviar->LevantarExcecao(FEnviar->Msg());
  // Answered at once: the protocol is attached already. Only a synchronous
  // request the authority took as a batch (103 with a receipt) is polled.
  if (ASincrono && (FEnviar->Recibo().empty() || FEnviar->cStat() != 103)) return true;

  FRetorno->SetRecibo(FEnviar->Recibo());
  if (!FRetorno->Executar()) FRetorno->LevantarExcecao(FRetorno->Msg());
  return true;
}

void TWebServices::Inutiliza(const std::string& ACNPJ, const std::string& AJustificativa, int Ano, int Modelo,
                             int Serie, int NumeroInicial, int NumeroFinal) {
  const std::string cnpj = ApenasDigitos(ACNPJ);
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

TResultadoServico TWebServices::Consulta(const std::string& AChave, std::string& Protocolo) {
  FConsulta->SetNFeChave(AChave);
  const bool ok = FConsulta->Executar();
  Protocolo = FConsulta->Protocolo();
  return {ok, FConsulta->Msg()};
}

TResultadoServico TWebServices::EnvEvento(int idLote) {
  FEnvEvento->idLote = idLote;
  const bool ok = FEnvEvento->Executar();
  return {ok, FEnvEvento->Msg()};
}

std::string TWebServices::EventoRetornoXMotivo() const { return FEnvEvento->EventoRetorno().xMotivo; }

TResultadoServico TWebServices::AdministrarCSCNFCe(const std::string&, TfscIndOperacao, int, const std::string&) {
  servicoIndisponivel();
}

TResultadoServico TWebServices::DistribuicaoDFe(int, const std::string&, const std::string&, const std::string&,
                                                const std::string&) {
  servicoIndisponivel();
}

}  // namespace talvora::fiscal
