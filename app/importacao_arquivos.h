// What every import of a text file shares: reading its lines (files come from
// Windows installers in its code page or in UTF-8), checking that they are
// text, and running an entity's import of them in one transaction with the
// message that says what it stored.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "registry/importacao.h"

namespace talvora::app {

using TLinhasImportacao = std::vector<std::string>;

// The lines of an import file, in UTF-8: a UTF-8 byte-order mark is dropped,
// a line that is not UTF-8 is read as Windows-1252, a trailing "\r" is cut.
// Bytes that are no text in either (a NUL, as a UTF-16 file holds, another
// control character, a UTF-16 or UTF-32 byte-order mark) raise EImportacao
// naming their line, and nothing is read. A file that cannot be opened raises
// the platform's file error.
TLinhasImportacao lerArquivoImportacao(const std::filesystem::path& arquivo);
// The same for the bytes of a file already read.
TLinhasImportacao linhasImportacao(std::string_view conteudo);

// Reads and checks `arquivo` whole, then runs `importar` (an entity's import,
// which reads every line before it stores any) in one transaction: whatever
// `importar` did before a failure (the clearing of a table above all) is
// undone. A refused file raises std::runtime_error naming the file and the
// line; EAbort (the entity showed its own message) passes through.
TResultadoImportacao importarArquivo(
    const std::filesystem::path& arquivo,
    const std::function<TResultadoImportacao(const TLinhasImportacao& linhas)>& importar);

// What an import says at its end: the rows it stored and, when it skipped
// lines missing a field, how many and the first of them.
std::string mensagemImportacao(const TResultadoImportacao& resultado);

}  // namespace talvora::app
