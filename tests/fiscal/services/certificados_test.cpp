// Certificates through both crypto adapters: PKCS#12 files in current and legacy
// encryption, wrong passwords, the holder's data, expiry in local time, the
// certificate store with its picker, digests and RSA signatures.
#include <gtest/gtest.h>

#include <filesystem>

#include "fiscal/common/dfe_exception.h"
#include "fiscal/document/validador.h"
#include "fiscal/services/certificate_store.h"
#include "fiscal/services/dfe_ssl.h"
#include "platform/base64.h"
#include "tests/fiscal/services/mensagem_de.h"
#include "tests/fiscal/services/test_certificates.h"
#include "tests/support/temp_dir.h"

namespace talvora::fiscal {
namespace {

using talvora::testing::certificadosDeTeste;
using talvora::testing::kSenhaPFX;
using talvora::testing::lerCertificado;
using talvora::testing::mensagemDe;
using talvora::testing::ScopedEnv;
using talvora::testing::TempDir;

std::string arquivo(const char* nome) { return (certificadosDeTeste() / nome).string(); }

// One row per crypto adapter. nome becomes the suffix of the test names, so it must be unique and
// hold only letters, digits and underscores. The two messages are compared whole, line breaks
// included.
struct Adaptador {
  const char* nome;
  TSSLCryptLib lib;
  const char* senhaErrada;
  const char* naoEPkcs12;
};

// The OpenSSL adapter answers a wrong password and bytes that are no PKCS#12 with the same text;
// the WinCrypt adapter tells the two apart.
const Adaptador kAdaptadores[] = {
    {"TDFeOpenSSL", cryOpenSSL, "Erro ao ler informações do Certificado.\r\nProvavelmente a senha está errada",
     "Erro ao ler informações do Certificado.\r\nProvavelmente a senha está errada"},
    {"TDFeWinCrypt", cryWinCrypt, "PFXDataToCertContextWinApi: Senha informada está errada",
     "PFXDataToCertContextWinApi: DadosPFX informado não são válidos"},
};

class Certificado : public ::testing::TestWithParam<Adaptador> {
 protected:
  void SetUp() override { ssl.setSSLCryptLib(GetParam().lib); }
  TDFeSSL ssl;
};

// Both encodings, from a file and from bytes; the holder's data come out alike.
TEST_P(Certificado, AmbasAsCifrasDoPFXCarregamComOsDadosDoTitular) {
  const std::string der = lerCertificado("empresa.der");
  for (const char* pfx : {"empresa.pfx", "empresa-legacy.pfx"}) {
    for (bool porBytes : {false, true}) {
      SCOPED_TRACE(std::string(pfx) + (porBytes ? " (bytes)" : " (arquivo)"));
      // A new facade for each of the four combinations: one shared by the passes could answer with
      // the certificate loaded by the pass before.
      TDFeSSL local;
      local.setSSLCryptLib(GetParam().lib);
      if (porBytes)
        local.setDadosPFX(lerCertificado(pfx));
      else
        local.setArquivoPFX(arquivo(pfx));
      local.setSenha(kSenhaPFX);
      local.CarregarCertificado();
      ASSERT_TRUE(local.CertificadoLido());
      const TDadosCertificado& d = local.DadosCertificado();
      EXPECT_EQ(d.NumeroSerie, "0A1B");
      EXPECT_EQ(d.RazaoSocial, "EMPRESA TESTE LTDA");
      EXPECT_EQ(d.CNPJ, "11222333000181");
      EXPECT_EQ(d.Certificadora, "AC TESTE");
      EXPECT_EQ(d.DERBase64, BytesParaBase64(der));
      EXPECT_EQ(d.ThumbPrint, local.CalcHash(der, dgstSHA1, outHexa));
      ASSERT_NE(local.CertContextWinApi(), nullptr);
    }
  }
}

// Every expiry check compares with the local clock, so the date is local time
// (the tests run in São Paulo, three hours behind UTC).
TEST_P(Certificado, ValidadeEmHoraLocal) {
  // The local times stand for the last second of the day in UTC: 23:59:59 less three hours is
  // 20:59:59. A conversion left out or applied twice shows up as a difference of whole hours.
  struct {
    const char* pfx;
    TDateTime venc;
  } const casos[] = {{"empresa.pfx", EncodeDateTime(2045, 12, 31, 20, 59, 59)},
                     {"vencido.pfx", EncodeDateTime(2025, 1, 10, 20, 59, 59)}};
  for (const auto& c : casos) {
    // The same facade takes both files without a load call. CertDataVenc has to load by itself,
    // and a new path must put aside the certificate read before, or the second row would get the
    // year 2045.
    ssl.setArquivoPFX(arquivo(c.pfx));
    ssl.setSenha(kSenhaPFX);
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss", ssl.CertDataVenc()), FormatDateTime("yyyy-mm-dd hh:nn:ss", c.venc))
        << c.pfx;
  }
}

TEST_P(Certificado, SenhaErradaEDadosQueNaoSaoPFX) {
  ssl.setArquivoPFX(arquivo("empresa.pfx"));
  ssl.setSenha("errada");
  EXPECT_EQ(mensagemDe([&] { ssl.CarregarCertificado(); }), GetParam().senhaErrada);
  EXPECT_FALSE(ssl.CertificadoLido());
  ssl.setArquivoPFX("");
  // The wrong password is still set here, yet the WinCrypt adapter must complain about the bytes
  // and not about the password.
  ssl.setDadosPFX("isto não é um PKCS#12");
  EXPECT_EQ(mensagemDe([&] { ssl.CarregarCertificado(); }), GetParam().naoEPkcs12);
  EXPECT_FALSE(ssl.CertificadoLido());
}

// A personal certificate carries the CPF in its alternative name, after the birth date.
TEST_P(Certificado, CPFDoCertificadoDePessoa) {
  ssl.setArquivoPFX(arquivo("pessoa.pfx"));
  ssl.setSenha(kSenhaPFX);
  EXPECT_EQ(ssl.CertRazaoSocial(), "FULANO DE TAL");
  EXPECT_EQ(ssl.CertCNPJ(), "11144477735");
  EXPECT_EQ(ssl.CertNumeroSerie(), "3C4D");
}

TEST_P(Certificado, ResumosEAssinaturasRSA) {
  // The input abc is the usual test message of these algorithms, so the expected values do not
  // come from the code under test. The Base64 row holds the same bytes as the first one: A9 99 3E,
  // 24 bits, split into four groups of six gives qZk+.
  struct {
    TSSLDgst dgst;
    TSSLHashOutput saida;
    const char* esperado;
  } const casos[] = {
      {dgstSHA1, outHexa, "A9993E364706816ABA3E25717850C26C9CD0D89D"},
      {dgstSHA1, outBase64, "qZk+NkcGgWq6PiVxeFDCbJzQ2J0="},
      {dgstSHA256, outHexa, "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"},
      {dgstMD5, outHexa, "900150983CD24FB0D6963F7D28E17F72"},
  };
  for (const auto& c : casos) EXPECT_EQ(ssl.CalcHash(std::string("abc"), c.dgst, c.saida), c.esperado) << c.esperado;

  // A digest with other bytes around it still matches.
  const std::string sha1 = ssl.CalcHash(std::string("abc"), dgstSHA1, outBinary);
  // The given value is searched for the digest, not compared whole: 2 + 20 + 2 bytes are passed
  // and the 20 in the middle are found.
  EXPECT_TRUE(ssl.ValidarHash(std::string("abc"), dgstSHA1, "xx" + sha1 + "yy"));
  EXPECT_FALSE(ssl.ValidarHash(std::string("abd"), dgstSHA1, sha1));

  ssl.setArquivoPFX(arquivo("empresa.pfx"));
  ssl.setSenha(kSenhaPFX);
  const std::string assinatura = ssl.CalcHash(std::string("abc"), dgstSHA256, outBinary, true);
  // An RSA signature is as long as the modulus, so 256 bytes mean a 2048-bit key; another key size
  // would change this number.
  EXPECT_EQ(assinatura.size(), 256u);
  EXPECT_TRUE(ssl.ValidarHash(std::string("abc"), dgstSHA256, assinatura, true));
  EXPECT_FALSE(ssl.ValidarHash(std::string("abd"), dgstSHA256, assinatura, true));
  // Signing is deterministic: Base64 output is the same signature.
  EXPECT_EQ(ssl.CalcHash(std::string("abc"), dgstSHA256, outBase64, true), BytesParaBase64(assinatura));
}

TEST_P(Certificado, CertificadoPublicoNaoContaComoCarregado) {
  // The DER carries the holder's data but no private key. The data can be read while
  // CertificadoLido stays false, so callers do not take it for a certificate ready to sign.
  ASSERT_TRUE(ssl.CarregarCertificadoPublico(BytesParaBase64(lerCertificado("empresa.der"))));
  EXPECT_FALSE(ssl.CertificadoLido());
  EXPECT_EQ(ssl.DadosCertificado().CNPJ, "11222333000181");
  EXPECT_FALSE(ssl.CarregarCertificadoPublico(""));
}

// An opened file is remembered by its bytes and password together: the same
// file name with another certificate in it, or a wrong password after the
// right one, is never answered from what was opened before.
TEST_P(Certificado, ArquivoTrocadoOuSenhaErradaDepoisDeAberto) {
  TempDir pasta;
  // Each call overwrites the same path and opens it through a new facade, so anything remembered
  // from one call to the next has to live outside the facade object.
  auto cnpjDe = [&](const char* pfx, const std::string& senha) {
    const std::string caminho = pasta.write("certificado.pfx", lerCertificado(pfx)).string();
    TDFeSSL local;
    local.setSSLCryptLib(GetParam().lib);
    local.setArquivoPFX(caminho);
    local.setSenha(senha);
    local.CarregarCertificado();
    return local.CertCNPJ();
  };
  EXPECT_EQ(cnpjDe("empresa.pfx", kSenhaPFX), "11222333000181");
  EXPECT_EQ(cnpjDe("pessoa.pfx", kSenhaPFX), "11144477735");
  EXPECT_EQ(cnpjDe("empresa.pfx", kSenhaPFX), "11222333000181");
  // The bytes are those of the call just before, which succeeded; only the password differs.
  // Remembering by bytes alone would return the CNPJ here instead of raising.
  EXPECT_EQ(mensagemDe([&] { cnpjDe("empresa.pfx", "errada"); }), GetParam().senhaErrada);
}

INSTANTIATE_TEST_SUITE_P(Adaptadores, Certificado, ::testing::ValuesIn(kAdaptadores),
                         [](const auto& info) { return std::string(info.param.nome); });

TEST(CertificadoOrigem, MensagensDeCadaAdaptadorSemOrigemOuArquivo) {
  struct {
    TSSLCryptLib lib;
    const char* arquivoPFX;
    const char* serie;
    const char* mensagem;
  } const casos[] = {
      {cryOpenSSL, "", "", "Certificado não informado.\r\nUtilize \"ArquivoPFX\" ou \"DadosPFX\""},
      {cryOpenSSL, "", "0A1B",
       "TDFeOpenSSL não suporta carga de Certificado pelo número de série.\r\nUtilize \"ArquivoPFX\" ou \"DadosPFX\""},
      {cryOpenSSL, "/nao/existe.pfx", "", "Arquivo: /nao/existe.pfx não encontrado, e DadosPFX não informado"},
      {cryWinCrypt, "", "", "DadosPFX, ArquivoPFX ou NumeroSerie não especificados !"},
      {cryWinCrypt, "/nao/existe.pfx", "", "Arquivo: /nao/existe.pfx não encontrado"},
  };
  for (const auto& c : casos) {
    TDFeSSL ssl;
    ssl.setSSLCryptLib(c.lib);
    ssl.setArquivoPFX(c.arquivoPFX);
    ssl.setNumeroSerie(c.serie);
    EXPECT_EQ(mensagemDe([&] { ssl.CarregarCertificado(); }), c.mensagem);
  }
  TDFeSSL ssl;
  ssl.setSSLCryptLib(cryOpenSSL);
  EXPECT_EQ(mensagemDe([&] { ssl.SelecionarCertificado(); }),
            "\"SelecionarCertificado\" não suportado em: TDFeOpenSSL");
  // cryNone leaves the base class in charge, which refuses the operation and puts its own name in
  // the message.
  ssl.setSSLCryptLib(cryNone);
  EXPECT_EQ(mensagemDe([&] { ssl.CalcHash(std::string("abc"), dgstSHA1); }),
            "\"CalcHash\" não suportado em: TDFeSSLCryptClass");
  ssl.setSSLCryptLib(cryWinCrypt);
  EXPECT_EQ(mensagemDe([&] { ssl.CalcHash(std::string("abc"), dgstRMD160); }),
            "Digest dgstRMD160 não suportado em TDFeWinCrypt");
  // The old "sha" choice of this adapter is SHA-1.
  EXPECT_EQ(ssl.CalcHash(std::string("abc"), dgstSHA), "A9993E364706816ABA3E25717850C26C9CD0D89D");
  EXPECT_EQ(mensagemDe([&] { ssl.CalcHash(std::string(), dgstSHA1); }), "Stream vazio");
  EXPECT_EQ(mensagemDe([&] { ssl.CalcHash(static_cast<std::istream*>(nullptr), dgstSHA1); }), "Stream inválido");
  EXPECT_EQ(mensagemDe([&] { ssl.ValidarHash(std::string("abc"), dgstSHA1, ""); }), "Hash vazio");
}

struct CasoTitular {
  const char* subject;
  const char* razaoSocial;
  const char* cnpj;
};

TEST(DadosCertificado, TitularECertificadoraVemDosNomes) {
  // CN may come first or last, so it has to be found by its key. Only a colon inside CN ends the
  // name: the one in OU=Setor:Vendas has no effect. The name is cut there even when the check
  // digits are wrong, as in 11222333000100, where 81 would be right.
  const CasoTitular casos[] = {
      {"CN=EMPRESA X LTDA:11222333000181, OU=Certificado PJ A1, O=ICP-Brasil, C=BR", "EMPRESA X LTDA",
       "11222333000181"},
      {"C=BR, O=ICP-Brasil, CN=FULANO DE TAL:11144477735", "FULANO DE TAL", "11144477735"},
      {"CN=SEM NUMERO, OU=Setor:Vendas", "SEM NUMERO", ""},
      {"CN=DIGITO ERRADO:11222333000100, O=X", "DIGITO ERRADO", ""},
      {"CN=SO O NOME", "SO O NOME", ""},
      {"O=Sem nome comum", "", ""},
  };
  for (const auto& c : casos) {
    TDadosCertificado d;
    d.setSubjectName(c.subject);
    EXPECT_EQ(d.RazaoSocial, c.razaoSocial) << c.subject;
    EXPECT_EQ(d.CNPJ, c.cnpj) << c.subject;
  }
  // The cut in the issuer's name starts at RFB: AC TESTE RFB v5 becomes AC TESTE, but AC SOLUTI
  // Multipla v5 stays whole, as a version alone is not cut.
  const std::pair<const char*, const char*> emissores[] = {
      {"C=BR, O=ICP-Brasil, CN=AC TESTE RFB v5", "AC TESTE"},
      {"CN=AC SOLUTI Multipla v5, O=ICP-Brasil", "AC SOLUTI Multipla v5"},
      {"O=Sem nome comum", ""},
  };
  for (const auto& [issuer, certificadora] : emissores) {
    TDadosCertificado d;
    d.setIssuerName(issuer);
    EXPECT_EQ(d.Certificadora, certificadora) << issuer;
  }
}

// ---------------------------------------------------------------- certificate store

// The picker answers what the test chose, and tells what it was offered.
struct SeletorFixo : SeletorCertificado {
  std::string escolha;
  // Grows with each call and is not cleared, so a test that checks its size has to do so before a
  // second pick.
  std::vector<std::string> oferecidos;
  std::string titulo;
  std::string Selecionar(const TListaCertificados& lista, const std::string& t, const std::string&) override {
    titulo = t;
    for (int i = 0; i < lista.Count(); ++i) oferecidos.push_back(lista.GetObject(i).NumeroSerie);
    return escolha;
  }
};

// Members are built in their order of declaration and before SetUp: the folder first, then the
// environment variable that points to it, so the imports in SetUp land in a store of this test
// alone. storeDoUsuario must stay below dir.
class Store : public ::testing::Test {
 protected:
  void SetUp() override {
    ImportarPFX(slCurrentUser, "My", lerCertificado("empresa-legacy.pfx"), kSenhaPFX);
    ImportarPFX(slCurrentUser, "My", lerCertificado("pessoa.pfx"), kSenhaPFX);
    ssl.setSSLCryptLib(cryWinCrypt);
    DefinirSeletorCertificado(seletor);
  }
  // The picker is set through a free function, not on the facade, so it would outlive the test if
  // it were not taken out here.
  void TearDown() override { DefinirSeletorCertificado(nullptr); }

