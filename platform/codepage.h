// Single-byte code pages at the program's boundaries: Windows-1252 (files and
// the fiscal text filter) and the DOS pages of thermal printers (437, 850, 852,
// 860). Our own tables; a character a page cannot hold becomes "?".
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace talvora {

enum class CodePage { Cp1252, Cp437, Cp850, Cp852, Cp860 };

std::string utf8ToCodePage(std::string_view utf8, CodePage page);
std::string codePageToUtf8(std::string_view bytes, CodePage page);

// UTF-8 text reduced to what Windows-1252 can hold ("€" stays, "✓" becomes "?").
std::string keepWindows1252(std::string_view utf8);

// How a message names one character: a visible one as itself ("≥"), one the
// user cannot see or tell apart by what it is: "o caractere nulo (código 0)",
// "um caractere de controle (código 7)", "um caractere invisível (U+200B)",
// "um espaço especial (U+2009)", "um acento separado da letra (U+0301)",
// "um caractere de uso privado (U+E000)".
std::string nomeDoCaractere(char32_t c);

// A value as a message quotes it (between quotes the caller puts): what cannot
// be seen is named in brackets ("12[controle 7]", "3550308[tabulação]Campinas",
// "a[U+200B]b"), and a value longer than `maximo` characters (so shown) is cut
// to its first ones, "…" and its length ("XXXX… (5000 caracteres)"), so a
// message stays a few lines whatever it quotes.
std::string trechoLegivel(std::string_view texto, std::size_t maximo = 40);

// The characters of `utf8` that Windows-1252 cannot hold, each once, as a
// message names them: the visible ones as themselves, in the order they first
// appear and separated by blanks, then the others by what they are
// (nomeDoCaractere), the last joined by " e " ("≥ → e um caractere de controle
// (código 133)"); past a line or two of them, how many more ("… e mais 40").
// Empty when it holds them all.
std::string foraDoWindows1252(std::string_view utf8);

// The refusal of a text that holds such `caracteres` (as foraDoWindows1252
// gives them): `quem` names the text ("O campo \"Nome\""), `depois` says what
// to do once they are changed ("e grave de novo."):
// "O campo "Nome" tem um caractere que o banco de dados não guarda: ≥. Troque-o e grave de novo."
std::string recusaForaDoWindows1252(const std::string& quem, const std::string& caracteres, const std::string& depois);

// What the user is told of a text of field `campo` (`onde` follows its name:
// " do item 2") that holds such `caracteres`: the database's text columns
// (Windows-1252) would keep "?" in their place.
std::string textoForaDoWindows1252(const std::string& campo, const std::string& caracteres,
                                   const std::string& onde = "");

}  // namespace talvora
