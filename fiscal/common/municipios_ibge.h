// Look-ups in the municipality files "MunIBGE-UF<state code>.txt": one line per
// municipality, the 7-digit code in columns 1 to 7, a separator, the name from
// column 9 on (upper case, without accents).
#pragma once

#include <string>

namespace talvora::fiscal {

// The folder of the files; an empty folder means "MunIBGE" beside the program.
std::string ArquivoMunicipiosIBGE(const std::string& uf, const std::string& pasta);

// The name in the first line that holds the code's digits; empty when the file
// is missing or no line holds them.
std::string LerNomeMunicipioIBGE(const std::string& uf, int codigo, const std::string& pasta);
// The code of the first line whose name starts with `nome` (accents and case
// ignored); 0 when the file is missing or no line matches.
int LerCodigoMunicipioIBGE(const std::string& nome, const std::string& uf, const std::string& pasta);

}  // namespace talvora::fiscal
