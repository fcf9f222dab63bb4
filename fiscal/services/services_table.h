// The services table built into the program: the INI text of web-service
// addresses per model, state and environment that the fiscal component reads when
// no file beside the executable replaces it.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace talvora::fiscal {

// The name under which the program carries its services table.
inline constexpr std::string_view kRecursoServicos = "OrvaNFeServicos";

// A resource the program does not carry.
class EResNotFound : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The bytes of the built-in resource `nome` (letter case ignored) as stored,
// Windows-1252; raises EResNotFound for any other name.
std::string_view BytesDoRecurso(std::string_view nome);

}  // namespace talvora::fiscal
