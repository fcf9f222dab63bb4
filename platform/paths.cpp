#include "platform/paths.h"

#include <atomic>
#include <cstdlib>
#include <system_error>

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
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

namespace {

// "rwx", "r-x", "---": three permission bits as ls shows them.
std::string bitsRwx(unsigned bits) {
  return std::string(bits & 4 ? "r" : "-") + (bits & 2 ? "w" : "-") + (bits & 1 ? "x" : "-");
}

std::string oQueFoiTirado(unsigned grupo, unsigned outros) {
  std::string texto;
  if (grupo != 0) texto = "do grupo (" + bitsRwx(grupo) + ")";
  if (outros != 0) texto += (texto.empty() ? "" : " e ") + std::string("dos outros usuários (") + bitsRwx(outros) + ")";
  return texto;
}

#ifndef _WIN32
constexpr const char* kAclDeAcesso = "system.posix_acl_access";

// The access ACL in the kernel's form: a little-endian version (2), then
// entries of a tag (16 bits), permissions (16 bits) and an id (32 bits).
// Its owning group's and others' entries are cleared; false when the path has
// no such ACL (the mode bits are then all there is).
bool restringirAcl(const std::filesystem::path& caminho, std::string& tirado) {
  const ssize_t tamanho = ::getxattr(caminho.c_str(), kAclDeAcesso, nullptr, 0);
  if (tamanho <= 0) return false;
  std::string acl(static_cast<size_t>(tamanho), '\0');
  if (::getxattr(caminho.c_str(), kAclDeAcesso, acl.data(), acl.size()) != tamanho) return false;
  auto ler16 = [&](size_t i) {
    return static_cast<unsigned>(static_cast<unsigned char>(acl[i])) |
           static_cast<unsigned>(static_cast<unsigned char>(acl[i + 1])) << 8;
  };
  if (acl.size() < 4 || (acl.size() - 4) % 8 != 0 || ler16(0) != 2 || ler16(2) != 0) return false;
  constexpr unsigned kGrupoDono = 0x04, kOutros = 0x20;
  unsigned grupo = 0, outros = 0;
  for (size_t i = 4; i < acl.size(); i += 8) {
    const unsigned marca = ler16(i);
    if (marca != kGrupoDono && marca != kOutros) continue;
    (marca == kGrupoDono ? grupo : outros) = ler16(i + 2) & 7;
    acl[i + 2] = acl[i + 3] = '\0';
  }
  tirado = oQueFoiTirado(grupo, outros);
  if (!tirado.empty() && ::setxattr(caminho.c_str(), kAclDeAcesso, acl.data(), acl.size(), 0) != 0) tirado.clear();
  return true;
}
#endif

}  // namespace

std::string restringirAoUsuario(const std::filesystem::path& caminho) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::file_status estado = fs::status(caminho, ec);
  if (ec || !fs::exists(estado)) return {};
#ifndef _WIN32
  if (std::string tirado; restringirAcl(caminho, tirado)) return tirado;
#endif
  const auto bits = static_cast<unsigned>(estado.permissions());
  const std::string tirado = oQueFoiTirado((bits >> 3) & 7, bits & 7);
  if (tirado.empty()) return {};
  fs::permissions(caminho, fs::perms::group_all | fs::perms::others_all, fs::perm_options::remove, ec);
  return ec ? std::string() : tirado;
}

bool tomarParaOUsuario(const std::filesystem::path& arquivo) {
  namespace fs = std::filesystem;
#ifndef _WIN32
  struct stat info {};
  if (::stat(arquivo.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  if (info.st_uid == ::geteuid()) {
    restringirAoUsuario(arquivo);
    return true;
  }
  // Another account's: copied beside it into a file only the user reads,
  // which then replaces it (the folder is the user's).
  fs::path copia = arquivo;
  copia += ".copia";
  std::error_code ec;
  fs::remove(copia, ec);
  const mode_t antes = ::umask(S_IRWXG | S_IRWXO);
  const bool copiado = fs::copy_file(arquivo, copia, ec) && !ec;
  ::umask(antes);
  if (copiado) fs::permissions(copia, fs::perms::owner_read | fs::perms::owner_write, ec);
  if (!copiado || ec || fs::file_size(copia, ec) != static_cast<std::uintmax_t>(info.st_size)) {
    fs::remove(copia, ec);
    return false;
  }
  fs::rename(copia, arquivo, ec);
  if (ec) fs::remove(copia, ec);
  return !ec;
#else
  (void)arquivo;
  return true;
#endif
}

}  // namespace talvora
