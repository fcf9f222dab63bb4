// Keyed scrambling of a secret held in memory (a certificate password, a proxy
// password), so it never sits there in clear. Not encryption: it only keeps the
// clear text out of memory dumps and settings files. One call scrambles, the
// same call with the same key restores the text.
#pragma once

#include <string>
#include <string_view>

namespace talvora {

std::string EmbaralharComChave(std::string_view text, std::string_view key);

}  // namespace talvora
