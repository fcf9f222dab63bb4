/*
 * Checks the base fiscal component from outside: finding a web service address by model, state,
 * environment and version, loading the services table and merging the shop's own file into it,
 * reporting errors through the log hook, writing XML files, choosing schema files and filling an
 * e-mail. Lookup tests load a table first and then ask for an address; versions go in and come
 * back through the same variable, so a test resets it before asking again. Failures are compared
 * as whole message texts, which makes the wording part of what is tested. Tests that touch the
 * disk work in temporary folders, and two change or depend on process-wide state: a file size
 * limit and the root account.
 */
#include "fiscal/services/orva_dfe.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "fiscal/common/dfe_exception.h"
#include "fiscal/services/orva_nfe.h"
#include "platform/ini.h"
#include "tests/fiscal/services/mensagem_de.h"
#include "tests/support/temp_dir.h"

namespace talvora::fiscal {
namespace {

using talvora::testing::mensagemDe;

using talvora::testing::readFile;
using talvora::testing::TempDir;

const std::string kFixture = std::string(TALVORA_TEST_DIR) + "/fixtures/orva_dfe_servicos.ini";

// A component whose services table is the small fixture, not the shipped one.
struct ComTabelaDeTeste {
  TOrvaDFe dfe;
  ComTabelaDeTeste() {
    // The failure messages quote this name as the file: MensagensDeFalha expects "OrvaNFeServicos"
    // although the table is read from kFixture.
    dfe.Configuracoes().WebServices().ResourceName = "OrvaNFeServicos";
    dfe.Configuracoes().LerParams(kFixture);
  }
};

// One lookup: the version asked for goes in as versao, and versaoFinal is the version the lookup
// must report back, which can be lower.
struct CasoBusca {
  const char* nome;
  const char* modelo;
  const char* uf;
  TfscTipoAmbiente ambiente;
  const char* servico;
  double versao;
  const char* url;
  double versaoFinal;
};

// A service key can carry a version, and the highest one not above the request wins: asking for
// 3.5 skips the 4.00 address, takes autorizacao3 and reports 3.1. When no versioned key is low
// enough, the plain key answers and the request is kept, as with URL-QRCode asked at 1, which
// reports 1 while qrcode2 waits for version 2. Model, state and service match without letter case.
const CasoBusca kBuscas[] = {
    {"chave_exata", "NFCe", "SP", taHomologacao, "NfeAutorizacao", 4, "https://sp.example/hom/autorizacao4", 4},
    {"versao_abaixo_sem_caixa", "NFCe", "SP", taHomologacao, "NfeAutorizacao", 3.5,
     "https://sp.example/hom/autorizacao3", 3.1},
    {"maior_versao_nao_acima", "NFCe", "SP", taHomologacao, "NfeStatusServico", 4, "https://sp.example/hom/status3",
     3.1},
    {"versao_zero_le_chave_simples", "NFCe", "SP", taHomologacao, "URL-QRCode", 0, "https://sp.example/hom/qrcode", 0},
    {"versao_acima_do_pedido_ignorada", "NFCe", "SP", taHomologacao, "URL-QRCode", 1, "https://sp.example/hom/qrcode",
     1},
    {"versao_com_chave_propria", "NFCe", "SP", taHomologacao, "URL-QRCode", 2, "https://sp.example/hom/qrcode2", 2},
    {"usar_segue_para_svrs", "NFCe", "AC", taProducao, "NfeAutorizacao", 4, "https://svrs.example/autorizacao4", 4},
    {"chave_propria_vence_redirecionamento", "NFCe", "AC", taProducao, "URL-ConsultaNFCe", 2,
     "https://ac.example/consulta", 2},
    {"nome_do_servico_sem_caixa", "nfce", "sp", taHomologacao, "recepcaoevento", 4, "https://sp.example/hom/evento1",
     1},
};

class BuscaDeServico : public ::testing::TestWithParam<CasoBusca> {};

TEST_P(BuscaDeServico, EncontraEnderecoEVersao) {
  const CasoBusca& c = GetParam();
  ComTabelaDeTeste t;
  // Copied out of the const case because the lookup writes the version it found into this
  // variable.
  double versao = c.versao;
  std::string url;
  t.dfe.LerServicoDeParams(c.modelo, c.uf, c.ambiente, c.servico, versao, url);
  EXPECT_EQ(url, c.url);
  EXPECT_DOUBLE_EQ(versao, c.versaoFinal);
}

// The "Tabela" prefix makes this suite Tabela/BuscaDeServico. The plain TEST cases below can then
// share the name BuscaDeServico, though GoogleTest refuses two fixture classes in one suite.
INSTANTIATE_TEST_SUITE_P(Tabela, BuscaDeServico, ::testing::ValuesIn(kBuscas),
                         [](const auto& info) { return std::string(info.param.nome); });

TEST(BuscaDeServico, MensagensDeFalha) {
  ComTabelaDeTeste t;
  // Gives the text of the error the lookup raises, not an address; the version asked for is 4
  // throughout.
  auto url = [&](const char* modelo, const char* uf, TfscTipoAmbiente amb, const char* servico) {
    return mensagemDe([&] { t.dfe.LerURLDeParams(modelo, uf, amb, servico, 4); });
  };
  // The section name joins model, state and environment, so NFCe, SVRS and taProducao give
  // NFCe_SVRS_P. Here the section exists but lacks the service, which has its own message, apart
  // from that of a section not found.
  EXPECT_EQ(
      url("NFCe", "SVRS", taProducao, "URL-QRCode"),
      "URL para o serviço \"URL-QRCode\" não encontrada na sessão \"NFCe_SVRS_P\" no arquivo \"OrvaNFeServicos\"");
  // The redirect's target is missing: the section named is the target.
  EXPECT_EQ(url("NFCe", "PE", taProducao, "NfeAutorizacao"),
            "Sessão \"NFCe_NADA_P\", não encontrada no arquivo \"OrvaNFeServicos\"");
  // The fixture has SP only for homologation. A production request must fail rather than fall back
  // to the homologation address.
  EXPECT_EQ(url("NFCe", "SP", taProducao, "NfeAutorizacao"),
            "Sessão \"NFCe_SP_P\", não encontrada no arquivo \"OrvaNFeServicos\"");
  // A chain of "Usar" redirects that comes back on itself ends in an error naming the section
  // instead of looping.
  EXPECT_EQ(url("NFCe", "A", taProducao, "NfeAutorizacao"),
            "Redirecionamento circular detectado: Sessão \"NFCe_A_P\" no arquivo \"OrvaNFeServicos\"");
  EXPECT_EQ(url("", "SP", taProducao, "NfeAutorizacao"), "ModeloDFe não pode ser vazio");
  EXPECT_EQ(url("NFCe", "", taProducao, "NfeAutorizacao"), "UF não pode ser vazia");
}

TEST(BuscaDeServico, NamespaceEAcaoDasTabelasNomeadasPelaSessao) {
  ComTabelaDeTeste t;
  // This single variable passes through the address, namespace and action lookups, and each may
  // lower it.
  double versao = 4;
  std::string url, servico, soapAction;
  t.dfe.LerServicoDeParams("NFe", "NS", taProducao, "NfeStatusServico", versao, url, servico, soapAction);
  EXPECT_EQ(url, "https://ns.example/status4");
  EXPECT_EQ(servico, "http://ns.example/wsdl/NFeStatusServico4");
  // The action table only has 3.10: its lookup lowers the version reported.
  EXPECT_EQ(soapAction, "http://ns.example/wsdl/NFeStatusServico4/nfeStatusServicoNF");
  // The address was found at 4, yet 3.1 comes back, so after this overload the version need not be
  // that of the address.
  EXPECT_DOUBLE_EQ(versao, 3.1);
}

TEST(TabelaDeServicos, ArquivoAoLadoSubstituiOEmbutidoEELidoUmaVez) {
  TempDir dir;
  const auto arquivo = dir.write("servicos.ini", "[NFCe_RS_P]\r\nNfeAutorizacao_4.00=https://rs.example/a\r\n");
  TOrvaDFe dfe;
  dfe.Configuracoes().Arquivos().setIniServicos(arquivo.string());
  EXPECT_EQ(dfe.LerURLDeParams("NFCe", "RS", taProducao, "NfeAutorizacao", 4), "https://rs.example/a");

  // The file changes on disk, but the component goes on answering from the text it read at the
  // first lookup, so the old address ending in /a is still expected.
  dir.write("servicos.ini", "[NFCe_RS_P]\r\nNfeAutorizacao_4.00=https://rs.example/b\r\n");
  EXPECT_EQ(dfe.LerURLDeParams("NFCe", "RS", taProducao, "NfeAutorizacao", 4), "https://rs.example/a");
  // Emptying the kept text and loading again is what makes the component see the new file.
  dfe.Configuracoes().WebServices().setParams("");
  dfe.CarregarParamsIni(false);
  EXPECT_EQ(dfe.LerURLDeParams("NFCe", "RS", taProducao, "NfeAutorizacao", 4), "https://rs.example/b");
}

// An authority that moves an address: the shop's file in the Talvora folder
// replaces only the sections it holds (whole), adds new ones, and leaves the
// rest of the built-in table as the program ships it.
TEST(TabelaDeServicos, ArquivoDaLojaSubstituiSoAsSecoesQueTem) {
  TempDir pastaTalvora;
  // Points the program's folder at an empty temporary one, so that a services file on the machine
  // running the test cannot mix in. It is declared after the folder and so is undone before the
  // folder goes away.
  talvora::testing::ScopedEnv home("TALVORA_HOME", pastaTalvora.path().string());
  // Read while the folder is still empty, this component gives the built-in table, the baseline
  // for the comparisons below.
  TOrvaNFe semArquivo;
  semArquivo.Configuracoes().WebServices().LerParams();
  IniFile embutida;
  embutida.setText(semArquivo.Configuracoes().WebServices().Params());
  const std::string producaoSP = embutida.readString("NFCe_SP_P", "NfeAutorizacao_4.00");
  ASSERT_FALSE(producaoSP.empty());
  // The built-in homologation section must hold this key, or its absence after the merge would
  // prove nothing about whole sections being replaced.
  ASSERT_TRUE(embutida.valueExists("NFCe_SP_H", "NfeStatusServico_4.00"));

  pastaTalvora.write("OrvaNFeServicos.ini",
                     "[NFCe_SP_H]\r\nNfeAutorizacao_4.00=https://nova.sp.example/aut\r\n[NFCe_XX_H]\r\n"
                     "NfeAutorizacao_4.00=https://xx.example/aut\r\n");
  // A second component is needed because the first has already read its table.
  TOrvaNFe nfe;
  nfe.Configuracoes().WebServices().LerParams();
  IniFile lida;
  lida.setText(nfe.Configuracoes().WebServices().Params());
  EXPECT_EQ(lida.readString("NFCe_SP_H", "NfeAutorizacao_4.00"), "https://nova.sp.example/aut");
  // The shop's section gives only NfeAutorizacao, so the built-in status address must be gone too:
  // keys are not merged one by one.
  EXPECT_FALSE(lida.valueExists("NFCe_SP_H", "NfeStatusServico_4.00"));
  EXPECT_EQ(lida.readString("NFCe_XX_H", "NfeAutorizacao_4.00"), "https://xx.example/aut");
  EXPECT_EQ(lida.readString("NFCe_SP_P", "NfeAutorizacao_4.00"), producaoSP);
  // Two sections were in the shop's file, but only NFCe_XX_H is new; NFCe_SP_H takes the place of
  // an existing one, hence one more and not two.
  EXPECT_EQ(lida.sections().size(), embutida.sections().size() + 1);
}

// The shop's file may name any address: a web service's must be https (the
// sale, with the consumer's CPF, and the authorisation travel over it); any
// other is refused naming the file, section and key. The QR-code and
// consultation addresses are printed, not called, and may be http.
TEST(TabelaDeServicos, EnderecoDaLojaQueNaoEHttpsERecusadoNomeandoArquivoSecaoEChave) {
  TempDir pastaTalvora;
  talvora::testing::ScopedEnv home("TALVORA_HOME", pastaTalvora.path().string());
  // Besides other schemes, the list has http in capitals, an address with no scheme and "https//"
  // without its colon, so a check for the letters "https" alone would not pass.
  for (const std::string endereco :
       {"http://nova.sp.example/aut", "HTTP://nova.sp.example/aut", "ftp://nova.sp.example/aut", "file:///tmp/aut",
        "nova.sp.example/aut", "https//nova.sp.example/aut"}) {
    SCOPED_TRACE(endereco);
    // RJ has no address of its own, only a redirect to SP. That lets the test check that the error
    // names NFCe_SP_H, the section holding the wrong line, and not the section asked for.
    const auto arquivo = pastaTalvora.write(
        "OrvaNFeServicos.ini", "[NFCe_SP_H]\r\nNfeAutorizacao_4.00=" + endereco +
                                   "\r\nURL-QRCode=http://nfce.sp.example/qrcode\r\n[NFCe_RJ_H]\r\nUsar=NFCe_SP_H\r\n");
    TOrvaNFe nfe;
    nfe.Configuracoes().Arquivos().setPathSchemas(TALVORA_SCHEMA_DIR);
    const std::string esperado = "Endereço \"" + endereco +
                                 "\" do serviço \"NfeAutorizacao\" recusado: um web service só é chamado por https://. "
                                 "Corrija o arquivo \"" +
                                 arquivo.string() + "\", sessão \"NFCe_SP_H\", chave \"NfeAutorizacao_4.00\".";
    EXPECT_EQ(mensagemDe([&] { nfe.LerURLDeParams("NFCe", "SP", taHomologacao, "NfeAutorizacao", 4); }), esperado);
    EXPECT_EQ(mensagemDe([&] { nfe.LerURLDeParams("NFCe", "RJ", taHomologacao, "NfeAutorizacao", 4); }), esperado)
        << "reached through \"Usar\"";
    // The same http scheme is accepted here because of the service asked for. Version 2 is
    // answered by the plain key, the only one in the section.
    EXPECT_EQ(nfe.LerURLDeParams("NFCe", "SP", taHomologacao, "URL-QRCode", 2), "http://nfce.sp.example/qrcode");
    // The production section is not in the shop's file, so one refused address does not stop
    // lookups in other sections.
    EXPECT_NE(nfe.LerURLDeParams("NFCe", "SP", taProducao, "NfeAutorizacao", 4).rfind("https://", 0), std::string::npos)
        << "the built-in sections stand";
  }
  pastaTalvora.write("OrvaNFeServicos.ini", "[NFCe_SP_H]\nNfeAutorizacao_4.00=HTTPS://nova.sp.example/aut\n");
  TOrvaNFe nfe;
  nfe.Configuracoes().Arquivos().setPathSchemas(TALVORA_SCHEMA_DIR);
  // The scheme is compared without letter case, and the address comes back as the file wrote it,
  // capitals included.
  EXPECT_EQ(nfe.LerURLDeParams("NFCe", "SP", taHomologacao, "NfeAutorizacao", 4), "HTTPS://nova.sp.example/aut");
}

// A shop's file that holds no usable section is not passed over in silence:
// the fiscal log names it when the table is read, and every send that reads
// the table fails naming it; the printed addresses still come from the table.
TEST(TabelaDeServicos, ArquivoDaLojaSemSecaoUtilENomeadoNoLogENoEnvio) {
  TempDir pastaTalvora;
  talvora::testing::ScopedEnv home("TALVORA_HOME", pastaTalvora.path().string());
  // The garbage case gives its length, 16, because it holds NUL bytes: built from the literal
  // alone, the string would end at the first of them.
  const struct {
    const char* nome;
    std::string conteudo;
  } casos[] = {
      {"keys without a section", "NfeAutorizacao_4.00=https://nova.sp.example/aut\n"},
      {"an unclosed [", "[NFCe_SP_H\nNfeAutorizacao_4.00=https://nova.sp.example/aut\n"},
      {"garbage", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)},
      {"a section without keys", "[NFCe_SP_H]\n; nada aqui\n"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    const auto arquivo = pastaTalvora.write("OrvaNFeServicos.ini", c.conteudo);
    const std::string defeito = "O arquivo de serviços \"" + arquivo.string() +
                                "\" não tem nenhuma seção utilizável (\"[Seção]\" seguida de linhas \"Chave=valor\"): "
                                "corrija-o ou remova-o.";
    TOrvaNFe nfe;
    std::vector<std::string> log;
    // The hook leaves its bool alone, so the error counts as not handled and is still raised after
    // being logged.
    nfe.OnGerarLog = [&](const std::string& linha, bool&) { log.push_back(linha); };
    EXPECT_EQ(mensagemDe([&] { nfe.LerURLDeParams("NFCe", "SP", taHomologacao, "NfeAutorizacao", 4); }), defeito);
    EXPECT_EQ(log, std::vector<std::string>{"ERRO: " + defeito});
    // Asking for another service must fail the same way. The defect outlasts the read that found
    // it, so a send cannot go on quietly with the built-in address.
    EXPECT_EQ(mensagemDe([&] { nfe.LerURLDeParams("NFCe", "SP", taHomologacao, "NfeStatusServico", 4); }), defeito);
    EXPECT_EQ(log.size(), 1u) << "logged once, when the table is read";
    EXPECT_FALSE(nfe.LerURLDeParams("NFCe", "SP", taHomologacao, "URL-QRCode", 2).empty());
  }
}

TEST(TabelaDeServicos, ArquivoDeParametroInexistente) {
  TOrvaDFe dfe;
  EXPECT_EQ(mensagemDe([&] { dfe.Configuracoes().LerParams("/nao/existe.ini"); }),
            "Arquivo de Parâmetro não encontrado: /nao/existe.ini");
}

// ---------------------------------------------------------------- errors and log

TEST(GerarException, PassaPeloLogQuePodeTratar) {
  TOrvaDFe dfe;
  std::vector<std::string> linhas;
  bool tratar = false;
  // The hook sees the message first and decides through tratado: true ends the matter there, false
  // lets the exception go on. tratar is captured by reference, so changing it below changes the
  // hook's answer.
  dfe.OnGerarLog = [&](const std::string& linha, bool& tratado) {
    linhas.push_back(linha);
    tratado = tratar;
  };
  const std::runtime_error causa("disco cheio");
  // The text of the cause is added after a line break, and the log gets the same joined text
  // behind "ERRO: ".
  EXPECT_EQ(mensagemDe([&] { dfe.GerarException("Falhou", &causa); }), "Falhou\r\ndisco cheio");
  tratar = true;
  EXPECT_NO_THROW(dfe.GerarException("Outra"));
  EXPECT_EQ(linhas, (std::vector<std::string>{"ERRO: Falhou\r\ndisco cheio", "ERRO: Outra"}));
}

// ---------------------------------------------------------------- file writer

struct CasoGravar {
  const char* nome;
  std::string conteudo;
  std::string esperado;
};

const std::string kDecl = R"(<?xml version="1.0" encoding="UTF-8"?>)";

class Gravar : public ::testing::TestWithParam<CasoGravar> {};

TEST_P(Gravar, UmaSoDeclaracaoUtf8) {
  TempDir dir;
  TOrvaDFe dfe;
  // The "sub" folder is not created by the test; Gravar has to make it.
  const auto arquivo = (dir / "sub/nota.xml").string();
  ASSERT_TRUE(dfe.Gravar(arquivo, GetParam().conteudo));
  EXPECT_EQ(readFile(arquivo), GetParam().esperado);
}

// Whatever declaration comes in, the one in kDecl goes out, and a line break after the old one
// goes with it. The declared encoding is used before it is replaced: byte E7 under ISO-8859-1 is
// written as the UTF-8 "ç". The "<-><->" marker is dropped from the content.
INSTANTIATE_TEST_SUITE_P(
    Declaracoes, Gravar,
    ::testing::Values(
        CasoGravar{"sem_declaracao", "<a>ç</a>", kDecl + "<a>ç</a>"},
        CasoGravar{"padrao", kDecl + "<a/>", kDecl + "<a/>"},
        CasoGravar{"aspas_simples_minusculas", "<?xml version='1.0' encoding='utf-8'?><a/>", kDecl + "<a/>"},
        CasoGravar{"espacos_e_maiusculas", "<?XML version = \"1.0\"  encoding = \"UTF-8\" ?>\r\n<a/>", kDecl + "<a/>"},
        CasoGravar{"outra_codificacao", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xE7</a>",
                   kDecl + "<a>ç</a>"},
        CasoGravar{"marcador_removido", "<a><-><->x</a>", kDecl + "<a>x</a>"}),
    [](const auto& info) { return std::string(info.param.nome); });

TEST(GravarArquivo, PastaPadraoEPastaDada) {
  TempDir dir;
  TOrvaDFe dfe;
  dfe.Configuracoes().Arquivos().setPathSalvar((dir / "Docs").string());
  // A bare name goes to the configured saving folder; the next call's third argument takes
  // precedence over that folder.
  EXPECT_TRUE(dfe.Gravar("a.xml", "<a/>"));
  EXPECT_TRUE(dfe.Gravar("b.xml", "<b/>", (dir / "Outra").string()));
  EXPECT_EQ(readFile(dir / "Docs/a.xml"), kDecl + "<a/>");
  EXPECT_EQ(readFile(dir / "Outra/b.xml"), kDecl + "<b/>");
}

TEST(GravarArquivo, NomeVazioEErroTratado) {
  TempDir dir;
  TOrvaDFe dfe;
  // A path ending in a slash has a folder but no file name. No hook is set yet, so the error is
  // raised; with the hook below, the failed write gives false instead.
  EXPECT_EQ(mensagemDe([&] { dfe.Gravar((dir / "pasta/").string(), "<a/>"); }),
            "Erro ao salvar.\r\nNome de arquivo não informado");

  // A folder where the file should be: the write fails, the log takes it.
  std::filesystem::create_directories(dir / "ocupado.xml");
  dfe.OnGerarLog = [](const std::string&, bool& tratado) { tratado = true; };
  EXPECT_FALSE(dfe.Gravar((dir / "ocupado.xml").string(), "<a/>"));
}

// A rewrite that fails half-way (the disk fills up) leaves the stored document
// as it was, not cut short: the file size limit stands in for the full disk.
TEST(GravarArquivo, FalhaNoMeioNaoTruncaOArquivoGuardado) {
  TempDir dir;
  TOrvaDFe dfe;
  const std::string arquivo = (dir / "nota-nfe.xml").string();
  // About 450 bytes with the declaration, well under the 2048-byte limit set below, while the
  // rewrite carries 64 KiB and must hit it.
  ASSERT_TRUE(dfe.Gravar(arquivo, "<NFe>" + std::string(400, 'a') + "</NFe>"));
  const std::string guardado = readFile(arquivo);

  rlimit antes{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &antes), 0);
  // Passing the file size limit sends SIGXFSZ, which by default ends the process. Ignored, it lets
  // the write fail with an ordinary error that Gravar can report.
  const auto sinalAntes = std::signal(SIGXFSZ, SIG_IGN);
  rlimit pequeno = antes;
  // Only the soft limit is lowered. The hard one stays, so the old value can be put back without
  // special rights.
  pequeno.rlim_cur = 2048;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &pequeno), 0);
  const std::string msg =
      mensagemDe([&] { dfe.Gravar(arquivo, "<nfeProc>" + std::string(64 * 1024, 'b') + "</nfeProc>"); });
  // The limit holds for the whole process, so it is lifted before the checks, whose own output may
  // also go to a file.
  setrlimit(RLIMIT_FSIZE, &antes);
  std::signal(SIGXFSZ, sinalAntes);

  EXPECT_EQ(msg.rfind("Erro ao salvar.", 0), 0u) << msg;
  EXPECT_EQ(readFile(arquivo), guardado);
  // The half-written temporary file must not be left beside the document either.
  EXPECT_FALSE(std::filesystem::exists(arquivo + ".tmp"));
}

