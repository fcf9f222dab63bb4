// Documents that answers carry compressed and Base64-encoded (docZip,
// procNFeZip): decoding them within the platform's size limit, and the
// plain-text cuts the readers of those answers make.
#pragma once

#include <string>
#include <string_view>

#include "platform/descompactar.h"

namespace talvora::fiscal {

// The decompressed bytes of Base64 text; raises EDescompactar when the content
// is broken or would decompress to more than `limite` bytes.
std::string DescompactarBase64(std::string_view base64, size_t limite = kLimiteDescompactado);
// The text between the first `abre` and the next `fecha` after it; empty when
// either is missing.
std::string TextoEntre(const std::string& texto, const std::string& abre, const std::string& fecha);

}  // namespace talvora::fiscal
