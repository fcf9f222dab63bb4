#include "tests/support/firebird_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <ibase.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>
#include <vector>

#include "tests/support/limites.h"
#include "tests/support/porta_livre.h"
#include "tests/support/temp_dir.h"

namespace talvora::testing {

namespace {

// The engine's own files; the server reads its configuration beside them, so
// a folder that links to them and holds a configuration of its own is a
// server root that touches nothing of the machine's server.
const std::filesystem::path kRaizFirebird = "/usr/lib/x86_64-linux-gnu/firebird/3.0";
const char* const kArquivosDoMotor[] = {"UDF", "firebird.msg", "lib", "plugins", "plugins.conf"};
const char* const kServidor = "/usr/sbin/firebird";
const char* const kScriptSeguranca = "/usr/share/firebird/3.0/security.sql";

bool aceitaConexao(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  close(fd);
  return ok;
}

std::string textoDoStatus(const ISC_STATUS* status) {
  std::string msg;
  char buf[512];
  const ISC_STATUS* p = status;
  while (fb_interpret(buf, sizeof buf, &p) > 0) msg += (msg.empty() ? "" : " ") + std::string(buf);
  return msg;
}

// Whether the server's service manager takes the administrator's login, as a
// station's first attach will need; when it does not, `motivo` says why.
bool aceitaLogin(const std::string& servidor, const std::string& usuario, const std::string& senha,
                 std::string& motivo) {
  std::string spb{static_cast<char>(isc_spb_version), static_cast<char>(isc_spb_current_version)};
  for (const auto& [marca, valor] : {std::pair{isc_spb_user_name, usuario}, std::pair{isc_spb_password, senha}}) {
    spb += static_cast<char>(marca);
    spb += static_cast<char>(valor.size());
    spb += valor;
  }
  const std::string alvo = servidor + ":service_mgr";
  ISC_STATUS_ARRAY st;
  isc_svc_handle servico = 0;
  isc_service_attach(st, 0, alvo.c_str(), &servico, static_cast<unsigned short>(spb.size()), spb.data());
  if (st[0] == 1 && st[1]) {
    motivo = "its login was refused: " + textoDoStatus(st);
    return false;
  }
  isc_service_detach(st, &servico);
  return true;
}

}  // namespace

struct FirebirdTestServer::Impl {
  TempDir dir;
  // The server's port, kept while it is stopped.
  std::unique_ptr<PortaReservada> porta;
  pid_t pid = -1;
  uid_t uid = 0;
  gid_t gid = 0;
  bool trocarUsuario = false;

  std::string ambiente() const {
    const std::string raiz = dir.path().string();
    return "FIREBIRD='" + raiz + "' FIREBIRD_LOCK='" + raiz + "/lock' FIREBIRD_TMP='" + raiz + "/tmp' LANG=C";
  }

  // Runs a tool of the engine against this server root, in embedded mode.
  void ferramenta(const std::string& comando) const {
    const std::string linha = "cd '" + dir.path().string() + "' && env " + ambiente() + " " + comando + " >> '" +
                              dir.path().string() + "/preparo.log' 2>&1";
    if (std::system(linha.c_str()) != 0)
      throw std::runtime_error("Firebird test server set-up failed: " + comando + "; see " + dir.path().string() +
                               "/preparo.log");
  }

  // Written before the security database is made too: the user SYSDBA must
  // land in this root's security database, never in the machine's.
  void configurar(int port) const {
    dir.write("firebird.conf", "RemoteServicePort = " + std::to_string(port) +
                                   "\nRemoteBindAddress = 127.0.0.1\nSecurityDatabase = " +
                                   (dir.path() / "security3.fdb").string() + "\nUdfAccess = None\n");
    entregar(dir.path() / "firebird.conf");
  }

