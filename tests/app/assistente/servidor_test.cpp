// A shop with several stations on one database: a real Firebird server on a
// loopback port, reached through the program's own connection settings
// ("Server" as host/port). The schema check and its repair, the maintenance
// backup through the services manager, and stations in separate processes
// taking NFC-e numbers at the same time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <unistd.h>

#include "app/causa_conexao.h"
#include "app/inicializacao.h"
#include "persistence/dao_firedac.h"
#include "persistence/errors.h"
#include "persistence/firebird_backup.h"
#include "registry/model_caixa.h"
#include "sales/model_venda.h"
#include "tests/app/assistente/banco_assistente.h"
#include "tests/app/assistente/banco_servidor.h"
#include "tests/support/firebird_server.h"
#include "tests/support/test_process.h"

namespace talvora::app::teste {
namespace {

using talvora::testing::FirebirdTestServer;

// One database on the server with the whole schema and the first data, built
// once for the program: the tests below each use rows of their own in it.
class NoServidor : public BancoAssistente {
 protected:
  static const std::filesystem::path& bancoCompleto() {
    const auto& banco = bancoCompletoNoServidor();
    EXPECT_FALSE(banco.empty());
    return banco;
  }

  void abrirNoServidor(const std::filesystem::path& banco) {
    home_.write("connFirebird.ini", conexaoNoServidor(banco, FirebirdTestServer::shared().senha()));
    ASSERT_TRUE(conectarBanco(home_ / "connFirebird.ini"));
  }
};

TEST_F(NoServidor, VerificacaoPassaEReparoCorrigeUmaColunaRemovida) {
  abrirNoServidor(bancoCompleto());
  EXPECT_TRUE(assistente()->analisaBanco(false)) << ::testing::PrintToString(progresso_);
  executar("ALTER TABLE PRODUTO DROP PROD_CEST");
  progresso_.clear();
  EXPECT_FALSE(assistente()->analisaBanco(false));
  EXPECT_EQ(progresso_.back(), "Campo PROD_CEST não encontrado.");
  EXPECT_TRUE(assistente()->analisaBanco(true));
  progresso_.clear();
  EXPECT_TRUE(assistente()->analisaBanco(false)) << ::testing::PrintToString(progresso_);
}

TEST_F(NoServidor, BackupPeloServicoDoServidorVoltaComGbakEPassaNaVerificacao) {
  auto& fb = FirebirdTestServer::shared();
  abrirNoServidor(bancoCompleto());
  executar("insert into CAIXA (NOMECX, SERIE, NSU, IPCAIXA) values ('Backup', 1, 7, 'copia-de-seguranca')");
  fecharConexao();

  const auto backup = fb.novoArquivo(".backup");
  std::vector<std::string> eventos;
  persistence::TEventosBackup ev;
  ev.antes = [&] { eventos.push_back("antes"); };
  ev.progresso = [&](const std::string&) {
    if (eventos.back() != "progresso") eventos.push_back("progresso");
  };
  ev.depois = [&] { eventos.push_back("depois"); };
  ev.erro = [&](const std::string& e) { eventos.push_back("erro " + e); };
  persistence::executarBackupFirebird(
      {fb.servidor(), fb.usuario(), fb.senha(), bancoCompleto().string(), backup.string()}, ev);
  EXPECT_EQ(eventos, (std::vector<std::string>{"antes", "progresso", "depois"}));
  ASSERT_GT(std::filesystem::file_size(backup), 0u);

  const auto restaurado = fb.novoArquivo(".fdb");
  const std::string log = (home_ / "gbak.log").string();
  // The backup is the shop's user's alone once written: gbak run as that user
  // reads it and hands it to the server, as the README says to restore it.
  const std::string gbak = "gbak -c -user " + fb.usuario() + " -password " + fb.senha() + " '" + backup.string() +
                           "' '" + fb.servidor() + ":" + restaurado.string() + "' > '" + log + "' 2>&1";
  ASSERT_EQ(std::system(gbak.c_str()), 0) << talvora::testing::readFile(log);

  abrirNoServidor(restaurado);
  EXPECT_TRUE(assistente()->analisaBanco(false)) << ::testing::PrintToString(progresso_);
  EXPECT_EQ(valor("select NSU from CAIXA where IPCAIXA = 'copia-de-seguranca'"), "7");
}

// The server's backup cannot be made the shop's user's (the name of the copy
// that would take its place is held): no backup is said to be kept, and the
// server's file is not left behind as one.
TEST_F(NoServidor, BackupQueNaoPassaParaOUsuarioNaoEDadoComoGuardado) {
  if (::geteuid() != 0) GTEST_SKIP() << "the server writes as another account only when the tests run as root";
  auto& fb = FirebirdTestServer::shared();
  const auto backup = fb.novoArquivo(".backup");
  std::filesystem::create_directories(backup.string() + ".copia/ocupada");
  std::vector<std::string> eventos;
  persistence::TEventosBackup ev;
  ev.depois = [&] { eventos.push_back("depois"); };
  ev.erro = [&](const std::string& e) { eventos.push_back("erro " + e); };
  try {
    persistence::executarBackupFirebird(
        {fb.servidor(), fb.usuario(), fb.senha(), bancoCompleto().string(), backup.string()}, ev);
    ADD_FAILURE() << "reported as kept";
  } catch (const persistence::EDatabaseError& e) {
    EXPECT_EQ(std::string(e.what()),
              "O backup não foi guardado: o arquivo " + backup.string() +
                  " que o servidor de banco de dados gravou não pôde passar a ser só do usuário do programa. Nenhum "
                  "arquivo de backup foi guardado. Confira o espaço livre e as permissões da pasta e faça o backup de "
                  "novo.");
  }
  EXPECT_EQ(eventos, std::vector<std::string>{"erro o backup " + backup.string() +
                                              " continua da conta que o gravou: não foi possível copiá-lo para o "
                                              "usuário do programa"});
  EXPECT_FALSE(std::filesystem::exists(backup));
}

TEST_F(NoServidor, BackupComSenhaErradaFalhaSemSucesso) {
  auto& fb = FirebirdTestServer::shared();
  std::vector<std::string> eventos;
  persistence::TEventosBackup ev;
  ev.depois = [&] { eventos.push_back("depois"); };
  ev.erro = [&](const std::string&) { eventos.push_back("erro"); };
  EXPECT_THROW(
      persistence::executarBackupFirebird(
          {fb.servidor(), fb.usuario(), "errada", bancoCompleto().string(), fb.novoArquivo(".backup").string()}, ev),
      persistence::EDatabaseError);
  EXPECT_EQ(eventos, std::vector<std::string>{"erro"});
}

// The README's several stations with a Firebird user of the shop's own, not
// SYSDBA: the user is made on the server, the database is restored under it
// (its owner), and the right to create databases is taken back. With that
// user alone a station checks and repairs the schema, sells and backs up;
// another database of the server stays closed to it.
TEST_F(NoServidor, UsuarioProprioDaLojaVerificaReparaVendeEFazBackup) {
  auto& fb = FirebirdTestServer::shared();
  const std::string usuario = "TALVORA", senha = "senha-da-loja";
  const auto isql = [&](const std::string& quem, const std::string& senhaDeQuem, const std::string& banco,
                        const std::string& sql) {
    const auto script = home_.write("passo.sql", sql);
    const std::string log = (home_ / "isql.log").string();
    const std::string linha = "isql-fb -q -bail -user " + quem + " -password '" + senhaDeQuem + "' -i '" +
                              script.string() + "' '" + fb.servidor() + ":" + banco + "' > '" + log + "' 2>&1";
    return std::system(linha.c_str()) == 0 ? std::string() : talvora::testing::readFile(log) + "[falhou]";
  };
  const auto gbak = [&](const std::string& opcoes) {
    const std::string log = (home_ / "gbak.log").string();
    const std::string linha = "gbak " + opcoes + " -se " + fb.servidor() + ":service_mgr > '" + log + "' 2>&1";
    return std::system(linha.c_str()) == 0 ? std::string() : talvora::testing::readFile(log) + "[falhou]";
  };
  ASSERT_EQ(isql("SYSDBA", fb.senha(), fb.seguranca().string(),
                 "create or alter user " + usuario + " password '" + senha + "';\ngrant create database to user " +
                     usuario + ";\ncommit;\n"),
            "");
  // A database of the shop made under SYSDBA: backed up as SYSDBA, restored as the shop's user.
  const auto copia = fb.novoArquivo(".fbk");
  const auto banco = fb.novoArquivo(".fdb");
  ASSERT_EQ(gbak("-b -user SYSDBA -password '" + fb.senha() + "' '" + bancoCompleto().string() + "' '" +
                 copia.string() + "'"),
            "");
  ASSERT_EQ(
      gbak("-c -user " + usuario + " -password '" + senha + "' '" + copia.string() + "' '" + banco.string() + "'"), "");
  ASSERT_EQ(isql("SYSDBA", fb.senha(), fb.seguranca().string(),
                 "revoke create database from user " + usuario + ";\ncommit;\n"),
            "");

  home_.write("connFirebird.ini", "[Conexao]\nDriverID=FB\nServer=" + fb.servidor() + "\nDatabase=" + banco.string() +
                                      "\nUser_Name=" + usuario + "\nPassword=" + senha + "\n");
  ASSERT_TRUE(conectarBanco(home_ / "connFirebird.ini"));
  EXPECT_EQ(valor("select current_user from RDB$DATABASE"), usuario);
  EXPECT_TRUE(assistente()->analisaBanco(false)) << ::testing::PrintToString(progresso_);
  // An update's repair: a column and a table missing, made by the shop's user.
  executar("ALTER TABLE PRODUTO DROP PROD_CEST");
  EXPECT_FALSE(assistente()->analisaBanco(false));
  EXPECT_TRUE(assistente()->analisaBanco(true)) << ::testing::PrintToString(progresso_);
  progresso_.clear();
  EXPECT_TRUE(assistente()->analisaBanco(false)) << ::testing::PrintToString(progresso_);

  // A sale of a station, numbered from its row.
  executar("insert into CAIXA (NOMECX, SERIE, NSU, IPCAIXA) values ('Loja', 1, 0, 'caixa-da-loja')");
  auto caixa = localizarCaixa("0.0.0.0", "caixa-da-loja");
  ASSERT_NE(caixa, nullptr);
  ASSERT_TRUE(caixa->setIncrementNSU());
  sales::TModelVenda venda;
  venda.VEN_CAIXA = caixa->ID;
  venda.VEN_NFCE_NSU = caixa->NSU;
  venda.VEN_STATUS = "A";
  ASSERT_TRUE(venda._insert());
  EXPECT_EQ(valor("select count(*) from VENDAS where VEN_CAIXA = " + std::to_string(caixa->ID)), "1");
  fecharConexao();

  // "Analisar banco de dados." backs up through the server's services as this user.
  const auto backup = fb.novoArquivo(".backup");
  std::string erro;
  persistence::TEventosBackup ev;
  ev.erro = [&](const std::string& e) { erro = e; };
  persistence::executarBackupFirebird({fb.servidor(), usuario, senha, banco.string(), backup.string()}, ev);
  EXPECT_EQ(erro, "");
  EXPECT_GT(std::filesystem::file_size(backup), 0u);

  // What the user may do ends at this database.
  EXPECT_NE(isql(usuario, senha, bancoCompleto().string(), "select count(*) from CAIXA;\n"), "");
  EXPECT_NE(isql(usuario, senha, fb.seguranca().string(), "create user OUTRO password 'x';\ncommit;\n"), "");
  EXPECT_NE(gbak("-c -user " + usuario + " -password '" + senha + "' '" + copia.string() + "' '" +
                 fb.novoArquivo(".fdb").string() + "'"),
            "");
}

// ---- stations in processes of their own ----

// What a station process is told through its environment.
constexpr const char* kIni = "TALVORA_ESTACAO_INI";
constexpr const char* kNome = "TALVORA_ESTACAO_NOME";
constexpr const char* kVezes = "TALVORA_ESTACAO_VEZES";
constexpr const char* kVendas = "TALVORA_ESTACAO_VENDAS";
constexpr const char* kSaida = "TALVORA_ESTACAO_SAIDA";

// The station side: finds its row by its computer name, as the session does,
// and takes numbers from its counter; with sales, each number goes to a sale
// of that station.
TEST(EstacaoFilha, DISABLED_TomaNumeros) {
  const char* ini = std::getenv(kIni);
  ASSERT_NE(ini, nullptr);
  std::ofstream saida(std::getenv(kSaida));
  try {
    ASSERT_TRUE(conectarBanco(ini));
    auto caixa = localizarCaixa("0.0.0.0", std::getenv(kNome));
    ASSERT_NE(caixa, nullptr);
    const bool vendas = std::string(std::getenv(kVendas)) == "1";
    const int vezes = std::atoi(std::getenv(kVezes));
    for (int i = 0; i < vezes; ++i) {
      if (!caixa->setIncrementNSU()) throw std::runtime_error("setIncrementNSU answered false");
      if (vendas) {
        sales::TModelVenda venda;
        venda.VEN_CAIXA = caixa->ID;
        venda.VEN_NFCE_NSU = caixa->NSU;
        venda.VEN_STATUS = "A";
        if (!venda._insert()) throw std::runtime_error("sale not stored");
      }
      saida << caixa->NSU << "\n" << std::flush;
    }
  } catch (const std::exception& e) {
    saida << "erro: " << e.what() << "\n";
  }
  fecharConexao();
}

class Estacoes : public NoServidor {
 protected:
  int novaEstacao(const std::string& nome) {
    executar("insert into CAIXA (NOMECX, SERIE, NSU, IPCAIXA) values ('" + nome + "', 1, 0, '" + nome + "')");
    return std::stoi(valor("select ID from CAIXA where IPCAIXA = '" + nome + "'"));
  }

