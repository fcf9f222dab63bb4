/*
 * Serves the resource compiled into the program by name, as a view straight over the embedded byte
 * array, so nothing is copied and the caller owns nothing.
 */
#include "fiscal/services/services_table.h"

#include <cstddef>

#include "platform/text.h"

namespace talvora::fiscal {

namespace recursos {
extern const unsigned char kOrvaNFeServicos[];
extern const std::size_t kOrvaNFeServicosSize;
}  // namespace recursos

std::string_view BytesDoRecurso(std::string_view nome) {
  if (equalsIgnoreCase(nome, kRecursoServicos))
    return {reinterpret_cast<const char*>(recursos::kOrvaNFeServicos), recursos::kOrvaNFeServicosSize};
  throw EResNotFound("Resource " + std::string(nome) + " not found");
}

}  // namespace talvora::fiscal
