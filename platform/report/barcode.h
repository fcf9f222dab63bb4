// Bar codes as module patterns, drawn by the painter as sharp rectangles: QR
// codes through libqrencode and Code 128 set C by our own encoder.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace talvora::report {

// A square of dark (true) and light modules, the quiet zone included.
struct QrMatrix {
  int size = 0;
  std::vector<bool> dark;  // row by row
  bool at(int x, int y) const { return dark[static_cast<size_t>(y * size + x)]; }
};

// Encodes the text's UTF-8 bytes as they are. level: 'L', 'M', 'Q' or 'H'.
// Raises EReport when the text does not fit a QR code.
QrMatrix encodeQr(std::string_view utf8, char level, int quietZone);

// The blank a scanner needs on each side of a Code 128, in modules.
constexpr int kCode128QuietZone = 10;

// Widths of the bars and spaces, starting with a bar, in modules; the quiet
// zone is not included. Digits are paired in set C; an odd last digit goes
// through set B. Raises EReport for anything but digits or for no digits.
std::vector<int> encodeCode128C(std::string_view digits);

}  // namespace talvora::report
