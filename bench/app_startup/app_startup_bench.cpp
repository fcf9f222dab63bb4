// Time from process start to the login window on an existing database: the
// program's own start-up (Qt, the connection, the session controller, the
// splash with the schema check) run in a child process that ends as soon as
// the login window is on screen. The median of repeated runs is reported,
// once without and once with the splash's fixed one-second pause. Target:
// under 300 ms without the pause.
//
//   app_startup_bench [runs]
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/sessao_programa.h"
#include "app/view_login.h"
#include "app/view_principal.h"
#include "persistence/dao_firedac.h"
#include "persistence/facade.h"

namespace {

using namespace talvora;

// The login ends the child the moment its window has been painted.
class TelasAteLogin : public app::TelasInicioQt {
 public:
  using TelasInicioQt::TelasInicioQt;
  app::TSaidaLOGIN abrirLogin() override {
    app::TviewLogin tela(nullptr, {});
    tela.show();
    tela.repaint();
    QCoreApplication::processEvents();
    std::fflush(nullptr);
    std::_Exit(0);
  }
};

class TimerImediato : public app::TickTimer {
 public:
  void start(int, std::function<void()> onTick) override {
    ativo_ = true;
    QTimer::singleShot(0, [this, onTick] {
      if (ativo_) onTick();
    });
  }
  void stop() override { ativo_ = false; }
  bool isActive() const override { return ativo_; }

 private:
  bool ativo_ = false;
};

int filho(int argc, char** argv, bool comPausa) {
  QApplication qapp(argc, argv);
  if (!comPausa) app::setTickTimerFactory([] { return std::make_unique<TimerImediato>(); });
  app::TviewPrincipal principal;
  TelasAteLogin telas(&principal, app::novoAssistentePrograma, app::definirUsuarioSessao);
  principal.iniciar(telas, app::servicosDoPrograma());
  std::fprintf(stderr, "the start-up ended before the login window\n");
  return 1;
}

// A database as a shop has it: made by the database assistant with its first
// data, and a few more users for the login's list.
void prepararBanco(const std::filesystem::path& home) {
  const auto banco = home / "Dados" / "Banco.fdb";
  std::filesystem::create_directories(home / "ArquivosImportacoes");
  std::ofstream(home / "connFirebird.ini")
      << "[Conexao]\nDriverID=FB\nServer=\nDatabase=" << banco.string() << "\nUser_Name=SYSDBA\nPassword=pondercat\n";
  std::ofstream(home / "ArquivosImportacoes" / "tab_uf.txt") << "SIGLA|NOME|IBGE\nSP|São Paulo|35\n";
  std::ofstream(home / "ArquivosImportacoes" / "tab_municipios.txt") << "IBGE|NOME\n3550308|São Paulo\n";
  app::novoAssistentePrograma()->criarDB(banco.string());
  app::novoAssistentePrograma()->popularBancoVazio();
  for (int i = 2; i <= 20; ++i)
    persistence::executarSQL("insert into USUARIOS (USU_NOME, USU_SENHA, USU_STATUS, USU_PERFIL) values ('USER" +
                             std::to_string(i) + "', '947', 1, 1)");
}

double medirFilho(const char* self, bool comPausa) {
  const auto t0 = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    std::freopen("/dev/null", "w", stderr);  // Qt's notes on the offscreen platform
    execl(self, self, comPausa ? "--filho-com-pausa" : "--filho", static_cast<char*>(nullptr));
    std::_Exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "child failed (status %d)\n", status);
    std::exit(1);
  }
  return ms;
}

double mediana(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--filho") == 0) return filho(argc, argv, false);
  if (argc > 1 && std::strcmp(argv[1], "--filho-com-pausa") == 0) return filho(argc, argv, true);

  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  char modelo[] = "/tmp/talvora-bench-XXXXXX";
  if (!mkdtemp(modelo)) return 1;
  const std::filesystem::path home = modelo;
  setenv("TALVORA_HOME", home.c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  prepararBanco(home);
  persistence::TDaoFiredac::DestroyInstancia();

  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  medirFilho(self.c_str(), false);  // warms the file cache
  for (const bool comPausa : {false, true}) {
    std::vector<double> tempos;
    for (int i = 0; i < runs; ++i) tempos.push_back(medirFilho(self.c_str(), comPausa));
    std::printf("process start to login window%s: median %.1f ms over %d runs (min %.1f, max %.1f)%s\n",
                comPausa ? ", with the splash's one-second pause" : "", mediana(tempos), runs,
                *std::min_element(tempos.begin(), tempos.end()), *std::max_element(tempos.begin(), tempos.end()),
                comPausa ? "" : (mediana(tempos) < 300.0 ? "  [target < 300 ms: met]" : "  [target < 300 ms: MISSED]"));
  }
  std::filesystem::remove_all(home);
  return 0;
}
