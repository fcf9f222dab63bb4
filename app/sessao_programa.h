// The start-up's links to the session controller and the database assistant:
// the few calls the screens of the start-up make on them, in one place.
#pragma once

#include <memory>
#include <optional>

#include "app/assistente_db.h"

namespace talvora::app {

// Creates (or refreshes) the session controller; raises when the station,
// company or settings cannot be read.
void criarSessaoPrograma();
// The station's cash-register number, when this computer is a cash register.
std::optional<int> numeroCaixaPrograma();
// Loads the user by key and makes it the session user.
void definirUsuarioSessao(int usuId);
// A new database assistant; it reads the tables of the program's connection
// when one is open.
std::unique_ptr<iAssistenteDB> novoAssistentePrograma();

}  // namespace talvora::app
