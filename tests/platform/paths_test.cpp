// The Talvora folder is the user's own: where it is when HOME is not set, and
// a backup the database server writes into it becomes the shop's user's
// alone: a file of another account is replaced by the user's own copy,
// readable by it alone, with the same bytes.
#include "platform/paths.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <vector>

#include "tests/support/temp_dir.h"

namespace talvora {
namespace {

struct Dono {
  uid_t uid;
  unsigned modo;
};

Dono donoDe(const std::filesystem::path& arquivo) {
  struct stat info {};
  if (::stat(arquivo.c_str(), &info) != 0) return {static_cast<uid_t>(-1), 0};
  return {info.st_uid, static_cast<unsigned>(info.st_mode & 07777)};
}

TEST(TomarParaOUsuario, ABackupWrittenByAnotherAccountBecomesTheUsersAlone) {
  testing::TempDir dir;
  const std::string bytes = "backup\n" + std::string(100000, 'x');
  for (const bool deOutraConta : {false, true}) {
    SCOPED_TRACE(deOutraConta ? "another account's" : "the user's");
    const auto arquivo = dir.write(deOutraConta ? "servidor.backup" : "proprio.backup", bytes);
    ASSERT_EQ(::chmod(arquivo.c_str(), 0644), 0);
    if (deOutraConta) {
      if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another account takes root";
      ASSERT_EQ(::chown(arquivo.c_str(), 65534, 65534), 0);
    }
    EXPECT_TRUE(tomarParaOUsuario(arquivo));
    const Dono dono = donoDe(arquivo);
    EXPECT_EQ(dono.uid, ::geteuid());
    EXPECT_EQ(dono.modo, 0600u);
    EXPECT_EQ(testing::readFile(arquivo), bytes);
    EXPECT_FALSE(std::filesystem::exists(arquivo.string() + ".copia"));
  }
  EXPECT_FALSE(tomarParaOUsuario(dir / "nao-existe.backup"));
}

// The copy that would take the place of another account's file cannot be made
// (its name is held by a folder): the file is not taken, and stays as it was.
TEST(TomarParaOUsuario, AFileThatCannotBeCopiedForTheUserIsNotTaken) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another account takes root";
  testing::TempDir dir;
  const auto arquivo = dir.write("servidor.backup", "backup");
  ASSERT_EQ(::chown(arquivo.c_str(), 65534, 65534), 0);
  dir.write("servidor.backup.copia/ocupado", "");
  EXPECT_FALSE(tomarParaOUsuario(arquivo));
  EXPECT_EQ(donoDe(arquivo).uid, 65534u);
  EXPECT_EQ(testing::readFile(arquivo), "backup");
}

// Started from a service or cron, without HOME: the folder is in the home the
// account database gives the account the program runs as, never in /tmp.
// TALVORA_HOME and HOME still come first.
TEST(TalvoraHome, WithoutHomeItIsInTheAccountsOwnHome) {
  const struct passwd* conta = ::getpwuid(::geteuid());
  ASSERT_NE(conta, nullptr);
  const std::filesystem::path esperado = std::filesystem::path(conta->pw_dir) / "Talvora";
  const testing::ScopedEnv talvora("TALVORA_HOME", ""), home("HOME", "");
  ::unsetenv("TALVORA_HOME");
  ::unsetenv("HOME");
  EXPECT_EQ(talvoraHome(), esperado);
  ::setenv("HOME", "", 1);
  EXPECT_EQ(talvoraHome(), esperado);
  ::setenv("HOME", "/casa/loja", 1);
  EXPECT_EQ(talvoraHome(), "/casa/loja/Talvora");
  ::setenv("TALVORA_HOME", "/srv/talvora", 1);
  EXPECT_EQ(talvoraHome(), "/srv/talvora");
}

// An account that the account database does not know has no home: without
// HOME the program says so rather than pick a folder; and the folder's owner
// is compared with the account the program runs as (the effective one).
TEST(TalvoraHome, AnAccountWithoutAHomeIsToldAndAFolderOfAnotherAccountRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "running as another account takes root";
  constexpr uid_t kSemCadastro = 54321;
  if (::getpwuid(kSemCadastro)) GTEST_SKIP() << "uid 54321 has an account here";
  testing::TempDir dir;
  const testing::ScopedEnv talvora("TALVORA_HOME", ""), home("HOME", "");
  ::unsetenv("TALVORA_HOME");
  ::unsetenv("HOME");
  ASSERT_EQ(::seteuid(kSemCadastro), 0);
  std::string semCasa;
  try {
    talvoraHome();
  } catch (const EPastaTalvora& e) {
    semCasa = e.what();
  }
  ::setenv("TALVORA_HOME", dir.path().c_str(), 1);
  std::string alheia;
  try {
    conferirPastaTalvora();
  } catch (const EPastaTalvora& e) {
    alheia = e.what();
  }
  ASSERT_EQ(::seteuid(0), 0);
  EXPECT_EQ(semCasa,
            "A pasta do Talvora não pôde ser escolhida: a variável HOME não está definida e a conta uid 54321 não tem "
            "pasta pessoal no cadastro de contas do sistema. Defina TALVORA_HOME com a pasta do Talvora desta conta e "
            "inicie o programa de novo.");
  EXPECT_THAT(alheia, ::testing::StartsWith("A pasta do Talvora " + dir.path().string() +
                                            " pertence à conta root (uid 0), não à conta uid 54321 que executa o "
                                            "programa"));
  EXPECT_NO_THROW(conferirPastaTalvora()) << "the same folder is root's own";
}

// A Talvora folder in which a case plants something, and what the check says:
// the refusal starts with `como`, the path under the test's folder and
// `depois`, and names the other account; "" for a folder that passes. A case
// that gives something to another account (65534) takes root.
struct CasoPasta {
  const char* nome;
  bool outraConta;
  std::function<void(const testing::TempDir& d, const std::filesystem::path& talvora)> plantar;
  std::string recusado;
  const char* como;
  const char* depois;
};

void conferirCasos(const std::vector<CasoPasta>& casos) {
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    if (c.outraConta && ::geteuid() != 0) continue;  // the others still run
    testing::TempDir dir;
    const std::filesystem::path talvora = dir / "Talvora";
    std::filesystem::create_directories(talvora);
    c.plantar(dir, talvora);
    const testing::ScopedEnv home("TALVORA_HOME", talvora.string());
    std::string recusa;
    try {
      conferirPastaTalvora();
    } catch (const EPastaTalvora& e) {
      recusa = e.what();
    }
    if (c.recusado.empty()) {
      EXPECT_EQ(recusa, "");
      continue;
    }
    EXPECT_THAT(recusa, ::testing::StartsWith(c.como + (dir / c.recusado).string() + c.depois)) << recusa;
    if (c.outraConta) {
      EXPECT_THAT(recusa, ::testing::HasSubstr("(uid 65534), não à conta "));
    }
  }
}

