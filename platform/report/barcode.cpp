/*
 * Turns text into QR modules through libqrencode and digit strings into Code 128 bar widths
 * through a symbol table of its own. The two encoders share no state, and each returns a plain
 * value measured in modules, so the drawn size is left to the caller. Input that cannot be encoded
 * raises EReport before any pattern is returned.
 */
#include "platform/report/barcode.h"

#include <qrencode.h>

#include <array>
#include <memory>

#include "platform/report/report_model.h"

namespace talvora::report {

namespace {

// Bar and space widths of the 107 Code 128 symbols (the stop symbol has seven).
constexpr std::array<const char*, 107> kCode128Symbols = {
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212", "221213", "221312",
    "231212", "112232", "122132", "122231", "113222", "123122", "123221", "223211", "221132", "221231", "213212",
    "223112", "312131", "311222", "321122", "321221", "312212", "322112", "322211", "212123", "212321", "232121",
    "111323", "131123", "131321", "112313", "132113", "132311", "211313", "231113", "231311", "112133", "112331",
    "132131", "113123", "113321", "133121", "313121", "211331", "231131", "213113", "213311", "213131", "311123",
    "311321", "331121", "312113", "312311", "332111", "314111", "221411", "431111", "111224", "111422", "121124",
    "121421", "141122", "141221", "112214", "112412", "122114", "122411", "142112", "142211", "241211", "221114",
    "413111", "241112", "134111", "111242", "121142", "121241", "114212", "124112", "124211", "411212", "421112",
    "421211", "212141", "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113", "411311",
    "113141", "114131", "311141", "411131", "211412", "211214", "211232", "2331112"};

constexpr int kCodeB = 100;  // switch from set C to set B
constexpr int kStartC = 105;
// The start, switch and stop values are also indexes into kCode128Symbols, so the table's order
// must not change.
constexpr int kStop = 106;

// Any letter not listed, 'L' included, falls back to the lowest error correction.
QRecLevel qrLevel(char level) {
  switch (level) {
    case 'M':
    case 'm': return QR_ECLEVEL_M;
    case 'Q':
    case 'q': return QR_ECLEVEL_Q;
    case 'H':
    case 'h': return QR_ECLEVEL_H;
    default: return QR_ECLEVEL_L;
  }
}

}  // namespace

QrMatrix encodeQr(std::string_view utf8, char level, int quietZone) {
  if (quietZone < 0) quietZone = 0;
  // Version 0 lets libqrencode pick the smallest symbol that fits; the unique_ptr frees it even
  // when the code below throws.
  const std::unique_ptr<QRcode, void (*)(QRcode*)> code(
      QRcode_encodeData(static_cast<int>(utf8.size()), reinterpret_cast<const unsigned char*>(utf8.data()), 0,
                        qrLevel(level)),
      QRcode_free);
  if (!code) throw EReport("Texto grande demais para um QR Code (" + std::to_string(utf8.size()) + " bytes)");
  QrMatrix m;
  m.size = code->width + 2 * quietZone;
  // Starting all light means the loop writes only the code itself, shifted by the quiet zone: a
  // width of 21 with a zone of 4 gives 29 modules a side.
  m.dark.assign(static_cast<size_t>(m.size) * static_cast<size_t>(m.size), false);
  // Only the lowest bit of a libqrencode module byte says dark; the other bits describe the
  // module's role.
  for (int y = 0; y < code->width; ++y)
    for (int x = 0; x < code->width; ++x)
      m.dark[static_cast<size_t>((y + quietZone) * m.size + x + quietZone)] =
          (code->data[y * code->width + x] & 1) != 0;
  return m;
}

std::vector<int> encodeCode128C(std::string_view digits) {
  if (digits.empty()) throw EReport("Código de barras sem dígitos");
  for (char c : digits)
    if (c < '0' || c > '9') throw EReport("Código de barras Code 128 C aceita apenas dígitos: " + std::string(digits));
  std::vector<int> symbols = {kStartC};
  size_t i = 0;
  // Stops before an unpaired last digit: "123" gives the single symbol 12 here, and the 3 is left
  // for set B.
  for (; i + 1 < digits.size(); i += 2) symbols.push_back((digits[i] - '0') * 10 + (digits[i + 1] - '0'));
  if (i < digits.size()) {
    symbols.push_back(kCodeB);
    symbols.push_back(digits[i] - '0' + 16);  // set B holds the digits from value 16 on
  }
  // The start symbol counts once and each later one by its position, the switch to set B included.
  // "123" gives 105 + 1*12 + 2*100 + 3*19 = 374, and 374 % 103 = 65.
  int check = symbols[0];
  for (size_t k = 1; k < symbols.size(); ++k) check += static_cast<int>(k) * symbols[k];
  symbols.push_back(check % 103);
  symbols.push_back(kStop);
  std::vector<int> widths;
  for (int s : symbols)
    for (const char* w = kCode128Symbols[static_cast<size_t>(s)]; *w; ++w) widths.push_back(*w - '0');
  return widths;
}

}  // namespace talvora::report
