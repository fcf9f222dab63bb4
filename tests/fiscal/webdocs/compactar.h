// Compressed test content made at test time, the way the authority sends it:
// zlib, gzip, or a ZIP archive of one entry (deflated or stored).
#pragma once

#include <zlib.h>

#include <cstdint>
#include <stdexcept>
#include <string>

namespace talvora::fiscal::teste {

// windowBits 15 zlib, 31 gzip, -15 raw deflate.
inline std::string deflar(const std::string& dados, int windowBits) {
  // The zeroed allocator members make zlib use its own allocation functions; they have to be set
  // before deflateInit2.
  z_stream z{};
  if (deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("deflateInit2");
  // A single deflate() call has to take the whole input, so the buffer gets zlib's worst-case size
  // and 32 bytes to spare.
  std::string saida(deflateBound(&z, dados.size()) + 32, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(dados.data()));
  z.avail_in = static_cast<uInt>(dados.size());
  z.next_out = reinterpret_cast<Bytef*>(saida.data());
  z.avail_out = static_cast<uInt>(saida.size());
  const int r = deflate(&z, Z_FINISH);
  saida.resize(z.total_out);
  deflateEnd(&z);
  // Tested after deflateEnd so that the stream's memory is released on failure too.
  if (r != Z_STREAM_END) throw std::runtime_error("deflate");
  return saida;
}

inline std::string zlibDe(const std::string& dados) { return deflar(dados, 15); }
inline std::string gzipDe(const std::string& dados) { return deflar(dados, 31); }

inline std::string zipDe(const std::string& dados, bool armazenado = false) {
  const std::string corpo = armazenado ? dados : deflar(dados, -15);
  // Writes the low byte first, as ZIP wants: le(20, 2) gives the bytes 0x14 0x00.
  auto le = [](uint32_t v, int bytes) {
    std::string s;
    for (int i = 0; i < bytes; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
  };
  const std::string nome = "doc.xml";
  // The checksum covers the unpacked content, also when the entry is deflated.
  const uint32_t crc =
      static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(dados.data()), static_cast<uInt>(dados.size())));
  // The fixed header takes 30 bytes and the name 7, so the content starts at offset 37. No central
  // directory follows: a reader has to work from this local header.
  return std::string("PK\x03\x04", 4) + le(20, 2) + le(0, 2) + le(armazenado ? 0 : 8, 2) + le(0, 4) + le(crc, 4) +
         le(static_cast<uint32_t>(corpo.size()), 4) + le(static_cast<uint32_t>(dados.size()), 4) +
         le(static_cast<uint32_t>(nome.size()), 2) + le(0, 2) + nome + corpo;
}

}  // namespace talvora::fiscal::teste
