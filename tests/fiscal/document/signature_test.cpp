/*
 * Checks the Signature element that TSignature writes from its URI, digest, signature value and
 * certificate. The tests compare the generator's text with the one built by assinatura, and use
 * fixed strings as values, so no signing takes place. Several call GerarXML repeatedly on one
 * object, because output, alerts and indentation level must start afresh on each run. The result
 * is false when a run raises an alert, even though the text is still written.
 */
#include "fiscal/document/signature.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/text.h"

namespace talvora::fiscal {
namespace {

// Puts "#NFe" before uri, so it suits bare keys only. Empty values give an opening and a closing
// tag, not a self-closed one, and the comparison relies on that.
std::string assinatura(const std::string& uri, const std::string& digest, const std::string& valor,
                       const std::string& certificado) {
  return "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo>"
         "<CanonicalizationMethod Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/>"
         "<SignatureMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#rsa-sha1\"/>"
         "<Reference URI=\"#NFe" +
         uri +
         "\"><Transforms>"
         "<Transform Algorithm=\"http://www.w3.org/2000/09/xmldsig#enveloped-signature\"/>"
         "<Transform Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/></Transforms>"
         "<DigestMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#sha1\"/>"
         "<DigestValue>" +
         digest +
         "</DigestValue></Reference></SignedInfo>"
         "<SignatureValue>" +
         valor +
         "</SignatureValue>"
         "<KeyInfo><X509Data><X509Certificate>" +
         certificado + "</X509Certificate></X509Data></KeyInfo></Signature>";
}

const char* const kChaveAssinatura = "35190211222333000181650010000000011000045671";

TEST(Signature, TemplateForTheSigner) {
  TSignature s;
  s.URI = kChaveAssinatura;
  // Digest, signature and certificate are still empty at this point, and that must raise no alert.
  EXPECT_TRUE(s.GerarXML());
  EXPECT_EQ(s.Gerador.ArquivoFormatoXML, assinatura(kChaveAssinatura, "", "", ""));
}

TEST(Signature, SignedValuesReplaceEarlierOutput) {
  TSignature s;
  s.URI = kChaveAssinatura;
  s.GerarXML();
  s.DigestValue = "q83KAXwhB4DIUbeI4zcfkUPKzHs=";
  s.SignatureValue = "c2lnbmF0dXJl";
  s.X509Certificate = "Y2VydGlmaWNhZG8=";
  EXPECT_TRUE(s.GerarXML());
  EXPECT_EQ(s.Gerador.ArquivoFormatoXML,
            assinatura(kChaveAssinatura, "q83KAXwhB4DIUbeI4zcfkUPKzHs=", "c2lnbmF0dXJl", "Y2VydGlmaWNhZG8="));

  TSignature copia;
  copia.Assign(s);
  EXPECT_EQ(copia.X509Certificate, s.X509Certificate);
  // Assign carries the values over but not the text already generated from them.
  EXPECT_TRUE(copia.Gerador.ArquivoFormatoXML.empty());
  copia.Clear();
  EXPECT_TRUE(copia.URI.empty() && copia.DigestValue.empty() && copia.X509Certificate.empty());
}

// What a reader stores is the attribute's whole value, written back unchanged.
TEST(Signature, ReferenceReadBackIsWrittenAsItStands) {
  TSignature s;
  // Already starts with "#", so it must be written without the "#NFe" that a bare key receives.
  s.URI = "#ID1101113519021122233300018165001000000001100004567101";
  s.GerarXML();
  EXPECT_NE(
      s.Gerador.ArquivoFormatoXML.find("<Reference URI=\"#ID1101113519021122233300018165001000000001100004567101\">"),
      std::string::npos);
}

TEST(Signature, LongCertificateIsWrittenWholeWithAnAlert) {
  TSignature s;
  s.URI = kChaveAssinatura;
  // Longer than the generator accepts without an alert; the value must nevertheless come out
  // uncut.
  s.X509Certificate = std::string(1200, 'A');
  EXPECT_FALSE(s.GerarXML());
  EXPECT_NE(s.Gerador.ArquivoFormatoXML.find(std::string(1200, 'A')), std::string::npos);
  ASSERT_EQ(s.Gerador.ListaDeAlertas.size(), 1u);
  EXPECT_NE(s.Gerador.ListaDeAlertas[0].find("X509Certificate(X509 Certificate) - Tamanho maior que o máximo"),
            std::string::npos);

  // Written again, it reports its own alert once, with the same element path.
  const std::string primeiroAlerta = s.Gerador.ListaDeAlertas[0];
  // A list that was not emptied would now hold two alerts, and an element path left over from the
  // first run would change the alert's text.
  s.GerarXML();
  EXPECT_EQ(s.Gerador.ListaDeAlertas, std::vector<std::string>{primeiroAlerta});
  s.X509Certificate = "QUJD";
  EXPECT_TRUE(s.GerarXML());
}

TEST(Signature, IndentedTemplateClosesEveryLevel) {
  TSignature s;
  s.Gerador.Opcoes.IdentarXML = true;
  s.URI = kChaveAssinatura;
  s.GerarXML();
  // The second run shows that the first one left no indentation behind: the root must again start
  // at column zero.
  s.GerarXML();
  const std::string& xml = s.Gerador.ArquivoFormatoXML;
  EXPECT_EQ(s.Gerador.Opcoes.NivelIdentacao, 0);
  EXPECT_TRUE(startsWith(xml, "<Signature xmlns="));
  EXPECT_TRUE(endsWith(xml, "\r\n</Signature>\r\n"));
  // Taking out the line ends and the three-space steps must leave the unindented text. This works
  // because none of the values contains either.
  EXPECT_EQ(replaceAll(replaceAll(xml, "\r\n", ""), "   ", ""), assinatura(kChaveAssinatura, "", "", ""));
}

}  // namespace
}  // namespace talvora::fiscal
