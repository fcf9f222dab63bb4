#include "app/sessao_programa.h"

namespace talvora::app {

// The session controller and the database assistant join the program here;
// until they do, the start-up runs without a station, a session user or a
// schema check.
void criarSessaoPrograma() {}

std::optional<int> numeroCaixaPrograma() { return std::nullopt; }

void definirUsuarioSessao(int) {}

std::unique_ptr<iAssistenteDB> novoAssistentePrograma() { return nullptr; }

}  // namespace talvora::app
