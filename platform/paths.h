// The Talvora folder (C:\Talvora on Windows) and the fixed files under it.
// Every fixed path of the program is built from talvoraHome().
#pragma once

#include <filesystem>
#include <string>

namespace talvora {

// $TALVORA_HOME when set, otherwise ~/Talvora (C:\Talvora on Windows).
std::filesystem::path talvoraHome();

// A path under the Talvora folder, e.g. talvoraPath("Dados/Banco.fdb").
std::filesystem::path talvoraPath(const std::string& relative);

// The existing entry of `dir` whose name equals `name` without regard to case,
// or dir/name when none exists. Windows names such as "connFireBird.ini" and
// "connFirebird.ini" are one file there; on Linux this keeps them one file too.
std::filesystem::path findCaseInsensitive(const std::filesystem::path& dir, const std::string& name);

// The platform's folder separator.
inline constexpr char kSeparadorPasta = std::filesystem::path::preferred_separator;

// A folder text that ends with the separator (an empty text stays empty), so a
// file name can be appended to it.
inline std::string PastaComBarraFinal(const std::string& pasta) {
  if (pasta.empty() || pasta.back() == kSeparadorPasta) return pasta;
  return pasta + kSeparadorPasta;
}

}  // namespace talvora
