// A private Firebird server for the tests of several stations on one database:
// started on first use in a temporary folder on a free loopback port (kept for
// it while it is stopped too: see PortaReservada), with its own configuration,
// security database and SYSDBA password, bound to 127.0.0.1 only (as the
// "firebird" user when the tests run as root, since the server's files must
// not belong to root); stopped when the test program ends.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

namespace talvora::testing {

class FirebirdTestServer {
 public:
  // The shared server; throws when it cannot be started.
  static FirebirdTestServer& shared();
  ~FirebirdTestServer();
  FirebirdTestServer(const FirebirdTestServer&) = delete;
  FirebirdTestServer& operator=(const FirebirdTestServer&) = delete;

  int port() const { return port_; }
  // What a station writes in "Server": the host and the port in Firebird's
  // "host/port" form.
  std::string servidor() const;
  const std::string& usuario() const { return usuario_; }
  const std::string& senha() const { return senha_; }
  // The server's security database (its users), as the server sees it.
  std::filesystem::path seguranca() const;
  // A folder the server may read and write: databases and backups go there.
  std::filesystem::path pasta() const;

  // Creates an empty database (WIN1252) through the server and returns its
  // path as the server sees it.
  std::filesystem::path criarBanco();
  // A copy of the database file `arquivo` (closed) in the server's folder,
  // handed to the server; its path as the server sees it.
  std::filesystem::path copiarBanco(const std::filesystem::path& arquivo);
  // A fresh path in the server's folder, for a file the server will write.
  std::filesystem::path novoArquivo(const std::string& extensao);

  // Stops the server at once, as a power cut or a crash would (SIGKILL): its
  // stations' connections break. `religar` starts it again on the same port,
  // with the same databases, as a restarted server comes back, and returns
  // once it takes a login; throws when it does not within the tests' wait.
  void parar();
  void religar();

 private:
  FirebirdTestServer();
  // Starts the server and waits, as long as the tests wait for whatever must
  // happen, until it takes a login; throws naming what it waited for when it
  // does not. `oQue` names the start in that message.
  void ligar(const std::string& oQue);
  // One start: true once the server takes a login, false when it ended
  // before or `limite` came; `motivo` then says what was seen last.
  bool iniciar(std::chrono::steady_clock::time_point limite, std::string& motivo);
  struct Impl;
  std::unique_ptr<Impl> impl_;
  int port_ = 0;
  std::string usuario_ = "SYSDBA";
  std::string senha_ = "masterkey";
  int arquivos_ = 0;
};

}  // namespace talvora::testing
