// The program ends when the system asks: the built program, started on an
// embedded database under a virtual X server, gets SIGTERM, SIGINT or SIGHUP
// at its login window, with a message shown or in its main window, and is
// gone within ten seconds, having ended normally, with its database free for
// another attachment. A second signal, while the end of the first one is
// held up, ends the program at once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <array>
#include <bit>
#include <cctype>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <thread>

#include "app/encerramento_sinal.h"
#include "persistence/facade.h"
#include "platform/paths.h"
#include "tests/app/assistente/banco_assistente.h"
#include "tests/support/limites.h"
#include "tests/support/test_process.h"

extern char** environ;

namespace talvora::app {
namespace {

using namespace std::chrono_literals;

// A virtual X server on a display of its own, ready once constructed. The
// server takes the number itself (-displayfd with none given): it holds the
// number's lock file, made only where none exists, so no other process takes
// it while it runs, whatever other test programs start beside it. It also
// listens on the abstract socket of that number, which only it holds (a
// socket file another server removes does not cut its clients off). It runs
// with -noreset: by default a server resets whenever its last client leaves,
// and a client that connects meanwhile (the program, while xdotool's searches
// come and go) is turned away.
class ServidorX {
 public:
  ServidorX() { iniciar(); }
  ~ServidorX() { parar(); }
  // Empty when the server is not ready; falha() then says why.
  const std::string& display() const { return display_; }
  const std::string& falha() const { return falha_; }

