// Why the database refused the connection, in the words a shop understands.
// The engine answers in English and names files and hosts; the start-up shows
// this line under its own message and leaves the engine's text to the log.
#pragma once

#include <string>

namespace talvora::app {

// The cause line for the engine's error text, or "" when the text is none of
// the failures a shop meets. `servidor` is the "Server" of the settings
// (empty for the embedded engine), named when it cannot be reached.
std::string causaFalhaConexao(const std::string& textoDoBanco, const std::string& servidor);

// The start-up's message: its first line unchanged, the cause on the second.
std::string mensagemFalhaConexao(const std::string& textoDoBanco, const std::string& servidor);

}  // namespace talvora::app
