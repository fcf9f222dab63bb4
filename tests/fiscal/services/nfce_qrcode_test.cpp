// The NFC-e QR-code text and consultation address from the shipped services
// table: every hash recomputed by the openssl tool, and every text read back
// by zbarimg from the symbol libqrencode draws of it, as the receipt prints it.
#include <gtest/gtest.h>
#include <qrencode.h>

#include <cstdio>
#include <fstream>

#include "fiscal/services/orva_nfe.h"
#include "platform/text.h"
#include "tests/fiscal/services/mensagem_de.h"
#include "tests/fiscal/services/orva_nfe_teste.h"
#include "tests/support/temp_dir.h"

namespace talvora::fiscal {
namespace {

using talvora::testing::mensagemDe;
using talvora::testing::TempDir;

// The two keys differ in just two digits: index 34, the emission type (1 for normal, 9 for offline
// contingency), and the closing check digit, 5 against 0, which follows from it. Changing any
// other digit means recomputing that modulo 11 check digit as well.
const std::string kChaveOnline = "35190211222333000181650010000004561123456785";
const std::string kChaveOffline = "35190211222333000181650010000004569123456780";
const std::string kDigest = "Uo5ZHgDYjH0Q8CVrk3oUsCTsUNQ=";
// Hex of the characters of kDigest as written in base 64, not of the bytes they encode: "Uo5"
// gives 556f35, so 28 characters become 56 digits.
const std::string kDigestHex = "556f355a486744596a483051384356726b336f5573435473554e513d";
// "2019-02-27T10:15:00-03:00"
const std::string kDhEmiHex = "323031392d30322d32375431303a31353a30302d30333a3030";
const std::string kBaseSPH = "https://www.homologacao.nfce.fazenda.sp.gov.br/qrcode";

// The rows for state 33 expect their hex in upper case and those for state 35 in lower case, so
// the constants stay lower and are raised where a row needs it.
std::string maiusculas(std::string s) { return asciiUpper(s); }

// What a command printed, without the final line break.
std::string saidaDoComando(const std::string& comando) {
  // Stays empty when the command cannot start. The exit status is not looked at, so a tool that
  // fails shows up in the callers as a missing text.
  std::string saida;
  if (FILE* p = popen(comando.c_str(), "r")) {
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) saida.append(buf, n);
    pclose(p);
  }
  while (!saida.empty() && (saida.back() == '\n' || saida.back() == '\r')) saida.pop_back();
  return saida;
}

std::string sha1PeloOpenssl(const std::string& texto) {
  TempDir dir;
  // The text goes through a file because it carries | and &, which the shell would take as
  // operators.
  const auto arquivo = dir.write("texto", texto);
  const std::string saida = saidaDoComando("openssl dgst -sha1 -r '" + arquivo.string() + "'");
  // With -r the digest comes first and a space ends it, so the cut leaves 40 hex digits. With no
  // output at all the result is empty, which the size assertion in the table test catches.
  return maiusculas(saida.substr(0, saida.find(' ')));
}

// The text drawn as a QR symbol at level L, four pixels per module with a quiet
// zone, and read back by zbarimg.
std::string lidoPeloZbar(const std::string& texto) {
  // Version 0 lets the library pick the smallest symbol that holds the text, so the width is known
  // only from the result.
  QRcode* qr = QRcode_encodeString8bit(texto.c_str(), 0, QR_ECLEVEL_L);
  if (!qr) return "(não codificado)";
  constexpr int escala = 4, margem = 4;
  // The margin counts on both sides: a symbol 21 modules wide gives (21 + 8) * 4 = 116 pixels.
  const int lado = (qr->width + 2 * margem) * escala;
  std::string pixels(static_cast<size_t>(lado * lado), '\xFF');
  // The lowest bit of each module byte says whether it is dark; the other bits carry layout
  // information and must be masked off. Module (0, 0) fills the pixels from 16 to 19 in both
  // directions, after the quiet zone.
  for (int y = 0; y < qr->width; ++y)
    for (int x = 0; x < qr->width; ++x)
      if (qr->data[y * qr->width + x] & 1)
        for (int dy = 0; dy < escala; ++dy)
          for (int dx = 0; dx < escala; ++dx)
            pixels[static_cast<size_t>(((y + margem) * escala + dy) * lado + (x + margem) * escala + dx)] = '\0';
  QRcode_free(qr);
  TempDir dir;
  // A binary PGM: after the header with size and maximum value, one byte per pixel, row by row,
  // which is how pixels was filled.
  const auto arquivo =
      dir.write("qr.pgm", "P5\n" + std::to_string(lado) + " " + std::to_string(lado) + "\n255\n" + pixels);
  return saidaDoComando("zbarimg --raw -q '" + arquivo.string() + "' 2>/dev/null");
}

struct CasoQR {
  const char* nome;
  // Selects the state's row of the services table by itself: some rows pass 33 with a key that
  // begins with 35.
  int cUF;
  std::string chave;
  std::string destinatario;
  double versaoLayout;
  std::string csc;     // configured
  std::string params;  // a services table of our own; empty for the shipped one
  // The expected result is base + separador + texto + id + hash part.
  std::string base;
  // What the call must put between the base and the text; it depends on what the base already ends
  // with or contains.
  std::string separador;
  std::string texto;
  std::string id;
  bool versao1;
};

const std::string kSemCSC = "";
// Hashed in place of the CSC when a row configures none: "TV" and the key from index 34 on, here
// TV9123456780, twelve characters.
const std::string kTokenSemCSC = "TV" + kChaveOffline.substr(34);

// The first two rows differ only in the key, so the key alone selects the offline form, which adds
// the day of issue (27), the total and the digest in hex. Layout 3.1 gives named parameters
// instead, a six-digit token id, and cDest only when there is a buyer, trimmed of its blanks.
const CasoQR kCasosQR[] = {
    {"online_versao2", 35, kChaveOnline, "", 4, teste::kCSC, "", kBaseSPH, "?p=", kChaveOnline + "|2|2|", "1", false},
    {"offline_sp_hexa_minusculo", 35, kChaveOffline, "", 4, teste::kCSC, "", kBaseSPH,
     "?p=", kChaveOffline + "|2|2|27|25.50|" + kDigestHex + "|", "1", false},
    {"offline_rj_hexa_maiusculo", 33, kChaveOffline, "", 4, teste::kCSC, "",
     "http://www4.fazenda.rj.gov.br/consultaNFCe/QRCode",
     "?p=", kChaveOffline + "|2|2|27|25.50|" + maiusculas(kDigestHex) + "|", "1", false},
    {"layout310_versao1_com_comprador", 35, kChaveOnline, " 12345678909 ", 3.1, teste::kCSC, "", kBaseSPH, "?",
     "chNFe=" + kChaveOnline + "&nVersao=100&tpAmb=2&cDest=12345678909&dhEmi=" + kDhEmiHex +
         "&vNF=25.50&vICMS=4.59&digVal=" + kDigestHex + "&cIdToken=",
     "000001", true},
    {"layout310_sem_comprador_sem_cDest", 33, kChaveOnline, "", 3.1, teste::kCSC, "",
     "http://www4.fazenda.rj.gov.br/consultaNFCe/QRCode", "?",
     "chNFe=" + kChaveOnline + "&nVersao=100&tpAmb=2&dhEmi=" + maiusculas(kDhEmiHex) +
         "&vNF=25.50&vICMS=4.59&digVal=" + maiusculas(kDigestHex) + "&cIdToken=",
     "000001", true},
    {"base_com_p_nao_ganha_outro", 35, kChaveOnline, "", 4, teste::kCSC,
     "[NFCe_SP_H]\nURL-QRCode_2.00=https://qr.example/nfce?p=\n", "https://qr.example/nfce?p=", "",
     kChaveOnline + "|2|2|", "1", false},
    {"base_com_interrogacao_versao1_usa_e", 35, kChaveOnline, "", 3.1, teste::kCSC,
     "[NFCe_SP_H]\nURL-QRCode=https://qr.example/nfce?modo=1\n", "https://qr.example/nfce?modo=1", "&",
     "chNFe=" + kChaveOnline + "&nVersao=100&tpAmb=2&dhEmi=" + kDhEmiHex +
         "&vNF=25.50&vICMS=4.59&digVal=" + kDigestHex + "&cIdToken=",
     "000001", true},
    {"sem_csc_hash_sobre_token", 35, kChaveOffline, "", 4, kSemCSC, "", kBaseSPH,
     "?p=", kChaveOffline + "|2|2|27|25.50|" + kDigestHex + "|", "1", false},
};

// The table's tests register as Tabela/QRCodeNFCe, so the plain tests below that share the name
// form a suite of their own.
class QRCodeNFCe : public ::testing::TestWithParam<CasoQR> {};

TEST_P(QRCodeNFCe, TextoComHashDoCSCLidoDeVoltaDoSimbolo) {
  const CasoQR& c = GetParam();
  teste::ComponenteDeTeste t;
  t.orva.Configuracoes().Geral().setCSC(c.csc);
  if (!c.params.empty()) t.orva.Configuracoes().WebServices().setParams(c.params);

  const std::string qr =
      t.orva.GetURLQRCode(c.cUF, taHomologacao, c.chave, c.destinatario, EncodeDateTime(2019, 2, 27, 10, 15, 0),
                          Currency(25.5), Currency(4.59), kDigest, c.versaoLayout);
  const std::string csc = c.csc.empty() ? kTokenSemCSC : c.csc;
  // Stops the test if the secret has an unexpected length, before a hash is computed over the
  // wrong text.
  ASSERT_EQ(csc.size(), c.csc.empty() ? 12u : 36u);
  // The hash covers the text, the token id and the CSC, but neither the base address nor the
  // separator. The CSC goes into the hash and never into the expected address.
  const std::string hash = sha1PeloOpenssl(c.texto + c.id + csc);
  ASSERT_EQ(hash.size(), 40u);
  const std::string esperado = c.base + c.separador + c.texto + c.id + (c.versao1 ? "&cHashQRCode=" : "|") + hash;
  EXPECT_EQ(qr, esperado);
  EXPECT_EQ(lidoPeloZbar(qr), qr);
}

// The row names become test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Tabela, QRCodeNFCe, ::testing::ValuesIn(kCasosQR),
                         [](const auto& info) { return std::string(info.param.nome); });

