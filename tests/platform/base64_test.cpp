/*
 * Pins the byte and text helpers: Base64 both ways, upper-case hexadecimal, and a keyed scrambling
 * that undoes itself when the same key is applied again.
 */
#include "platform/base64.h"

#include <gtest/gtest.h>

#include "platform/scramble.h"

namespace talvora {
namespace {

TEST(Base64, RoundTripsEveryPaddingLength) {
  struct Case {
    std::string bytes, base64;
  } cases[] = {
      {"", ""},        {"f", "Zg=="},        {"fo", "Zm8="},
      {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {std::string("\0\xff\x10", 3), "AP8Q"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BytesParaBase64(c.bytes), c.base64) << c.base64;
    EXPECT_EQ(Base64ParaBytes(c.base64), c.bytes) << c.base64;
  }
}

TEST(Base64, DecodingSkipsLineBreaksAndForeignCharacters) {
  EXPECT_EQ(Base64ParaBytes("Zm9v\r\nYmFy\n"), "foobar");
  EXPECT_EQ(Base64ParaBytes(" Zm 9v*"), "foo");
}

TEST(HexMaiusculo, TwoUpperCaseDigitsPerByteLeadingZerosKept) {
  // The length 4 is given because the third byte is zero: built from the bare literal, the string
  // would end after 0x1B and give only "0A1B".
  EXPECT_EQ(BytesParaHexMaiusculo(std::string("\x0a\x1b\x00\xff", 4)), "0A1B00FF");
}

TEST(EmbaralharComChave, SameCallWithSameKeyRestoresTheText) {
  const std::string secret = "s3nh@ forte çõ";
  std::string scrambled = EmbaralharComChave(secret, "101112345");
  EXPECT_NE(scrambled, secret);
  EXPECT_EQ(EmbaralharComChave(scrambled, "101112345"), secret);
  EXPECT_NE(EmbaralharComChave(secret, "101112346"), scrambled);
}

}  // namespace
}  // namespace talvora
