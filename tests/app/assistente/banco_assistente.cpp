#include "tests/app/assistente/banco_assistente.h"

namespace talvora::app::teste {

void BancoAssistente::prepararPasta(const talvora::testing::TempDir& home, const std::filesystem::path& banco) {
  home.write("connFirebird.ini", "[Conexao]\nDriverID=FB\nServer=\nDatabase=" + banco.string() +
                                     "\nUser_Name=SYSDBA\nPassword=masterkey\n");
  const std::filesystem::path fixtures = std::filesystem::path(TALVORA_ASSISTENTE_FIXTURES);
  for (const char* nome : {"tab_uf.txt", "tab_municipios.txt"})
    home.write(std::string("ArquivosImportacoes/") + nome, talvora::testing::readFile(fixtures / nome));
}

const std::filesystem::path& BancoAssistente::modelo() {
  static const auto banco = std::make_unique<talvora::testing::FirebirdTestDb>();
  static const bool pronto = [] {
    talvora::testing::TempDir home;
    talvora::testing::ScopedEnv env("TALVORA_HOME", home.path().string());
    prepararPasta(home, banco->file());
    if (!conectarBanco(home / "connFirebird.ini")) return false;
    TControllerAssistenteDB().popularBancoVazio();
    fecharConexao();
    return true;
  }();
  EXPECT_TRUE(pronto);
  return banco->file();
}

}  // namespace talvora::app::teste
