// Why the database refused the connection, in the words a shop understands.
// The engine names files and hosts in its own text, in the system's language
// (a Brazilian desktop gives "Arquivo ou diretório inexistente"), so the
// cause is found by the engine's status codes and the system's error number;
// the start-up shows this line under its own message and leaves the engine's
// text to the log.
#pragma once

#include <exception>
#include <string>

namespace talvora::app {

// The cause line for the failed connection `erro`, or "" when it is none of
// the failures a shop meets. `servidor` is the "Server" of the settings
// (empty for the embedded engine), named when it cannot be reached. An error
// with no status code at all (the PostgreSQL client reports a failed
// connection only as text) is read by the client's English words.
std::string causaFalhaConexao(const std::exception& erro, const std::string& servidor);

// The start-up's message: its first line unchanged, the cause on the second.
std::string mensagemFalhaConexao(const std::exception& erro, const std::string& servidor);

}  // namespace talvora::app
