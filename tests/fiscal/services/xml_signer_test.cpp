// Signing, checking and schema validation, checked against xmlsec1 and xmllint.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <filesystem>

#include "fiscal/common/dfe_exception.h"
#include "fiscal/services/dfe_ssl.h"
#include "fiscal/services/signature_template.h"
#include "fiscal/services/ssl_xmlsign_libxml2.h"
#include "platform/text.h"
#include "tests/fiscal/services/test_certificates.h"
#include "tests/fiscal/webdocs/pedidos_exemplo.h"
#include "tests/support/temp_dir.h"

namespace talvora::fiscal {
namespace {

using talvora::testing::certificadosDeTeste;
using talvora::testing::executar;
using talvora::testing::lerCertificado;
using talvora::testing::readFile;
using talvora::testing::TempDir;

// Only used to qualify the element name in xmlsecAceita, so that helper serves documents in this
// namespace alone; the tests that sign other vocabularies build their own xmlsec1 command.
const std::string kNFeNs = "http://www.portalfiscal.inf.br/nfe";

std::string fixture(const std::string& name) { return readFile(std::string(TALVORA_TEST_DIR) + "/fixtures/" + name); }
std::string schema(const std::string& name) { return std::string(TALVORA_SCHEMA_DIR) + "/" + name; }

// One row drives a whole sign, validate, verify and tamper cycle. The texts are matched literally,
// so a change in a source document must be followed here.
struct Documento {
  const char* nome;
  const char* arquivo;  // from the source tree's root
  const char* docElement;
  const char* infElement;
  const char* schema;
  // Must lie inside infElement: only that element is digested, and the test expects the digest
  // message after the swap.
  const char* trecho;      // a piece of the signed element
  const char* adulterado;  // what the tampering puts in its place
};
const Documento kDocumentos[] = {
    // The document writer's own NFC-e, whose placeholder signature is replaced.
    {"nfce do gerador", "tests/fiscal/document/fixtures/golden/nfce_restaurante_dois_itens_dinheiro_troco.xml", "NFe",
     "infNFe", "nfe_v4.00.xsd", "<tpAmb>1</tpAmb>", "<tpAmb>2</tpAmb>"},
    {"nfce", "tests/fiscal/services/fixtures/nfce.xml", "NFe", "infNFe", "nfe_v4.00.xsd", "<tpAmb>2</tpAmb>",
     "<tpAmb>1</tpAmb>"},
    {"cancelamento", "tests/fiscal/services/fixtures/evento-cancelamento.xml", "evento", "infEvento",
     "eventoCancNFe_v1.00.xsd", "<tpAmb>2</tpAmb>", "<tpAmb>1</tpAmb>"},
    {"inutilizacao", "tests/fiscal/services/fixtures/inutilizacao.xml", "inutNFe", "infInut", "inutNFe_v4.00.xsd",
     "<nNFFin>200</nNFFin>", "<nNFFin>201</nNFFin>"},
};

// GoogleTest builds a new fixture object for each test, so a test may change the password or the
// digest on ssl without affecting the others.
class XmlSigner : public ::testing::Test {
 protected:
  // The key comes from the same directory as ca.pem, the one root that xmlsecAceita trusts;
  // replacing one without the other makes the xmlsec1 checks fail.
  void SetUp() override {
    ssl.setSSLCryptLib(cryOpenSSL);
    ssl.setSSLXmlSignLib(xsLibXml2);
    ssl.setArquivoPFX((certificadosDeTeste() / "empresa.pfx").string());
    ssl.setSenha(talvora::testing::kSenhaPFX);
  }

  // xmlsec1's verdict on a signed document, trusting only the test CA.
  bool xmlsecAceita(const std::string& xml, const std::string& infElement) {
    auto file = tmp.write("assinado.xml", xml);
    // Without a DTD, xmlsec1 does not know that Id is an identifier, and a Reference such as
    // "#ID..." would not resolve; --id-attr declares it for this one element. Paths are
    // single-quoted for the shell, so they must not contain a single quote.
    std::string cmd = "xmlsec1 --verify --trusted-pem '" + (certificadosDeTeste() / "ca.pem").string() +
                      "' --id-attr:Id '" + kNFeNs + ":" + infElement + "' '" + file.string() + "' >/dev/null 2>&1";
    // Only a zero result counts as acceptance. Any other result, whatever its cause, reads as a
    // refusal, so a refusal says most when the untampered text was accepted first.
    return executar(cmd) == 0;
  }

