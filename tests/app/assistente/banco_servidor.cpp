/*
 * Lets tests run on a real Firebird server, against one database with the whole schema that is
 * filled on first use and shared by the process. The fixture's SetUp obtains that database, points
 * the test's own settings file at it and connects. Tests then add their own rows through
 * vendaDeMesa, and executar commits these, so they stay visible to later tests in the process.
 */
#include "tests/app/assistente/banco_servidor.h"

#include <fstream>
#include <stdexcept>

#include "persistence/facade.h"
#include "tests/app/assistente/banco_assistente.h"
#include "tests/support/firebird_server.h"

namespace talvora::app::teste {

using talvora::testing::FirebirdTestServer;

std::string conexaoNoServidor(const std::filesystem::path& banco, const std::string& senha) {
  auto& fb = FirebirdTestServer::shared();
  return "[Conexao]\nDriverID=FB\nServer=" + fb.servidor() + "\nDatabase=" + banco.string() +
         "\nUser_Name=" + fb.usuario() + "\nPassword=" + senha + "\n";
}

namespace {
// Reaches BancoAssistente's folder preparation from outside a test.
struct Pasta : BancoAssistente {
  using BancoAssistente::prepararPasta;
};
}  // namespace

const std::filesystem::path& bancoCompletoNoServidor() {
  // The static runs this once per process, so a failed connection is remembered too: the empty
  // path makes SetUp's assertion fail for each later test.
  static const std::filesystem::path banco = [] {
    auto arquivo = FirebirdTestServer::shared().criarBanco();
    talvora::testing::TempDir home;
    talvora::testing::ScopedEnv env("TALVORA_HOME", home.path().string());
    Pasta::prepararPasta(home);
    // Must follow prepararPasta, which writes the same file with Server and Database empty.
    home.write("connFirebird.ini", conexaoNoServidor(arquivo, FirebirdTestServer::shared().senha()));
    if (!conectarBanco(home / "connFirebird.ini")) return std::filesystem::path();
    TControllerAssistenteDB().popularBancoVazio();
    fecharConexao();
    return arquivo;
  }();
  return banco;
}

// A file that can't be opened gives an empty vector, just like an empty file; "a\n\nb" gives three
// entries, the second empty.
std::vector<std::string> linhasDoArquivo(const std::filesystem::path& arquivo) {
  std::vector<std::string> out;
  std::ifstream in(arquivo);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

void NoBancoCompletoDoServidor::SetUp() {
  BancoAssistente::SetUp();
  const auto& banco = bancoCompletoNoServidor();
  ASSERT_FALSE(banco.empty());
  home_.write("connFirebird.ini", conexaoNoServidor(banco, FirebirdTestServer::shared().senha()));
  ASSERT_TRUE(persistence::conectarBanco(home_ / "connFirebird.ini"));
}

void NoBancoCompletoDoServidor::vendaDeMesa(int grupo, const std::string& nomeGrupo, int produto,
                                            const std::string& nomeProduto, int forma) {
  executar("insert into GRUPOS (GRP_ID, GRP_NOME) values (" + std::to_string(grupo) + ", '" + nomeGrupo + "')");
  executar("insert into PRODUTO (PROD_ID, PROD_NOME, PROD_PRECO, PROD_GRUPO_PK, PROD_STATUS) values (" +
           std::to_string(produto) + ", '" + nomeProduto + "', 30.25, " + std::to_string(grupo) + ", 1)");
  // Matching on PGTO_ID updates a payment form that is already there instead of adding another.
  executar("update or insert into FORMA_PAGTO (PGTO_ID, PGTO_NOME, PGTO_ESPECIE_NFCE) values (" +
           std::to_string(forma) + ", 'Dinheiro', 0) matching (PGTO_ID)");
  if (contar("CONTROLE_CAIXA where CONT_STATUS = 'A'") == 0) {
    executar(
        "insert into CONTROLE_CAIXA (CONT_STATUS, CONT_VLOR_REFORCO, CONT_VLOR_SANGRIA, CONT_DT_ABERTURA, "
        "CONT_HR_ABERTURA) values ('A', 0, 0, current_date, current_time)");
    // The insert leaves CONT_ID out, so the new session's id is read back as the highest one.
    sessao_ = std::stoi(valor("select max(CONT_ID) from CONTROLE_CAIXA"));
  }
}

}  // namespace talvora::app::teste