  TempDir dir;
  ScopedEnv storeDoUsuario{"TALVORA_CERT_STORE", dir.path().string()};
  std::shared_ptr<SeletorFixo> seletor = std::make_shared<SeletorFixo>();
  TDFeSSL ssl;
};

TEST_F(Store, AchaPeloNumeroDeSerieEAssinaComAChaveGuardada) {
  // Spaces and case do not count: this value must find the certificate whose serial number is
  // 0A1B.
  ssl.setNumeroSerie(" 0a 1b ");
  ssl.setSenha(kSenhaPFX);  // the password of the PKCS#12 exported below
  ssl.CarregarCertificado();
  EXPECT_EQ(ssl.CertRazaoSocial(), "EMPRESA TESTE LTDA");
  EXPECT_EQ(ssl.CertTipo(), tpcA1);
  const std::string assinatura = ssl.CalcHash(std::string("abc"), dgstSHA1, outBinary, true);
  EXPECT_TRUE(ssl.ValidarHash(std::string("abc"), dgstSHA1, assinatura, true));

  // The store's certificate goes back out as a PKCS#12 that opens with the password.
  TDFeSSL outro;
  outro.setSSLCryptLib(cryOpenSSL);
  outro.setDadosPFX(ssl.SSLCryptClass().GetCertPFXData());
  outro.setSenha(kSenhaPFX);
  EXPECT_EQ(outro.CertNumeroSerie(), "0A1B");

  // A new serial number must drop the certificate loaded above; otherwise the failed search would
  // leave the facade signing with the old one.
  ssl.setNumeroSerie("FFFF");
  EXPECT_EQ(mensagemDe([&] { ssl.CarregarCertificado(); }), "Certificado \"FFFF\" não encontrado!");
  EXPECT_FALSE(ssl.CertificadoLido());
}

TEST_F(Store, ListaEEscolhePeloSeletor) {
  ssl.LerCertificadosStore();
  EXPECT_EQ(ssl.ListaCertificados().Count(), 2);

  seletor->escolha = "3C4D";
  // Choosing does three things at once: it returns the serial number, stores it as the facade's
  // NumeroSerie and loads the certificate, so no separate load call follows.
  EXPECT_EQ(ssl.SelecionarCertificado(), "3C4D");
  EXPECT_EQ(seletor->titulo, "Selecione um Certificado");
  EXPECT_EQ(seletor->oferecidos.size(), 2u);
  EXPECT_TRUE(ssl.CertificadoLido());
  EXPECT_EQ(ssl.NumeroSerie(), "3C4D");
  EXPECT_EQ(ssl.CertCNPJ(), "11144477735");

  seletor->escolha = "";
  EXPECT_EQ(ssl.SelecionarCertificado(), "");
  EXPECT_FALSE(ssl.CertificadoLido());
}

// The machine's stores are apart from the user's; the key is readable by its owner only.
TEST_F(Store, StoreDaMaquinaSeparadoDoUsuario) {
  TempDir maquina;
  ScopedEnv storeDaMaquina{"TALVORA_CERT_STORE_MACHINE", maquina.path().string()};
  ImportarPFX(slLocalMachine, "My", lerCertificado("vencido.pfx"), kSenhaPFX);
  // Only the .key files are checked. The mask keeps the group and other bits, so mode 0600 gives
  // none and passes, while 0640 leaves the group's read bit and fails.
  for (const auto& f : std::filesystem::directory_iterator(maquina / "My")) {
    if (f.path().extension() != ".key") continue;
    EXPECT_EQ(f.status().permissions() & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
              std::filesystem::perms::none);
  }
  ssl.setNumeroSerie("5E6F");
  // The search goes to the user's store unless StoreLocation says otherwise; the same serial
  // number is found only after the switch below.
  EXPECT_EQ(mensagemDe([&] { ssl.CarregarCertificado(); }), "Certificado \"5E6F\" não encontrado!");
  ssl.StoreLocation = slLocalMachine;
  ssl.CarregarCertificado();
  EXPECT_EQ(ssl.CertRazaoSocial(), "EMPRESA VENCIDA LTDA");
}

TEST_F(Store, StoreQueNaoPodeSerAberto) {
  // A name that climbs out of the store's folder must fail as a store that cannot be opened. The
  // message gives the location as a number, here that of the default, which this test leaves
  // unchanged.
  ssl.StoreName = "../fora";
  ssl.setNumeroSerie("0A1B");
  EXPECT_EQ(mensagemDe([&] { ssl.CarregarCertificado(); }),
            "TDFeWinCrypt. Erro ao abrir StoreName: ../fora Location: 2");
}

}  // namespace
}  // namespace talvora::fiscal
