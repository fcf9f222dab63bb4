// Time from process start to the login window on an existing database: the
// program's own start-up (Qt, the connection, the session controller, the
// splash with the schema check) run in a child process that ends as soon as
// the login window is on screen. The median of repeated runs is reported,
// once without and once with the splash's fixed one-second pause.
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

#include "app/model_caixa.h"
#include "app/model_configuracoes.h"
#include "app/model_empresa.h"
#include "app/model_usuario.h"
#include "app/sessao_programa.h"
#include "app/view_login.h"
#include "app/view_principal.h"
#include "persistence/dao_firedac.h"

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

// Tables of the entities the start-up reads, as the entity classes describe them.
std::string ddl(const persistence::TClassTabela& c) {
  std::string sql = "create table " + c.nomeTabela() + " (";
  bool primeiro = true;
  for (const auto& p : c.propriedades()) {
    if (!p.mapeada) continue;
    std::string tipo;
    switch (p.tipo) {
      case persistence::TTipoPropriedade::Integer: tipo = "integer"; break;
      case persistence::TTipoPropriedade::Int64: tipo = "bigint"; break;
      case persistence::TTipoPropriedade::Text:
        tipo = "varchar(" + std::to_string(p.info && p.info->Size > 0 ? p.info->Size : 200) + ")";
        break;
      case persistence::TTipoPropriedade::Floating: tipo = "double precision"; break;
      case persistence::TTipoPropriedade::Date: tipo = "date"; break;
      case persistence::TTipoPropriedade::Time: tipo = "time"; break;
      case persistence::TTipoPropriedade::DateTime: tipo = "timestamp"; break;
    }
    sql += (primeiro ? "" : ", ") + p.nome + " " + tipo;
    primeiro = false;
  }
  return sql + ")";
}

void prepararBanco(const std::filesystem::path& home) {
  const auto banco = home / "Dados" / "Banco.fdb";
  std::filesystem::create_directories(banco.parent_path());
  std::ofstream(home / "connFirebird.ini")
      << "[Conexao]\nDriverID=FB\nServer=\nDatabase=" << banco.string() << "\nUser_Name=SYSDBA\nPassword=pondercat\n";
  persistence::TIniOptions o;
  o.ConexaoServer = "";
  o.ConexaoDatabase = banco.string();
  auto dao = persistence::TDaoFiredac::conectar(o, true);
  for (const auto* c :
       {&app::TModelUsuario::Classe(), &app::TModelPerfilAcesso::Classe(), &app::TModelCaixa::Classe(),
        &app::TModelImpressoras::Classe(), &app::TModelConfiguracoes::Classe(), &app::TModelEmpresa::Classe()}) {
    dao->executar(persistence::TSqlComando::bruto(ddl(*c)));
    dao->Commit();
  }
  for (int i = 1; i <= 20; ++i) {
    dao->executar(
        persistence::TSqlComando::bruto("insert into USUARIOS (USU_ID, USU_NOME, USU_SENHA, USU_STATUS, "
                                        "USU_PERFIL) values (" +
                                        std::to_string(i) + ", 'USER" + std::to_string(i) + "', '947', 1, 1)"));
  }
  dao->executar(
      persistence::TSqlComando::bruto("insert into CONFIGURACOES (MODO_VENDA, RAMO_ATUACAO) values ('F', 'R')"));
  dao->Commit();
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
                comPausa ? "" : (mediana(tempos) < 1000.0 ? "  [target < 1 s: met]" : "  [target < 1 s: MISSED]"));
  }
  std::filesystem::remove_all(home);
  return 0;
}
