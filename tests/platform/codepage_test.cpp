#include "platform/codepage.h"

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
    if (std::string(c.bytes) != "?") {
      EXPECT_EQ(codePageToUtf8(c.bytes, c.page), c.utf8) << c.name;
    }
  }
}

TEST(CodePage, EveryByteRoundTrips) {
  for (CodePage p : {CodePage::Cp1252, CodePage::Cp437, CodePage::Cp850, CodePage::Cp852, CodePage::Cp860}) {
    for (int b = 0; b < 256; ++b) {
      std::string byte(1, static_cast<char>(b));
      ASSERT_EQ(utf8ToCodePage(codePageToUtf8(byte, p), p), byte) << static_cast<int>(p) << " " << b;
    }
  }
}

TEST(CodePage, Windows1252FilterAndBrokenUtf8) {
  EXPECT_EQ(keepWindows1252("Pão € ✓"), "Pão € ?");
  EXPECT_EQ(utf8ToCodePage("a\xC3", CodePage::Cp1252), "a?");  // truncated sequence
}

TEST(Unicode, CaseAndFolding) {
  EXPECT_EQ(unicodeUpper("São Paulo"), "SÃO PAULO");
  EXPECT_EQ(unicodeLower("AÇÚCAR"), "açúcar");
  EXPECT_EQ(unicodeUpper("ÿ ł"), "Ÿ Ł");
  EXPECT_EQ(foldAccents("Ação à Vista, PÃO"), "Acao a Vista, PAO");
  EXPECT_EQ(utf8Length("Ação"), 4u);
  EXPECT_EQ(utf8Left("Ação", 2), "Aç");
  EXPECT_EQ(utf8AlinharADireita("Cartão", 10), "    Cartão");
  EXPECT_EQ(utf8AlinharADireita("Dinheiro em espécie", 10), "Dinheiro em espécie");
  EXPECT_TRUE(isValidUtf8("Ação"));
  EXPECT_FALSE(isValidUtf8("A\xE7\xE3o"));
  // Plain text is looked at eight bytes at a time: what follows it, or a
  // character cut by the eighth byte, is still checked.
  EXPECT_TRUE(isValidUtf8("ABCDEFGHIJKLMNOP"));
  EXPECT_TRUE(isValidUtf8("ABCDEFGÇÃO ABCDEFGH"));
  EXPECT_FALSE(isValidUtf8("ABCDEFGHIJKLMNOP\xE7"));
  EXPECT_FALSE(isValidUtf8("ABCDEFG\xC3"));
  EXPECT_FALSE(isValidUtf8("ABCDEFGHIJKLMNO\xC3" "ABCDEFGH"));
}

}  // namespace
}  // namespace talvora
