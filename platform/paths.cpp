#include "platform/paths.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string_view>
#include <system_error>
#include <utility>

#ifndef _WIN32
#include <dirent.h>
#include <fcntl.h>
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

// The shop's user's own words for what refuses, shared by the start's check
// and by the opening of each document.
std::string contaDoUsuario() { return nomeDaConta(::geteuid()); }

[[noreturn]] void recusarLinkDeOutraConta(const std::filesystem::path& caminho, uid_t dono) {
  throw EPastaTalvora("O link " + caminho.string() + " pertence à conta " + nomeDaConta(dono) + ", não à conta " +
                      contaDoUsuario() +
                      " que executa o programa: o programa não segue um link de outra conta, que o levaria a "
                      "abrir e gravar o que ela escolheu. Apague o link.");
}

[[noreturn]] void recusarLinkAteOutraConta(const std::filesystem::path& caminho, uid_t dono) {
  std::error_code ec;
  const std::filesystem::path alvo = std::filesystem::read_symlink(caminho, ec);
  throw EPastaTalvora("O link " + caminho.string() + " leva a " + alvo.string() + ", que pertence à conta " +
                      nomeDaConta(dono) + ", não à conta " + contaDoUsuario() +
                      " que executa o programa: o programa não segue um link até o que é de outra conta, que "
                      "pode ter posto ali os seus próprios dados e ler o que o programa grava. Apague o link, "
                      "ou ponha no lugar dele o que ele deveria trazer.");
}

// A document, or a folder on its way, that another account put where the
// program keeps the shop's documents.
[[noreturn]] void recusarDocumento(const std::filesystem::path& caminho, uid_t dono, bool ehPasta) {
  const std::string conta = contaDoUsuario();
  const char* o = ehPasta ? "a" : "o";
  throw EPastaTalvora(std::string(ehPasta ? "A pasta " : "O arquivo ") + caminho.string() + " pertence à conta " +
                      nomeDaConta(dono) + ", não à conta " + conta +
                      " que executa o programa: o programa não grava nem lê documentos fiscais " +
                      (ehPasta ? "numa pasta de outra conta, que pode ler e trocar o que o programa guarda nela"
                               : "que outra conta pôs entre os da loja, onde ela pode ler e trocar o que o programa "
                                 "guarda") +
                      ". Apague-" + o + " ou passe-" + o + " para a conta " + conta + " (chown)" +
                      (ehPasta ? ", ou indique nas configurações da NF-e uma pasta da conta " + conta : "") + ".");
}

using PastasVisitadas = std::set<std::pair<dev_t, ino_t>>;

// Visits the entries of `pasta` and, below it, of every folder among them, a
// folder reached twice (through a link back up) once. `todas`(folder, its
// stat, depth) says whether every entry of a folder goes to `entrada` or only
// its subfolders and links (as the folder's listing tells them, with no look
// at each file); `entrada`(path, stat) gives what the entry leads to, false
// to pass it by.
template <class Todas, class Entrada>
void percorrerPastas(const std::filesystem::path& pasta, const struct stat& info, int nivel, PastasVisitadas& visitadas,
                     const Todas& todas, const Entrada& entrada) {
  if (!visitadas.insert({info.st_dev, info.st_ino}).second) return;
  const bool cada = todas(pasta, info, nivel);
  // Closed on a refusal too.
  const std::unique_ptr<DIR, int (*)(DIR*)> d(::opendir(pasta.c_str()), ::closedir);
  if (!d) return;
  std::vector<std::filesystem::path> pastas;
  while (const struct dirent* e = ::readdir(d.get())) {
    const std::string_view nome = e->d_name;
    if (nome == "." || nome == "..") continue;
    if (!cada && e->d_type != DT_DIR && e->d_type != DT_LNK && e->d_type != DT_UNKNOWN) continue;
    const std::filesystem::path caminho = pasta / nome;
    struct stat destino {};
    if (entrada(caminho, destino) && S_ISDIR(destino.st_mode)) pastas.push_back(caminho);
  }
  for (const auto& p : pastas) {
    struct stat dela {};
    if (::stat(p.c_str(), &dela) == 0) percorrerPastas(p, dela, nivel + 1, visitadas, todas, entrada);
  }
}

