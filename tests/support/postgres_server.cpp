/*
 * Runs a private PostgreSQL cluster through the server's own command-line tools. The constructor
 * creates the cluster, reserves a port and starts the server; stopping, starting again and
 * creating databases then act on that same data folder and port. Each command passes through
 * asServerUser, which switches accounts when the tests run as root, and `started` records whether
 * there is a server to stop.
 */
#include "tests/support/postgres_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "tests/support/limites.h"
#include "tests/support/porta_livre.h"
#include "tests/support/temp_dir.h"

namespace talvora::testing {

namespace {

const std::string kBin = "/usr/lib/postgresql/15/bin/";

void run(const std::string& command) {
  if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

}  // namespace

struct PostgresTestServer::Impl {
  // Goes with Impl, after the destructor's body has stopped the server, so the folder is not
  // removed under a running one.
  TempDir dir;
  std::filesystem::path data;
  // The server's port, kept while it is stopped.
  std::unique_ptr<PortaReservada> porta;
  bool started = false;
};

PostgresTestServer& PostgresTestServer::shared() {
  static PostgresTestServer server;
  return server;
}

std::string PostgresTestServer::asServerUser(const std::string& command) const {
  if (geteuid() != 0) return command;
  return "runuser -u postgres -- " + command;
}

PostgresTestServer::PostgresTestServer() : impl_(std::make_unique<Impl>()) {
  if (geteuid() != 0) {
    if (const passwd* pw = getpwuid(geteuid())) user_ = pw->pw_name;
  } else {
    const passwd* pg = getpwnam("postgres");
    if (!pg) throw std::runtime_error("no postgres user to run the server as");
    // mkdtemp made the folder for root alone; without the new owner the postgres account could not
    // even enter it.
    if (chown(impl_->dir.path().c_str(), pg->pw_uid, pg->pw_gid) != 0)
      throw std::runtime_error("cannot hand the server folder to postgres");
  }
  impl_->data = impl_->dir.path() / "data";
  std::string dir = impl_->dir.path().string();
  run(asServerUser(kBin + "initdb -D " + impl_->data.string() + " -U " + user_ +
                   " --auth=trust -E UTF8 --no-sync --locale=C.UTF-8 > " + dir + "/initdb.log 2>&1"));
  impl_->porta = std::make_unique<PortaReservada>();
  impl_->started = startOn(impl_->porta->porta());
  if (!impl_->started)
    throw std::runtime_error("the PostgreSQL test server did not accept connections on 127.0.0.1:" +
                             std::to_string(port_) + " within " + std::to_string(kFolgaMs / 1000) + " s; see " + dir +
                             "/server.log");
}

bool PostgresTestServer::startOn(int port) {
  port_ = port;
  const std::string dir = impl_->dir.path().string();
  // With -w, pg_ctl returns 0 only once the server is ready, after at most 60000 / 1000 = 60 s.
  // The escaped quotes keep the server's options one argument, and -k puts its Unix socket in the
  // temporary folder.
  std::string start = asServerUser(kBin + "pg_ctl -D " + impl_->data.string() + " -l " + dir +
                                   "/server.log -w -t " + std::to_string(kFolgaMs / 1000) + " -s -o \"-p " + std::to_string(port_) + " -k " + dir +
                                   " -c listen_addresses=127.0.0.1 -c fsync=off -c synchronous_commit=off\" start");
  return std::system(start.c_str()) == 0;
}

void PostgresTestServer::stop() {
  if (!impl_->started) return;
  // Fast, not immediate: the server runs without synchronous commits, and
  // an immediate stop would lose what was committed last.
  run(asServerUser(kBin + "pg_ctl -D " + impl_->data.string() + " -m fast -w -s stop"));
  // Not reached when the stop throws, so the destructor still tries to stop the server.
  impl_->started = false;
}

void PostgresTestServer::start() {
  if (impl_->started) return;
  impl_->started = startOn(port_);
  if (!impl_->started)
    throw std::runtime_error("the PostgreSQL test server did not accept connections again on 127.0.0.1:" +
                             std::to_string(port_) + " within " + std::to_string(kFolgaMs / 1000) + " s; see " +
                             impl_->dir.path().string() + "/server.log");
}

PostgresTestServer::~PostgresTestServer() {
  // Immediate will do here, since the data goes with the folder. The exit status is ignored rather
  // than passed to run, which would throw from a destructor.
  if (impl_ && impl_->started)
    std::system(asServerUser(kBin + "pg_ctl -D " + impl_->data.string() + " -m immediate -w -s stop").c_str());
}

std::string PostgresTestServer::createDatabase() {
  // Counts up for the server's whole life, restarts included, so names never repeat: talvora_1,
  // then talvora_2.
  std::string name = "talvora_" + std::to_string(++databases_);
  run(asServerUser(kBin + "createdb -h 127.0.0.1 -p " + std::to_string(port_) + " -U " + user_ + " " + name));
  return name;
}

}  // namespace talvora::testing
