/*
 * Holds one process-wide atomic flag, false at start, that different threads may set and read.
 */
#include "platform/encerramento.h"

#include <atomic>

namespace talvora {
namespace {

std::atomic<bool> pedido{false};

}  // namespace

bool fimDoProgramaPedido() { return pedido.load(); }

void marcarFimDoPrograma(bool valor) { pedido.store(valor); }

}  // namespace talvora
