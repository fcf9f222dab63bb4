# Writes a C++ source that holds the bytes of INPUT as the array SYMBOL, so a
# resource file travels inside the program. Run with cmake -P at build time.
file(READ "${INPUT}" bytes HEX)
string(LENGTH "${bytes}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," body "${bytes}")
string(REGEX REPLACE "((0x..,){16})" "\\1\n" body "${body}")
file(WRITE "${OUTPUT}" "// Generated from ${INPUT}; do not edit.\n#include <cstddef>\n\nnamespace talvora::fiscal::recursos {\n\nextern const unsigned char ${SYMBOL}[] = {\n${body}0x00};\nextern const std::size_t ${SYMBOL}Size = ${size};\n\n}  // namespace talvora::fiscal::recursos\n")
