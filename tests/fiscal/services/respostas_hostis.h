// What a hostile or broken server could send in place of the authority's
// answer: texts that are not one well-formed XML document without a DTD, each
// made from the authority's real answer so that, read leniently, it would
// still carry that answer (an authorisation, say).
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace talvora::fiscal::teste {

struct RespostaHostil {
  const char* nome;
  std::function<std::string(const std::string&)> alterar;  // the authority's answer, changed
};

// `texto` put at the end of the first reason (xMotivo) of `corpo`.
inline std::string noMotivo(const std::string& corpo, const std::string& texto) {
  const std::string fim = "</xMotivo>";
  const size_t p = corpo.find(fim);
  return p == std::string::npos ? corpo : corpo.substr(0, p) + texto + corpo.substr(p);
}

inline const std::vector<RespostaHostil>& respostasHostis() {
  static const std::vector<RespostaHostil> casos = {
      {"DOCTYPE antes do envelope", [](const std::string& c) { return "<!DOCTYPE soap:Envelope>" + c; }},
      {"DOCTYPE com entidade",
       [](const std::string& c) {
         return "<?xml version=\"1.0\"?>\n<!DOCTYPE soap:Envelope [<!ENTITY e \"&#60;x\">]>" + noMotivo(c, "&e;");
       }},
      {"DOCTYPE depois de um comentário",
       [](const std::string& c) { return "<!-- SEFAZ --><!DOCTYPE soap:Envelope [<!ENTITY e \"x\">]>" + c; }},
      {"DOCTYPE depois do envelope", [](const std::string& c) { return c + "<!DOCTYPE soap:Envelope>"; }},
      {"DOCTYPE dentro do corpo", [](const std::string& c) { return noMotivo(c, "<!DOCTYPE x>"); }},
      {"entidade não declarada", [](const std::string& c) { return noMotivo(c, " &xxe;"); }},
      {"CDATA não terminado antes de um DOCTYPE",
       [](const std::string& c) { return noMotivo(c, "<![CDATA[<!DOCTYPE x [<!ENTITY e \"y\">]>"); }},
      {"comentário não terminado antes de um DOCTYPE",
       [](const std::string& c) { return noMotivo(c, "<!-- <!DOCTYPE x [<!ENTITY e \"y\">]>"); }},
      {"comentário que nunca fecha", [](const std::string& c) { return noMotivo(c, "<!-- "); }},
      {"segunda raiz", [](const std::string& c) { return c + c; }},
      {"corpo truncado",
       [](const std::string& c) {
         const std::string fim = "</infProt>";
         const size_t p = c.find(fim);
         return p == std::string::npos ? c.substr(0, c.size() / 2) : c.substr(0, p + fim.size());
       }},
  };
  return casos;
}

}  // namespace talvora::fiscal::teste
