#include "fiscal/services/web_services_nfe.h"

#include <mutex>

#include "fiscal/common/dfe_exception.h"

namespace talvora::fiscal {

namespace {

// What a component gets while no container is registered: every call fails
// loudly instead of pretending the authority was reached.
class TWebServicesIndisponiveis : public IWebServicesNFe {
 public:
  void LimparEnvio() override {}
  bool Envia(const std::string&, bool, bool) override { recusar(); }
  void Inutiliza(const std::string&, const std::string&, int, int, int, int, int) override { recusar(); }
  TResultadoServico Consulta(const std::string&, std::string&) override { recusar(); }
  TResultadoServico EnvEvento(int) override { recusar(); }
  std::string EventoRetornoXMotivo() const override { return {}; }
  TResultadoServico AdministrarCSCNFCe(const std::string&, TfscIndOperacao, int, const std::string&) override {
    recusar();
  }
  TResultadoServico DistribuicaoDFe(int, const std::string&, const std::string&, const std::string&,
                                    const std::string&) override {
    recusar();
  }

 private:
  [[noreturn]] static void recusar() { throw EOrvaNFeException("Serviços web da NF-e não disponíveis"); }
};

std::mutex& mutexDaFabrica() {
  static std::mutex m;
  return m;
}

FabricaWebServicesNFe& fabricaRegistrada() {
  static FabricaWebServicesNFe f;
  return f;
}

}  // namespace

void RegistrarWebServicesNFe(FabricaWebServicesNFe fabrica) {
  std::lock_guard<std::mutex> lock(mutexDaFabrica());
  fabricaRegistrada() = std::move(fabrica);
}

std::unique_ptr<IWebServicesNFe> CriarWebServicesNFe(TOrvaNFe& AOwner) {
  FabricaWebServicesNFe fabrica;
  {
    std::lock_guard<std::mutex> lock(mutexDaFabrica());
    fabrica = fabricaRegistrada();
  }
  if (fabrica) return fabrica(AOwner);
  return std::make_unique<TWebServicesIndisponiveis>();
}

}  // namespace talvora::fiscal
