// The enveloped XML signature of a fiscal document: the values a signed
// document carries, and the Signature element written either as the empty
// template that the signing service fills or with those values.
#pragma once

#include <string>

#include "fiscal/document/gerador.h"

namespace talvora::fiscal {

class TSignature {
 public:
  TGerador Gerador;
  // The digits of the signed element's Id (without its "NFe" prefix); after a
  // signed document is read, the Reference attribute's whole value, "#" first.
  std::string URI;
  std::string DigestValue;
  std::string SignatureValue;
  std::string X509Certificate;

  void Clear();
  // Every value but the generator.
  void Assign(const TSignature& Source);
  // Writes the element into Gerador.ArquivoFormatoXML, replacing what was there;
  // true while the generator holds no alert.
  bool GerarXML();
};

}  // namespace talvora::fiscal
