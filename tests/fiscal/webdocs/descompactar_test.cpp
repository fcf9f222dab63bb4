/*
 * Checks that DescompactarConteudo recognises zlib, gzip, ZIP and plain content from the bytes
 * alone and gives back the original text. The samples come from the helpers in compactar.h, and
 * the broken ones are those same samples cut or altered. Damaged content and content above the
 * size limit must both raise EDescompactar.
 */
#include "platform/descompactar.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/fiscal/webdocs/compactar.h"

namespace talvora {
namespace {

using namespace talvora::fiscal::teste;

const std::string kDocumento =
    "<resNFe versao=\"1.01\"><chNFe>35190211222333000181650010000000011000045671</chNFe>"
    "<xNome>Mercado São João</xNome></resNFe>";

TEST(DescompactarConteudo, EachFormByItsFirstBytes) {
  struct Caso {
    const char* nome;
    std::string conteudo;
  } casos[] = {
      {"zlib", zlibDe(kDocumento)},        {"gzip", gzipDe(kDocumento)},
      {"ZIP deflated", zipDe(kDocumento)}, {"ZIP stored", zipDe(kDocumento, true)},
      {"not compressed", kDocumento},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(DescompactarConteudo(c.conteudo), kDocumento);
  }
}

TEST(DescompactarConteudo, BrokenContentRaises) {
  std::string zip = zipDe(kDocumento);
  // Offset 8 of the local header is the low byte of the method; the high byte stays 0.
  zip[8] = 12;  // bzip2, which we do not take
  struct Caso {
    const char* nome;
    std::string conteudo;
  } casos[] = {
      {"zlib cut short", zlibDe(kDocumento).substr(0, 20)},
      {"gzip cut short", gzipDe(kDocumento).substr(0, 30)},
      {"zlib header then garbage", std::string("\x78\x9c", 2) + "not deflate at all"},
      {"ZIP header only", zipDe(kDocumento).substr(0, 20)},
      {"ZIP entry cut short", zipDe(kDocumento).substr(0, 50)},
      {"ZIP of another method", zip},
  };
  // With content starting at offset 37, a cut at 20 falls inside the ZIP header and a cut at 50
  // leaves 13 bytes of deflated data.
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    EXPECT_THROW(DescompactarConteudo(c.conteudo), EDescompactar);
  }
}

TEST(DescompactarConteudo, StopsAtTheSizeLimit) {
  const std::string grande(1 << 20, 'a');
  for (const std::string& bomba : {zlibDe(grande), gzipDe(grande), zipDe(grande)}) {
    EXPECT_LT(bomba.size(), 8000u);
    EXPECT_THROW(DescompactarConteudo(bomba, 64 * 1024), EDescompactar);
    // The limit is inclusive: content of exactly that size still passes.
    EXPECT_EQ(DescompactarConteudo(bomba, grande.size()).size(), grande.size());
  }
  // A stored entry expands nothing, but the limit applies to it as well.
  EXPECT_THROW(DescompactarConteudo(zipDe(grande, true), 64 * 1024), EDescompactar);
}

}  // namespace
}  // namespace talvora
