// Text routines of the enveloped XML signature: the Signature template the
// signer fills in, the id that its Reference points to, and a quick test for a
// signature in a text.
#pragma once

#include <string>

#include "fiscal/services/ssl_types.h"

namespace talvora::fiscal {

inline constexpr const char* kXmlDSigNamespace = "http://www.w3.org/2000/09/xmldsig#";

// The Signature element with empty DigestValue, SignatureValue (and X509Certificate),
// in one line. idSignature is copied verbatim into the start tag (" Id=\"...\"" or "").
std::string MontarModeloAssinatura(const std::string& uri, bool addX509Data, const std::string& idSignature,
                                   TSSLDgst digest);

// Value of the first idAttr attribute ("Id" when empty) of the text; "" when none.
std::string ValorDoAtributoId(const std::string& conteudoXML, const std::string& idAttr);

// True when the text holds "<signature" in any letter case.
bool ContemAssinaturaXml(const std::string& conteudoXML);

}  // namespace talvora::fiscal
