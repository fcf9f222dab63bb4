/*
 * Checks the conversions between UTF-8 and the single-byte code pages, the Portuguese messages
 * about characters Windows-1252 cannot hold, and the UTF-8 helpers for case, accents, length and
 * validity. Most conversions run from tables, one row feeding both directions. The refusal message
 * is made in two steps: foraDoWindows1252 lists a value's offending characters, and
 * textoForaDoWindows1252 puts that list in a sentence naming the field.
 */
#include "platform/codepage.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/unicode.h"

namespace talvora {
namespace {

struct ByteCase {
  const char* name;
  CodePage page;
  const char* utf8;
  const char* bytes;
};

TEST(CodePage, KnownBytesBothWays) {
  const ByteCase cases[] = {
      {"c-cedilla 850", CodePage::Cp850, "ç", "\x87"},
      {"euro 850 unmappable", CodePage::Cp850, "€", "?"},
      {"euro 1252", CodePage::Cp1252, "€", "\x80"},
      {"ordinal 850", CodePage::Cp850, "º", "\xA7"},
      {"E acute 850", CodePage::Cp850, "É", "\x90"},
      {"A tilde 850", CodePage::Cp850, "Ã", "\xC7"},
      {"A tilde 860", CodePage::Cp860, "Ã", "\x8E"},
      {"A tilde 437 unmappable", CodePage::Cp437, "Ã", "?"},
      {"box drawing 437", CodePage::Cp437, "═", "\xCD"},
      {"l stroke 852", CodePage::Cp852, "ł", "\x88"},
      {"ascii untouched", CodePage::Cp850, "Mesa 12 <n>", "Mesa 12 <n>"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8ToCodePage(c.utf8, c.page), c.bytes) << c.name;
    // "?" stands in for a character the page lacks, so the way back is lost: decoding it gives "?"
    // and not the original "€" or "Ã".
    if (std::string(c.bytes) != "?") {
      EXPECT_EQ(codePageToUtf8(c.bytes, c.page), c.utf8) << c.name;
    }
  }
}

TEST(CodePage, EveryByteRoundTrips) {
  for (CodePage p : {CodePage::Cp1252, CodePage::Cp437, CodePage::Cp850, CodePage::Cp852, CodePage::Cp860}) {
    for (int b = 0; b < 256; ++b) {
      // Built by count, not from a C string, so that byte 0 is a text of one character and not an
      // empty one.
      std::string byte(1, static_cast<char>(b));
      ASSERT_EQ(utf8ToCodePage(codePageToUtf8(byte, p), p), byte) << static_cast<int>(p) << " " << b;
    }
  }
}

TEST(CodePage, Windows1252FilterAndBrokenUtf8) {
  // "€" stays because Windows-1252 has it at 0x80; the check mark has no place there and becomes a
  // single "?", though it takes three bytes in UTF-8.
  EXPECT_EQ(keepWindows1252("Pão € ✓"), "Pão € ?");
  EXPECT_EQ(utf8ToCodePage("a\xC3", CodePage::Cp1252), "a?");  // truncated sequence
}

// What a refusal says of a text: each character it names by what it is, so
// an invisible one is not quoted as nothing, and a long value cut to a start
// one can read, with its length.
TEST(TextoDeRecusa, NamesWhatCannotBeSeenAndCutsALongValue) {
  const struct {
    const char* nome;
    std::string texto;
    std::string fora;    // foraDoWindows1252
    std::string trecho;  // trechoLegivel
  } casos[] = {
      {"all held", "Açaí € – ÿ", "", "Açaí € – ÿ"},
      {"visible ones, once each", "Peso ≥ 2 → 3 ≥", "≥ →", "Peso ≥ 2 → 3 ≥"},
      {"an emoji", "Campinas \U0001F600", "\U0001F600", "Campinas \U0001F600"},
      {"a C1 control, invisible when quoted", "Nome\u0085", "um caractere de controle (código 133)",
       "Nome[controle 133]"},
      {"a C0 control is held, and shown when quoted", std::string("12\a"), "", "12[controle 7]"},
      {"a tab quoted", "3550308\tCampinas", "", "3550308[tabulação]Campinas"},
      {"a zero-width space", "a\u200Bb", "um caractere invisível (U+200B)", "a[U+200B]b"},
      {"a thin space", "10\u2009kg", "um espaço especial (U+2009)", "10\u2009kg"},
      {"an accent apart from its letter", "Jose\u0301", "um acento separado da letra (U+0301)", "Jose\u0301"},
      {"a private-use character", "\uE000", "um caractere de uso privado (U+E000)", "[U+E000]"},
      {"visible ones first, then the named ones", "≥\u200B→\u0085",
       "≥ →, um caractere invisível (U+200B) e "
       "um caractere de controle (código 133)",
       "≥[U+200B]→[controle 133]"},
      {"a long value", std::string(5000, '9'), "", std::string(40, '9') + "… (5000 caracteres)"},
      {"a long value of named characters", std::string(30, '\a'), "",
       "[controle 7][controle 7][controle 7]… (30 caracteres)"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(foraDoWindows1252(c.texto), c.fora);
    EXPECT_EQ(trechoLegivel(c.texto), c.trecho);
  }
  EXPECT_EQ(nomeDoCaractere(0), "o caractere nulo (código 0)");

  // One character, or several; a text of a thousand different ones is named in a line or two.
  EXPECT_EQ(textoForaDoWindows1252("Nome", foraDoWindows1252("Peso ≥ 2")),
            "O campo \"Nome\" tem um caractere que o banco de dados não guarda: ≥. Troque-o e grave de novo.");
  EXPECT_EQ(textoForaDoWindows1252("Nome", foraDoWindows1252("a\u0085")),
            "O campo \"Nome\" tem um caractere que o banco de dados não guarda: um caractere de controle (código 133). "
            "Troque-o e grave de novo.");
  EXPECT_EQ(
      textoForaDoWindows1252("Nome", foraDoWindows1252("≥ →"), " do item 2"),
      "O campo \"Nome\" do item 2 tem caracteres que o banco de dados não guarda: ≥ →. Troque-os e grave de novo.");
  std::u32string mil;
  // Each of these characters takes three bytes in UTF-8, so naming all thousand would need over
  // 3000 bytes against the 120 allowed below.
  for (char32_t c = 0x4E00; c < 0x4E00 + 1000; ++c) mil += c;
  const std::string lista = foraDoWindows1252(utf8Encode(mil));
  EXPECT_LE(lista.size(), 120u);
  EXPECT_THAT(lista, ::testing::StartsWith("\u4E00 \u4E01 "));
  // The number counts the characters left out: 900 to 999 of the thousand, so at least one is
  // still named.
  EXPECT_THAT(lista, ::testing::MatchesRegex(".* e mais 9[0-9][0-9]"));
}

TEST(Unicode, CaseAndFolding) {
  EXPECT_EQ(unicodeUpper("São Paulo"), "SÃO PAULO");
  EXPECT_EQ(unicodeLower("AÇÚCAR"), "açúcar");
  EXPECT_EQ(unicodeUpper("ÿ ł"), "Ÿ Ł");
  EXPECT_EQ(foldAccents("Ação à Vista, PÃO"), "Acao a Vista, PAO");
  // Characters are counted, not bytes: "Ação" takes six bytes.
  EXPECT_EQ(utf8Length("Ação"), 4u);
  EXPECT_EQ(utf8Left("Ação", 2), "Aç");
  // Six characters in seven bytes: four spaces fill the width of 10, where counting bytes would
  // give three.
  EXPECT_EQ(utf8AlinharADireita("Cartão", 10), "    Cartão");
  // A text already wider than the column comes back whole, never cut.
  EXPECT_EQ(utf8AlinharADireita("Dinheiro em espécie", 10), "Dinheiro em espécie");
  EXPECT_TRUE(isValidUtf8("Ação"));
  // These are the Windows-1252 bytes of "çã". In UTF-8, 0xE7 opens a three-byte sequence and 0xE3
  // cannot continue it.
  EXPECT_FALSE(isValidUtf8("A\xE7\xE3o"));
  // Plain text is looked at eight bytes at a time: what follows it, or a
  // character cut by the eighth byte, is still checked.
  EXPECT_TRUE(isValidUtf8("ABCDEFGHIJKLMNOP"));
  // Seven plain letters put the two bytes of "Ç" at positions eight and nine, across the edge of
  // the first block.
  EXPECT_TRUE(isValidUtf8("ABCDEFGÇÃO ABCDEFGH"));
  EXPECT_FALSE(isValidUtf8("ABCDEFGHIJKLMNOP\xE7"));
  EXPECT_FALSE(isValidUtf8("ABCDEFG\xC3"));
  // The literal is split because a hex escape takes every hex digit after it: joined, the "A" to
  // "F" would be read as part of \xC3.
  EXPECT_FALSE(isValidUtf8("ABCDEFGHIJKLMNO\xC3" "ABCDEFGH"));
}

}  // namespace
}  // namespace talvora