// A document another account put in the shop's month folder after the start
// (a file, or a link to a file of its own) is refused at the write, naming
// it, and stays as it was; nothing is written through the link.
TEST(GravarArquivo, ODocumentoDeOutraContaNaPastaEhRecusado) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another account takes root";
  TempDir dir;
  TOrvaDFe dfe;
  const std::string alheio = dir.write("alheio.xml", "<alheio/>").string();
  ASSERT_EQ(::chown(alheio.c_str(), 65534, 65534), 0);
  // The uid may have no account name on this machine; the lookup then gives null and the expected
  // message carries the number alone. The name is copied at once, since getpwuid may reuse its
  // buffer on the next call.
  const struct passwd* conta = ::getpwuid(65534);
  const std::string outra = conta ? std::string(conta->pw_name) + " (uid 65534)" : "uid 65534";
  // The plain file goes first on purpose: create_symlink makes no parent folders, so the link's
  // turn relies on the month folder left by the file's turn.
  for (const bool link : {false, true}) {
    SCOPED_TRACE(link ? "a link" : "a file");
    const std::string arquivo = (dir / "NFCe/202612" / (link ? "2-nfe.xml" : "1-nfe.xml")).string();
    if (link) {
      std::filesystem::create_symlink(alheio, arquivo);
    } else {
      dir.write("NFCe/202612/1-nfe.xml", "<alheio/>");
    }
    // lchown changes the owner of the link itself, where chown would follow it to the target. For
    // a plain file the two do the same.
    ASSERT_EQ(::lchown(arquivo.c_str(), 65534, 65534), 0);
    EXPECT_EQ(mensagemDe([&] { dfe.Gravar(arquivo, "<nfeProc/>"); }),
              "Erro ao salvar.\r\n" + std::string(link ? "O link " : "O arquivo ") + arquivo + " pertence à conta " +
                  outra + ", não à conta root (uid 0) que executa o programa: " +
                  (link ? "o programa não segue um link de outra conta, que o levaria a abrir e gravar o que ela "
                          "escolheu. Apague o link."
                        : "o programa não grava nem lê documentos fiscais que outra conta pôs entre os da loja, onde "
                          "ela pode ler e trocar o que o programa guarda. Apague-o ou passe-o para a conta root "
                          "(uid 0) (chown)."));
    // In the link's turn this is the link's target, which a write through the link would have
    // changed.
    EXPECT_EQ(readFile(alheio), "<alheio/>");
  }
}

