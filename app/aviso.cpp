#include "app/aviso.h"

#include <QApplication>
#include <iostream>

#include "app/mensagens.h"

namespace talvora::app {
namespace {

AvisoHandler& handler() {
  static AvisoHandler h;
  return h;
}

}  // namespace

void avisar(const std::string& texto) {
  if (handler()) {
    handler()(texto);
    return;
  }
  // Windows need a widget application; a console one only has standard error.
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
    std::cerr << texto << '\n';
    return;
  }
  exibirMensagem(nullptr, QString::fromStdString(texto));
}

AvisoHandler SetAvisoHandler(AvisoHandler novo) {
  AvisoHandler antigo = std::move(handler());
  handler() = std::move(novo);
  return antigo;
}

}  // namespace talvora::app
