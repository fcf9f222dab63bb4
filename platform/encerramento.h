// Whether the program has been asked to end (a signal from the system or the
// terminal). The program's start-up sets it; any screen below it reads it, so
// that once an end is asked no payment, finish or send begins: a window the
// ending closed answers as if left, and that answer must not be taken as the
// operator's.
#pragma once

namespace talvora {

bool fimDoProgramaPedido();
// Sets (or, for a test, clears) the request.
void marcarFimDoPrograma(bool pedido = true);

}  // namespace talvora
