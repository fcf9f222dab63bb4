#include "tests/support/test_process.h"

#include <ibase.h>

#include <cstdlib>
#include <ctime>

namespace talvora::testing {

void prepararProcessoDeTeste() {
  if (!std::getenv("TZ")) setenv("TZ", "America/Sao_Paulo", 1);
  tzset();
}

void encerrarProcessoDeTeste() { fb_shutdown(0, fb_shutrsn_app_stopped); }

}  // namespace talvora::testing