  // Compares structure and values with the schema only; it does not check digests or the
  // signature. --nonet keeps imported schemas from being fetched over the network.
  bool xmllintAceita(const std::string& xml, const std::string& xsd) {
    auto file = tmp.write("validar.xml", xml);
    return executar("xmllint --noout --nonet --schema '" + xsd + "' '" + file.string() + "' >/dev/null 2>&1") == 0;
  }

  TDFeSSL ssl;
  TempDir tmp;
};

// The first evento of a batch, cut out as the event service signs and sends it.
std::string eventoDoLote(const std::string& envio) {
  // The trailing space requires an attribute after the name and keeps longer names starting with
  // "evento" from matching.
  const size_t inicio = envio.find("<evento ");
  const size_t fim = envio.find("</evento>");
  // The 9 is the length of "</evento>": with inicio 100 and fim 500, substr takes 409 characters
  // and ends just after the closing tag. If either tag is absent the result is empty.
  return inicio == std::string::npos || fim == std::string::npos ? "" : envio.substr(inicio, fim + 9 - inicio);
}

// Each text is first accepted by independent tools and by the signer itself, then altered and
// refused. The order matters: the later refusals mean something only because the same text passed
// before the change.
TEST_F(XmlSigner, SignedDocumentsPassXmlsecAndTheSchemasTamperedOnesFailBoth) {
  for (const auto& d : kDocumentos) {
    SCOPED_TRACE(d.nome);
    const std::string original = readFile(std::string(TALVORA_SOURCE_DIR) + "/" + d.arquivo);
    ASSERT_FALSE(original.empty());
    std::string assinado = ssl.Assinar(original, d.docElement, d.infElement);
    // A declared text keeps its declaration; the writer's text has none and gets none.
    EXPECT_EQ(startsWith(assinado, "<?xml version=\"1.0\" encoding=\"UTF-8\"?><"), startsWith(original, "<?xml"));
    // Holds for these documents because none has a line break inside a text field; such breaks
    // would be kept.
    EXPECT_EQ(assinado.find('\n'), std::string::npos) << "one line";
    EXPECT_TRUE(endsWith(assinado, "</Signature></" + std::string(d.docElement) + ">"));
    // The space after the name leaves out SignedInfo's neighbours SignatureValue and
    // SignatureMethod, so only the Signature element itself is counted. For the row that arrives
    // with a placeholder, 1 shows it was replaced rather than joined by a second one.
    EXPECT_EQ(teste::ocorrencias(assinado, "<Signature "), 1u);
    EXPECT_TRUE(xmlsecAceita(assinado, d.infElement));
    EXPECT_TRUE(xmllintAceita(assinado, schema(d.schema)));
    std::string msg;
    EXPECT_TRUE(ssl.Validar(assinado, schema(d.schema), msg)) << msg;
    EXPECT_TRUE(ssl.VerificarAssinatura(assinado, msg, d.infElement)) << msg;
    EXPECT_FALSE(ssl.CertificadoLido()) << "verification leaves no certificate loaded";

    std::string adulterado = replaceAll(assinado, d.trecho, d.adulterado);
    // Stops here if trecho was not found: replaceAll would have returned the valid text, and the
    // refusals expected below would fail for a misleading reason.
    ASSERT_NE(adulterado, assinado);
    EXPECT_FALSE(xmlsecAceita(adulterado, d.infElement));
    EXPECT_FALSE(ssl.VerificarAssinatura(adulterado, msg, d.infElement));
    // A digest mismatch is told apart from a bad SignatureValue by this message, which names the
    // element passed in.
    EXPECT_EQ(msg, "DigestValue não confere. Conteúdo de \"" + std::string(d.infElement) + "\" foi alterado");
  }
}

TEST_F(XmlSigner, NFCeSignatureFollowsTheSupplementAndNamesTheKeyAndAlgorithms) {
  std::string assinado = ssl.Assinar(fixture("nfce.xml"), "NFe", "infNFe");
  size_t supl = assinado.find("</infNFeSupl>");
  ASSERT_NE(supl, std::string::npos);
  // The 13 is the length of "</infNFeSupl>", so the signature must begin right after the
  // supplement with nothing between them.
  EXPECT_EQ(assinado.find("<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\">"), supl + 13);
  EXPECT_NE(assinado.find("<Reference URI=\"#NFe35190211222333000181650010000004561123456785\">"), std::string::npos);
  // SetUp leaves SSLDgst alone, so this and the next check pin the default algorithms.
  EXPECT_NE(assinado.find("Algorithm=\"http://www.w3.org/2000/09/xmldsig#rsa-sha1\""), std::string::npos);
  EXPECT_NE(assinado.find("Algorithm=\"http://www.w3.org/2000/09/xmldsig#sha1\""), std::string::npos);
  // An exact match on the whole Base64 text, so a certificate broken into lines would fail.
  EXPECT_NE(assinado.find("<X509Certificate>" + ssl.DadosCertificado().DERBase64 + "</X509Certificate>"),
            std::string::npos);
}

TEST_F(XmlSigner, ALineBreakInsideATextFieldIsKeptAndStillVerifies) {
  std::string xml =
      replaceAll(fixture("nfce.xml"), "Obrigado pela preferencia", "Obrigado pela\nprefer\xC3\xAAncia\r\nvolte sempre");
  std::string assinado = ssl.Assinar(xml, "NFe", "infNFe");
  // The parser turns "\r\n" into "\n", as XML requires, so the signed text must hold the single
  // line feed. A digest taken over the original "\r\n" would not match what a verifier reads back.
  EXPECT_NE(assinado.find("<infCpl>Obrigado pela\nprefer\xC3\xAAncia\nvolte sempre</infCpl>"), std::string::npos);
  // Looks for a line break, two spaces and a tag, which is layout between elements; breaks within
  // infCpl are followed by words and do not match.
  EXPECT_EQ(assinado.find("\n  <"), std::string::npos) << "indentation line breaks are gone";
  EXPECT_TRUE(xmlsecAceita(assinado, "infNFe"));
  std::string msg;
  EXPECT_TRUE(ssl.VerificarAssinatura(assinado, msg, "infNFe")) << msg;
}

TEST_F(XmlSigner, SigningTwiceLeavesOneSignatureThatVerifies) {
  std::string uma = ssl.Assinar(fixture("evento-cancelamento.xml"), "evento", "infEvento");
  // The input is already signed, so the old signature has to go before the new one is placed;
  // otherwise the count below would be 2.
  std::string duas = ssl.Assinar(uma, "evento", "infEvento");
  EXPECT_EQ(teste::ocorrencias(duas, "<Signature "), 1u);
  EXPECT_TRUE(xmlsecAceita(duas, "infEvento"));
}

// What the event and voiding writers produce, each evento cut out of its batch as
// the event service sends it: the signer's Reference names the signed element's
// own Id, also when the writer already put a signature template in.
TEST_F(XmlSigner, WrittenEventAndVoidingSignOverTheirOwnId) {
  // Both passes must give the same outcome, with one signature and the right Reference, whether or
  // not the text arrives with a template.
  for (const bool comModelo : {false, true}) {
    TEventoNFe lote;
    teste::cancelamento(lote);
    TInfEventoCollectionItem& item = lote.Evento[0];
    // Has to be set before GerarXML, since the filled URI is what makes the writer put a signature
    // template in the evento.
    if (comModelo) item.signature.URI = "ID110111" + std::string(teste::kChave) + "01";
    lote.GerarXML();

    TinutNFe inut;
    teste::preencher(inut);
    inut.GerarXML();
    // The URI is copied from inut.ID after a first GerarXML, and the text is then written again,
    // because the first one was produced without the template.
    if (comModelo) {
      inut.signature.URI = inut.ID;
      inut.GerarXML();
    }

    struct Caso {
      const char* nome;
      std::string xml, docElement, infElement, id, xsd;
    } casos[] = {
        {"evento", eventoDoLote(lote.Gerador.ArquivoFormatoXML), "evento", "infEvento", item.InfEvento.id,
         "eventoCancNFe_v1.00.xsd"},
        {"inutilizacao", inut.Gerador.ArquivoFormatoXML, "inutNFe", "infInut", inut.ID, "inutNFe_v4.00.xsd"},
    };
    for (const Caso& c : casos) {
      SCOPED_TRACE(std::string(c.nome) + (comModelo ? " com modelo" : " sem modelo"));
      // Confirms that each pass really exercises its own path: a template is in the input exactly
      // when comModelo is true.
      EXPECT_EQ(c.xml.find("<Signature") != std::string::npos, comModelo);
      const std::string assinado = ssl.Assinar(c.xml, c.docElement, c.infElement);
      EXPECT_EQ(teste::ocorrencias(assinado, "<Signature "), 1u);
      // The expected value is the object's own id with "#" in front, so a URI left over from the
      // template or taken from another element would show up here.
      EXPECT_NE(assinado.find("<Reference URI=\"#" + c.id + "\">"), std::string::npos) << assinado;
      EXPECT_TRUE(xmlsecAceita(assinado, c.infElement));
      EXPECT_TRUE(xmllintAceita(assinado, schema(c.xsd)));
      std::string msg;
      EXPECT_TRUE(ssl.VerificarAssinatura(assinado, msg, c.infElement)) << msg;
    }
  }
}

// A signed event or voiding that is loaded and written again keeps a signature
// that verifies: the Reference read back names the element as it was signed.
TEST_F(XmlSigner, LoadedSignedEventAndVoidingAreWrittenAgainStillSigned) {
  TEventoNFe lote;
  teste::cancelamento(lote);
  lote.GerarXML();
  const std::string evento = ssl.Assinar(eventoDoLote(lote.Gerador.ArquivoFormatoXML), "evento", "infEvento");
  TEventoNFe carregado;
  // The loaded text is a lone evento cut out of its batch, so the batch fields are supplied by
  // hand before writing.
  carregado.idLote = 1;
  carregado.Versao = "1.00";
  ASSERT_TRUE(carregado.LerXMLFromString(evento));
  carregado.GerarXML();
  // The writer wraps the evento in a batch again, so it is cut out once more. Any change to the
  // content of infEvento between loading and writing would alter its digest and fail here.
  EXPECT_TRUE(xmlsecAceita(eventoDoLote(carregado.Gerador.ArquivoFormatoXML), "infEvento"))
      << carregado.Gerador.ArquivoFormatoXML;

  TinutNFe inut;
  teste::preencher(inut);
  inut.GerarXML();
  const std::string assinada = ssl.Assinar(inut.Gerador.ArquivoFormatoXML, "inutNFe", "infInut");
  TinutNFe lida;
  lida.LerXMLFromString(assinada);
  lida.GerarXML();
  // The voiding request is its own document, so the written text goes to xmlsec1 whole, without
  // cutting.
  EXPECT_TRUE(xmlsecAceita(lida.Gerador.ArquivoFormatoXML, "infInut")) << lida.Gerador.ArquivoFormatoXML;
}

TEST_F(XmlSigner, AChangedSignatureValueFailsWithoutMessage) {
  std::string assinado = ssl.Assinar(fixture("inutilizacao.xml"), "inutNFe", "infInut");
  // The 16 is the length of "<SignatureValue>", which puts p on the first Base64 character of the
  // value.
  size_t p = assinado.find("<SignatureValue>") + 16;
  // Swapping to another Base64 letter guarantees a real change while the text stays decodable: 'A'
  // becomes 'B', and anything else, such as 'M', becomes 'A'.
  assinado[p] = assinado[p] == 'A' ? 'B' : 'A';
  // Starts out non-empty so that the check below proves the call cleared it.
  std::string msg = "x";
  EXPECT_FALSE(ssl.VerificarAssinatura(assinado, msg, "infInut"));
  // The signed element is untouched and its digest still matches, so there is no digest message to
  // give; the false result alone reports the failure.
  EXPECT_EQ(msg, "");
  EXPECT_FALSE(xmlsecAceita(assinado, "infInut"));
}

TEST_F(XmlSigner, TextWithoutDeclarationComesBackWithoutOneAndNoIdSignsTheWholeDocument) {
  // An empty infElement asks for a signature over the whole document, which gives the empty
  // Reference URI checked below. The same empty name must be passed when verifying.
  std::string assinado = ssl.Assinar("<raiz><a>1</a><vazio/></raiz>", "raiz", "");
  // Empty elements come out as a start and an end tag, so <vazio/> is expected as <vazio></vazio>.
  EXPECT_TRUE(startsWith(assinado, "<raiz><a>1</a><vazio></vazio><Signature")) << assinado;
  EXPECT_NE(assinado.find("<Reference URI=\"\">"), std::string::npos);
  std::string msg;
  EXPECT_TRUE(ssl.VerificarAssinatura(assinado, msg, "")) << msg;
  auto file = tmp.write("semid.xml", assinado);
  // No --id-attr is needed, since an empty URI refers to the document itself and no Id has to be
  // resolved.
  EXPECT_EQ(executar("xmlsec1 --verify --trusted-pem '" + (certificadosDeTeste() / "ca.pem").string() + "' '" +
                     file.string() + "' >/dev/null 2>&1"),
            0);
}

TEST_F(XmlSigner, Sha256DigestIsNamedAndVerifies) {
  // Must be set before Assinar, because the algorithm names become part of the signed text.
  ssl.SSLDgst = dgstSHA256;
  std::string assinado = ssl.Assinar(fixture("evento-cancelamento.xml"), "evento", "infEvento");
  // The SHA-256 signature algorithm is named under xmldsig-more, unlike the rsa-sha1 name, which
  // sits directly under xmldsig.
  EXPECT_NE(assinado.find("xmldsig-more#rsa-sha256"), std::string::npos);
  EXPECT_TRUE(xmlsecAceita(assinado, "infEvento"));
  std::string msg;
  EXPECT_TRUE(ssl.VerificarAssinatura(assinado, msg, "infEvento")) << msg;
}

TEST_F(XmlSigner, ExternalEntitiesAreNeverLoaded) {
  auto segredo = tmp.write("segredo.txt", "CONTEUDO-SECRETO");
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><!DOCTYPE raiz [<!ENTITY x SYSTEM \"file://" +
                    segredo.string() + "\">]><raiz Id=\"R1\"><a>&x;</a></raiz>";
  std::string assinado;
  try {
    // Two outcomes are accepted: an exception, which leaves assinado empty, or a signed text
    // without the file's content.
    assinado = ssl.Assinar(xml, "raiz", "raiz");
  } catch (const EOrvaDFeException&) {
  }
  EXPECT_EQ(assinado.find("CONTEUDO-SECRETO"), std::string::npos);
  std::string msg;
  // The verdict is ignored; what matters is that the file's content does not reach the caller
  // through an error message.
  ssl.Validar(xml, schema("nfe_v4.00.xsd"), msg);
  EXPECT_EQ(msg.find("CONTEUDO-SECRETO"), std::string::npos);
}

TEST_F(XmlSigner, ParseAndCryptoFailuresRaise) {
  EXPECT_THROW(
      {
        try {
          // The text ends inside a start tag. The inner catch checks the wording and rethrows, so
          // that EXPECT_THROW still sees the exception and its type.
          ssl.Assinar("<NFe><infNFe", "NFe", "infNFe");
        } catch (const EOrvaDFeException& e) {
          EXPECT_STREQ(e.what(), "Erro: Falha ao interpretar o XML \"xmlParseDoc\"");
          throw;
        }
      },
      EOrvaDFeException);
  ssl.setSenha("errada");
  // The document is a good one that other tests sign, which leaves the wrong password as the cause
  // of the failure.
  EXPECT_THROW(ssl.Assinar(fixture("inutilizacao.xml"), "inutNFe", "infInut"), EOrvaDFeException);
}

// Validar answers as xmllint does, with libxml2's code and message on failure.
TEST_F(XmlSigner, ValidarAgreesWithXmllint) {
  // Signed once and then altered in the table below. The altered copies carry stale signatures,
  // which does not matter because a schema does not check digests.
  std::string evento = ssl.Assinar(fixture("evento-cancelamento.xml"), "evento", "infEvento");
  std::string inut = ssl.Assinar(fixture("inutilizacao.xml"), "inutNFe", "infInut");
  std::string nfce = ssl.Assinar(fixture("nfce.xml"), "NFe", "infNFe");
  struct Caso {
    const char* nome;
    std::string xml;
    const char* xsd;
  } casos[] = {
      {"evento assinado", evento, "eventoCancNFe_v1.00.xsd"},
      {"inutilizacao assinada", inut, "inutNFe_v4.00.xsd"},
      {"evento sem assinatura", fixture("evento-cancelamento.xml"), "eventoCancNFe_v1.00.xsd"},
      {"justificativa curta", replaceAll(evento, "Cancelamento por erro de digitacao do valor", "curta"),
       "eventoCancNFe_v1.00.xsd"},
      {"tipo de evento errado", replaceAll(evento, "<tpEvento>110111<", "<tpEvento>110110<"),
       "eventoCancNFe_v1.00.xsd"},
      {"outro documento", inut, "eventoCancNFe_v1.00.xsd"},
      {"nfce sem assinatura", fixture("nfce.xml"), "nfe_v4.00.xsd"},
      {"nfce assinada", nfce, "nfe_v4.00.xsd"},
      {"nfce com CNPJ curto", replaceAll(nfce, "<CNPJ>11222333000181</CNPJ>", "<CNPJ>1122233300018</CNPJ>"),
       "nfe_v4.00.xsd"},
      {"nfce sem o emitente", replaceAll(replaceAll(nfce, "<emit>", "<emitente>"), "</emit>", "</emitente>"),
       "nfe_v4.00.xsd"},
  };
  for (const auto& c : casos) {
    std::string msg;
    bool nosso = ssl.Validar(c.xml, schema(c.xsd), msg);
    // No verdict is written into the table: xmllint supplies the expected one, so a schema update
    // needs no edit here as long as both agree.
    EXPECT_EQ(nosso, xmllintAceita(c.xml, schema(c.xsd))) << c.nome;
    if (!nosso) {
      // A refusal reads as libxml2's numeric code, " - " and its message, hence the digit expected
      // at the start.
      EXPECT_NE(msg.find(" - "), std::string::npos) << c.nome << ": " << msg;
      EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(msg[0]))) << c.nome << ": " << msg;
    }
  }
}

TEST_F(XmlSigner, ValidarReportsBadInputAsResults) {
  std::string msg;
  // Here the parse failure comes back as false with a message, whereas Assinar raises an exception
  // with the same text.
  EXPECT_FALSE(ssl.Validar("<evento", schema("eventoCancNFe_v1.00.xsd"), msg));
  EXPECT_EQ(msg, "Erro: Falha ao interpretar o XML \"xmlParseDoc\"");
  // Well-formed XML that is not a schema, so the failure arises when the schema is compiled and
  // not when the file is parsed.
  auto naoSchema = tmp.write("nao-schema.xsd", "<html><body/></html>");
  EXPECT_FALSE(ssl.Validar(fixture("inutilizacao.xml"), naoSchema.string(), msg));
  EXPECT_EQ(msg, "Erro: Schema inválido (" + naoSchema.string() + ")");
  // A missing schema path or file raises instead of returning false; ADD_FAILURE catches the case
  // where the call returns normally.
  try {
    ssl.Validar("<a/>", "", msg);
    ADD_FAILURE();
  } catch (const EOrvaDFeException& e) {
    EXPECT_STREQ(e.what(), "Arquivo de Schema não especificado");
  }
  try {
    ssl.Validar("<a/>", "/nao/existe.xsd", msg);
    ADD_FAILURE();
  } catch (const EOrvaDFeException& e) {
    EXPECT_STREQ(e.what(), "Arquivo \r\n/nao/existe.xsd\r\nNão encontrado");
  }
}

// What a command writes to its standard output.
std::string saidaDe(const std::string& commandLine) {
  std::string out;
  // If the command cannot be started the result is an empty string, which then fails the caller's
  // comparison.
  if (FILE* p = popen(commandLine.c_str(), "r")) {
    char buf[4096];
    // Appends by count and not as a C string, so zero bytes survive. An output of 5000 bytes
    // arrives as 4096, then 904, and the next read gives 0 and ends the loop.
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    pclose(p);
  }
  return out;
}

// The canonical form we digest, against libxml2's own canonicaliser (xmllint) on
// documents whose canonical form has traps.
TEST(FormaCanonica, IgualADoXmllint) {
  // The first case tests attribute order: names without a namespace come first, then the rest by
  // namespace URI and local name, not by prefix. In b:c, a and b both stand for urn:b, so the
  // order is x, a:w, b:x. The next two test that a repeated declaration is dropped while a changed
  // one, or an xmlns="" that cancels a default, is kept.
  const std::pair<const char*, const char*> casos[] = {
      {"prefixos e ordem dos atributos",
       "<r xmlns=\"urn:a\" xmlns:b=\"urn:b\" z=\"1\" b:y=\"2\" a=\"3\"><b:c b:x=\"1\" x=\"2\" "
       "xmlns:a=\"urn:b\" a:w=\"0\"/><d xmlns=\"\">t</d></r>"},
      {"redeclaracoes", "<r><a xmlns:p=\"urn:p\"><p:b xmlns:p=\"urn:p\"><p:c xmlns:p=\"urn:q\"/></p:b></a></r>"},
      {"padrao vazio", "<r xmlns=\"urn:a\"><s xmlns=\"urn:a\"><t xmlns=\"\"><u xmlns=\"\"/></t></s></r>"},
      {"escapes",
       "<r a=\"&lt;&amp;&quot;&#9;&#10;&#13;'&gt;\">x &amp; &lt; &gt; &#13; \"q\" 'a'<![CDATA[<&>]]>"
       "<?pi  dado ?><?pi2?><e/></r>"},
      {"utf8 e xml:",
       "<r xml:lang=\"pt\" xmlns:x=\"urn:x\" t=\"\xC3\xA7\"><x:a xml:space=\"preserve\">\xC3\xA7\xC3\xA3o "
       "\xE2\x82\xAC</x:a></r>"},
  };
  TempDir tmp;
  for (const auto& [nome, xml] : casos) {
    auto file = tmp.write("c14n.xml", xml);
    EXPECT_EQ(CanonizarXml(xml, "r"), saidaDe("xmllint --nonet --c14n '" + file.string() + "'")) << nome;
  }
  // Checked against a literal because xmllint --c14n keeps comments, while the form digested here
  // drops them.
  EXPECT_EQ(CanonizarXml("<r><!-- nota --><a/>x</r>", "r"), "<r><a></a>x</r>");
  // Every element of the name, in document order, each with the namespaces in scope.
  EXPECT_EQ(CanonizarXml("<r xmlns=\"urn:a\"><i n=\"1\"><i/></i><j><i n=\"2\"/></j></r>", "i"),
            "<i xmlns=\"urn:a\" n=\"1\"><i></i></i><i xmlns=\"urn:a\" n=\"2\"></i>");
}

// The signed document is written as libxml2 writes it (xmllint adds the
// declaration and a final line break), on documents whose text has traps.
TEST(TextoDoDocumento, IgualAoDoXmllint) {
  // In the cdata case the sequence "]]>" is split over two sections, holding "<a>]]" and ">fim";
  // merging them would produce invalid text. None of these documents has an empty element, since
  // xmllint writes those in the short form.
  const std::pair<const char*, const char*> casos[] = {
      {"prefixos",
       "<p:r xmlns:p=\"urn:p\" xmlns=\"urn:a\" b=\"2\" a=\"1\"><p:c p:x=\"&lt;&amp;&gt;&quot;'&#9;&#10;&#13;\">"
       "t</p:c><d xmlns=\"\" xmlns:q='urn:\"q\"'>u</d></p:r>"},
      {"texto", "<r>a &amp; b &lt; c &gt; d &#13; \"e\" 'f' \xC3\xA7\xE2\x82\xAC<![CDATA[x]]>y]]&gt;z</r>"},
      {"cdata", "<r><![CDATA[<a>]]]]><![CDATA[>fim]]><![CDATA[]]></r>"},
      {"comentario e pi", "<r><!-- nota --><?pi dado?><?pi2?><?pi3 ?>x</r>"},
  };
  TempDir tmp;
  const std::string decl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
  for (const auto& [nome, xml] : casos) {
    auto file = tmp.write("dump.xml", decl + xml);
    EXPECT_EQ(decl + "\n" + SerializarXml(decl + xml) + "\n", saidaDe("xmllint --nonet '" + file.string() + "'"))
        << nome;
  }
  // Compared with a literal, because here SerializarXml differs from xmllint, which would write
  // <e/>.
  EXPECT_EQ(SerializarXml(decl + "<r><e/><f a=\"1\"/></r>"), "<r><e></e><f a=\"1\"></f></r>");
}

// A signed element below the root inherits namespaces and xml: attributes that
// its canonical form must carry, as xmlsec1 computes it.
TEST_F(XmlSigner, ElementoInternoComEscopoHerdadoVerifica) {
  // Neither the two namespaces nor xml:lang is written on inf itself; all three come from raiz,
  // and leaving one out of the canonical form would change the digest.
  const std::string xml =
      "<raiz xmlns=\"urn:x\" xmlns:p=\"urn:p\" xml:lang=\"pt\"><p:cab>c</p:cab><inf Id=\"I1\" "
      "p:tipo=\"1\"><p:a>1</p:a><b/></inf></raiz>";
  std::string assinado = ssl.Assinar(xml, "raiz", "inf");
  auto file = tmp.write("interno.xml", assinado);
  // The default namespace of raiz also applies to inf, so its qualified name here is urn:x:inf and
  // xmlsecAceita cannot be used.
  EXPECT_EQ(executar("xmlsec1 --verify --trusted-pem '" + (certificadosDeTeste() / "ca.pem").string() +
                     "' --id-attr:Id 'urn:x:inf' '" + file.string() + "' >/dev/null 2>&1"),
            0);
  std::string msg;
  EXPECT_TRUE(ssl.VerificarAssinatura(assinado, msg, "inf")) << msg;
}

TEST(SignatureTemplate, ReferenceIdAndSignatureTest) {
  // An empty attribute name stands for "Id". The search passes over the outer element, which has
  // no attributes, and over versao.
  EXPECT_EQ(ValorDoAtributoId("<a><infNFe versao=\"4.00\" Id=\"NFe123\">", ""), "NFe123");
  EXPECT_EQ(ValorDoAtributoId("<a x=\"1\"/>", ""), "");
  EXPECT_EQ(ValorDoAtributoId("<a ref=\"9\"/>", "ref"), "9");
  // An attribute that is absent gives an empty string, but one whose value has no quotes is an
  // error.
  EXPECT_THROW(ValorDoAtributoId("<a Id=1>", ""), EOrvaDFeException);
  // The test ignores case and matches the start of a name, so SIGNATURE and SignatureValue both
  // count as a signature.
  EXPECT_TRUE(ContemAssinaturaXml("<x><SIGNATURE/></x>"));
  EXPECT_TRUE(ContemAssinaturaXml("<x><SignatureValue/></x>"));
  EXPECT_FALSE(ContemAssinaturaXml("<x><Assinatura/></x>"));
  // The third argument goes into the start tag as it is, so it must bring its own leading space.
  std::string modelo = MontarModeloAssinatura("ID1", false, " Id=\"S1\"", dgstSHA512);
  EXPECT_TRUE(startsWith(modelo, "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\" Id=\"S1\"><SignedInfo>"));
  EXPECT_NE(modelo.find("xmlenc#sha512"), std::string::npos);
  // KeyInfo is left empty in the template; the certificate appears only in the signed text.
  EXPECT_TRUE(endsWith(modelo, "<KeyInfo></KeyInfo></Signature>"));
}

}  // namespace
}  // namespace talvora::fiscal
