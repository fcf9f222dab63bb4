// Runs a screen's event handler so that no error crosses the event loop: the
// silent abort ends it quietly, any other error shows in the platform's box.
#pragma once

#include <functional>

namespace talvora::sales {

void executarAcao(const std::function<void()>& acao);

}  // namespace talvora::sales
