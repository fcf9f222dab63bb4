// What every request document to the tax authority shares: the root element
// with the NF-e namespace and the layout version.
#pragma once

#include <string>

#include "fiscal/document/gerador.h"

namespace talvora::fiscal {

inline constexpr const char* kNamespaceNFe = "http://www.portalfiscal.inf.br/nfe";

// Opens `nome` (a request root, or an evento inside a batch) with its own xmlns.
inline void AbrirGrupoNFe(TGerador& gerador, const std::string& nome, const std::string& versao) {
  gerador.wGrupo(nome + " xmlns=\"" + kNamespaceNFe + "\" versao=\"" + versao + "\"");
}

}  // namespace talvora::fiscal
