// Every NF-e service's answer handling meets whatever a server sends: it may
// refuse the answer with the component's exception, never crash or hang. The
// download saves documents whatever the file switches say, so its folder is a
// temporary one.
#include <cstdint>
#include <filesystem>
#include <string>

#include "fiscal/common/dfe_exception.h"
#include "fiscal/services/nfe_servicos_nacionais.h"
#include "fiscal/services/nfe_web_services.h"
#include "fiscal/services/orva_nfe.h"

namespace talvora::fiscal {
namespace {

// Each service with its answer handling reachable from outside.
template <class Servico>
class Exposto : public Servico {
 public:
  using Servico::Servico;
  void tratar(const std::string& resposta) {
    this->FPRetornoWS = resposta;
    try {
      this->TratarResposta();
      this->MontarMsgLog();
    } catch (const std::exception&) {
    }
  }
};

struct Servicos {
  TOrvaNFe orva;
  Exposto<TNFeRecepcao> recepcao{orva, orva.NotasFiscais()};
  Exposto<TNFeRetRecepcao> retorno{orva, orva.NotasFiscais()};
  Exposto<TNFeConsulta> consulta{orva, orva.NotasFiscais()};
  Exposto<TNFeEnvEvento> evento{orva, orva.EventoNFe()};
  Exposto<TNFeInutilizacao> inutilizacao{orva};
  Exposto<TNFeStatusServico> status{orva};
  Exposto<TNFeRecibo> recibo{orva, orva.NotasFiscais()};
  Exposto<TNFeConsultaCadastro> cadastro{orva};
  Exposto<TNFeConsNFeDest> destinadas{orva};
  Exposto<TNFeDownloadNFe> download{orva, orva.DownloadNFe().Download};
  Exposto<TAdministrarCSCNFCe> csc{orva};
  Exposto<TDistribuicaoDFe> distribuicao{orva};
  Exposto<TNFeEnvioWebService> livre{orva};

  Servicos() {
    // Files stay off: the answers decide nothing about the machine's folders here.
    orva.Configuracoes().Arquivos().Salvar = false;
    orva.Configuracoes().Geral().Salvar = false;
    orva.Configuracoes().Arquivos().setPathSalvar(
        (std::filesystem::temp_directory_path() / "web_services_fuzz").string());
    TInfEvento& e = orva.EventoNFe().Evento.Add().InfEvento;
    e.chNFe = "35190211222333000181650010000000011000045671";
    e.tpEvento = teCancelamento;
    e.nSeqEvento = 1;
  }
};

}  // namespace
}  // namespace talvora::fiscal

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static talvora::fiscal::Servicos s;
  const std::string resposta(reinterpret_cast<const char*>(data), size);
  s.recepcao.Sincrono = size % 2 == 1;
  s.recepcao.tratar(resposta);
  s.retorno.tratar(resposta);
  s.consulta.tratar(resposta);
  s.evento.tratar(resposta);
  s.inutilizacao.tratar(resposta);
  s.status.tratar(resposta);
  s.recibo.tratar(resposta);
  s.cadastro.tratar(resposta);
  s.destinadas.tratar(resposta);
  s.download.tratar(resposta);
  s.csc.tratar(resposta);
  s.distribuicao.tratar(resposta);
  s.livre.tratar(resposta);
  return 0;
}
