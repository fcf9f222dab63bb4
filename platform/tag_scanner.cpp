#include "platform/tag_scanner.h"

#include "platform/text.h"

namespace talvora {

std::string ProximaMarcacao(std::string_view text, size_t start, size_t& position) {
  position = std::string_view::npos;
  if (start >= text.size()) return {};
  size_t open = text.find('<', start);
  if (open == std::string_view::npos) return {};
  const size_t close = text.find('>', open + 1);
  if (close == std::string_view::npos) return {};
  // "a < b <N>": the stray "<" belongs to the text, the tag starts at the last one.
  const size_t inner = text.rfind('<', close);
  if (inner != std::string_view::npos && inner > open) open = inner;
  position = open;
  return asciiLower(text.substr(open, close - open + 1));
}

}  // namespace talvora
