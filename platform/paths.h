// The Talvora folder (C:\Talvora on Windows) and the fixed files under it.
// Every fixed path of the program is built from talvoraHome().
#pragma once

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace talvora {

// The Talvora folder cannot be the user's own: there is no home to put it in,
// or the folder, or a file or folder in it (the settings files, a document),
// is another account's. The text says which path, whose it is and what to do.
class EPastaTalvora : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// $TALVORA_HOME when set, otherwise Talvora in the user's home: $HOME, or,
// without it (a start from a service or cron), the home the account database
// gives the account the program runs as (C:\Talvora on Windows). Raises
// EPastaTalvora when neither names one: never a shared folder such as /tmp.
std::filesystem::path talvoraHome();

// Raises EPastaTalvora naming the path and its owner when the Talvora folder,
// an entry directly in it, or an entry of a folder directly in it (the
// database and its backups in "Dados", the documents' folders in
// "ArquivosXML", the layouts in "Relatorios"...) belongs to another account
// than the one the program runs as (the effective user): another account could
// have made it, with the settings naming its own database server or a database
// file of its own, and could read what the program writes there. Further down
// (the documents' folders, their model and month folders) every folder and
// link is checked alike, and the files of a folder others can write in, or of
// one in `fechadasAgora` (closed by this start, open until then): only there
// could another account have put one, and a year of documents is too many
// files to look at on every start. A link among them is followed only when it
// and what it leads to are the user's: one to another account's file, or to
// nothing, is refused the same way. Such a folder is never adopted: nothing is
// created, read or changed in it. A folder that does not exist yet passes.
// Returns the folders the first start closes to other accounts with
// restringirAoUsuario: the Talvora folder, each folder directly in it
// ("Dados", "ArquivosXML", "Relatorios"...), and any folder further down (a
// documents' folder, a month folder) that others can open; none while the
// Talvora folder does not exist.
std::vector<std::filesystem::path> conferirPastaTalvora(const std::vector<std::filesystem::path>& fechadasAgora = {});

// The documents (XML of NF-e and NFC-e, events, voidings, the authority's
// requests and answers, PDFs) are read and written through these, wherever the
// settings put their folders: a link of another account is never followed,
// as the file or on its way, and in a folder of the user's a file or folder of
// another account, or a link of the user's to one, is refused as another
// account having put it there (EPastaTalvora naming it, whose it is and what
// to do). A file is also checked as it was opened, so one put in its place
// after the start's check is refused at the read or the write.

// The bytes of `arquivo` into `bytes`; false when it cannot be opened or read
// (missing, not a file).
// `folga` bytes more than the file holds are reserved, for what the caller adds.
bool lerArquivoDoUsuario(const std::filesystem::path& arquivo, std::string& bytes, size_t folga = 0);

// Writes `conteudo` beside `arquivo` and renames it over it, so a write that
// fails half-way (a full disk) leaves what was there; the folder, made when
// missing, must be the user's. Raises std::runtime_error naming the file when
// it cannot be written.
void gravarArquivoDoUsuario(const std::filesystem::path& arquivo, std::string_view conteudo);

// A new file for a writer that wants a descriptor (the PDF writer): -1 with
// errno set when it cannot be made. A leftover of the user's at the name is
// replaced; nothing is ever written through a link there.
int criarArquivoDoUsuario(const std::filesystem::path& arquivo);

// Raises as gravarArquivoDoUsuario would before writing `arquivo` (its folder
// and what holds its name), for a writer that renames a file over it.
void conferirArquivoDoUsuario(const std::filesystem::path& arquivo);

// A path under the Talvora folder, e.g. talvoraPath("Dados/Banco.fdb").
std::filesystem::path talvoraPath(const std::string& relative);

// The existing entry of `dir` whose name equals `name` without regard to case,
// or dir/name when none exists. Windows names such as "connFireBird.ini" and
// "connFirebird.ini" are one file there; on Linux this keeps them one file too.
std::filesystem::path findCaseInsensitive(const std::filesystem::path& dir, const std::string& name);

// From now on what the process creates, folders and files alike, is for its
// user alone (0700, 0600), whatever umask it was started with: the Talvora
// folder holds the database's password, the fiscal documents and the saved
// requests with customers' data. Nothing on Windows, where the folder's ACL rules.
void criarSoParaOUsuario();

// Runs `iniciar` (which starts another program, an updater say) under the
// umask the process was started with, so that program does not inherit the
// program's own; the umask of the program is back when it returns.
void comUmaskDeOrigem(const std::function<void()>& iniciar);

// Takes the group's and others' access away from an existing file or folder
// and says whose it took, for the log ("do grupo (r-x) e dos outros usuários
// (r-x)"),
// "" when nothing was open. One with an ACL of its own (a server's account let
// in on purpose, say) loses its owning group's and the others' entries; the
// accounts and groups the ACL names, and its mask, stay as given.
std::string restringirAoUsuario(const std::filesystem::path& caminho);

// A file another account wrote for the user (a backup the database server
// writes into the Talvora folder) becomes the user's own and readable by it
// alone: a copy of the user's, 0600, takes its place. A file of the user's is
// only closed to others. False when it stays as it was (it could not be read
// or replaced).
bool tomarParaOUsuario(const std::filesystem::path& arquivo);

// The platform's folder separator.
inline constexpr char kSeparadorPasta = std::filesystem::path::preferred_separator;

// A folder text that ends with the separator (an empty text stays empty), so a
// file name can be appended to it.
inline std::string PastaComBarraFinal(const std::string& pasta) {
  if (pasta.empty() || pasta.back() == kSeparadorPasta) return pasta;
  return pasta + kSeparadorPasta;
}

}  // namespace talvora