// The folders the program keeps its data in ("Dados" above all) are checked
// as the Talvora folder is: an entry of another account is refused naming its
// path and owner, and a link is followed only when it and what it leads to
// are the user's (one planted as "Dados/Banco.fdb" would have the engine open
// another account's file). Another account (65534) takes root to make.
TEST(ConferirPastaTalvora, ADataFoldersEntriesAndLinksAreTheUsersOwn) {
  namespace fs = std::filesystem;
  auto dar = [](const fs::path& p) { ASSERT_EQ(::lchown(p.c_str(), 65534, 65534), 0); };
  conferirCasos({
      {"the user's link in Dados' place, to a folder of the user's", false,
       [](const testing::TempDir& d, const fs::path& t) {
         d.write("dados-do-usuario/Banco.fdb", "banco");
         fs::create_directory_symlink(d / "dados-do-usuario", t / "Dados");
       },
       "", "", ""},
      {"the user's link as Dados/Banco.fdb, to a file of the user's", false,
       [](const testing::TempDir& d, const fs::path& t) {
         d.write("Banco.fdb", "banco");
         fs::create_directories(t / "Dados");
         fs::create_symlink(d / "Banco.fdb", t / "Dados" / "Banco.fdb");
       },
       "", "", ""},
      {"the user's link as Dados/Banco.fdb, to nothing", false,
       [](const testing::TempDir& d, const fs::path& t) {
         fs::create_directories(t / "Dados");
         fs::create_symlink(d / "sumido.fdb", t / "Dados" / "Banco.fdb");
       },
       "Talvora/Dados/Banco.fdb", "O link ", " leva a "},
      {"another account's link as Dados/Banco.fdb, to the user's file", true,
       [&](const testing::TempDir& d, const fs::path& t) {
         d.write("Banco.fdb", "banco");
         fs::create_directories(t / "Dados");
         fs::create_symlink(d / "Banco.fdb", t / "Dados" / "Banco.fdb");
         dar(t / "Dados" / "Banco.fdb");
       },
       "Talvora/Dados/Banco.fdb", "O link ", " pertence à conta "},
      {"the user's link as Dados/Banco.fdb, to another account's file", true,
       [&](const testing::TempDir& d, const fs::path& t) {
         dar(d.write("alheio.fdb", "banco"));
         fs::create_directories(t / "Dados");
         fs::create_symlink(d / "alheio.fdb", t / "Dados" / "Banco.fdb");
       },
       "Talvora/Dados/Banco.fdb", "O link ", " leva a "},
      {"another account's file where the user's link Dados leads", true,
       [&](const testing::TempDir& d, const fs::path& t) {
         dar(d.write("dados-do-usuario/Banco.fdb", "banco"));
         fs::create_directory_symlink(d / "dados-do-usuario", t / "Dados");
       },
       "Talvora/Dados/Banco.fdb", "O arquivo ", " pertence à conta "},
      {"another account's backup left in Dados", true,
       [&](const testing::TempDir&, const fs::path& t) {
         fs::create_directories(t / "Dados");
         std::ofstream(t / "Dados" / "101226-081503.backup") << "backup";
         dar(t / "Dados" / "101226-081503.backup");
       },
       "Talvora/Dados/101226-081503.backup", "O arquivo ", " pertence à conta "},
      {"another account's folder among the documents' folders", true,
       [&](const testing::TempDir&, const fs::path& t) {
         fs::create_directories(t / "ArquivosXML" / "NFe");
         dar(t / "ArquivosXML" / "NFe");
       },
       "Talvora/ArquivosXML/NFe", "A pasta ", " pertence à conta "},
  });
}

