/*
 * Tests the update check from its parts up to the whole: comparing two versions, reading version
 * entries from JSON, keeping the local version file, and the complete check against a local HTTP
 * server. In the complete check the published version is compared with the one in the local file,
 * and the running executable's version is then recorded for the next start. Files live in a
 * temporary folder, and a fake screen logs the calls it gets so that their order can be compared.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/controller_versao_json.h"
#include "app/verificacao_versao.h"
#include "platform/errors.h"
#include "tests/app/servidor_http_teste.h"
#include "tests/support/temp_dir.h"

namespace talvora::app {
namespace {

using testing::readFile;
using testing::ServidorHttpTeste;
using testing::TempDir;

TEST(ExisteAtualizacao, ComparesEachOfTheFourPartsOnItsOwn) {
  struct Caso {
    const char* local;
    const char* publicada;
    bool atualizacao;
  };
  const Caso casos[] = {
      {"1.0.0.27", "1.0.0.28", true},
      {"1.0.0.28", "1.0.0.28", false},
      {"1.0.0.28", "1.0.0.27", false},
      {"1.1.9.9", "1.2.0.0", true},
      {"1.0.1.0", "1.0.0.5", true},  // 5 is greater than 0 in the fourth position
      {"2.0.0.0", "1.5.0.0", true},
      {"2.0.0.0", "1.0.0.0", false},
      {"1.0.0.0", "1.0.0.0.9", false},  // parts after the fourth are not compared
      {"", "1.0.0.1", true},            // no local file yet
      {"", "", false},
      {"1.0", "1.0.0.1", true},
      {"1.0.0.5", "1.0.0.x", false},  // a part that is no number counts as 0
      {"1.0.0.x", "1.0.0.1", true},
      {"1.0.0.1", "1.0.0.99999999999999999999", false},
      {"1.0.0.1", "1.0.0.-2", false},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(existeAtualizacao(c.local, c.publicada), c.atualizacao) << c.local << " / " << c.publicada;
  }
}

TEST(LerEntradasVersao, ReadsEveryOutermostObjectWithWhatItHolds) {
  struct Caso {
    const char* nome;
    const char* texto;
    std::vector<std::vector<std::string>> entradas;  // Sistema, Versao, Observacao
  };
  // Names inside nested objects go to the outermost object around them, which is how the local
  // file, with its list under ControleVersao, gives a single entry. A null reads as empty text,
  // while 2 and true read as "2" and "true".
  const Caso casos[] = {
      {"local file",
       R"({"ControleVersao":[{"Sistema":"TalvoraPDV","Versao":"1.0.0.27"}]})",
       {{"TalvoraPDV", "1.0.0.27", ""}}},
      {"published object",
       R"({"Sistema":"TalvoraPDV","Versao":"1.0.0.28","Observacao":"Nova tela"})",
       {{"TalvoraPDV", "1.0.0.28", "Nova tela"}}},
      {"published list",
       R"([{"Versao":"1.0.0.1","Observacao":"a"},{"Versao":"1.0.0.2"}])",
       {{"", "1.0.0.1", "a"}, {"", "1.0.0.2", ""}}},
      {"a nested object does not end the entry", R"({"a":{"x":1},"Versao":"2.0.0.0"})", {{"", "2.0.0.0", ""}}},
      {"the last of a name wins", R"({"Versao":"1","x":[{"Versao":"3"}]})", {{"", "3", ""}}},
      {"values of other kinds", R"({"Versao":2,"Observacao":null,"Sistema":true})", {{"true", "2", ""}}},
      {"a name whose value is an object", R"({"Versao":{"Observacao":"y"}})", {{"", "", "y"}}},
      {"names are matched exactly", R"({"versao":"1.0.0.1"})", {{"", "", ""}}},
      {"no object", R"("1.0.0.1")", {}},
  };
  for (const auto& c : casos) {
    const auto lidas = lerEntradasVersao(c.texto);
    // Valid JSON with no object gives an empty list, which still passes here; text that is not one
    // whole JSON value gives no list at all, as checked in the last loop.
    ASSERT_TRUE(lidas) << c.nome;
    std::vector<std::vector<std::string>> obtidas;
    for (const auto& e : *lidas) obtidas.push_back({e.Sistema, e.Versao, e.Observacao});
    EXPECT_EQ(obtidas, c.entradas) << c.nome;
  }
  for (const char* ruim : {"", "{", R"({"Versao":"1.0.0.1"} x)", "<html>404</html>", "{\"Versao\":\"1.0"}) {
    EXPECT_FALSE(lerEntradasVersao(ruim)) << ruim;
  }
}

class ArquivoVersao : public ::testing::Test {
 protected:
  TempDir dir_;
  // Built from dir_, which therefore has to be declared first.
  std::filesystem::path arquivo_ = dir_ / "configs.json";
  ConfigSuporte config_{testing::enderecoSemServidor(), testing::enderecoSemServidor()};
};

TEST_F(ArquivoVersao, RecordIsOneCompactLineThatReadsBack) {
  // The 300 spaces make the old file longer than the new line, so a write that did not replace the
  // whole content would leave a tail behind.
  dir_.write("configs.json", std::string(300, ' ') + R"({"ControleVersao":[{"Sistema":"X","Versao":"0.0.0.1"}]})");
  TControllerVersaoJSON controle(config_, arquivo_);
  EXPECT_EQ(controle.getVersao(), "0.0.0.1");
  controle.gravarInfo("TalvoraPDV", "1.0.0.28");
  EXPECT_EQ(readFile(arquivo_), "{\"ControleVersao\":[{\"Sistema\":\"TalvoraPDV\",\"Versao\":\"1.0.0.28\"}]}\n");
  EXPECT_EQ(controle.getSistema(), "TalvoraPDV");
  EXPECT_EQ(controle.getVersao(), "1.0.0.28");
  // A second controller has to read the file, whereas the first could answer from the values it
  // was just given.
  TControllerVersaoJSON outro(config_, arquivo_);
  EXPECT_EQ(outro.getSistema(), "TalvoraPDV");
  EXPECT_EQ(outro.getVersao(), "1.0.0.28");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "configs.json.tmp"));
}

TEST_F(ArquivoVersao, MissingOrDamagedFileReadsEmptyAndIsRepairedByTheNextRecord) {
  TControllerVersaoJSON semArquivo(config_, dir_ / "novo/configs.json");
  EXPECT_EQ(semArquivo.getVersao(), "");
  // Reading must not create the folder; only recording does.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "novo"));
  semArquivo.gravarInfo("TalvoraPDV", "1.0.0.1");  // the folder is made when missing
  EXPECT_EQ(TControllerVersaoJSON(config_, dir_ / "novo/configs.json").getVersao(), "1.0.0.1");

  dir_.write("configs.json", R"({"ControleVersao":[{"Sistema":"TalvoraPDV","Versao":"1.0.)");
  TControllerVersaoJSON danificado(config_, arquivo_);
  EXPECT_EQ(danificado.getVersao(), "");
  danificado.gravarInfo("TalvoraPDV", "1.0.0.2");
  EXPECT_EQ(TControllerVersaoJSON(config_, arquivo_).getVersao(), "1.0.0.2");
}

// Records what the check asked of the screens, in order.
class TelaFalsa : public iTelaVersao {
 public:
  void mostrarEspera(const std::string& texto) override { eventos.push_back("espera: " + texto); }
  void fecharEspera() override { eventos.push_back("fechar"); }
  void exibirMensagem(const std::string& texto) override { eventos.push_back("mensagem: " + texto); }
  std::vector<std::string> eventos;
};

// Gives byte for byte the line that gravarInfo writes for TalvoraPDV, newline included, so it
// serves both to prepare the file and to check it.
std::string arquivoLocal(const std::string& versao) {
  return R"({"ControleVersao":[{"Sistema":"TalvoraPDV","Versao":")" + versao + "\"}]}\n";
}

class VerificacaoVersao : public ::testing::Test {
 protected:
  TempDir dir_;
  ServidorHttpTeste servidor_;
  // Takes its addresses from servidor_, so the server member must stay declared above it.
  ConfigSuporte config_{servidor_.endereco(), servidor_.endereco()};
  std::filesystem::path arquivo_ = dir_ / "configs.json";
};

TEST_F(VerificacaoVersao, AnnouncesANewerPublishedVersionAndRecordsTheExecutable) {
  struct Caso {
    const char* local;  // nullptr: no local file
    const char* publicada;
    bool atualizacao;
  };
  const Caso casos[] = {
      {"1.1.9.9", "1.2.0.0", true}, {"1.2.0.0", "1.2.0.0", false}, {"1.0.0.27", "1.0.0.28", true},
      {"2.0.0.0", "1.5.0.0", true}, {nullptr, "1.0.0.1", true},
  };
  for (const auto& c : casos) {
    if (c.local) {
      dir_.write("configs.json", arquivoLocal(c.local));
    } else {
      // The previous case left a recorded file, which has to go for this case to start without
      // one.
      std::filesystem::remove(arquivo_);
    }
    servidor_.responder("/update.json", {200, R"({"Sistema":"TalvoraPDV","Versao":")" + std::string(c.publicada) +
                                                  R"(","Observacao":"Correções"})"});
    TelaFalsa tela;
    EXPECT_EQ(verificarVersao(tela, config_, arquivo_, "9.8.7.6"), c.atualizacao) << c.publicada;
    // The wait window must be closed before the message is shown, and without an update no message
    // follows.
    std::vector<std::string> esperados{"espera: Verificando atualizações", "fechar"};
    if (c.atualizacao) esperados.push_back("mensagem: Existe uma nova atualização disponível");
    EXPECT_EQ(tela.eventos, esperados) << c.publicada;
    // Whatever was published, the next start compares against the version that ran now.
    EXPECT_EQ(readFile(arquivo_), arquivoLocal("9.8.7.6")) << c.publicada;
  }
  const auto pedidos = servidor_.pedidos();
  ASSERT_FALSE(pedidos.empty());
  EXPECT_EQ(pedidos.back().metodo, "GET");
  EXPECT_EQ(pedidos.back().caminho, "/update.json");
  EXPECT_NE(pedidos.back().cabecalhos.find("Accept: application/json, text/plain; q=0.9, text/html;q=0.8,\r\n"),
            std::string::npos);
}

TEST_F(VerificacaoVersao, EndsQuietlyWhenNothingUsableIsPublished) {
  struct Caso {
    const char* nome;
    ServidorHttpTeste::Resposta resposta;
    bool semServidor;
  };
  const Caso casos[] = {
      {"no server", {}, true},
      {"empty answer", {200, ""}, false},
      {"error page", {404, "<html>Not Found</html>"}, false},
  };
  for (const auto& c : casos) {
    dir_.write("configs.json", arquivoLocal("1.0.0.1"));
    servidor_.responder("/update.json", c.resposta);
    // A copy is changed so that the later cases still reach the running server.
    ConfigSuporte config = config_;
    if (c.semServidor) config.servidorVersao = testing::enderecoSemServidor();
    TelaFalsa tela;
    EXPECT_THROW(verificarVersao(tela, config, arquivo_, "9.8.7.6"), EAbort) << c.nome;
    EXPECT_EQ(tela.eventos, (std::vector<std::string>{"espera: Verificando atualizações", "fechar"})) << c.nome;
    EXPECT_EQ(readFile(arquivo_), arquivoLocal("1.0.0.1")) << c.nome;
  }
}

TEST_F(VerificacaoVersao, DefaultsComeFromTheTalvoraFolderAndTheBuild) {
  // The version is set once in the build, as four numbers.
  EXPECT_EQ(versaoExecutavel(), TALVORA_PROJECT_VERSION);
  testing::ScopedEnv home("TALVORA_HOME", dir_.path().string());
  dir_.write("configs.json", arquivoLocal("0.0.0.1"));
  // The address ends in a slash, and the request still has to arrive at /update.json.
  dir_.write("Suporte.ini", "[Suporte]\nServidorVersao=" + servidor_.endereco() + "/\n");
  servidor_.responder("/update.json", {200, R"({"Versao":"0.0.0.1","Observacao":"x"})"});
  TelaFalsa tela;
  EXPECT_FALSE(verificarVersao(tela));
  EXPECT_EQ(readFile(dir_ / "configs.json"), arquivoLocal(TALVORA_PROJECT_VERSION));
  // The ini file does not set this address, so it keeps its default.
  EXPECT_EQ(lerConfigSuporte().servidorChamados, ConfigSuporte{}.servidorChamados);
}

}  // namespace
}  // namespace talvora::app
