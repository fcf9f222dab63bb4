// The print service's queues: a name matches whatever its case, a queue that
// refuses jobs is an error naming it and the reason, and a service that is not
// running says so rather than that the printer does not exist.
#include "platform/filas_cups.h"

#include <cups/cups.h>
#include <gtest/gtest.h>

#include <functional>

#include "tests/support/temp_dir.h"

namespace talvora {
namespace {

// What the raised EFilaCups says; "" when nothing was raised.
std::pair<EFilaCups::Motivo, std::string> recusa(const std::function<void()>& f) {
  try {
    f();
  } catch (const EFilaCups& e) {
    return {e.motivo(), e.what()};
  }
  return {EFilaCups::NaoEncontrada, ""};
}

class DestinosDeTeste {
 public:
  DestinosDeTeste() {
    n_ = cupsAddDest("Balcao", nullptr, n_, &d_);
    n_ = cupsAddDest("Cozinha", nullptr, n_, &d_);
    n_ = cupsAddDest("Caixa", nullptr, n_, &d_);
    opcao("Balcao", "printer-is-accepting-jobs", "true");
    opcao("Cozinha", "printer-is-accepting-jobs", "false");
    opcao("Cozinha", "printer-state-message", "Bobina trocada, aguarde");
    opcao("Caixa", "printer-is-accepting-jobs", "false");
    n_ = cupsAddDest("Bar", nullptr, n_, &d_);
    opcao("Bar", "printer-is-accepting-jobs", "true");
    opcao("Bar", "printer-state", "5");
    opcao("Bar", "printer-state-message", "Sem papel");
    n_ = cupsAddDest("Copa", nullptr, n_, &d_);
    opcao("Copa", "printer-is-accepting-jobs", "true");
    opcao("Copa", "printer-state", "3");
    opcao("Copa", "printer-state-reasons", "none");
    n_ = cupsAddDest("Salao", nullptr, n_, &d_);
    opcao("Salao", "printer-state-reasons", "media-empty,paused");
    // Queues on network printers, by their devices.
    n_ = cupsAddDest("Termica", nullptr, n_, &d_);
    opcao("Termica", "device-uri", "socket://192.168.0.50:9100");
    n_ = cupsAddDest("Termica2", nullptr, n_, &d_);
    opcao("Termica2", "device-uri", "SOCKET://Impressora-Caixa2/?waitof=false");
    n_ = cupsAddDest("Laser", nullptr, n_, &d_);
    opcao("Laser", "device-uri", "ipp://192.168.0.60:631/ipp/print");
  }
  std::string daPortaTCP(const std::string& porta) { return escolherFilaDaPortaTCP(porta, n_, d_); }
  TFilaCups conferir(const std::string& fila) { return escolherFilaCups(fila, n_, d_); }
  ~DestinosDeTeste() { cupsFreeDests(n_, d_); }
  DestinosDeTeste(const DestinosDeTeste&) = delete;
  DestinosDeTeste& operator=(const DestinosDeTeste&) = delete;
  std::string escolher(const std::string& fila) { return escolherFilaCups(fila, n_, d_).nome; }