// The documents' folders lie further down: "Path NFe", its model folder and
// this month's folder. An older installation left them open to everyone; what
// another account planted there (a link as the month folder, a link or a file
// among the month's documents) is refused naming its path and owner; a year of
// the user's own documents, with a link of the user's back up, passes.
TEST(ConferirPastaTalvora, TheDocumentsMonthFoldersAreTheUsersOwn) {
  namespace fs = std::filesystem;
  const std::string mes = "Talvora/ArquivosXML/NFe/NFCe/202612";
  const std::string documento = mes + "/35261212345678000195650010000000011000000010-nfe.xml";
  auto dar = [](const fs::path& p) { ASSERT_EQ(::lchown(p.c_str(), 65534, 65534), 0); };
  // The folders as an older installation left them: open to everyone.
  auto abertas = [](const fs::path& t, bool comMes) {
    fs::create_directories(t / "ArquivosXML" / "NFe" / "NFCe");
    if (comMes) fs::create_directories(t / "ArquivosXML" / "NFe" / "NFCe" / "202612");
    for (const char* p : {"ArquivosXML", "ArquivosXML/NFe", "ArquivosXML/NFe/NFCe", "ArquivosXML/NFe/NFCe/202612"})
      ::chmod((t / p).c_str(), 0777);
  };
  conferirCasos({
      {"another account's link as this month's folder", true,
       [&](const testing::TempDir& d, const fs::path& t) {
         abertas(t, false);
         fs::create_directories(d / "alheia");
         dar(d / "alheia");
         fs::create_directory_symlink(d / "alheia", t / "ArquivosXML/NFe/NFCe/202612");
         dar(t / "ArquivosXML/NFe/NFCe/202612");
       },
       mes, "O link ", " pertence à conta "},
      {"another account's file among the month's documents", true,
       [&](const testing::TempDir& d, const fs::path& t) {
         abertas(t, true);
         dar(d.write(documento, "<nfeProc/>"));
       },
       documento, "O arquivo ", " pertence à conta "},
      {"another account's link among the month's documents", true,
       [&](const testing::TempDir& d, const fs::path& t) {
         abertas(t, true);
         d.write("alheio.xml", "<nfeProc/>");
         fs::create_symlink(d / "alheio.xml", d / documento);
         dar(d / documento);
       },
       documento, "O link ", " pertence à conta "},
      {"the user's link as the month's folder, to another account's folder", true,
       [&](const testing::TempDir& d, const fs::path& t) {
         fs::create_directories(t / "ArquivosXML/NFe/NFCe");
         fs::create_directories(d / "alheia");
         dar(d / "alheia");
         fs::create_directory_symlink(d / "alheia", t / "ArquivosXML/NFe/NFCe/202612");
       },
       mes, "O link ", " leva a "},
      {"a year of the user's documents, and a link of the user's back up", false,
       [&](const testing::TempDir&, const fs::path& t) {
         for (int m = 1; m <= 12; ++m) {
           const fs::path pasta =
               t / "ArquivosXML/NFe/NFCe" / ("2026" + std::string(m < 10 ? "0" : "") + std::to_string(m));
           fs::create_directories(pasta);
           for (int n = 0; n < 3; ++n) std::ofstream(pasta / (std::to_string(n) + "-nfe.xml")) << "<nfeProc/>";
         }
         fs::create_directory_symlink(t / "ArquivosXML", t / "ArquivosXML/NFe/NFCe/acima");
       },
       "", "", ""},
  });
}

