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
  }
  ~DestinosDeTeste() { cupsFreeDests(n_, d_); }
  DestinosDeTeste(const DestinosDeTeste&) = delete;
  DestinosDeTeste& operator=(const DestinosDeTeste&) = delete;
  std::string escolher(const std::string& fila) { return escolherFilaCups(fila, n_, d_); }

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

  std::tie(motivo, mensagem) = recusa([&] { d.escolher("Bar"); });
  EXPECT_EQ(motivo, EFilaCups::NaoEncontrada);
  EXPECT_EQ(mensagem, "Impressora \"Bar\" não encontrada no spooler");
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
  cupsSetServer(nullptr);
}

}  // namespace
}  // namespace talvora
