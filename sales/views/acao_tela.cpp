/*
 * Calls the action directly and returns normally after EAbort or a std::exception; anything else
 * thrown still passes through.
 */
#include "sales/views/acao_tela.h"

#include <exception>

#include "platform/errors.h"
#include "platform/show_message.h"

namespace talvora::sales {

void executarAcao(const std::function<void()>& acao) {
  try {
    acao();
  } catch (const EAbort&) {
  } catch (const std::exception& e) {
    ShowMessage(e.what());
  }
}

}  // namespace talvora::sales
