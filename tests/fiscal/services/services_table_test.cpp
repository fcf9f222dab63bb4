/*
 * Checks the service address table built into the program by asking a real component for
 * addresses, with no outside file to fall back on. The first test walks each pairing of document
 * model, state and environment and judges only the form of the address found, not whether a server
 * answers there. The others cover sections shared between states, the version a service answers
 * with, and the raw resource behind the table. Nothing here touches the network.
 */
#include "fiscal/services/services_table.h"

#include <gtest/gtest.h>

#include "fiscal/document/conversao.h"
#include "fiscal/services/configuracoes.h"
#include "fiscal/services/orva_dfe.h"
#include "platform/text.h"

namespace talvora::fiscal {
namespace {

// The component as the NF-e form configures it: the built-in table, no file beside it.
class ComponenteTabelaServicos : public TOrvaDFe {
 public:
  // Initialisation waits until the base constructor is done, because a virtual call made from
  // there could not reach the CriarConfiguracoes() override below.
  ComponenteTabelaServicos() : TOrvaDFe(AdiarCriacao{}) {
    Inicializar();
    Configuracoes().Arquivos().setIniServicos("/nao/existe/OrvaNFeServicos.ini");
  }

 protected:
  std::unique_ptr<TConfiguracoes> CriarConfiguracoes() override { return std::make_unique<TConfiguracoesNFe>(this); }
};

const char* const kUFs[] = {"AC", "AL", "AM", "AP", "BA", "CE", "DF", "ES", "GO", "MA", "MG", "MS", "MT", "PA",
                            "PB", "PE", "PI", "PR", "RJ", "RN", "RO", "RR", "RS", "SC", "SE", "SP", "TO"};

struct Servico {
  const char* nome;
  double versao;
};

// What issuing, following, querying and cancelling a document needs, at layout 4.00.
const Servico kServicosDeEmissao[] = {{"NfeAutorizacao", 4},
                                      {"NfeRetAutorizacao", 4},
                                      {"NfeConsultaProtocolo", 4},
                                      {"RecepcaoEvento", 4},
                                      {"NfeStatusServico", 4}};
// Added for NFCe only. Their "URL-" prefix is also what exempts them from the https check in the
// loop.
const Servico kEnderecosNFCe[] = {
    {"URL-QRCode", 2}, {"URL-QRCode", 1}, {"URL-ConsultaNFCe", 2}, {"URL-ConsultaNFCe", 0}};

TEST(TabelaEmbutida, TodoEstadoChegaAosServicosDosDoisModelosEAmbientes) {
  ComponenteTabelaServicos dfe;
  for (const char* modelo : {"NFe", "NFCe"}) {
    for (const char* uf : kUFs) {
      for (TfscTipoAmbiente amb : {taProducao, taHomologacao}) {
        std::vector<Servico> servicos(std::begin(kServicosDeEmissao), std::end(kServicosDeEmissao));
        if (std::string(modelo) == "NFCe")
          servicos.insert(servicos.end(), std::begin(kEnderecosNFCe), std::end(kEnderecosNFCe));
        for (const Servico& s : servicos) {
          const std::string onde = std::string(modelo) + " " + uf + " " + TipoAmbienteToStr(amb) + " " + s.nome;
          try {
            const std::string url = dfe.LerURLDeParams(modelo, uf, amb, s.nome, s.versao);
            const std::string semEsquema = url.substr(url.find("://") == std::string::npos ? 0 : url.find("://") + 3);
            EXPECT_NE(semEsquema.find('.'), std::string::npos) << onde << ": " << url;
            EXPECT_EQ(url.find(' '), std::string::npos) << onde << ": " << url;
            // The web services take the client certificate: never plain HTTP.
            if (!startsWith(s.nome, "URL-")) {
              EXPECT_TRUE(startsWith(url, "https://")) << onde << ": " << url;
            }
          } catch (const std::exception& e) {
            // Caught inside the innermost loop, so one missing entry is reported with its state
            // and service while the remaining combinations still run.
            ADD_FAILURE() << onde << ": " << e.what();
          }
        }
      }
    }
  }
}

TEST(TabelaEmbutida, SecoesCompartilhadasEVersoes) {
  ComponenteTabelaServicos dfe;
  for (const char* secao : {"SVC-AN", "SVC-RS"})
    for (TfscTipoAmbiente amb : {taProducao, taHomologacao})
      EXPECT_NO_THROW(dfe.LerURLDeParams("NFe", secao, amb, "NfeAutorizacao", 4)) << secao;
  EXPECT_NO_THROW(dfe.LerURLDeParams("NFe", "AN", taProducao, "NFeDistribuicaoDFe", 4));

  // An event asked at the layout version is answered by the event service's own version.
  EXPECT_DOUBLE_EQ(dfe.LerVersaoDeParams("NFCe", "SP", taProducao, "RecepcaoEvento", 4), 1);
  // Same model, state and asked version as above, so the 1 comes from the event service and not
  // from the model.
  EXPECT_DOUBLE_EQ(dfe.LerVersaoDeParams("NFCe", "SP", taProducao, "NfeAutorizacao", 4), 4);
  EXPECT_NE(dfe.LerURLDeParams("NFCe", "SP", taHomologacao, "NfeAutorizacao", 4).find("homologacao"),
            std::string::npos);
}

TEST(TabelaEmbutida, RecursoPorNome) {
  EXPECT_FALSE(BytesDoRecurso("orvanfeservicos").empty());
  // An unknown name must raise; empty bytes would pass for an empty table.
  EXPECT_THROW(BytesDoRecurso("OrvaServicos"), EResNotFound);
}

}  // namespace
}  // namespace talvora::fiscal
