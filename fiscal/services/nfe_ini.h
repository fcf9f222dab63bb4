// The document tree as an INI text: one section per group, numbered sections for
// the lists, one key per field. The reader also takes the older descriptive keys
// ("Razao", "ValorBase" ...) that integrations still send; numbers and dates are
// pt-BR texts whatever the machine's locale. Kept apart from the document list so
// the format can be read and written, and fuzzed, without a component.
#pragma once

#include <string>

#include "fiscal/document/nfe.h"

namespace talvora::fiscal {

// What a key that the text leaves out falls back to when the component decides it.
struct TPadroesIniNFe {
  std::string versao = "4.00";
  TfscTipoAmbiente tpAmb = taHomologacao;
  TfscTipoEmissao tpEmis = teNormal;
};

// The text with CR LF line ends and no blank line. Raises EOrvaNFeException when a
// list holds more entries than its three-digit section numbers can tell apart.
std::string EscreverIniNFe(const TNFe& nfe);

// Reads the INI text (already decoded) into the tree, appending list entries.
// A strict integer or a date that does not convert raises EConvertError naming
// the section, the key and the value; the tree keeps what was read before.
void LerIniNFe(TNFe& nfe, const std::string& texto, const TPadroesIniNFe& padroes);

// The text of a value that is either the INI text itself or the name of a file
// holding it: a single line that names an existing file is read from it, any other
// value has each "\x" and two hexadecimal digits replaced by that character.
std::string CarregarIniDeArquivoOuConteudo(const std::string& AIniString);

}  // namespace talvora::fiscal
