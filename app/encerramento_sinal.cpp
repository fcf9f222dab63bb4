#include "app/encerramento_sinal.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <cstdio>

#include "persistence/facade.h"
#include "platform/encerramento.h"

namespace talvora::app {
namespace {

// The handler may only write to a descriptor; the main thread reads the other
// end through the event loop, where ending the program is safe.
int extremos[2] = {-1, -1};
bool pedido = false;
// The signals whose handler is ours, and whether one of them came already.
int instalados[3];
int quantosInstalados = 0;
volatile sig_atomic_t recebido = 0;

void aoSinal(int sinal) {
  const int erroAnterior = errno;
  // The first signal asks for an orderly end; should that end block (a web
  // service that does not answer, the database), the next one ends the
  // program at once, as the default action does, so the operator is never
  // left with SIGKILL as the only way out.
  if (!recebido) {
    recebido = 1;
    struct sigaction padrao {};
    padrao.sa_handler = SIG_DFL;
    sigemptyset(&padrao.sa_mask);
    for (int i = 0; i < quantosInstalados; ++i) ::sigaction(instalados[i], &padrao, nullptr);
  }
  const unsigned char byte = static_cast<unsigned char>(sinal);
  [[maybe_unused]] const ssize_t escrito = ::write(extremos[0], &byte, 1);
  errno = erroAnterior;
}

void encerrar() {
  int sinal = 0;
  unsigned char lidos[16];
  for (ssize_t n; (n = ::read(extremos[1], lidos, sizeof lidos)) > 0;)
    if (!sinal) sinal = lidos[0];
  if (pedido || !sinal) return;
  pedido = true;
  marcarFimDoPrograma();
  std::fprintf(stderr, "Encerrando a pedido do sistema (sinal %d).\n", sinal);
  // Ends the main loop and every modal window's loop; a window the unwinding
  // code opens after this returns at once, so no question waits for an answer.
  QCoreApplication::exit(0);
}

}  // namespace

void instalarEncerramentoPorSinal() {
  if (extremos[0] >= 0) return;
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, extremos) != 0) {
    std::perror("socketpair");
    return;
  }
  auto* vigia = new QSocketNotifier(extremos[1], QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(vigia, &QSocketNotifier::activated, vigia, [] { encerrar(); });
  struct sigaction acao {};
  acao.sa_handler = aoSinal;
  sigemptyset(&acao.sa_mask);
  acao.sa_flags = SA_RESTART;
  for (int sinal : {SIGTERM, SIGINT, SIGHUP}) {
    // A signal the program was started ignoring (SIGHUP under nohup, SIGINT
    // in a background job) stays ignored.
    struct sigaction atual {};
    if (::sigaction(sinal, nullptr, &atual) == 0 && atual.sa_handler == SIG_IGN) continue;
    if (::sigaction(sinal, &acao, nullptr) == 0) instalados[quantosInstalados++] = sinal;
  }
  persistence::manterMotorNosSinais();
}

bool encerramentoPedido() { return pedido; }

}  // namespace talvora::app