 private:
  void opcao(const char* fila, const char* nome, const char* valor) {
    cups_dest_t* d = cupsGetDest(fila, nullptr, n_, d_);
    d->num_options = cupsAddOption(nome, valor, d->num_options, &d->options);
  }
  int n_ = 0;
  cups_dest_t* d_ = nullptr;
};

TEST(FilasCups, NomeSemDiferencaDeCaixaEFilaQueRecusa) {
  DestinosDeTeste d;
  EXPECT_EQ(d.escolher("balcao"), "Balcao");
  EXPECT_EQ(d.escolher("BALCAO"), "Balcao");

  auto [motivo, mensagem] = recusa([&] { d.escolher("cozinha"); });
  EXPECT_EQ(motivo, EFilaCups::NaoAceita);
  EXPECT_EQ(mensagem,
            "A impressora \"Cozinha\" não está aceitando trabalhos: Bobina trocada, aguarde. Nada foi impresso.");
  std::tie(motivo, mensagem) = recusa([&] { d.escolher("Caixa"); });
  EXPECT_EQ(motivo, EFilaCups::NaoAceita);
  EXPECT_NE(mensagem.find("\"Caixa\" não está aceitando trabalhos: a fila foi configurada para recusar"),
            std::string::npos)
      << mensagem;

  std::tie(motivo, mensagem) = recusa([&] { d.escolher("Varanda"); });
  EXPECT_EQ(motivo, EFilaCups::NaoEncontrada);
  EXPECT_EQ(mensagem, "Impressora \"Varanda\" não encontrada no spooler");
}

// A stopped queue takes the job and keeps it: no refusal, but a warning that
// names the queue, the reason and the document waiting.
TEST(FilasCups, FilaParadaGuardaOTrabalhoEAvisa) {
  DestinosDeTeste d;
  const TFilaCups bar = d.conferir("BAR");
  EXPECT_EQ(bar.nome, "Bar");
  EXPECT_TRUE(bar.parada);
  EXPECT_EQ(bar.avisoDeEspera("pedido-12"),
            "A impressora \"Bar\" está parada (Sem papel): o documento \"pedido-12\" ficou na fila e será impresso "
            "quando a impressora for reativada.");
  EXPECT_TRUE(d.conferir("Salao").parada) << "the paused reason alone";
  EXPECT_EQ(d.conferir("Salao").avisoDeEspera(""),
            "A impressora \"Salao\" está parada: o documento ficou na fila e será impresso quando a impressora for "
            "reativada.");
  for (const char* fila : {"Copa", "Balcao"}) {
    EXPECT_FALSE(d.conferir(fila).parada) << fila;
    EXPECT_EQ(d.conferir(fila).avisoDeEspera("pedido-12"), "") << fila;
  }
}

// A network thermal printer's port finds the queue whose device reaches it;
// without one, the message says what queue to make and where to read how.
TEST(FilasCups, FilaDaImpressoraDeRede) {
  DestinosDeTeste d;
  struct Caso {
    const char* porta;
    const char* fila;
  };
  const Caso casos[] = {{"TCP:192.168.0.50:9100", "Termica"},
                        {"TCP:192.168.0.50", "Termica"},
                        {"tcp:impressora-caixa2:9100", "Termica2"},
                        {"TCP:impressora-caixa2", "Termica2"}};
  for (const auto& c : casos) EXPECT_EQ(d.daPortaTCP(c.porta), c.fila) << c.porta;
  for (const char* porta : {"TCP:192.168.0.50:9101", "TCP:192.168.0.60:631"}) {
    const auto [motivo, mensagem] = recusa([&] { d.daPortaTCP(porta); });
    EXPECT_EQ(motivo, EFilaCups::NaoEncontrada) << porta;
    EXPECT_NE(mensagem.find(std::string("nenhuma fila imprime na impressora de rede \"") + porta + "\""),
              std::string::npos)
        << mensagem;
    EXPECT_NE(mensagem.find("socket://" + std::string(porta + 4)), std::string::npos) << mensagem;
    EXPECT_NE(mensagem.find("\"Network thermal printers\" no README"), std::string::npos) << mensagem;
  }
  std::string host, numero;
  EXPECT_FALSE(enderecoDaPortaTCP("RAW:Caixa", host, numero));
  ASSERT_TRUE(enderecoDaPortaTCP("TCP:10.0.0.7:9101234", host, numero));
  EXPECT_EQ(host + " " + numero, "10.0.0.7 91012");
}

// No service listens at the socket: every question says the service is down.
TEST(FilasCups, ServicoParadoNaoEImpressoraInexistente) {
  testing::TempDir pasta;
  // libcups keeps the server it read from the environment: it is set directly.
  cupsSetServer((pasta.path() / "cups.sock").c_str());
  for (const auto& pergunta : std::vector<std::function<void()>>{[] { filasCups(); }, [] { filaCupsPadrao(); },
                                                                 [] { conferirFilaCups("Balcao"); }}) {
    const auto [motivo, mensagem] = recusa(pergunta);
    EXPECT_EQ(motivo, EFilaCups::ServicoParado);
    EXPECT_NE(mensagem.find("O serviço de impressão (CUPS) não está em execução"), std::string::npos) << mensagem;
  }
  // The network printer's queue is named by its address, never said to be
  // missing: with the service down nothing is known of the queues.
  const auto [motivo, mensagem] = recusa([] { filaCupsDaPortaTCP("TCP:127.0.0.1:9102"); });
  EXPECT_EQ(motivo, EFilaCups::ServicoParado);
  EXPECT_NE(mensagem.find("socket://127.0.0.1:9102"), std::string::npos) << mensagem;
  for (const char* falso : {"Crie", "nenhuma fila", "README"})
    EXPECT_EQ(mensagem.find(falso), std::string::npos) << falso << ": " << mensagem;
  cupsSetServer(nullptr);
}

}  // namespace
}  // namespace talvora
