// What every import of a text file shares: reading its lines (files come from
// Windows installers in its code page or in UTF-8) and importing them line by
// line, so that a failure names its line and progress can be shown.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace talvora::app {

using TLinhasImportacao = std::vector<std::string>;

// The lines of an import file, in UTF-8: a UTF-8 byte-order mark is dropped,
// a line that is not UTF-8 is read as Windows-1252, a trailing "\r" is cut.
// A file that cannot be opened raises the platform's file error.
TLinhasImportacao lerArquivoImportacao(const std::filesystem::path& arquivo);
// The same for the bytes of a file already read.
TLinhasImportacao linhasImportacao(std::string_view conteudo);

// Runs `importar` (an entity's import, which skips the header line) once per
// data line of `linhas`, with the header and that line. The first failure ends
// it with an error that names the line number and its text. `progresso`, when
// given, is told the lines done of all after each one.
void importarPorLinha(const TLinhasImportacao& linhas, const std::function<void(const TLinhasImportacao&)>& importar,
                      const std::function<void(std::size_t feitas, std::size_t total)>& progresso = {});

// The data lines of an import file: those after the header that hold more
// than blanks (the entities skip blank lines).
std::size_t linhasDeDados(const TLinhasImportacao& linhas);
// What an import says at its end: how many records it stored, or, for a file
// with no data line, that it stored none and which file it read.
std::string mensagemImportacao(std::size_t registros, const std::filesystem::path& arquivo);

}  // namespace talvora::app