// The checks of the Talvora folder's entries, run as the account the program
// runs as.
class ConferenciaPasta {
 public:
  ConferenciaPasta(std::filesystem::path pasta, const std::vector<std::filesystem::path>& fechadasAgora)
      : pasta_(std::move(pasta)), fechadasAgora_(fechadasAgora.begin(), fechadasAgora.end()) {}

  // The folders to close (see conferirPastaTalvora).
  std::vector<std::filesystem::path> conferir() {
    struct stat info {};
    if (::lstat(pasta_.c_str(), &info) != 0) return {};  // not made yet: the first start makes it the user's
    // A link in the folder's place is followed only when the user or the
    // system (root) made it; the folder it leads to must be the user's.
    if (S_ISLNK(info.st_mode)) {
      if (info.st_uid != usuario_ && info.st_uid != 0) recusarPasta(info.st_uid);
      if (::stat(pasta_.c_str(), &info) != 0) return {};
    }
    if (info.st_uid != usuario_) recusarPasta(info.st_uid);
    if (!S_ISDIR(info.st_mode)) return {};  // creating in it fails and says so
    conferirEntradas(pasta_, info, 0);
    return std::move(abrir_);
  }

 private:
  // The settings, the database and its backups lie in the folder and the
  // folders directly in it: each of their entries is looked at. Further down
  // lie the documents' folders and their month folders, where a year of a
  // shop's documents is hundreds of thousands of files: there the folders and
  // links are looked at, and the files only of a folder others could write in
  // (or could until this start closed it), as only there could another
  // account have put one.
  void conferirEntradas(const std::filesystem::path& pasta, const struct stat& info, int nivel) {
    percorrerPastas(
        pasta, info, nivel, visitadas_,
        [&](const std::filesystem::path& p, const struct stat& dela, int n) {
          // The folders to close: the Talvora folder, those directly in it,
          // and further down those others can open (the user's own are
          // closed already, and a year of documents has many).
          if (n < 2 || (dela.st_mode & (S_IRWXG | S_IRWXO)) != 0) abrir_.push_back(p);
          return n < 2 || (dela.st_mode & (S_IWGRP | S_IWOTH)) != 0 || fechadasAgora_.count(p) != 0;
        },
        [&](const std::filesystem::path& caminho, struct stat& destino) { return conferirEntrada(caminho, destino); });
  }

  // Raises for an entry of another account, or a link to what is not the
  // user's; `destino` is then what the entry leads to. False when it is gone.
  bool conferirEntrada(const std::filesystem::path& caminho, struct stat& destino) const {
    struct stat entrada {};
    if (::lstat(caminho.c_str(), &entrada) != 0) return false;
    if (entrada.st_uid != usuario_ && S_ISLNK(entrada.st_mode)) recusarLinkDeOutraConta(caminho, entrada.st_uid);
    if (entrada.st_uid != usuario_) recusar(caminho, entrada.st_uid, S_ISDIR(entrada.st_mode));
    destino = entrada;
    if (!S_ISLNK(entrada.st_mode)) return true;
    // A link of the user's is followed only to what is the user's too: one
    // to another account's file would have the engine open that file.
    if (::stat(caminho.c_str(), &destino) != 0) {
      const int erro = errno;
      std::error_code ec;
      const std::filesystem::path alvo = std::filesystem::read_symlink(caminho, ec);
      throw EPastaTalvora(
          "O link " + caminho.string() + " leva a " + alvo.string() +
          (erro == ENOENT ? ", que não existe" : ", que a conta " + contaDoUsuario() + " não pode abrir") +
          ": o programa só segue um link da pasta do Talvora até o que é da conta " + contaDoUsuario() +
          ". Apague o link, ou ponha no lugar dele o que ele deveria trazer.");
    }
    if (destino.st_uid != usuario_) recusarLinkAteOutraConta(caminho, destino.st_uid);
    return true;
  }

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
  std::set<std::filesystem::path> fechadasAgora_;
  PastasVisitadas visitadas_;
  std::vector<std::filesystem::path> abrir_;
  uid_t usuario_ = ::geteuid();
};

}  // namespace
#endif

