// Single-byte code pages at the program's boundaries: Windows-1252 (files and
// the fiscal text filter) and the DOS pages of thermal printers (437, 850, 852,
// 860). Our own tables; a character a page cannot hold becomes "?".
#pragma once

#include <string>
#include <string_view>

namespace talvora {

enum class CodePage { Cp1252, Cp437, Cp850, Cp852, Cp860 };

std::string utf8ToCodePage(std::string_view utf8, CodePage page);
std::string codePageToUtf8(std::string_view bytes, CodePage page);

// UTF-8 text reduced to what Windows-1252 can hold ("€" stays, "✓" becomes "?").
std::string keepWindows1252(std::string_view utf8);

// The characters of `utf8` that Windows-1252 cannot hold, each once, in the
// order they first appear, separated by blanks ("≥ →"); empty when it holds
// them all.
std::string foraDoWindows1252(std::string_view utf8);

// What the user is told of a text of field `campo` (`onde` follows its name:
// " do item 2") that holds such `caracteres` (as foraDoWindows1252 gives
// them): the database's text columns (Windows-1252) would keep "?" in their
// place.
std::string textoForaDoWindows1252(const std::string& campo, const std::string& caracteres,
                                   const std::string& onde = "");

}  // namespace talvora
