// Small text routines of the web-service calls: splitting a service address and
// cutting elements out of a SOAP answer. Answers come from outside, so these
// never assume well-formed XML: a missing or broken element gives "".
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace talvora::fiscal {

struct TEnderecoUrl {
  std::string Protocolo;  // as written; "http" when the address has none
  std::string Host;       // an IPv6 address keeps its brackets
  std::string Porta;      // as written; "443" for https and "80" otherwise when absent
  std::string Caminho;    // path with its query, always beginning with "/"
};

// User and password before "@" and a fragment after "#" are dropped.
TEnderecoUrl DecomporEnderecoUrl(std::string_view url);

// For each name in order, the content of the first element of that name (letter
// case ignored), or of the first "NS2:" + name element; the first one that is not
// empty once trimmed wins, trimmed. "" when none.
std::string PrimeiraTagPreenchida(const std::vector<std::string>& tags, std::string_view xml);

// The content of the first element named exactly `tag` (prefix included), as it
// stands; "" when there is none or it does not close.
std::string ConteudoDaTagSoap(std::string_view xml, std::string_view tag);

}  // namespace talvora::fiscal