std::vector<std::filesystem::path> conferirPastaTalvora(const std::vector<std::filesystem::path>& fechadasAgora) {
#ifndef _WIN32
  return ConferenciaPasta(talvoraHome(), fechadasAgora).conferir();
#else
  (void)fechadasAgora;
  std::vector<std::filesystem::path> pastas;
  const std::filesystem::path pasta = talvoraHome();
  std::error_code ec;
  if (!std::filesystem::is_directory(pasta, ec)) return pastas;
  pastas.push_back(pasta);
  for (std::filesystem::directory_iterator it(pasta, ec), fim; !ec && it != fim; it.increment(ec))
    if (std::error_code erro; std::filesystem::is_directory(it->path(), erro)) pastas.push_back(it->path());
  return pastas;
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

#ifndef _WIN32
namespace {

struct CaminhoConferido {
  bool existe = false;          // every part of the path is there
  bool pastaDoUsuario = false;  // the folder holding its last part is the user's
};

// Follows `caminho` part by part as the system does, refusing a link of
// another account (the system's, root's, only above the user's own folders)
// and, in a folder of the user's, an entry of another account or a link of
// the user's to one: neither could the user have put there. Above the user's
// folders the system's folders pass, and, for reading, anyone's (a file
// handed in from another account's folder). Stops at the first part missing.
// `caminho` is whole (normalizado): what is checked is what is then opened.
CaminhoConferido conferirCaminho(const std::filesystem::path& caminho, bool paraGravar) {
  const uid_t usuario = ::geteuid();
  CaminhoConferido r;
  bool dentro = false;  // the folder just passed is the user's
  std::filesystem::path parcial;
  for (const std::filesystem::path& parte : caminho) {
    if (parte.empty()) continue;  // after a final separator
    parcial /= parte;
    r.pastaDoUsuario = dentro;
    struct stat entrada {};
    if (::lstat(parcial.c_str(), &entrada) != 0) return r;
    const auto aceito = [&](uid_t dono) { return dono == usuario || (!dentro && (dono == 0 || !paraGravar)); };
    if (S_ISLNK(entrada.st_mode)) {
      if (entrada.st_uid != usuario && (dentro || entrada.st_uid != 0))
        recusarLinkDeOutraConta(parcial, entrada.st_uid);
      if (::stat(parcial.c_str(), &entrada) != 0) return r;
      if (!aceito(entrada.st_uid)) recusarLinkAteOutraConta(parcial, entrada.st_uid);
    } else if (!aceito(entrada.st_uid)) {
      recusarDocumento(parcial, entrada.st_uid, S_ISDIR(entrada.st_mode));
    }
    dentro = S_ISDIR(entrada.st_mode) && entrada.st_uid == usuario;
  }
  r.existe = true;
  return r;
}

// The absolute path without "." and "..": the parts the system goes through.
std::filesystem::path normalizado(const std::filesystem::path& caminho) {
  std::error_code ec;
  return std::filesystem::absolute(caminho, ec).lexically_normal();
}

// The folder of a file to write (normalizado): the user's own, made when missing.
void pastaParaGravar(const std::filesystem::path& arquivo, bool criar) {
  const std::filesystem::path pasta = arquivo.parent_path();
  if (!conferirCaminho(pasta, true).existe && criar) {
    std::filesystem::create_directories(pasta);
    conferirCaminho(pasta, true);
  }
  struct stat info {};
  if (::stat(pasta.c_str(), &info) == 0 && info.st_uid != ::geteuid()) recusarDocumento(pasta, info.st_uid, true);
}

struct Descritor {
  int fd;
  ~Descritor() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace
#endif

bool lerArquivoDoUsuario(const std::filesystem::path& nome, std::string& bytes, size_t folga) {
#ifndef _WIN32
  const std::filesystem::path arquivo = normalizado(nome);
  const CaminhoConferido conferido = conferirCaminho(arquivo, false);
  if (!conferido.existe) return false;
  // A FIFO planted in the file's place would hold the open forever.
  const Descritor d{::open(arquivo.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
  struct stat info {};
  if (d.fd < 0 || ::fstat(d.fd, &info) != 0 || !S_ISREG(info.st_mode)) return false;
  // What was opened, not only what was looked at: a file put in its place
  // in between is refused all the same.
  if (conferido.pastaDoUsuario && info.st_uid != ::geteuid()) recusarDocumento(arquivo, info.st_uid, false);
  bytes.clear();
  bytes.reserve(static_cast<size_t>(info.st_size) + folga);
  char bloco[65536];
  for (;;) {
    const ssize_t lido = ::read(d.fd, bloco, sizeof bloco);
    if (lido < 0 && errno == EINTR) continue;
    if (lido < 0) return false;
    if (lido == 0) return true;
    bytes.append(bloco, static_cast<size_t>(lido));
  }
#else
  (void)folga;
  std::ifstream in(nome, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
#endif
}

int criarArquivoDoUsuario(const std::filesystem::path& nome) {
#ifndef _WIN32
  const std::filesystem::path arquivo = normalizado(nome);
  pastaParaGravar(arquivo, false);
  for (int tentativa = 0;; ++tentativa) {
    const int fd = ::open(arquivo.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST || tentativa > 0) return fd;
    // A leftover of an earlier write goes; what another account put there is
    // refused, never written through.
    struct stat info {};
    if (::lstat(arquivo.c_str(), &info) != 0) continue;
    if (info.st_uid != ::geteuid()) {
      if (S_ISLNK(info.st_mode)) recusarLinkDeOutraConta(arquivo, info.st_uid);
      recusarDocumento(arquivo, info.st_uid, S_ISDIR(info.st_mode));
    }
    if (::unlink(arquivo.c_str()) != 0) return -1;
  }
#else
  (void)nome;
  errno = ENOSYS;
  return -1;
#endif
}

void conferirArquivoDoUsuario(const std::filesystem::path& nome) {
#ifndef _WIN32
  const std::filesystem::path arquivo = normalizado(nome);
  pastaParaGravar(arquivo, false);
  conferirCaminho(arquivo, true);
#else
  (void)nome;
#endif
}

void gravarArquivoDoUsuario(const std::filesystem::path& nome, std::string_view conteudo) {
#ifndef _WIN32
  const std::filesystem::path arquivo = normalizado(nome);
  pastaParaGravar(arquivo, true);
  conferirCaminho(arquivo, true);
  std::filesystem::path temporario = arquivo;
  temporario += ".tmp";
  const auto falhar = [&](const char* como) {
    std::error_code ec;
    std::filesystem::remove(temporario, ec);
    throw std::runtime_error(std::string("Não foi possível ") + como + " o arquivo " + arquivo.string());
  };
  {
    Descritor d{criarArquivoDoUsuario(temporario)};
    if (d.fd < 0) throw std::runtime_error("Não foi possível criar o arquivo " + arquivo.string());
    for (size_t feito = 0; feito < conteudo.size();) {
      const ssize_t n = ::write(d.fd, conteudo.data() + feito, conteudo.size() - feito);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) falhar("gravar");
      feito += static_cast<size_t>(n);
    }
    const int fd = d.fd;
    d.fd = -1;
    if (::close(fd) != 0) falhar("gravar");
  }
  if (::rename(temporario.c_str(), arquivo.c_str()) != 0) falhar("gravar");
#else
  std::filesystem::create_directories(nome.parent_path());
  std::ofstream out(nome, std::ios::binary | std::ios::trunc);
  out.write(conteudo.data(), static_cast<std::streamsize>(conteudo.size()));
  if (!out) throw std::runtime_error("Não foi possível gravar o arquivo " + nome.string());
#endif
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
