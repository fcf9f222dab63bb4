#include "app/controller_versao_json.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <utility>

#include "app/cliente_rest.h"
#include "platform/errors.h"
#include "platform/paths.h"

namespace talvora::app {
namespace {

// Walks the tokens as they come, as the files have always been read: the
// fields of an entry may sit in objects nested inside it.
class LeitorEntradas : public nlohmann::json_sax<nlohmann::json> {
 public:
  std::vector<TVersaoJSON> entradas;

  bool null() override { return valor(""); }
  bool boolean(bool v) override { return valor(v ? "true" : "false"); }
  bool number_integer(number_integer_t v) override { return valor(std::to_string(v)); }
  bool number_unsigned(number_unsigned_t v) override { return valor(std::to_string(v)); }
  bool number_float(number_float_t, const string_t& texto) override { return valor(texto); }
  bool string(string_t& v) override { return valor(v); }
  bool binary(binary_t&) override { return valor(""); }
  bool key(string_t& nome) override {
    campo_ = nullptr;
    if (profundidade_ == 0) return true;
    if (nome == "Sistema") campo_ = &atual_.Sistema;
    if (nome == "Versao") campo_ = &atual_.Versao;
    if (nome == "Observacao") campo_ = &atual_.Observacao;
    return true;
  }
  bool start_object(std::size_t) override {
    valor("");
    if (profundidade_++ == 0) atual_ = {};
    return true;
  }
  bool end_object() override {
    if (--profundidade_ == 0) entradas.push_back(std::move(atual_));
    return true;
  }
  bool start_array(std::size_t) override { return valor(""); }
  bool end_array() override { return true; }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  // The token after a wanted name is its value, whatever its kind.
  bool valor(const std::string& texto) {
    if (campo_) *campo_ = texto;
    campo_ = nullptr;
    return true;
  }

  TVersaoJSON atual_;
  std::string* campo_ = nullptr;
  int profundidade_ = 0;
};

std::string lerArquivoVersao(const std::filesystem::path& arquivo) {
  std::ifstream entrada(arquivo, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(entrada), {});
}

// Written beside the old file and renamed over it, so a failed write never
// leaves a cut file behind.
void substituirArquivo(const std::filesystem::path& arquivo, const std::string& texto) {
  if (arquivo.has_parent_path()) std::filesystem::create_directories(arquivo.parent_path());
  std::filesystem::path temporario = arquivo;
  temporario += ".tmp";
  {
    std::ofstream saida(temporario, std::ios::binary | std::ios::trunc);
    saida << texto;
    saida.close();
    if (!saida) throw std::runtime_error("Não foi possível gravar " + temporario.string());
  }
  std::filesystem::rename(temporario, arquivo);
}

}  // namespace

std::optional<std::vector<TVersaoJSON>> lerEntradasVersao(std::string_view texto) {
  LeitorEntradas leitor;
  if (!nlohmann::json::sax_parse(texto.begin(), texto.end(), &leitor)) return std::nullopt;
  return std::move(leitor.entradas);
}

TControllerVersaoJSON::TControllerVersaoJSON(ConfigSuporte config, std::filesystem::path arquivoLocal)
    : config_(std::move(config)), arquivoLocal_(std::move(arquivoLocal)) {
  lerJSON_VersaoLOCAL();
}

std::filesystem::path TControllerVersaoJSON::arquivoVersaoLocal() { return talvoraPath("configs.json"); }

void TControllerVersaoJSON::lerJSON_VersaoLOCAL() {
  std::error_code erro;
  if (!std::filesystem::exists(arquivoLocal_, erro)) return;
  // A damaged file reads as no file: the check goes on and the next record repairs it.
  const auto entradas = lerEntradasVersao(lerArquivoVersao(arquivoLocal_));
  if (!entradas) return;
  for (const TVersaoJSON& e : *entradas) {
    FVersaoJSON.Sistema = e.Sistema;
    FVersaoJSON.Versao = e.Versao;
  }
}

void TControllerVersaoJSON::lerJSON_VersaoONLINE(iTelaVersao* tela) {
  std::string corpo;
  if (tela) tela->mostrarEspera(kVerificandoAtualizacoes);
  try {
    corpo = ClienteREST(config_).lerJsonVersaoONLINE();
  } catch (const std::exception&) {
    // Unreachable or failing: treated as nothing having come back.
  }
  if (tela) tela->fecharEspera();
  if (corpo.empty()) Abort();
  // An answer that is not JSON (an error page of a proxy, say) is no published version either.
  const auto entradas = lerEntradasVersao(corpo);
  if (!entradas) Abort();
  for (const TVersaoJSON& e : *entradas) {
    FVersaoJSON.VersaoOnline = e.Versao;
    FVersaoJSON.Observacao = e.Observacao;
  }
}

void TControllerVersaoJSON::gravarInfo(const std::string& Sistema, const std::string& Versao) {
  nlohmann::ordered_json item;
  item["Sistema"] = Sistema;
  item["Versao"] = Versao;
  nlohmann::ordered_json raiz;
  raiz["ControleVersao"] = nlohmann::ordered_json::array({item});
  FVersaoJSON.Sistema = Sistema;
  FVersaoJSON.Versao = Versao;
  // Replacement of invalid UTF-8 instead of an exception: the version is ours, the name nearly so.
  substituirArquivo(arquivoLocal_, raiz.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
}

}  // namespace talvora::app
