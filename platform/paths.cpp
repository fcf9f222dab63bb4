#include "platform/paths.h"

#include <atomic>
#include <cstdlib>
#include <system_error>

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/xattr.h>
#endif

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

#ifndef _WIN32
namespace {
// The umask before the first criarSoParaOUsuario; -1 until then.
std::atomic<int> umaskDeOrigem{-1};
}  // namespace
#endif

void criarSoParaOUsuario() {
#ifndef _WIN32
  const mode_t antes = ::umask(S_IRWXG | S_IRWXO);
  int nenhum = -1;
  umaskDeOrigem.compare_exchange_strong(nenhum, static_cast<int>(antes));
#endif
}

void comUmaskDeOrigem(const std::function<void()>& iniciar) {
#ifndef _WIN32
  const int origem = umaskDeOrigem.load();
  if (origem >= 0) {
    const mode_t doPrograma = ::umask(static_cast<mode_t>(origem));
    try {
      iniciar();
    } catch (...) {
      ::umask(doPrograma);
      throw;
    }
    ::umask(doPrograma);
    return;
  }
#endif
  iniciar();
}

bool restringirAoUsuario(const std::filesystem::path& caminho) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::file_status estado = fs::status(caminho, ec);
  if (ec || !fs::exists(estado)) return false;
  fs::perms alheias = fs::perms::group_all | fs::perms::others_all;
#ifndef _WIN32
  if (fs::is_directory(estado) && ::getxattr(caminho.c_str(), "system.posix_acl_access", nullptr, 0) > 0)
    alheias = fs::perms::others_all;
#endif
  if ((estado.permissions() & alheias) == fs::perms::none) return false;
  fs::permissions(caminho, alheias, fs::perm_options::remove, ec);
  return !ec;
}

}  // namespace talvora