// A fixed hash ties the result to a constant, apart from the openssl tool; it holds only while
// teste::kCSC keeps its value. Date, amounts and digest can be blank because the online text uses
// none of them.
TEST(QRCodeNFCe, HashConhecidoDaNotaOnline) {
  teste::ComponenteDeTeste t;
  EXPECT_EQ(t.orva.GetURLQRCode(35, taHomologacao, kChaveOnline, "", 0, 0, 0, "", 4),
            kBaseSPH + "?p=" + kChaveOnline + "|2|2|1|6F67A35621B81BAC2F7A40DE89CB1EA1EFDA7570");
}

// With layout 4.00 a request for veqr000 is raised to veqr100 and the others stand; with layouts
// 3.10 and 2.00 even veqr200 comes down to veqr000.
TEST(QRCodeNFCe, VersaoDoQRCodePeloLayout) {
  teste::ComponenteDeTeste t;
  struct {
    TfscVersaoQrCode pedida;
    TfscVersaoDF layout;
    TfscVersaoQrCode resultado;
  } const casos[] = {{veqr000, ve400, veqr100},
                     {veqr200, ve400, veqr200},
                     {veqr100, ve400, veqr100},
                     {veqr200, ve310, veqr000},
                     {veqr200, ve200, veqr000}};
  for (const auto& c : casos)
    EXPECT_EQ(t.orva.AjustarVersaoQRCode(c.pedida, c.layout), c.resultado) << c.pedida << " " << c.layout;
  // Layout 4.00 asking for version 0 gets the version-1 text.
  t.orva.Configuracoes().Geral().VersaoQRCode = veqr000;
  EXPECT_NE(t.orva.GetURLQRCode(35, taHomologacao, kChaveOnline, "", 0, 0, 0, "", 4).find("nVersao=100"),
            std::string::npos);
}

