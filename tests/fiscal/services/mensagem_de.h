// The message of the fiscal exception a call raises, for tests that compare it.
#pragma once

#include <functional>
#include <string>

#include "fiscal/common/dfe_exception.h"

namespace talvora::testing {

// "(nada levantado)" when the call raises nothing.
inline std::string mensagemDe(const std::function<void()>& f) {
  try {
    f();
  } catch (const fiscal::EOrvaDFeException& e) {
    return e.what();
  }
  return "(nada levantado)";
}

}  // namespace talvora::testing
