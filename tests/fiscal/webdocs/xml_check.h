// Shared by the request and answer tests: an access key, the alerts of a
// generator, counting a piece of text, the schema verdict of xmllint (offline) on a written request, and
// the fixed time zone every written date-time follows.
#pragma once

#include <cstdio>
#include <string>

#include "fiscal/document/fiscal_util.h"
#include "fiscal/document/gerador.h"
#include "tests/support/temp_dir.h"

namespace talvora::fiscal::teste {

// A key whose check digit holds.
inline const char* const kChave = "35190211222333000181650010000000011000045671";
inline const std::string kDeclaracao = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

// True when some alert of the generator contains `texto`.
inline bool temAlerta(const TGerador& g, const std::string& texto) {
  for (const std::string& a : g.ListaDeAlertas)
    if (a.find(texto) != std::string::npos) return true;
  return false;
}

// How many times `parte` stands in `texto` (overlaps counted).
inline size_t ocorrencias(const std::string& texto, const std::string& parte) {
  size_t n = 0;
  for (size_t p = texto.find(parte); p != std::string::npos; p = texto.find(parte, p + 1)) ++n;
  return n;
}

// "" when the text passes the schema, xmllint's messages otherwise.
inline std::string validarComSchema(const std::string& xml, const std::string& schema) {
  testing::TempDir dir;
  const std::string arquivo = dir.write("pedido.xml", xml).string();
  const std::string comando =
      "xmllint --noout --nonet --schema '" TALVORA_SCHEMA_DIR "/" + schema + "' '" + arquivo + "' 2>&1";
  std::string saida;
  FILE* p = popen(comando.c_str(), "r");
  if (!p) return "xmllint did not start";
  char buf[512];
  while (fgets(buf, sizeof buf, p)) saida += buf;
  return pclose(p) == 0 ? "" : saida;
}

// Puts the shared offset setting at a fixed "-03:00" for the test's lifetime.
class FusoFixo {
 public:
  FusoFixo() {
    anterior_.Assign(TimeZoneConf());
    TimeZoneConf().setModoDeteccao(TTimeZoneModoDeteccao::tzManual);
    TimeZoneConf().setTimeZoneStr("-03:00");
  }
  ~FusoFixo() { TimeZoneConf().Assign(anterior_); }

 private:
  TTimeZoneConf anterior_;
};

}  // namespace talvora::fiscal::teste
