/*
 * Keeps signed XML documents as one file per access key, so the folder itself is the whole state:
 * nothing is cached, copies outlast the process, and two objects on the same folder and suffix see
 * the same copies. The factories differ in the folder under PathSalvar and, for events, in the
 * suffix. Guardar, Existe, Ler and Descartar take their file name from arquivo(), where an empty
 * name means that the key has no copy.
 */
#include "fiscal/services/copias_de_envio.h"

#include <algorithm>
#include <filesystem>
#include <utility>

#include "fiscal/common/dfe_exception.h"
#include "fiscal/services/configuracoes.h"
#include "fiscal/services/orva_dfe.h"
#include "platform/paths.h"

namespace talvora::fiscal {

namespace {

// Digits alone also keep separators and dots out of the file name, so a key cannot lead outside
// the folder.
bool chaveDeArquivo(const std::string& chave) {
  if (chave.size() != 44) return false;
  for (char c : chave)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

TCopiasDeEnvio::TCopiasDeEnvio(std::string pasta, std::string sufixo)
    : FPasta(std::move(pasta)), FSufixo(std::move(sufixo)) {}

TCopiasDeEnvio TCopiasDeEnvio::DosDocumentos(const TArquivosConf& arquivos) {
  return TCopiasDeEnvio(arquivos.PathSalvar() + "EnvioPendente");
}

TCopiasDeEnvio TCopiasDeEnvio::DosNaoRecebidos(const TArquivosConf& arquivos) {
  return TCopiasDeEnvio(arquivos.PathSalvar() + "EnvioNaoRecebido");
}

TCopiasDeEnvio TCopiasDeEnvio::DosEventos(const TArquivosConf& arquivos, std::string sufixo) {
  return TCopiasDeEnvio(arquivos.PathSalvar() + "EventoPendente", std::move(sufixo));
}

std::string TCopiasDeEnvio::arquivo(const std::string& chave) const {
  if (!chaveDeArquivo(chave)) return {};
  return PastaComBarraFinal(FPasta) + chave + FSufixo;
}

void TCopiasDeEnvio::Guardar(const std::string& chave, const std::string& xmlAssinado) {
  const std::string nome = arquivo(chave);
  if (nome.empty()) return;
  gravarArquivoDoUsuario(nome, xmlAssinado);
}

bool TCopiasDeEnvio::Existe(const std::string& chave) const {
  const std::string nome = arquivo(chave);
  std::error_code ec;
  return !nome.empty() && std::filesystem::is_regular_file(nome, ec);
}

std::string TCopiasDeEnvio::Ler(const std::string& chave) const {
  const std::string nome = arquivo(chave);
  std::string conteudo;
  // An empty file counts as unreadable, so no caller gets an empty document to send again.
  if (nome.empty() || !lerArquivoDoUsuario(nome, conteudo) || conteudo.empty())
    throw EOrvaNFeException("Cópia enviada da NF-e " + chave + " não pôde ser lida");
  return conteudo;
}

void TCopiasDeEnvio::Descartar(const std::string& chave) {
  const std::string nome = arquivo(chave);
  std::error_code ec;
  // With the error code, a copy already gone raises nothing.
  if (!nome.empty()) std::filesystem::remove(nome, ec);
}

std::vector<std::string> TCopiasDeEnvio::Chaves() const {
  std::vector<std::string> chaves;
  std::error_code ec;
  // A missing folder sets ec, and the list comes back empty.
  for (auto it = std::filesystem::directory_iterator(FPasta, ec); !ec && it != std::filesystem::directory_iterator();
       it.increment(ec)) {
    const std::string nome = it->path().filename().string();
    // The size test keeps the subtraction from wrapping below zero. With "-nfe.xml" (8 bytes), a
    // copy's name has 52.
    if (nome.size() <= FSufixo.size() || nome.compare(nome.size() - FSufixo.size(), FSufixo.size(), FSufixo) != 0)
      continue;
    const std::string chave = nome.substr(0, nome.size() - FSufixo.size());
    std::error_code e;
    if (chaveDeArquivo(chave) && it->is_regular_file(e)) chaves.push_back(chave);
  }
  // Directory order is unspecified.
  std::sort(chaves.begin(), chaves.end());
  return chaves;
}

}  // namespace talvora::fiscal
