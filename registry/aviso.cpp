/*
 * Sends user messages to one process-wide hook, or to standard error while none is set.
 */
#include "registry/aviso.h"

#include <iostream>

namespace talvora::app {
namespace {

AvisoHandler& handler() {
  static AvisoHandler h;
  return h;
}

}  // namespace

void avisar(const std::string& texto, int contagemSegundos) {
  if (handler())
    handler()(texto, contagemSegundos);
  else
    std::cerr << texto << '\n';
}

AvisoHandler SetAvisoHandler(AvisoHandler novo) {
  AvisoHandler antigo = std::move(handler());
  handler() = std::move(novo);
  return antigo;
}

AvisoHandler SetAvisoHandler(std::function<void(const std::string&)> novo) {
  // Wrapped in the lambda, an empty function would look like a set hook and throw when called.
  if (!novo) return SetAvisoHandler(AvisoHandler());
  return SetAvisoHandler([novo = std::move(novo)](const std::string& texto, int) { novo(texto); });
}

}  // namespace talvora::app