// The folders to close reach the month folders others can open, and the
// user's closed ones stay out; a month folder this start has just closed has
// its files checked as an open one, for what was put there before.
TEST(ConferirPastaTalvora, TheOpenMonthFoldersAreClosedAndTheirFilesChecked) {
  namespace fs = std::filesystem;
  testing::TempDir dir;
  const fs::path talvora = dir / "Talvora";
  const fs::path aberta = talvora / "ArquivosXML/NFe/NFCe/202612", fechada = talvora / "ArquivosXML/NFe/NFCe/202611";
  fs::create_directories(aberta);
  fs::create_directories(fechada);
  ::chmod(aberta.c_str(), 0777);
  ::chmod(fechada.c_str(), 0700);
  ::chmod((talvora / "ArquivosXML/NFe").c_str(), 0755);
  const testing::ScopedEnv home("TALVORA_HOME", talvora.string());
  const std::vector<fs::path> pastas = conferirPastaTalvora();
  for (const fs::path& p : {talvora, talvora / "ArquivosXML", talvora / "ArquivosXML/NFe", aberta})
    EXPECT_THAT(pastas, ::testing::Contains(p)) << p;
  EXPECT_THAT(pastas, ::testing::Not(::testing::Contains(fechada)));

  if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another account takes root";
  const fs::path plantado = dir.write("Talvora/ArquivosXML/NFe/NFCe/202611/1-nfe.xml", "<nfeProc/>");
  ASSERT_EQ(::chown(plantado.c_str(), 65534, 65534), 0);
  try {
    conferirPastaTalvora({fechada});
    ADD_FAILURE() << "adopted";
  } catch (const EPastaTalvora& e) {
    EXPECT_THAT(e.what(), ::testing::StartsWith("O arquivo " + plantado.string() + " pertence à conta "));
  }
}

