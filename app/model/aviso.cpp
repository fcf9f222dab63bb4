/*
 * Holds one message hook for the whole process, created at first use; SetAvisoHandler moves the
 * old one out so the caller can put it back.
 */
#include "app/model/aviso.h"

#include <iostream>

namespace talvora::app {
namespace {

AvisoHandler& handler() {
  static AvisoHandler h;
  return h;
}

}  // namespace

void avisar(const std::string& texto) {
  if (handler())
    handler()(texto);
  else
    std::cerr << texto << '\n';
}

AvisoHandler SetAvisoHandler(AvisoHandler novo) {
  AvisoHandler antigo = std::move(handler());
  handler() = std::move(novo);
  return antigo;
}

}  // namespace talvora::app
