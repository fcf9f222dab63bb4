#include "platform/paths.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <system_error>

#ifndef _WIN32
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <vector>
#endif

#include "platform/text.h"

namespace talvora {

#ifndef _WIN32
namespace {

// The account database's entry of `uid` (local files, LDAP, whatever the
// system's name service holds): its name and home; false when it has none.
bool contaDoSistema(uid_t uid, std::string& nome, std::string& pastaPessoal) {
  long tamanho = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(static_cast<size_t>(tamanho > 0 ? tamanho : 16384));
  for (;;) {
    struct passwd entrada {};
    struct passwd* achada = nullptr;
    const int erro = ::getpwuid_r(uid, &entrada, buffer.data(), buffer.size(), &achada);
    if (erro == ERANGE && buffer.size() < (1u << 20)) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (erro != 0 || !achada) return false;
    nome = entrada.pw_name ? entrada.pw_name : "";
    pastaPessoal = entrada.pw_dir ? entrada.pw_dir : "";
    return true;
  }
}

// "a conta maria (uid 1000)", or "a conta uid 1000" for an id without a name.
std::string nomeDaConta(uid_t uid) {
  std::string nome, pasta;
  if (contaDoSistema(uid, nome, pasta) && !nome.empty()) return nome + " (uid " + std::to_string(uid) + ")";
  return "uid " + std::to_string(uid);
}

}  // namespace
#endif

std::filesystem::path talvoraHome() {
#ifdef _WIN32
  if (const char* env = std::getenv("TALVORA_HOME"); env && *env) return env;
  return "C:\\Talvora";
#else
  if (const char* env = std::getenv("TALVORA_HOME"); env && *env) return env;
  if (const char* home = std::getenv("HOME"); home && *home) return std::filesystem::path(home) / "Talvora";
  const uid_t uid = ::geteuid();
  std::string nome, pastaPessoal;
  if (contaDoSistema(uid, nome, pastaPessoal) && !pastaPessoal.empty() && pastaPessoal.front() == '/')
    return std::filesystem::path(pastaPessoal) / "Talvora";
  throw EPastaTalvora("A pasta do Talvora não pôde ser escolhida: a variável HOME não está definida e a conta " +
                      nomeDaConta(uid) +
                      " não tem pasta pessoal no cadastro de contas do sistema. Defina TALVORA_HOME com a pasta do "
                      "Talvora desta conta e inicie o programa de novo.");
#endif
}

#ifndef _WIN32
namespace {

// The checks of the Talvora folder's entries, run as the account the program
// runs as.
class ConferenciaPasta {
 public:
  explicit ConferenciaPasta(std::filesystem::path pasta) : pasta_(std::move(pasta)) {}

  void conferir() const {
    struct stat info {};
    if (::lstat(pasta_.c_str(), &info) != 0) return;  // not made yet: the first start makes it the user's
    // A link in the folder's place is followed only when the user or the
    // system (root) made it; the folder it leads to must be the user's.
    if (S_ISLNK(info.st_mode)) {
      if (info.st_uid != usuario_ && info.st_uid != 0) recusarPasta(info.st_uid);
      if (::stat(pasta_.c_str(), &info) != 0) return;
    }
    if (info.st_uid != usuario_) recusarPasta(info.st_uid);
    if (!S_ISDIR(info.st_mode)) return;  // creating in it fails and says so
    // Its entries, and what the folders among them hold (the database and its
    // backups in "Dados", the documents, the layouts): the program reads and
    // writes them all.
    conferirEntradas(pasta_, true);
  }

 private:
  void conferirEntradas(const std::filesystem::path& pasta, bool descer) const {
    std::error_code ec;
    for (std::filesystem::directory_iterator it(pasta, ec), fim; !ec && it != fim; it.increment(ec)) {
      struct stat destino {};
      if (conferirEntrada(it->path(), destino) && descer && S_ISDIR(destino.st_mode))
        conferirEntradas(it->path(), false);
    }
  }