  // Runs the stations at once; the numbers each one took, in its order.
  std::vector<std::vector<std::string>> rodar(const std::vector<std::string>& nomes, int vezes, bool vendas) {
    std::vector<pid_t> pids;
    for (size_t i = 0; i < nomes.size(); ++i) {
      const std::string n = std::to_string(i);
      pids.push_back(talvora::testing::iniciarCasoEmProcesso("EstacaoFilha.DISABLED_TomaNumeros",
                                                             {{kIni, (home_ / "connFirebird.ini").string()},
                                                              {kNome, nomes[i]},
                                                              {kVezes, std::to_string(vezes)},
                                                              {kVendas, vendas ? "1" : "0"},
                                                              {kSaida, (home_ / ("saida" + n)).string()}},
                                                             home_ / ("log" + n)));
    }
    std::vector<std::vector<std::string>> numeros;
    for (size_t i = 0; i < pids.size(); ++i) {
      EXPECT_TRUE(talvora::testing::esperarProcesso(pids[i]))
          << talvora::testing::readFile(home_ / ("log" + std::to_string(i)));
      numeros.push_back(linhasDoArquivo(home_ / ("saida" + std::to_string(i))));
    }
    return numeros;
  }
};

std::vector<std::string> deUmAte(int n) {
  std::vector<std::string> v;
  for (int i = 1; i <= n; ++i) v.push_back(std::to_string(i));
  return v;
}

TEST_F(Estacoes, DuasEstacoesNumeramCadaUmaSuasVendasSemFalhaNemRepeticao) {
  abrirNoServidor(bancoCompleto());
  const std::vector<std::string> nomes = {"frente-caixa", "balcao-caixa"};
  std::vector<int> ids;
  for (const auto& n : nomes) ids.push_back(novaEstacao(n));
  const int vezes = 60;
  const auto numeros = rodar(nomes, vezes, true);
  for (size_t i = 0; i < nomes.size(); ++i) {
    SCOPED_TRACE(nomes[i]);
    EXPECT_EQ(numeros[i], deUmAte(vezes));
    const std::string id = std::to_string(ids[i]);
    EXPECT_EQ(valor("select NSU from CAIXA where ID = " + id), std::to_string(vezes));
    EXPECT_EQ(valor("select count(distinct VEN_NFCE_NSU) || ':' || min(VEN_NFCE_NSU) || ':' || max(VEN_NFCE_NSU) "
                    "from VENDAS where VEN_CAIXA = " +
                    id),
              std::to_string(vezes) + ":1:" + std::to_string(vezes));
  }
}

TEST_F(Estacoes, OitoProcessosNoMesmoContadorTomamNumerosDistintosSemErro) {
  abrirNoServidor(bancoCompleto());
  novaEstacao("caixa-disputado");
  const int processos = 8;
  const int vezes = 300;
  const auto numeros = rodar(std::vector<std::string>(processos, "caixa-disputado"), vezes, false);
  std::set<int> todos;
  for (const auto& deUm : numeros) {
    ASSERT_EQ(deUm.size(), static_cast<size_t>(vezes)) << (deUm.empty() ? "" : deUm.back());
    for (const auto& n : deUm) todos.insert(std::stoi(n));
    // Each station sees its own numbers rise.
    EXPECT_TRUE(std::is_sorted(deUm.begin(), deUm.end(),
                               [](const std::string& a, const std::string& b) { return std::stoi(a) < std::stoi(b); }));
  }
  EXPECT_EQ(todos.size(), static_cast<size_t>(processos * vezes));
  EXPECT_EQ(*todos.begin(), 1);
  EXPECT_EQ(*todos.rbegin(), processos * vezes);
}

// ---- the start-up's message when the connection fails ----

// The engine's text for each failure a shop meets, from a real attempt where
// this machine can make one; running as root, a write-protected file and a
// file held by another engine are given as the engine words them.
struct CasoFalha {
  const char* nome;
  std::function<persistence::EDatabaseError(const talvora::testing::TempDir&)> erroDoBanco;
  std::string servidor;
  std::string causa;
};

persistence::EDatabaseError falhaAoConectar(const std::string& servidor, const std::filesystem::path& banco,
                                            const std::string& senha) {
  persistence::TIniOptions o;
  o.ConexaoServer = servidor;
  o.ConexaoDatabase = banco.string();
  o.ConexaoUser_Name = "SYSDBA";
  o.ConexaoPassword = senha;
  try {
    persistence::TDaoFiredac::conectar(o);
  } catch (const persistence::EDatabaseError& e) {
    return e;
  }
  return persistence::EDatabaseError("connected");
}

int portaSemServidor() {
  const int porta = FirebirdTestServer::shared().port();
  return porta == 65535 ? porta - 1 : porta + 1;
}

TEST(MensagemDeConexao, DizACausaNaSegundaLinha) {
  auto& fb = FirebirdTestServer::shared();
  const std::string semServidor = "127.0.0.1/" + std::to_string(portaSemServidor());
  const CasoFalha casos[] = {
      {"arquivo inexistente", [](const auto& d) { return falhaAoConectar("", d / "nao_existe.fdb", "masterkey"); }, "",
       "O arquivo do banco de dados não existe."},
      {"arquivo que não é banco",
       [](const auto& d) { return falhaAoConectar("", d.write("texto.fdb", std::string(65536, 'x')), "masterkey"); },
       "", "O arquivo informado não é um banco de dados."},
      {"sem permissão de gravação",
       [](const auto&) {
         return persistence::EDatabaseError("no permission for read-write access to database /dados/Banco.fdb",
                                            335544352L, {}, false, {335544352L});
       },
       "", "Sem permissão para abrir o banco de dados para gravação."},
      // The engine's words under a Brazilian desktop: the system's part is
      // translated, the codes are what they always are.
      {"arquivo inexistente em português",
       [](const auto&) {
         return persistence::EDatabaseError(
             "I/O error during \"open\" operation for file \"/dados/Banco.fdb\"\nError while trying to open file\n"
             "Arquivo ou diretório inexistente",
             335544344L, {}, false, {335544344L, 335544734L}, ENOENT);
       },
       "", "O arquivo do banco de dados não existe."},
      {"sem permissão em português",
       [](const auto&) {
         return persistence::EDatabaseError(
             "I/O error during \"open\" operation for file \"/dados/Banco.fdb\"\nError while trying to open file\n"
             "Permissão negada",
             335544344L, {}, false, {335544344L, 335544734L}, EACCES);
       },
       "", "Sem permissão para abrir o banco de dados para gravação."},
      {"aberto por outro programa",
       [](const auto&) {
         return persistence::EDatabaseError(
             "I/O error during \"lock\" operation for file \"/dados/Banco.fdb\"\n"
             "Database already opened with engine instance, incompatible with current",
             335544344L, {}, false, {335544344L, 335545107L});
       },
       "",
       "O banco de dados está aberto em outro programa. Vários caixas num mesmo banco precisam do servidor Firebird: "
       "veja \"Several stations on one database\" no README."},
      {"servidor fora do ar", [&](const auto& d) { return falhaAoConectar(semServidor, d / "Banco.fdb", "masterkey"); },
       semServidor,
       "O servidor de banco de dados \"" + semServidor +
           "\" não responde: confira o endereço, a porta e se o servidor está ligado."},
      {"senha errada", [&](const auto&) { return falhaAoConectar(fb.servidor(), fb.pasta() / "x.fdb", "errada"); },
       fb.servidor(), "Usuário ou senha do banco de dados incorretos."},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    talvora::testing::TempDir dir;
    const persistence::EDatabaseError erro = c.erroDoBanco(dir);
    EXPECT_EQ(mensagemFalhaConexao(erro, c.servidor), std::string(kErroConexao) + "\n" + c.causa) << erro.what();
  }
  // A failure of no known kind keeps the message as it was.
  EXPECT_EQ(mensagemFalhaConexao(persistence::EDatabaseError("internal gds software consistency check", 335544333L, {},
                                                             false, {335544333L}),
                                 ""),
            kErroConexao);
}

}  // namespace
}  // namespace talvora::app::teste