  void entregar(const std::filesystem::path& p) const {
    if (trocarUsuario && chown(p.c_str(), uid, gid) != 0)
      throw std::runtime_error("cannot hand " + p.string() + " to the firebird user");
  }
};

FirebirdTestServer& FirebirdTestServer::shared() {
  static FirebirdTestServer server;
  return server;
}

std::string FirebirdTestServer::servidor() const { return "127.0.0.1/" + std::to_string(port_); }
std::filesystem::path FirebirdTestServer::pasta() const { return impl_->dir.path() / "dados"; }
std::filesystem::path FirebirdTestServer::seguranca() const { return impl_->dir.path() / "security3.fdb"; }

FirebirdTestServer::FirebirdTestServer() : impl_(std::make_unique<Impl>()) {
  const auto& raiz = impl_->dir.path();
  if (geteuid() == 0) {
    const passwd* fb = getpwnam("firebird");
    if (!fb) throw std::runtime_error("no firebird user to run the server as");
    impl_->uid = fb->pw_uid;
    impl_->gid = fb->pw_gid;
    impl_->trocarUsuario = true;
  }
  for (const char* nome : kArquivosDoMotor) std::filesystem::create_symlink(kRaizFirebird / nome, raiz / nome);
  for (const char* pasta : {"lock", "tmp", "dados", "intl"}) std::filesystem::create_directory(raiz / pasta);
  // The engine refuses a character set module that is a link from elsewhere.
  std::filesystem::copy_file(kRaizFirebird / "intl/libfbintl.so", raiz / "intl/libfbintl.so");
  std::filesystem::create_symlink(kRaizFirebird / "intl/fbintl.conf", raiz / "intl/fbintl.conf");
  impl_->dir.write("databases.conf", "");
  impl_->porta = std::make_unique<PortaReservada>();
  port_ = impl_->porta->porta();
  impl_->configurar(port_);
  impl_->dir.write("seguranca.sql", "create database '" + (raiz / "security3.fdb").string() + "';\n");
  impl_->dir.write("sysdba.sql", "create or alter user SYSDBA password '" + senha_ + "' using plugin Srp;\ncommit;\n");
  impl_->ferramenta("isql-fb -q -i seguranca.sql");
  impl_->ferramenta("gfix -user SYSDBA -write async security3.fdb");
  impl_->ferramenta("isql-fb -q -user SYSDBA -i '" + std::string(kScriptSeguranca) + "' security3.fdb");
  impl_->ferramenta("isql-fb -q -user SYSDBA -i sysdba.sql security3.fdb");
  for (const char* nome : {"", "lock", "tmp", "dados", "security3.fdb", "databases.conf"}) impl_->entregar(raiz / nome);
  ligar("start");
}

void FirebirdTestServer::ligar(const std::string& oQue) {
  using namespace std::chrono;
  const auto limite = steady_clock::now() + milliseconds(kFolgaMs);
  std::string motivo;
  while (!iniciar(limite, motivo)) {
    if (steady_clock::now() >= limite)
      throw std::runtime_error("the Firebird test server did not " + oQue + " within " +
                               std::to_string(kFolgaMs / 1000) + " s: it took no administrator's login on " +
                               servidor() + " (" + motivo + "); see " + impl_->dir.path().string() +
                               "/server.log and firebird.log there");
    std::this_thread::sleep_for(milliseconds(100));
  }
}

bool FirebirdTestServer::iniciar(std::chrono::steady_clock::time_point limite, std::string& motivo) {
  const auto& raiz = impl_->dir.path();

  // Everything the child needs is made before the fork: after it, only calls
  // that are safe in a copy of a threaded process.
  const std::string r = raiz.string();
  std::vector<std::string> env = {"FIREBIRD=" + r, "FIREBIRD_LOCK=" + r + "/lock", "FIREBIRD_TMP=" + r + "/tmp",
                                  "LANG=C", "PATH=/usr/sbin:/usr/bin:/sbin:/bin"};
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  char* argv[] = {const_cast<char*>(kServidor), nullptr};
  const int log = open((raiz / "server.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  const pid_t pai = getpid();
  const bool trocar = impl_->trocarUsuario;
  const uid_t uid = impl_->uid;
  const gid_t gid = impl_->gid;

  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    if (log >= 0) {
      dup2(log, 1);
      dup2(log, 2);
    }
    if (chdir(r.c_str()) != 0) _exit(126);
    if (trocar && (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0)) _exit(126);
    // Set after the change of user, which clears it: a test program that dies
    // takes its server with it.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != pai) _exit(0);
    execve(kServidor, argv, envp.data());
    _exit(127);
  }
  if (log >= 0) close(log);

  // The port answers before the server can take a login: it is ready once
  // its service manager accepts the administrator, as a station's first
  // attach will need.
  using namespace std::chrono;
  do {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      motivo = WIFEXITED(status) ? "the server ended with status " + std::to_string(WEXITSTATUS(status))
                                 : "the server ended by signal " + std::to_string(WTERMSIG(status));
      return false;
    }
    if (!aceitaConexao(port_)) {
      motivo = "its port took no connection";
    } else if (aceitaLogin(servidor(), usuario_, senha_, motivo)) {
      impl_->pid = pid;
      return true;
    }
    std::this_thread::sleep_for(milliseconds(20));
  } while (steady_clock::now() < limite);
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return false;
}

void FirebirdTestServer::parar() {
  if (impl_->pid < 0) return;
  kill(impl_->pid, SIGKILL);
  waitpid(impl_->pid, nullptr, 0);
  impl_->pid = -1;
  // A killed server leaves its lock files behind; a new one takes them over.
}

void FirebirdTestServer::religar() {
  if (impl_->pid < 0) ligar("start again");
}

FirebirdTestServer::~FirebirdTestServer() {
  if (!impl_ || impl_->pid < 0) return;
  kill(impl_->pid, SIGTERM);
  using namespace std::chrono;
  const auto limite = steady_clock::now() + seconds(10);
  while (steady_clock::now() < limite) {
    if (waitpid(impl_->pid, nullptr, WNOHANG) == impl_->pid) return;
    std::this_thread::sleep_for(milliseconds(20));
  }
  kill(impl_->pid, SIGKILL);
  waitpid(impl_->pid, nullptr, 0);
}

std::filesystem::path FirebirdTestServer::novoArquivo(const std::string& extensao) {
  return pasta() / ("arquivo" + std::to_string(++arquivos_) + extensao);
}

std::filesystem::path FirebirdTestServer::copiarBanco(const std::filesystem::path& arquivo) {
  const auto copia = novoArquivo(".fdb");
  std::filesystem::copy_file(arquivo, copia);
  impl_->entregar(copia);
  return copia;
}

std::filesystem::path FirebirdTestServer::criarBanco() {
  const auto arquivo = novoArquivo(".fdb");
  const std::string sql = "CREATE DATABASE '" + servidor() + ":" + arquivo.string() + "' USER '" + usuario_ +
                          "' PASSWORD '" + senha_ + "' PAGE_SIZE 8192 DEFAULT CHARACTER SET WIN1252";
  ISC_STATUS_ARRAY st;
  isc_db_handle db = 0;
  isc_tr_handle tr = 0;
  isc_dsql_execute_immediate(st, &db, &tr, 0, sql.c_str(), SQL_DIALECT_V6, nullptr);
  if (st[0] == 1 && st[1]) throw std::runtime_error("create database on the test server: " + textoDoStatus(st));
  isc_detach_database(st, &db);
  // Test databases need no flush to disk after every commit.
  std::string dpb{static_cast<char>(isc_dpb_version1), static_cast<char>(isc_dpb_force_write), 1, 0};
  for (const auto& [marca, valor] : {std::pair{isc_dpb_user_name, usuario_}, std::pair{isc_dpb_password, senha_}}) {
    dpb += static_cast<char>(marca);
    dpb += static_cast<char>(valor.size());
    dpb += valor;
  }
  const std::string alvo = servidor() + ":" + arquivo.string();
  isc_attach_database(st, 0, alvo.c_str(), &db, static_cast<short>(dpb.size()), dpb.data());
  if (st[0] == 1 && st[1]) throw std::runtime_error("attach on the test server: " + textoDoStatus(st));
  isc_detach_database(st, &db);
  return arquivo;
}

}  // namespace talvora::testing
