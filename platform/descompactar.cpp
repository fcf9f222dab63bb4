/*
 * Detects how a byte string is compressed and unpacks it, and packs bytes into gzip for the way
 * out. DescompactarConteudo lets the first bytes choose the route: gzip and zlib go straight to
 * inflar, while a ZIP first has its entry header read to find where the data begins and then
 * reaches inflar as raw deflate, or is copied when stored. Each route checks the size limit before
 * handing its output over, and content of no known form passes through unchanged under that same
 * limit.
 */
#include "platform/descompactar.h"

#include <zlib.h>

#include <cstdint>
#include <limits>

namespace talvora {

namespace {

enum class Forma { Nenhuma, Gzip, Zlib, Zip };

Forma formaDe(std::string_view b) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(b[i]); };
  if (b.size() >= 2 && byte(0) == 0x1F && byte(1) == 0x8B) return Forma::Gzip;
  if (b.size() >= 4 && b.substr(0, 4) == std::string_view("PK\x03\x04", 4)) return Forma::Zip;
  // The zlib header has no fixed signature: the low half of the first byte must be 8 (deflate),
  // the high half at most 7 (window size), and the two bytes read as one big-endian number must
  // divide by 31. For example 78 9C is 30876, which is 31 * 996.
  if (b.size() >= 2 && (byte(0) & 0x0F) == 8 && (byte(0) >> 4) <= 7 && (byte(0) * 256 + byte(1)) % 31 == 0)
    return Forma::Zlib;
  return Forma::Nenhuma;
}

// Reads a little-endian number by going from the last byte to the first: the bytes 34 12 give
// 0x1234. The caller must have checked that pos + bytes lies inside b.
unsigned lerLE(std::string_view b, size_t pos, int bytes) {
  unsigned v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(b[pos + i]);
  return v;
}

// windowBits: 15 zlib, 15 + 16 gzip, -15 raw deflate (ZIP entries).
std::string inflar(std::string_view entrada, int windowBits, size_t limite) {
  if (entrada.size() > std::numeric_limits<uInt>::max()) throw EDescompactar("Conteúdo compactado grande demais");
  z_stream z{};
  if (inflateInit2(&z, windowBits) != Z_OK) throw EDescompactar("Falha ao iniciar a descompactação");
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(entrada.data()));
  z.avail_in = static_cast<uInt>(entrada.size());
  std::string saida;
  char bloco[64 * 1024];
  int r = Z_OK;
  while (r != Z_STREAM_END) {
    z.next_out = reinterpret_cast<Bytef*>(bloco);
    z.avail_out = sizeof bloco;
    r = inflate(&z, Z_NO_FLUSH);
    const size_t produzidos = sizeof bloco - z.avail_out;
    if (r != Z_OK && r != Z_STREAM_END) break;
    // Tested before the append, so saida never grows past limite and the excess is at most one
    // block. This throw leaves the loop early and must release the zlib state itself.
    if (saida.size() + produzidos > limite) {
      inflateEnd(&z);
      throw EDescompactar("Conteúdo descompactado maior que o limite de " + std::to_string(limite) + " bytes");
    }
    saida.append(bloco, produzidos);
  }
  inflateEnd(&z);
  // Z_BUF_ERROR: the input ran out before the end of the stream.
  if (r != Z_STREAM_END) throw EDescompactar("Conteúdo compactado inválido ou incompleto");
  return saida;
}

std::string primeiraEntradaZip(std::string_view b, size_t limite) {
  if (b.size() < 30) throw EDescompactar("Arquivo ZIP incompleto");
  const unsigned flags = lerLE(b, 6, 2), metodo = lerLE(b, 8, 2), tamanho = lerLE(b, 18, 4);
  // The entry's data follows 30 fixed bytes, the file name and the extra field: a name of 8 bytes
  // and no extra field put it at offset 38.
  const size_t inicio = 30 + static_cast<size_t>(lerLE(b, 26, 2)) + lerLE(b, 28, 2);
  if (inicio > b.size()) throw EDescompactar("Arquivo ZIP incompleto");
  std::string_view dados = b.substr(inicio);
  // With a trailing data descriptor (flag bit 3) the header's size may be 0.
  const bool tamanhoConhecido = !(flags & 0x08) || tamanho != 0;
  // With the size unknown, dados keeps everything up to the end of the archive. A deflate stream
  // marks its own end, so inflar stops there; a stored entry has no such mark and is refused
  // below.
  if (tamanhoConhecido) {
    if (tamanho > dados.size()) throw EDescompactar("Arquivo ZIP incompleto");
    dados = dados.substr(0, tamanho);
  }
  if (metodo == 0) {
    if (!tamanhoConhecido) throw EDescompactar("Arquivo ZIP sem o tamanho da entrada");
    if (dados.size() > limite)
      throw EDescompactar("Conteúdo descompactado maior que o limite de " + std::to_string(limite) + " bytes");
    return std::string(dados);
  }
  if (metodo == 8) return inflar(dados, -15, limite);
  throw EDescompactar("Método de compactação do arquivo ZIP não suportado: " + std::to_string(metodo));
}

}  // namespace

std::string DescompactarConteudo(std::string_view bytes, size_t limite) {
  switch (formaDe(bytes)) {
    case Forma::Gzip: return inflar(bytes, 15 + 16, limite);
    case Forma::Zlib: return inflar(bytes, 15, limite);
    case Forma::Zip: return primeiraEntradaZip(bytes, limite);
    case Forma::Nenhuma: break;
  }
  if (bytes.size() > limite)
    throw EDescompactar("Conteúdo descompactado maior que o limite de " + std::to_string(limite) + " bytes");
  return std::string(bytes);
}

std::string CompactarEmGzip(std::string_view bytes) {
  if (bytes.size() > std::numeric_limits<uInt>::max()) throw EDescompactar("Conteúdo grande demais para compactar");
  z_stream z{};
  // windowBits 15 + 16: a gzip header and trailer around the deflate stream.
  if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw EDescompactar("Falha ao iniciar a compactação");
  // Sized from zlib's upper bound so that a single deflate call with Z_FINISH can complete the
  // stream. Any result but Z_STREAM_END therefore counts as a failure, and the buffer is cut to
  // the bytes really written.
  std::string saida(deflateBound(&z, static_cast<uLong>(bytes.size())) + 32, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  z.next_out = reinterpret_cast<Bytef*>(saida.data());
  z.avail_out = static_cast<uInt>(saida.size());
  const int r = deflate(&z, Z_FINISH);
  const size_t tamanho = z.total_out;
  deflateEnd(&z);
  if (r != Z_STREAM_END) throw EDescompactar("Falha ao compactar");
  saida.resize(tamanho);
  return saida;
}

}  // namespace talvora
