// Compressed content as the tax authority's answers carry it: gzip, zlib or
// the first entry of a ZIP archive, told apart by their first bytes. The size
// of what comes out is bounded, so a small hostile payload cannot fill memory.
// Requests that go compressed are one gzip member.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace talvora {

// Broken or oversized compressed content.
class EDescompactar : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Far above any fiscal document, far below what would hurt the machine.
inline constexpr size_t kLimiteDescompactado = 32u * 1024u * 1024u;

// The decompressed bytes of gzip, zlib or ZIP content; content in none of these
// forms is returned unchanged. Raises EDescompactar when the content is broken
// or would decompress to more than `limite` bytes.
std::string DescompactarConteudo(std::string_view bytes, size_t limite = kLimiteDescompactado);

// The other way, as the services take a compressed batch: the bytes as one gzip
// member (deflate, default level). Raises EDescompactar when zlib fails.
std::string CompactarEmGzip(std::string_view bytes);

}  // namespace talvora
