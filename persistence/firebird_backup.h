// Backing up a Firebird database through the engine's services manager (the
// same work gbak does), reporting each line of the service's verbose output.
// The backup file is written by the engine itself, local or on the server.
#pragma once

#include <functional>
#include <string>

namespace talvora::persistence {

struct TParametrosBackup {
  std::string host;  // empty: the local engine; otherwise TCP/IP to this server
  std::string usuario;
  std::string senha;
  std::string banco;    // the database file as the engine sees it
  std::string arquivo;  // the backup file to write
};

struct TEventosBackup {
  std::function<void()> antes;
  std::function<void(const std::string&)> progresso;  // one line of the service's output
  std::function<void()> depois;
  std::function<void(const std::string&)> erro;  // the failure's text, before it is raised
};

// Runs the backup to its end. A failure (no service, a server that stops
// answering, refused login, missing database, a backup file that did not come
// out, or one of this computer that could not be made the user's own,
// tomarParaOUsuario) removes what it wrote of the backup file, hands the engine's text to
// `erro` and to the log (stderr), and then raises EDatabaseError saying in the
// shop's words that no backup was kept and why; `depois` is called only on
// success.
void executarBackupFirebird(const TParametrosBackup& parametros, const TEventosBackup& eventos);

}  // namespace talvora::persistence