// A document is read and written past no link of another account, and never
// where another account put a file or folder among the user's: the refusal
// names it, and nothing is written there or read from it.
TEST(ArquivoDoUsuario, ADocumentIsNeverReadOrWrittenThroughAnotherAccount) {
  namespace fs = std::filesystem;
  const bool root = ::geteuid() == 0;
  auto dar = [](const fs::path& p) { ASSERT_EQ(::lchown(p.c_str(), 65534, 65534), 0); };
  const std::string nota = "NFCe/202612/1-nfe.xml";
  const struct {
    const char* nome;
    bool outraConta;
    std::function<void(const testing::TempDir& d)> plantar;
    const char* lido;      // the document the path gives to read; "" when refused or missing
    const char* recusado;  // the path a write is refused naming, under the test's folder; "" when written
    const char* como;
    const char* depois;
  } casos[] = {
      {"the user's document", false, [&](const testing::TempDir& d) { d.write(nota, "<antigo/>"); }, "<antigo/>", "",
       "", ""},
      {"the user's link to the user's document", false,
       [&](const testing::TempDir& d) {
         d.write("guardada.xml", "<guardado/>");
         fs::create_directories(d / "NFCe/202612");
         fs::create_symlink(d / "guardada.xml", d / nota);
       },
       "<guardado/>", "", "", ""},
      {"another account's file among the user's documents", true,
       [&](const testing::TempDir& d) { dar(d.write(nota, "<alheio/>")); }, "", nota.c_str(), "O arquivo ",
       " pertence à conta "},
      {"another account's link as the document", true,
       [&](const testing::TempDir& d) {
         d.write("guardada.xml", "<guardado/>");
         fs::create_directories(d / "NFCe/202612");
         fs::create_symlink(d / "guardada.xml", d / nota);
         dar(d / nota);
       },
       "", nota.c_str(), "O link ", " pertence à conta "},
      {"another account's link as the month folder", true,
       [&](const testing::TempDir& d) {
         dar(d.write("alheia/1-nfe.xml", "<alheio/>"));
         dar(d / "alheia");
         fs::create_directories(d / "NFCe");
         fs::create_directory_symlink(d / "alheia", d / "NFCe/202612");
         dar(d / "NFCe/202612");
       },
       "", "NFCe/202612", "O link ", " pertence à conta "},
      {"another account's link where the document is written first", true,
       [&](const testing::TempDir& d) {
         dar(d.write("alheio.xml", "<alheio/>"));
         fs::create_directories(d / "NFCe/202612");
         fs::create_symlink(d / "alheio.xml", d / (nota + ".tmp"));
         dar(d / (nota + ".tmp"));
       },
       "", "NFCe/202612/1-nfe.xml.tmp", "O link ", " pertence à conta "},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    if (c.outraConta && !root) continue;
    testing::TempDir dir;
    c.plantar(dir);
    const fs::path arquivo = dir / nota;
    std::string lido, recusaLer;
    try {
      if (!lerArquivoDoUsuario(arquivo, lido)) lido = "";
    } catch (const EPastaTalvora& e) {
      recusaLer = e.what();
    }
    EXPECT_EQ(lido, c.lido);
    if (!*c.recusado) {
      EXPECT_EQ(recusaLer, "");
      gravarArquivoDoUsuario(arquivo, "<novo/>");
      EXPECT_EQ(testing::readFile(arquivo), "<novo/>");
      continue;
    }
    const std::string antes = testing::readFile(dir / "alheio.xml") + testing::readFile(dir / "alheia/1-nfe.xml");
    std::string recusaGravar;
    try {
      gravarArquivoDoUsuario(arquivo, "<novo/>");
    } catch (const EPastaTalvora& e) {
      recusaGravar = e.what();
    }
    const std::string como = c.como + (dir / c.recusado).string() + c.depois;
    EXPECT_THAT(recusaGravar, ::testing::StartsWith(como)) << recusaGravar;
    EXPECT_THAT(recusaGravar, ::testing::HasSubstr("(uid 65534), não à conta "));
    if (!std::string(c.recusado).ends_with(".tmp")) {
      EXPECT_THAT(recusaLer, ::testing::StartsWith(como)) << recusaLer;
    }
    EXPECT_NE(testing::readFile(arquivo), "<novo/>");
    EXPECT_EQ(testing::readFile(dir / "alheio.xml") + testing::readFile(dir / "alheia/1-nfe.xml"), antes);
  }

  if (!root) return;
  // Another account's folder among the user's: nothing read from it or written into it.
  testing::TempDir dir;
  dar(dir.write("alheia/1-nfe.xml", "<alheio/>"));
  dar(dir / "alheia");
  const std::string como = "A pasta " + (dir / "alheia").string() + " pertence à conta ";
  std::string lido;
  for (const auto& tentar :
       std::vector<std::function<void()>>{[&] { lerArquivoDoUsuario(dir / "alheia/1-nfe.xml", lido); },
                                          [&] { gravarArquivoDoUsuario(dir / "alheia/novo.xml", "<novo/>"); }}) {
    try {
      tentar();
      ADD_FAILURE() << "another account's folder used";
    } catch (const EPastaTalvora& e) {
      EXPECT_THAT(e.what(), ::testing::StartsWith(como));
    }
  }
  EXPECT_EQ(lido, "");
  EXPECT_FALSE(fs::exists(dir / "alheia/novo.xml"));
}

}  // namespace
}  // namespace talvora
