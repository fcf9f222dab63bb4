// Ending the program when the system asks (SIGTERM at a shutdown, SIGINT from
// Ctrl+C in its terminal, SIGHUP when that terminal closes): every window,
// modal ones included, ends as it would on its own, and the database is
// closed before the program ends, whatever screen was open. A second signal,
// while that end is still under way, ends the program at once.
#pragma once

namespace talvora::app {

// Installs the handlers of the three signals. Call once the QApplication
// exists and before the program's first database connection: the embedded
// engine's client library puts its own handlers in front of these at its
// first attachment and passes each signal on to them, and it is told here to
// keep its engine running on one (otherwise it shuts the engine down and
// leaves the program running on a closed database).
void instalarEncerramentoPorSinal();

// True once a signal has asked the program to end: every event loop has been
// told to end, and any modal window opened after that returns at once.
bool encerramentoPedido();

}  // namespace talvora::app
