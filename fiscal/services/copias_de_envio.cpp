#include "fiscal/services/copias_de_envio.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

#include "fiscal/common/dfe_exception.h"
#include "fiscal/services/orva_dfe.h"
#include "platform/paths.h"

namespace talvora::fiscal {

namespace {

bool chaveDeArquivo(const std::string& chave) {
  if (chave.size() != 44) return false;
  for (char c : chave)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

TCopiasDeEnvio::TCopiasDeEnvio(std::string pasta, std::string sufixo)
    : FPasta(std::move(pasta)), FSufixo(std::move(sufixo)) {}

std::string TCopiasDeEnvio::arquivo(const std::string& chave) const {
  if (!chaveDeArquivo(chave)) return {};
  return PastaComBarraFinal(FPasta) + chave + FSufixo;
}

void TCopiasDeEnvio::Guardar(const std::string& chave, const std::string& xmlAssinado) {
  const std::string nome = arquivo(chave);
  if (nome.empty()) return;
  std::filesystem::create_directories(FPasta);
  GravarArquivoSubstituindo(nome, xmlAssinado);
}

bool TCopiasDeEnvio::Existe(const std::string& chave) const {
  const std::string nome = arquivo(chave);
  std::error_code ec;
  return !nome.empty() && std::filesystem::is_regular_file(nome, ec);
}

std::string TCopiasDeEnvio::Ler(const std::string& chave) const {
  const std::string nome = arquivo(chave);
  std::ifstream in(nome, std::ios::binary);
  std::ostringstream conteudo;
  if (!nome.empty() && in) conteudo << in.rdbuf();
  if (nome.empty() || !in || conteudo.str().empty())
    throw EOrvaNFeException("Cópia enviada da NF-e " + chave + " não pôde ser lida");
  return conteudo.str();
}

void TCopiasDeEnvio::Descartar(const std::string& chave) {
  const std::string nome = arquivo(chave);
  std::error_code ec;
  if (!nome.empty()) std::filesystem::remove(nome, ec);
}

}  // namespace talvora::fiscal