 private:
  void iniciar() {
    int tubo[2];
    if (::pipe(tubo) != 0) {
      falha_ = "no pipe for Xvfb's display number";
      return;
    }
    posix_spawn_file_actions_t acoes;
    posix_spawn_file_actions_init(&acoes);
    posix_spawn_file_actions_adddup2(&acoes, tubo[1], 3);
    posix_spawn_file_actions_addopen(&acoes, 2, "/dev/null", O_WRONLY, 0);
    char programa[] = "Xvfb", fd[] = "-displayfd", tres[] = "3", tela[] = "-screen", zero[] = "0",
         tamanho[] = "1024x768x24", tcp[] = "-nolisten", nome[] = "tcp", semReset[] = "-noreset";
    char* argv[] = {programa, fd, tres, tela, zero, tamanho, tcp, nome, semReset, nullptr};
    if (posix_spawnp(&pid_, programa, &acoes, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&acoes);
    ::close(tubo[1]);
    // The server writes its display number once it listens; one that could
    // not start ends without writing it.
    std::string lido;
    char c;
    while (pid_ > 0 && ::read(tubo[0], &c, 1) == 1 && c != '\n') lido += c;
    ::close(tubo[0]);
    if (lido.empty()) {
      falha_ = pid_ > 0 ? "Xvfb ended without a display number" : "Xvfb could not be started";
      return parar();
    }
    // Ready once it accepts an X client as the program's library will
    // connect: the connection set up and answered with success.
    const auto limite = std::chrono::steady_clock::now() + std::chrono::milliseconds(talvora::testing::kFolgaMs);
    while (vivo() && std::chrono::steady_clock::now() < limite) {
      if (aceitaCliente(lido)) {
        display_ = ":" + lido;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    falha_ = vivo() ? "Xvfb on :" + lido + " accepted no X client within " +
                          std::to_string(talvora::testing::kFolgaMs / 1000) + " s"
                    : "Xvfb on :" + lido + " ended before it accepted an X client";
    parar();
  }
  bool vivo() {
    if (pid_ <= 0) return false;
    if (::waitpid(pid_, nullptr, WNOHANG) == 0) return true;
    pid_ = -1;
    return false;
  }
  // Whether the display takes an X client: on the display's socket, the
  // abstract one first as the X client library tries it, the connection
  // set-up (this machine's byte order, protocol 11.0, no authorisation) is
  // answered with success within a second.
  static bool aceitaCliente(const std::string& numero) {
    const std::string caminho = "/tmp/.X11-unix/X" + numero;
    for (const bool abstrato : {true, false}) {
      sockaddr_un endereco{};
      endereco.sun_family = AF_UNIX;
      const size_t inicio = abstrato ? 1 : 0;
      caminho.copy(endereco.sun_path + inicio, sizeof endereco.sun_path - inicio - 1);
      const auto tamanho = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + inicio + caminho.size());
      const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (s < 0) return false;
      bool aceito = false;
      if (::connect(s, reinterpret_cast<const sockaddr*>(&endereco), tamanho) == 0) {
        const uint16_t versao = 11;
        std::array<unsigned char, 12> pedido{};
        pedido[0] = std::endian::native == std::endian::little ? 'l' : 'B';
        std::memcpy(&pedido[2], &versao, sizeof versao);  // minor 0, no authorisation name or data
        unsigned char resposta = 0;
        pollfd p{s, POLLIN, 0};
        aceito = ::send(s, pedido.data(), pedido.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(pedido.size()) &&
                 ::poll(&p, 1, 1000) == 1 && ::recv(s, &resposta, 1, 0) == 1 && resposta == 1;
      }
      ::close(s);
      if (aceito) return true;
    }
    return false;
  }
  void parar() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  pid_t pid_ = -1;
  std::string display_;
  std::string falha_;
};

// Runs xdotool on the display with `argumentos`; its first line of output.
std::string xdotool(const std::string& display, const std::string& argumentos) {
  const std::string comando = "DISPLAY=" + display + " xdotool " + argumentos + " 2>/dev/null";
  std::unique_ptr<FILE, int (*)(FILE*)> saida(::popen(comando.c_str(), "r"), ::pclose);
  std::array<char, 64> linha{};
  std::string primeira = saida && std::fgets(linha.data(), linha.size(), saida.get()) ? linha.data() : "";
  while (!primeira.empty() && std::isspace(static_cast<unsigned char>(primeira.back()))) primeira.pop_back();
  return primeira;
}

// Whether the process shows a window of that title on the display.
bool mostraJanela(const std::string& display, pid_t pid, const std::string& titulo) {
  return !xdotool(display, "search --all --onlyvisible --pid " + std::to_string(pid) + " --name '^" + titulo + "$'")
              .empty();
}

// At the login window; with the message that the database needs updating
// over the splash; in the main window, logged in.
enum class Estado { Login, Mensagem, Principal };

struct CasoSinal {
  const char* nome;
  Estado estado;
  int sinal;
};

void PrintTo(const CasoSinal& caso, std::ostream* saida) { *saida << caso.nome; }

class EncerramentoPorSinal : public teste::BancoAssistente, public ::testing::WithParamInterface<CasoSinal> {
 protected:
  // The program's settings name a copy of the complete database; for the
  // message the copy lacks a column, so the schema check says the database
  // needs updating. The copy is taken once this process has let go of it.
  std::filesystem::path prepararBanco(Estado estado) {
    std::filesystem::copy_file(modelo(), fb_.file());
    if (estado == Estado::Mensagem) {
      abrir(fb_.file());
      executar("ALTER TABLE PRODUTO DROP PROD_CEST");
      persistence::fecharConexao();
    }
    const auto banco = home_.path() / "Dados" / "Banco.fdb";
    std::filesystem::create_directories(banco.parent_path());
    std::filesystem::copy_file(fb_.file(), banco);
    escreverConexao(banco);
    // The version check after the login is refused at once, here.
    home_.write("suporte.ini", "[Suporte]\nServidorVersao=http://127.0.0.1:9\n");
    return banco;
  }

  std::string log() const { return talvora::testing::readFile(home_ / "talvora.log"); }
};

TEST_P(EncerramentoPorSinal, EndsWithinTenSecondsAndLeavesItsDatabaseFree) {
  const CasoSinal& caso = GetParam();
  prepararBanco(caso.estado);
  ServidorX x;
  ASSERT_FALSE(x.display().empty()) << x.falha();
  const pid_t programa = talvora::testing::iniciarProgramaEmProcesso({TALVORA_PROGRAMA},
                                                                     {{"TALVORA_HOME", home_.path().string()},
                                                                      {"DISPLAY", x.display()},
                                                                      {"QT_QPA_PLATFORM", "xcb"},
                                                                      {"ASAN_OPTIONS", "detect_leaks=0"}},
                                                                     home_ / "talvora.log");

  // Starting takes long on a busy machine: the engine, the splash's check.
  auto esperarJanela = [&](const std::string& titulo) {
    const auto limite = std::chrono::steady_clock::now() + 180s;
    while (std::chrono::steady_clock::now() < limite) {
      if (mostraJanela(x.display(), programa, titulo)) return true;
      if (talvora::testing::esperarProcesso(programa, 0ms)) {
        ADD_FAILURE() << "the program ended by itself:\n" << log();
        return false;
      }
      std::this_thread::sleep_for(100ms);
    }
    ::kill(programa, SIGKILL);
    ::waitpid(programa, nullptr, 0);
    ADD_FAILURE() << "no window \"" << titulo << "\" appeared; the program's log:\n" << log();
    return false;
  };
  if (caso.estado == Estado::Mensagem) {
    ASSERT_TRUE(esperarJanela("Informação"));
  } else {
    ASSERT_TRUE(esperarJanela("Acesso - Sistema TalvoraPDV"));
  }
  if (caso.estado == Estado::Principal) {
    // USER and its password, as a cashier types them, into the login window.
    const std::string login = xdotool(x.display(), "search --all --onlyvisible --pid " + std::to_string(programa) +
                                                       " --name '^Acesso - Sistema TalvoraPDV$'");
    xdotool(x.display(), "windowfocus --sync " + login);
    xdotool(x.display(), "key Return");
    xdotool(x.display(), "type 947");
    xdotool(x.display(), "key Return Return");
    ASSERT_TRUE(esperarJanela("TalvoraPDV"));
  }

  ASSERT_EQ(::kill(programa, caso.sinal), 0);
  const std::optional<int> status = talvora::testing::esperarProcesso(programa, 10s);
  if (!status) {
    ::kill(programa, SIGKILL);
    ::waitpid(programa, nullptr, 0);
    FAIL() << "still running 10 s after the signal; the program's log:\n" << log();
  }
  EXPECT_TRUE(WIFEXITED(*status)) << "ended by signal " << (WIFSIGNALED(*status) ? WTERMSIG(*status) : 0) << "\n"
                                  << log();
  EXPECT_EQ(WIFEXITED(*status) ? WEXITSTATUS(*status) : -1, 0) << log();

  // Another attachment opens the database and reads it.
  ASSERT_TRUE(persistence::conectarBanco(home_ / "connFirebird.ini"));
  EXPECT_EQ(valor("select USU_NOME from USUARIOS where USU_ID = (select min(USU_ID) from USUARIOS)"), "USER");
}

INSTANTIATE_TEST_SUITE_P(Casos, EncerramentoPorSinal,
                         ::testing::Values(CasoSinal{"LoginSigterm", Estado::Login, SIGTERM},
                                           CasoSinal{"LoginSigint", Estado::Login, SIGINT},
                                           CasoSinal{"MensagemSigterm", Estado::Mensagem, SIGTERM},
                                           CasoSinal{"MensagemSigint", Estado::Mensagem, SIGINT},
                                           CasoSinal{"LoginSighup", Estado::Login, SIGHUP},
                                           CasoSinal{"PrincipalSigterm", Estado::Principal, SIGTERM}),
                         [](const auto& info) { return std::string(info.param.nome); });

// A program on its database whose end, once asked for, never comes (a web
// service that does not answer, a database that does not let go): run by the
// test below in a process of its own.
TEST(FimPreso, DISABLED_FimQueNaoTermina) {
  instalarEncerramentoPorSinal();
  ASSERT_TRUE(persistence::conectarBanco(talvoraPath("connFirebird.ini")));
  std::printf("pronto\n");
  std::fflush(stdout);
  QCoreApplication::exec();
  std::printf("encerrando\n");
  std::fflush(stdout);
  for (;;) ::pause();
}

class SegundoSinal : public teste::BancoAssistente {};

TEST_F(SegundoSinal, EndsTheProgramAtOnceWhileTheFirstIsHeld) {
  std::filesystem::copy_file(modelo(), fb_.file());
  escreverConexao(fb_.file());
  const auto log = home_ / "filho.log";
  const pid_t filho = talvora::testing::iniciarCasoEmProcesso(
      "FimPreso.DISABLED_FimQueNaoTermina",
      {{"TALVORA_HOME", home_.path().string()}, {"ASAN_OPTIONS", "detect_leaks=0"}}, log);
  auto esperarTexto = [&](const std::string& texto) {
    const auto limite = std::chrono::steady_clock::now() + 120s;
    while (std::chrono::steady_clock::now() < limite) {
      if (talvora::testing::readFile(log).find(texto) != std::string::npos) return true;
      if (talvora::testing::esperarProcesso(filho, 0ms)) return false;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  };
  auto matar = [&] {
    ::kill(filho, SIGKILL);
    ::waitpid(filho, nullptr, 0);
  };
  if (!esperarTexto("pronto")) {
    matar();
    FAIL() << talvora::testing::readFile(log);
  }
  ASSERT_EQ(::kill(filho, SIGTERM), 0);
  if (!esperarTexto("encerrando")) {
    matar();
    FAIL() << "the first signal did not end the event loop:\n" << talvora::testing::readFile(log);
  }
  // The end is held: the program waits on it.
  if (talvora::testing::esperarProcesso(filho, 300ms)) FAIL() << talvora::testing::readFile(log);

  ASSERT_EQ(::kill(filho, SIGTERM), 0);
  const std::optional<int> status = talvora::testing::esperarProcesso(filho, 10s);
  if (!status) {
    matar();
    FAIL() << "the second signal did not end the program:\n" << talvora::testing::readFile(log);
  }
  EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM) << talvora::testing::readFile(log);
}

}  // namespace
}  // namespace talvora::app
