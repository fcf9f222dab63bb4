#include "fiscal/document/signature.h"

#include "platform/text.h"

namespace talvora::fiscal {

namespace {

constexpr const char* kC14N = "http://www.w3.org/TR/2001/REC-xml-c14n-20010315";
constexpr const char* kDsig = "http://www.w3.org/2000/09/xmldsig#";

std::string algoritmo(const std::string& uri) { return "Algorithm=\"" + uri + "\""; }

std::string escaparAtributo(std::string v) {
  v = replaceAll(v, "&", "&amp;");
  v = replaceAll(v, "<", "&lt;");
  v = replaceAll(v, "\"", "&quot;");
  return v;
}

// A URI read back from a signed document is the attribute's whole value ("#"
// included) and is written as it stands, so that a loaded event or voiding
// written again keeps a signature that verifies; otherwise it holds the digits
// of an NF-e's Id.
std::string referencia(const std::string& uri) { return uri.starts_with('#') ? uri : "#NFe" + uri; }

}  // namespace

void TSignature::Clear() {
  URI.clear();
  DigestValue.clear();
  SignatureValue.clear();
  X509Certificate.clear();
}

void TSignature::Assign(const TSignature& Source) {
  URI = Source.URI;
  DigestValue = Source.DigestValue;
  SignatureValue = Source.SignatureValue;
  X509Certificate = Source.X509Certificate;
}

bool TSignature::GerarXML() {
  const std::string dsig = kDsig;
  // Each writing starts afresh: the open-element path of the self-closing
  // elements and the alerts of earlier writings would otherwise pile up in a
  // document written again and again, and the result would report old alerts.
  TGeradorOpcoes opcoes = Gerador.Opcoes;
  opcoes.NivelIdentacao = 0;
  Gerador = TGerador();
  Gerador.Opcoes = opcoes;
  // The signing service fills the three values in place, so they are written
  // with start and end tags even when empty.
  Gerador.Opcoes.TagVaziaNoFormatoResumido = false;
  // The self-closing elements open no level; these items keep the indentation
  // of what follows them in step.
  Gerador.IgnorarTagIdentacao =
      "|Reference URI|SignatureMethod|Transform " + algoritmo(kC14N) + "|/Transforms|/Reference|";

  Gerador.wGrupo("Signature xmlns=\"" + dsig + "\"", "XS01");
  Gerador.wGrupo("SignedInfo", "XS02");
  Gerador.wGrupo("CanonicalizationMethod " + algoritmo(kC14N) + "/", "XS03");
  Gerador.wGrupo("SignatureMethod " + algoritmo(dsig + "rsa-sha1") + "/", "XS05");
  Gerador.wGrupo("Reference URI=\"" + escaparAtributo(referencia(URI)) + "\"", "XS07");
  Gerador.wGrupo("Transforms", "XS10");
  Gerador.wGrupo("Transform " + algoritmo(dsig + "enveloped-signature") + "/", "SX12");
  Gerador.wGrupo("Transform " + algoritmo(kC14N) + "/", "SX12");
  Gerador.wGrupo("/Transforms");
  Gerador.wGrupo("DigestMethod " + algoritmo(dsig + "sha1") + "/", "XS15");
  Gerador.wCampo(tcStr, "XS17", "DigestValue", 0, 999, 1, DigestValue, "Digest Value", false);
  Gerador.wGrupo("/Reference");
  Gerador.wGrupo("/SignedInfo");
  Gerador.wCampo(tcStr, "XS18", "SignatureValue", 0, 999, 1, SignatureValue, "Signature Value", false);
  Gerador.wGrupo("KeyInfo", "XS19");
  Gerador.wGrupo("X509Data", "XS20");
  Gerador.wCampo(tcStr, "XS21", "X509Certificate", 0, 999, 1, X509Certificate, "X509 Certificate", false);
  Gerador.wGrupo("/X509Data");
  Gerador.wGrupo("/KeyInfo");
  Gerador.wGrupo("/Signature");
  return Gerador.ListaDeAlertas.empty();
}

}  // namespace talvora::fiscal