// ---------------------------------------------------------------- schema files

TEST(LocalizarSchema, VersaoExataOuMaisNovaAbaixo) {
  TempDir dir;
  dir.write("nfe_v3.10.xsd", "");
  dir.write("nfe_v4.00.xsd", "");
  dir.write("consStatServ_v4.00.xsd", "");
  TOrvaDFe dfe;
  dfe.Configuracoes().Arquivos().setPathSchemas(dir.path().string());
  // Taken from the configuration and not from the temporary folder, because names are joined
  // straight onto it and it must end in a separator.
  const std::string pasta = dfe.Configuracoes().Arquivos().PathSchemas();

  double v = 4;
  EXPECT_EQ(dfe.LocalizarSchema("Nfe", v), pasta + "nfe_v4.00.xsd");
  EXPECT_DOUBLE_EQ(v, 4);
  // The fallback compares the stem with letter case.
  v = 3.5;
  // Unlike the exact match above, "Nfe" finds nothing on the way down to an older version: the
  // result is empty and the version is set to 0.
  EXPECT_EQ(dfe.LocalizarSchema("Nfe", v), "");
  EXPECT_DOUBLE_EQ(v, 0);
  v = 3.5;
  // There is no schema for 3.50, so the newest one below it, 3.10, is chosen and reported; 4.00 is
  // above the request and is passed over.
  EXPECT_EQ(dfe.LocalizarSchema("nfe", v), pasta + "nfe_v3.10.xsd");
  EXPECT_DOUBLE_EQ(v, 3.1);
  v = 7;
  // An empty name returns at once and leaves the version as it was, not 0 as when a search fails.
  EXPECT_EQ(dfe.LocalizarSchema("", v), "");
  EXPECT_DOUBLE_EQ(v, 7);
}

