/*
 * Checks how an XML declaration is recognised, removed and replaced by a single UTF-8 one. The
 * detection and removal functions run over the same inputs, and the normalising function is run
 * again on its own output.
 */
#include "platform/xml_declaracao.h"

#include <gtest/gtest.h>

namespace talvora {
namespace {

// Only a real declaration at the start counts. An encoding attribute on the root element or an
// xml-stylesheet instruction gives false and leaves the text whole, while a declaration without
// UTF-8 is still removed.
TEST(XmlDeclaracao, ReconheceQualquerGrafiaDaDeclaracao) {
  struct {
    const char* xml;
    bool utf8;
    const char* corpo;
  } const casos[] = {
      {R"(<?xml version="1.0" encoding="UTF-8"?><a/>)", true, "<a/>"},
      {"<?xml version='1.0' encoding='utf-8'?>\n<a/>", true, "<a/>"},
      {"\xEF\xBB\xBF <?XML version = \"1.0\" encoding = \"Utf-8\" ?><a/>", true, "<a/>"},
      {R"(<?xml version="1.0" encoding="ISO-8859-1"?><a/>)", false, "<a/>"},
      {R"(<?xml version="1.0"?><a/>)", false, "<a/>"},
      {R"(<a encoding="utf-8"/>)", false, R"(<a encoding="utf-8"/>)"},
      {R"(<?xml-stylesheet href="x"?><a/>)", false, R"(<?xml-stylesheet href="x"?><a/>)"},
      {"", false, ""},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(XmlDeclaraUtf8(c.xml), c.utf8) << c.xml;
    EXPECT_EQ(XmlSemDeclaracao(c.xml), c.corpo) << c.xml;
  }
}

TEST(XmlDeclaracao, FormaUtf8TemUmaSoDeclaracaoEEEstavel) {
  const std::string decl(kDeclaracaoXmlUtf8);
  struct {
    const char* xml;
    std::string esperado;
  } const casos[] = {
      {"<a>\xE7</a>", decl + "<a>ç</a>"},
      {" \r\n<a/>", decl + "<a/>"},
      {"<?xml version='1.0'?> <?xml version='1.0'?>\n<a/>", decl + "<a/>"},
      {"\x14<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a/>", decl + "<a/>"},
      // A byte-order mark after a blank or after the declaration must not end
      // up behind the new declaration, where no parser accepts it.
      {"\n\xEF\xBB\xBF<a/>", decl + "<a/>"},
      {"\xEF\xBB\xBF \xEF\xBB\xBF\r\n<?xml version='1.0'?>\xEF\xBB\xBF\n<a/>", decl + "<a/>"},
  };
  for (const auto& c : casos) {
    const std::string xml = XmlParaUtf8ComDeclaracao(c.xml);
    EXPECT_EQ(xml, c.esperado) << c.xml;
    // A second pass must change nothing: no second declaration, and no second conversion of the ç.
    EXPECT_EQ(XmlParaUtf8ComDeclaracao(xml), xml) << c.xml;
  }
}

}  // namespace
}  // namespace talvora
