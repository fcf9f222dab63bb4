/*
 * Keeps one process-wide factory for service containers, with TWebServices as the fallback;
 * registering affects only containers created afterwards.
 */
#include "fiscal/services/web_services_nfe.h"

#include <mutex>

#include "fiscal/services/web_services.h"

namespace talvora::fiscal {

namespace {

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
    // Copied under the lock but called outside it, so a factory that registers or creates another
    // container does not deadlock.
    std::lock_guard<std::mutex> lock(mutexDaFabrica());
    fabrica = fabricaRegistrada();
  }
  if (fabrica) return fabrica(AOwner);
  return std::make_unique<TWebServices>(AOwner);
}

}  // namespace talvora::fiscal
