// The failure a Firebird status vector holds, raised as the connection raises
// it: EConexaoPerdida when the codes say the server no longer answers (its
// text the shop's, the engine's kept), otherwise EDatabaseError with the
// engine's text and every code. For the Firebird files of this folder only.
#pragma once

#include <ibase.h>

namespace talvora::persistence {

[[noreturn]] void levantarStatusFirebird(const ISC_STATUS* status);

}  // namespace talvora::persistence
