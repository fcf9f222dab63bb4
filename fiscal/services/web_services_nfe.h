// What the NF-e component asks of its web-service container: the batch send, the
// number-range voiding, and the protocol consultation, event batch, CSC
// administration and distribution calls whose outcome it reads. The container of
// the real services sits behind it; tests put a stand-in there.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "fiscal/document/conversao.h"

namespace talvora::fiscal {

class TOrvaNFe;

// The outcome of one service call: whether it succeeded and the authority's
// reason (or our own message) when it did not.
struct TResultadoServico {
  bool Ok = false;
  std::string Msg;
};

class IWebServicesNFe {
 public:
  virtual ~IWebServicesNFe() = default;

  // Forgets the previous batch authorisation and its receipt polling.
  virtual void LimparEnvio() = 0;
  // Batch authorisation of the component's signed documents and, unless the
  // authority answered at once, the polling of its receipt. Failures raise.
  virtual bool Envia(const std::string& ALote, bool ASincrono, bool AZipado) = 0;
  // Voids a range of numbers; failures raise.
  virtual void Inutiliza(const std::string& ACNPJ, const std::string& AJustificativa, int Ano, int Modelo, int Serie,
                         int NumeroInicial, int NumeroFinal) = 0;

  // Protocol consultation of one access key; Protocolo holds the protocol found.
  virtual TResultadoServico Consulta(const std::string& AChave, std::string& Protocolo) = 0;
  // Sends the component's event document as batch idLote.
  virtual TResultadoServico EnvEvento(int idLote) = 0;
  // The reason of the authority's answer to the last event batch.
  virtual std::string EventoRetornoXMotivo() const = 0;
  virtual TResultadoServico AdministrarCSCNFCe(const std::string& RaizCNPJ, TfscIndOperacao indOP, int idCsc,
                                               const std::string& codigoCsc) = 0;
  virtual TResultadoServico DistribuicaoDFe(int cUFAutor, const std::string& CNPJCPF, const std::string& ultNSU,
                                            const std::string& NSU, const std::string& chNFe) = 0;
};

// Makes the container of a new component: the real services (TWebServices)
// unless another factory is registered.
using FabricaWebServicesNFe = std::function<std::unique_ptr<IWebServicesNFe>(TOrvaNFe&)>;
void RegistrarWebServicesNFe(FabricaWebServicesNFe fabrica);
std::unique_ptr<IWebServicesNFe> CriarWebServicesNFe(TOrvaNFe& AOwner);

}  // namespace talvora::fiscal