TEST(QRCodeNFCe, TokenIdNaoNumericoValeZero) {
  teste::ComponenteDeTeste t;
  t.orva.Configuracoes().Geral().setIdCSC("abc");
  const std::string qr = t.orva.GetURLQRCode(35, taHomologacao, kChaveOnline, "", 0, 0, 0, "", 4);
  // The zero stands both in the address and in the hashed text, so the two stay consistent.
  EXPECT_EQ(qr, kBaseSPH + "?p=" + kChaveOnline + "|2|2|0|" + sha1PeloOpenssl(kChaveOnline + "|2|2|0" + teste::kCSC));
}

TEST(QRCodeNFCe, EstadoForaDaTabela) {
  teste::ComponenteDeTeste t;
  // mensagemDe returns "(nada levantado)" if the call succeeds, so a missing refusal fails the
  // comparison too.
  EXPECT_EQ(mensagemDe([&] { t.orva.GetURLQRCode(99, taHomologacao, kChaveOnline, "", 0, 0, 0, "", 4); }),
            "UF não pode ser vazia");
  EXPECT_EQ(mensagemDe([&] { t.orva.GetURLConsultaNFCe(99, taHomologacao, 4); }), "UF não pode ser vazia");
}

// Addresses are compared as the table holds them, some without a scheme, and state 43 has the same
// one in both environments.
TEST(ConsultaNFCe, EnderecosDaTabelaEmbutida) {
  teste::ComponenteDeTeste t;
  struct {
    int cUF;
    TfscTipoAmbiente ambiente;
    const char* url;
  } const casos[] = {
      {35, taHomologacao, "https://www.homologacao.nfce.fazenda.sp.gov.br/NFCeConsultaPublica"},
      {43, taProducao, "www.sefaz.rs.gov.br/nfce/consulta"},
      {43, taHomologacao, "www.sefaz.rs.gov.br/nfce/consulta"},
      {31, taProducao, "https://portalsped.fazenda.mg.gov.br/portalnfce"},
      // AC sends through SVRS but keeps its own consultation page.
      {12, taProducao, "www.sefaznet.ac.gov.br/nfce/consulta"},
  };
  for (const auto& c : casos) EXPECT_EQ(t.orva.GetURLConsultaNFCe(c.cUF, c.ambiente, 4), c.url) << c.cUF;
}

}  // namespace
}  // namespace talvora::fiscal
