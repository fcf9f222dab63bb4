/*
 * Runs cupsd as a child process whose configuration, spool and logs live in a temporary folder;
 * the constructor returns once it answers on a socket there. Queue and job operations run the CUPS
 * command-line tools against that socket and judge the result by the text they print. Only usar()
 * touches libcups inside the test process, and the destructor undoes that before stopping the
 * scheduler.
 */
#include "tests/support/cups_server.h"

#include <cups/cups.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "tests/support/temp_dir.h"

extern char** environ;

namespace talvora::testing {

namespace {

constexpr const char* kCupsd = "/usr/sbin/cupsd";

// stderr is folded into the result, so a tool's error message reaches the caller as text. The exit
// status is dropped, and a failed popen gives an empty string.
std::string saidaDe(const std::string& comando) {
  std::string out;
  if (FILE* p = popen((comando + " 2>&1").c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

// Within single quotes the shell takes everything literally except the quote itself, so each one
// closes the string, adds an escaped quote and reopens it: a'b becomes 'a'\''b'.
std::string citado(const std::string& s) {
  std::string r = "'";
  for (char c : s) r += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return r + "'";
}

}  // namespace

struct CupsTestServer::Impl {
  // Destroyed after the destructor's body, which waits for cupsd to end, so the folder outlasts
  // the process.
  TempDir pasta;
  std::string socket;
  pid_t pid = -1;
  bool usando = false;
};

bool CupsTestServer::disponivel() { return access(kCupsd, X_OK) == 0; }

CupsTestServer::CupsTestServer() : impl_(std::make_unique<Impl>()) {
  const std::filesystem::path& d = impl_->pasta.path();
  impl_->socket = (d / "cups.sock").string();
  for (const char* sub : {"spool", "cache", "state", "tmp", "log"}) std::filesystem::create_directories(d / sub);
  // The filters run as the scheduler's own user, which writes its temporary files here.
  std::filesystem::permissions(d / "tmp", std::filesystem::perms::all);
  std::ofstream(d / "cupsd.conf") << "Listen " << impl_->socket << "\n"
                                  << "LogLevel warn\nWebInterface No\nBrowsing No\nDefaultAuthType None\n"
                                     "PreserveJobFiles Yes\n"
                                     "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                     "<Location /admin>\n  Order allow,deny\n  Allow all\n</Location>\n"
                                     "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n";
  std::ofstream(d / "cups-files.conf") << "ServerRoot " << d.string() << "\nRequestRoot " << (d / "spool").string()
                                       << "\nCacheDir " << (d / "cache").string() << "\nStateDir "
                                       << (d / "state").string() << "\nTempDir " << (d / "tmp").string()
                                       << "\nErrorLog " << (d / "log" / "error_log").string() << "\nAccessLog "
                                       << (d / "log" / "access_log").string() << "\nPageLog "
                                       << (d / "log" / "page_log").string()
                                       << "\nFileDevice Yes\nServerBin /usr/lib/cups\nDataDir /usr/share/cups\n";
  const std::string conf = (d / "cupsd.conf").string(), files = (d / "cups-files.conf").string();
  const char* argv[] = {kCupsd, "-f", "-c", conf.c_str(), "-s", files.c_str(), nullptr};
  if (posix_spawn(&impl_->pid, kCupsd, nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
    throw std::runtime_error("cupsd não pôde ser iniciado");
  // Ready once it answers; a busy machine may take a while, a dead one never does.
  for (int i = 0; i < 600; ++i) {
    int status = 0;
    // With -f cupsd stays in the foreground, so this pid is the scheduler itself and its exit here
    // means a failed start. It is reaped by this call, hence the reset of pid.
    if (waitpid(impl_->pid, &status, WNOHANG) == impl_->pid) {
      impl_->pid = -1;
      throw std::runtime_error("cupsd terminou ao iniciar: " +
                               saidaDe("cat " + citado((d / "log" / "error_log").string())));
    }
    // The answer "is not running" does not contain the phrase sought, so only a live scheduler
    // ends the wait.
    if (saidaDe("lpstat -h " + citado(impl_->socket) + " -r").find("is running") != std::string::npos) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  throw std::runtime_error("cupsd não respondeu");
}

CupsTestServer::~CupsTestServer() {
  if (impl_->usando) cupsSetServer(nullptr);
  if (impl_->pid > 0) {
    kill(impl_->pid, SIGTERM);
    int status = 0;
    waitpid(impl_->pid, &status, 0);
  }
}

const std::string& CupsTestServer::socket() const { return impl_->socket; }

void CupsTestServer::usar() {
  cupsSetServer(impl_->socket.c_str());
  impl_->usando = true;
}

std::string CupsTestServer::comando(const std::string& programaEArgumentos) const {
  const size_t espaco = programaEArgumentos.find(' ');
  // The -h option goes between the program and its arguments: "lpstat -o" runs as lpstat -h
  // 'socket' -o. The arguments reach the shell unchanged, so callers quote their own values.
  return saidaDe(programaEArgumentos.substr(0, espaco) + " -h " + citado(impl_->socket) +
                 (espaco == std::string::npos ? "" : programaEArgumentos.substr(espaco)));
}

void CupsTestServer::novaFila(const std::string& fila) const {
  // After -p, -E enables the queue and makes it accept jobs. The command's exit status is not
  // seen, so the listing below confirms the result.
  comando("lpadmin -p " + citado(fila) + " -E -v file:///dev/null");
  if (comando("lpstat -a " + citado(fila)).find("accepting requests") == std::string::npos)
    throw std::runtime_error("fila " + fila + " não foi criada");
}

bool CupsTestServer::esperarConcluido(const std::string& id) const {
  // A job of a few bytes finishes at once on an idle machine; a loaded one gets a minute.
  for (int i = 0; i < 600; ++i) {
    // The space after the id keeps Fila-1 from matching Fila-10; the one added to the listing lets
    // an id at its very end match.
    if ((trabalhos("completed") + " ").find(id + " ") != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

std::string CupsTestServer::documento(int trabalho) const {
  char nome[32];
  // Job 7's first document is spooled as d00007-001, and PreserveJobFiles keeps it there after the
  // job completes.
  std::snprintf(nome, sizeof nome, "d%05d-001", trabalho);
  return readFile(impl_->pasta.path() / "spool" / nome);
}

std::string CupsTestServer::trabalhos(const std::string& quais) const { return comando("lpstat -W " + quais + " -o"); }

}  // namespace talvora::testing
