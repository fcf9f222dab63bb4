// Stations of a shop on one database under the private Firebird server of the
// tests: a database with the whole schema and first data made there, the
// connection settings a station writes for it, and stations run as separate
// processes (copies of the test program running one case of its own).
// Only programs that are built with tests/support/firebird_server.cpp use it.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/app/assistente/banco_assistente.h"

namespace talvora::app::teste {

// "connFirebird.ini" of a station that reaches `banco` through the server.
std::string conexaoNoServidor(const std::filesystem::path& banco, const std::string& senha);

// A database on the server with the whole schema and the first data, built
// once per test program; empty when it could not be built.
const std::filesystem::path& bancoCompletoNoServidor();

// A test connected, as a station is, to bancoCompletoNoServidor.
class NoBancoCompletoDoServidor : public BancoAssistente {
 protected:
  void SetUp() override;
  // Rows of a test's own for a restaurant's orders on the shared database:
  // group `grupo`, its product `produto` at 30,25, the cash method `forma`
  // ("Dinheiro") and an open session, made when none is open (sessao_ then
  // names it, for the test's TearDown to delete).
  void vendaDeMesa(int grupo, const std::string& nomeGrupo, int produto, const std::string& nomeProduto, int forma);
  int sessao_ = 0;
};

// The lines of a file a station wrote.
std::vector<std::string> linhasDoArquivo(const std::filesystem::path& arquivo);

}  // namespace talvora::app::teste
