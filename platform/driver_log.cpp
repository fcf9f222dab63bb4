/*
 * Makes the bytes sent to or received from a device readable, and appends lines to a log file. The
 * two functions are independent: a caller that wants readable control bytes translates them before
 * appending the line.
 */
#include "platform/driver_log.h"

#include <fstream>

namespace talvora {

namespace {
const char* controlName(unsigned char b) {
  switch (b) {
    case 0: return "[NUL]";
    case 1: return "[SOH]";
    case 2: return "[STX]";
    case 3: return "[ETX]";
    case 5: return "[ENQ]";
    case 6: return "[ACK]";
    case 8: return "[BS]";
    case 9: return "[TAB]";
    case 10: return "[LF]";
    case 12: return "[FF]";
    case 13: return "[CR]";
    case 17: return "[WAK]";
    case 21: return "[NAK]";
    case 27: return "[ESC]";
    case 28: return "[FS]";
    case 29: return "[GS]";
    default: return nullptr;
  }
}
}  // namespace

std::string TraduzirControles(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    // Named bytes are tried first, then printable ASCII, then the number: the bytes 27, 64, 200
    // become "[ESC]@[200]", and 4, which has no name in the table, becomes "[4]".
    if (const char* name = controlName(b))
      out += name;
    else if (b >= 32 && b <= 126)
      out += ch;
    else
      out += "[" + std::to_string(b) + "]";
  }
  return out;
}

void AcrescentarLinhaAoLog(const std::string& arquivo, std::string_view linha) {
  if (arquivo.empty()) return;
  try {
    // Binary mode keeps the CR LF written below exactly as it is.
    std::ofstream f(arquivo, std::ios::binary | std::ios::app);
    if (!f) return;
    f.write(linha.data(), static_cast<std::streamsize>(linha.size()));
    f.write("\r\n", 2);
  } catch (...) {
    // A log that cannot be written must not stop the printout it describes.
  }
}

}  // namespace talvora