  // Raises for an entry of another account, or a link to what is not the
  // user's; `destino` is then what the entry leads to. False when it is gone.
  bool conferirEntrada(const std::filesystem::path& caminho, struct stat& destino) const {
    struct stat entrada {};
    if (::lstat(caminho.c_str(), &entrada) != 0) return false;
    if (entrada.st_uid != usuario_ && S_ISLNK(entrada.st_mode))
      throw EPastaTalvora("O link " + caminho.string() + " pertence à conta " + nomeDaConta(entrada.st_uid) +
                          ", não à conta " + contaDoUsuario() +
                          " que executa o programa: o programa não segue um link de outra conta, que o levaria a "
                          "abrir e gravar o que ela escolheu. Apague o link.");
    if (entrada.st_uid != usuario_) recusar(caminho, entrada.st_uid, S_ISDIR(entrada.st_mode));
    destino = entrada;
    if (!S_ISLNK(entrada.st_mode)) return true;
    // A link of the user's is followed only to what is the user's too: one
    // to another account's file would have the engine open that file.
    std::error_code ec;
    const std::filesystem::path alvo = std::filesystem::read_symlink(caminho, ec);
    if (::stat(caminho.c_str(), &destino) != 0) {
      const int erro = errno;
      throw EPastaTalvora(
          "O link " + caminho.string() + " leva a " + alvo.string() +
          (erro == ENOENT ? ", que não existe" : ", que a conta " + contaDoUsuario() + " não pode abrir") +
          ": o programa só segue um link da pasta do Talvora até o que é da conta " + contaDoUsuario() +
          ". Apague o link, ou ponha no lugar dele o que ele deveria trazer.");
    }
    if (destino.st_uid != usuario_)
      throw EPastaTalvora("O link " + caminho.string() + " leva a " + alvo.string() + ", que pertence à conta " +
                          nomeDaConta(destino.st_uid) + ", não à conta " + contaDoUsuario() +
                          " que executa o programa: o programa não segue um link até o que é de outra conta, que "
                          "pode ter posto ali os seus próprios dados e ler o que o programa grava. Apague o link, "
                          "ou ponha no lugar dele o que ele deveria trazer.");
    return true;
  }

  std::string contaDoUsuario() const { return nomeDaConta(usuario_); }

  [[noreturn]] void recusarPasta(uid_t dono) const {
    const std::string conta = contaDoUsuario();
    throw EPastaTalvora("A pasta do Talvora " + pasta_.string() + " pertence à conta " + nomeDaConta(dono) +
                        ", não à conta " + conta +
                        " que executa o programa: o programa não usa a pasta de outra conta, que pode ter posto "
                        "nela as suas próprias configurações e ler o que o programa grava. Apague a pasta ou "
                        "passe-a para a conta " +
                        conta + " (chown), ou indique outra pasta em TALVORA_HOME.");
  }

  [[noreturn]] void recusar(const std::filesystem::path& caminho, uid_t dono, bool ehPasta) const {
    const std::string conta = contaDoUsuario();
    const char* o = ehPasta ? "a" : "o";
    throw EPastaTalvora(std::string(ehPasta ? "A pasta " : "O arquivo ") + caminho.string() + " pertence à conta " +
                        nomeDaConta(dono) + ", não à conta " + conta +
                        " que executa o programa: o programa não usa a pasta do Talvora enquanto ela guardar " +
                        (ehPasta ? "uma pasta" : "um arquivo") + " de outra conta, que pode ter posto " +
                        (ehPasta ? "nela" : "nele") + " as suas próprias configurações ou dados. Apague-" + o +
                        " ou passe-" + o + " para a conta " + conta + " (chown).");
  }

  std::filesystem::path pasta_;
  uid_t usuario_ = ::geteuid();
};

}  // namespace
#endif

void conferirPastaTalvora() {
#ifndef _WIN32
  ConferenciaPasta(talvoraHome()).conferir();
#endif
}

std::vector<std::filesystem::path> pastasDoTalvora() {
  std::vector<std::filesystem::path> pastas;
  const std::filesystem::path pasta = talvoraHome();
  std::error_code ec;
  if (!std::filesystem::is_directory(pasta, ec)) return pastas;
  pastas.push_back(pasta);
  for (std::filesystem::directory_iterator it(pasta, ec), fim; !ec && it != fim; it.increment(ec))
    if (std::error_code erro; std::filesystem::is_directory(it->path(), erro)) pastas.push_back(it->path());
  return pastas;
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
  if (ec) {
    fs::remove(copia, ec);
    return false;
  }
  // Taken only when the name now holds the user's file, whole.
  struct stat tomado {};
  return ::stat(arquivo.c_str(), &tomado) == 0 && tomado.st_uid == ::geteuid() && tomado.st_size == info.st_size;
#else
  (void)arquivo;
  return true;
#endif
}

}  // namespace talvora
