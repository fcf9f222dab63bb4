/*
 * Checks the INI reader and writer, the lookup of the Talvora folder and of files whatever their
 * case, and the permissions of the files the process creates. IniFile works on text in memory:
 * setText or a path fills it, reads and writes act on it, and updateFile puts it on disk. Section
 * and key names match without regard to case.
 */
#include "platform/ini.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "platform/paths.h"
#include "tests/support/temp_dir.h"

namespace talvora {
namespace {

TEST(IniFile, ReadsAsThePlatformDoes) {
  IniFile ini;
  ini.setText(
      "ignored=before any section\n"
      "[Conexao]\r\n"
      "  DriverID = FB \n"
      "Database=C:\\Talvora\\Dados\\Banco.fdb\n"
      "; a comment\n"
      "Password=a=b\n"
      "[tipo]\n"
      "Encoding=UTF8\n"
      "[CONEXAO]\n"
      "Porta=3050\n"
      "driverid=PG\n");
  EXPECT_EQ(ini.readString("conexao", "DRIVERID"), "FB");  // first value wins
  EXPECT_EQ(ini.readString("Conexao", "Password"), "a=b");  // split at the first "="
  EXPECT_EQ(ini.readInteger("Conexao", "Porta"), 3050);      // duplicate section is the same section
  EXPECT_EQ(ini.readString("Tipo", "encoding"), "UTF8");
  // The line stands before any section header, so it belongs to none and the default comes back.
  EXPECT_EQ(ini.readString("Conexao", "ignored", "none"), "none");
  // Sections keep the spelling and order of their first header; "[CONEXAO]" adds no third entry.
  EXPECT_EQ(ini.sections(), (std::vector<std::string>{"Conexao", "tipo"}));
  EXPECT_TRUE(ini.valueExists("CONEXAO", "porta"));
  EXPECT_FALSE(ini.sectionExists("Monitor"));
}

TEST(IniFile, TypedReadsWithDefaults) {
  IniFile ini;
  ini.setText("[s]\na=12\nb=x\nc=0\nd=10,5\ne=\n");
  EXPECT_EQ(ini.readInteger("s", "a", 5), 12);
  EXPECT_EQ(ini.readInteger("s", "b", 5), 5);
  EXPECT_FALSE(ini.readBool("s", "c", true));
  // Any number but zero reads as true, here 12.
  EXPECT_TRUE(ini.readBool("s", "a", false));
  EXPECT_TRUE(ini.readBool("s", "missing", true));
  EXPECT_DOUBLE_EQ(ini.readFloat("s", "d"), 10.5);
  // A key with an empty value gives the default, as a missing one would.
  EXPECT_DOUBLE_EQ(ini.readFloat("s", "e", 2), 2);
}

TEST(IniFile, WritesKeepOrderAndSurviveAFileRoundTrip) {
  testing::TempDir dir;
  // Nothing here makes the "sub" folder: updateFile has to create it.
  IniFile ini(dir / "sub/connFirebird.ini");
  ini.writeString("Conexao", "Server", "");
  ini.writeInteger("Conexao", "Porta", 5432);
  // Same key in another case: the value is replaced, while the first spelling and the place before
  // Porta stay.
  ini.writeString("conexao", "server", "db.local");
  ini.writeBool("Tipo", "Ativo", true);
  ini.updateFile();
  IniFile back(dir / "sub/connFirebird.ini");
  EXPECT_EQ(back.text(), "[Conexao]\nServer=db.local\nPorta=5432\n\n[Tipo]\nAtivo=1\n\n");
  back.eraseSection("TIPO");
  back.deleteKey("Conexao", "PORTA");
  EXPECT_EQ(back.text(), "[Conexao]\nServer=db.local\n\n");
}

TEST(IniFile, ReadsWindows1252Files) {
  testing::TempDir dir;
  // 0xE3 is "ã" in Windows-1252; followed by "o" it is not valid UTF-8.
  auto f = dir.write("a.ini", "[Empresa]\nNome=Padaria S\xE3o Jo\xE3o\n");
  EXPECT_EQ(IniFile(f).readString("Empresa", "Nome"), "Padaria São João");
  // The same text in UTF-8 behind a byte order mark, which must be dropped or the first header
  // would not start with "[".
  auto g = dir.write("b.ini", "\xEF\xBB\xBF[Empresa]\nNome=Padaria São João\n");
  EXPECT_EQ(IniFile(g).readString("Empresa", "Nome"), "Padaria São João");
}

TEST(Paths, TalvoraFolderAndCaseInsensitiveNames) {
  testing::TempDir dir;
  {
    testing::ScopedEnv env("TALVORA_HOME", dir.path().string());
    EXPECT_EQ(talvoraPath("Dados/Banco.fdb"), dir.path() / "Dados/Banco.fdb");
    dir.write("connFirebird.ini", "x");
    EXPECT_EQ(findCaseInsensitive(talvoraHome(), "connFireBird.ini"), dir.path() / "connFirebird.ini");
    // With no file matching in any case, the path comes back with the name as it was asked for.
    EXPECT_EQ(findCaseInsensitive(talvoraHome(), "outro.ini"), dir.path() / "outro.ini");
  }
  // An empty TALVORA_HOME counts as not set, so HOME decides.
  testing::ScopedEnv noHome("TALVORA_HOME", "");
  testing::ScopedEnv home("HOME", "/home/caixa");
  EXPECT_EQ(talvoraHome(), std::filesystem::path("/home/caixa/Talvora"));
}

// Once the process creates for its user alone, a program it starts (an
// updater) still gets the umask the process was started with.
TEST(TalvoraFolder, AProgramStartedGetsTheUmaskOfOrigin) {
  // A known starting umask makes the modes below predictable: a new file asks for 0666, and 022
  // leaves 0644. It is set before criarSoParaOUsuario so that this is the umask of origin.
  const mode_t antes = ::umask(022);
  testing::TempDir dir;
  const auto modo = [](const std::filesystem::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 0777u : 0u;
  };
  criarSoParaOUsuario();
  std::ofstream(dir.path() / "do-programa") << "x";
  comUmaskDeOrigem([&] { std::ofstream(dir.path() / "do-atualizador") << "x"; });
  std::ofstream(dir.path() / "depois") << "x";
  EXPECT_EQ(modo(dir.path() / "do-programa"), 0600u);
  EXPECT_EQ(modo(dir.path() / "do-atualizador"), 0644u);
  // The private umask is back once the callback ends.
  EXPECT_EQ(modo(dir.path() / "depois"), 0600u);
  ::umask(antes);
}

}  // namespace
}  // namespace talvora