// The folder's listing is shared by the components and made again when the
// folder changes: a schema added later is found, by a new component too.
TEST(LocalizarSchema, ArquivoNovoNaPastaEhAchado) {
  TempDir dir;
  dir.write("nfe_v3.10.xsd", "");
  // Sets the folder's time an hour back, so that adding a file is sure to change it even where
  // file times are coarse. Without this, both writes could share one timestamp and the change
  // could go unseen.
  std::filesystem::last_write_time(dir.path(), std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
  TOrvaDFe antes;
  antes.Configuracoes().Arquivos().setPathSchemas(dir.path().string());
  const std::string pasta = antes.Configuracoes().Arquivos().PathSchemas();
  double v = 4;
  EXPECT_EQ(antes.LocalizarSchema("nfe", v), pasta + "nfe_v3.10.xsd");

  dir.write("nfe_v4.00.xsd", "");
  TOrvaDFe depois;
  depois.Configuracoes().Arquivos().setPathSchemas(dir.path().string());
  // The component that already listed the folder is asked too, and the version is set back to 4
  // each time because the earlier search lowered it to 3.1.
  for (TOrvaDFe* dfe : {&depois, &antes}) {
    v = 4;
    EXPECT_EQ(dfe->LocalizarSchema("nfe", v), pasta + "nfe_v4.00.xsd");
  }
}

TEST(LocalizarSchema, PastaSemSchemas) {
  TempDir dir;
  TOrvaDFe dfe;
  dfe.Configuracoes().Arquivos().setPathSchemas(dir.path().string());
  double v = 4;
  // A folder with no schemas at all is an error, while one that merely lacks a suitable schema
  // gives an empty result. The message names the exact file first looked for.
  EXPECT_EQ(mensagemDe([&] { dfe.LocalizarSchema("nfe", v); }), "Nenhum arquivo de Schema encontrado na pasta: \r\n" +
                                                                    dfe.Configuracoes().Arquivos().PathSchemas() +
                                                                    "\r\nArquivo procurado: nfe_v4.00.xsd");
}

TEST(LocalizarSchema, VersaoDoNomeEConversoes) {
  TOrvaDFe dfe;
  EXPECT_EQ(dfe.ExtrairVersaoSchema("nfe_v4.00.xsd"), "4.00");
  // The version is read from what follows "_v" and does not depend on the .xsd ending.
  EXPECT_EQ(dfe.ExtrairVersaoSchema("nfe_v4.00x"), "4.00");
  EXPECT_EQ(dfe.ExtrairVersaoSchema("nfe.xsd"), "");
  EXPECT_EQ(dfe.VersaoParaTexto(4), "4.00");
  // Zero stands for no version and becomes empty text; the other way round, text that is not a
  // number, such as "v3", becomes 0. A comma is accepted as the decimal mark.
  EXPECT_EQ(dfe.VersaoParaTexto(0), "");
  EXPECT_DOUBLE_EQ(dfe.TextoParaVersao("3,10"), 3.1);
  EXPECT_DOUBLE_EQ(dfe.TextoParaVersao("v3"), 0);
}

// ---------------------------------------------------------------- e-mail

struct MailGravado : TOrvaMail {
  int envios = 0;
  void Send() override { ++envios; }
};

TEST(EnviarEmail, MontaAMensagemNoComponenteDeMail) {
  TOrvaDFe dfe;
  EXPECT_EQ(mensagemDe([&] { dfe.EnviarEmail("a@b.com", "Nota", "x"); }), "Componente OrvaMail não associado");

  MailGravado mail;
  mail.AddCC("velho@b.com");
  dfe.MAIL = &mail;
  const std::string xml = "<NFe/>";
  dfe.EnviarEmail("a@b.com", "Nota", "<p>Segue a <b>nota</b></p>", {"c@b.com"}, {"/tmp/danfe.pdf"}, &xml, "nota.xml",
                  {"r@b.com"});
  EXPECT_EQ(mail.envios, 1);
  EXPECT_EQ(mail.Para, std::vector<std::string>{"a@b.com"});
  EXPECT_EQ(mail.CC, std::vector<std::string>{"c@b.com"});
  EXPECT_EQ(mail.ResponderPara, std::vector<std::string>{"r@b.com"});
  // The plain-text body is derived from the HTML one by taking out the tags.
  EXPECT_EQ(mail.CorpoAlternativo, "Segue a nota");
  ASSERT_EQ(mail.Anexos.size(), 2u);
  // The XML given in memory comes before the files given by path and carries its content and the
  // name passed with it; the PDF is recorded by its path.
  EXPECT_EQ(mail.Anexos[0].Conteudo, xml);
  EXPECT_EQ(mail.Anexos[0].Descricao, "nota.xml");
  EXPECT_EQ(mail.Anexos[1].NomeArquivo, "/tmp/danfe.pdf");
}

}  // namespace
}  // namespace talvora::fiscal
