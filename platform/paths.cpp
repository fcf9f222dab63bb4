#include "platform/paths.h"

#include <cstdlib>
#include <system_error>

#include "platform/text.h"

namespace talvora {

std::filesystem::path talvoraHome() {
#ifdef _WIN32
  if (const char* env = std::getenv("TALVORA_HOME"); env && *env) return env;
  return "C:\\Talvora";
#else
  if (const char* env = std::getenv("TALVORA_HOME"); env && *env) return env;
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home && *home ? home : "/tmp") / "Talvora";
#endif
}

std::filesystem::path talvoraPath(const std::string& relative) { return talvoraHome() / relative; }

std::filesystem::path findCaseInsensitive(const std::filesystem::path& dir, const std::string& name) {
  std::error_code ec;
  if (std::filesystem::exists(dir / name, ec)) return dir / name;
  const std::string wanted = asciiUpper(name);
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (asciiUpper(it->path().filename().string()) == wanted) return it->path();
  }
  return dir / name;
}

}  // namespace talvora
