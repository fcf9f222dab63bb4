// What a hostile or broken server could send in place of the authority's
// answer: texts that are not one well-formed XML document without a DTD, each
// made from the authority's real answer so that, read leniently, it would
// still carry that answer (an authorisation, say).
#pragma once

#include <functional>
#include <string_view>
#include <string>
#include <vector>

#include "platform/text.h"
#include "tests/fiscal/services/autoridade_teste.h"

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

// The first text of <tag>…</tag> in `corpo`, and `corpo` with every such
// text put as `novo`; unchanged without the tag.
inline std::string trocarTexto(const std::string& corpo, const std::string& tag, const std::string& novo) {
  const std::string abre = "<" + tag + ">", fecha = "</" + tag + ">";
  const size_t a = corpo.find(abre);
  const size_t b = a == std::string::npos ? a : corpo.find(fecha, a);
  if (b == std::string::npos) return corpo;
  const std::string velho = abre + corpo.substr(a + abre.size(), b - a - abre.size()) + fecha;
  std::string r = corpo;
  for (size_t p = r.find(velho); p != std::string::npos; p = r.find(velho, p + 1)) r.replace(p, velho.size(), abre + novo + fecha);
  return r;
}

// The answer about another document: every key it names, another issuer's
// (the 44 digits of one key, its CNPJ's last digits changed); a voiding's,
// the next number.
inline std::string deOutroDocumento(const std::string& corpo) {
  const std::string chave = entre(corpo, "<chNFe>", "</chNFe>");
  if (chave.size() == 44) {
    std::string outra = chave;
    outra[19] = outra[19] == '9' ? '8' : static_cast<char>(outra[19] + 1);
    std::string r = corpo;
    for (size_t p = r.find(chave); p != std::string::npos; p = r.find(chave, p + 1)) r.replace(p, 44, outra);
    return r;
  }
  const std::string ini = entre(corpo, "<nNFIni>", "</nNFIni>");
  if (ini.empty()) return corpo;
  const std::string seguinte = std::to_string(std::stoll(ini) + 1);
  return trocarTexto(trocarTexto(corpo, "nNFIni", seguinte), "nNFFin", seguinte);
}

// The group of the answer that settles a document (its protocol, the
// event's result, the voiding's result), twice.
inline std::string grupoDuplicado(const std::string& corpo) {
  for (const char* tag : {"protNFe", "retEvento", "infInut"}) {
    const std::string abre = std::string("<") + tag, fecha = std::string("</") + tag + ">";
    const size_t a = corpo.find(abre);
    const size_t b = a == std::string::npos ? a : corpo.find(fecha, a);
    if (b == std::string::npos) continue;
    const std::string grupo = corpo.substr(a, b + fecha.size() - a);
    return corpo.substr(0, b + fecha.size()) + grupo + corpo.substr(b + fecha.size());
  }
  return corpo;
}

// `extra` put before (antes) or after the last cStat of the answer: the
// document's own status, in a protocol or a result.
inline std::string outroCStat(const std::string& corpo, bool antes) {
  const size_t a = corpo.rfind("<cStat>");
  if (a == std::string::npos) return corpo;
  const size_t b = corpo.find("</cStat>", a) + 8;
  const std::string extra = "<cStat>539</cStat>";
  return antes ? corpo.substr(0, a) + extra + corpo.substr(a) : corpo.substr(0, b) + extra + corpo.substr(b);
}

// Well-formed answers that are still not the authority's answer to the
// request: about another document, in another namespace or none, with a
// field twice or over its length. The last case is the answer itself, the
// control every other is measured against.
inline const std::vector<RespostaHostil>& respostasAlheias() {
  static const std::string ns = "xmlns=\"http://www.portalfiscal.inf.br/nfe\"";
  static const std::vector<RespostaHostil> casos = {
      {"outra chave", deOutroDocumento},
      {"outro namespace",
       [](const std::string& c) { return replaceAll(c, ns, "xmlns=\"http://www.portalfiscal.inf.br/nfe/outro\""); }},
      {"sem namespace", [](const std::string& c) { return replaceAll(c, " " + ns, ""); }},
      {"cStat duplicado, o do documento primeiro", [](const std::string& c) { return outroCStat(c, false); }},
      {"cStat duplicado, o do documento depois", [](const std::string& c) { return outroCStat(c, true); }},
      {"protocolo duplicado", grupoDuplicado},
      {"motivo de 1 MB",
       [](const std::string& c) { return noMotivo(c, std::string(size_t{1} << 20, 'x')); }},
      {"protocolo de 200 dígitos",
       [](const std::string& c) { return trocarTexto(c, "nProt", std::string(200, '7')); }},
      {"controle", [](const std::string& c) { return c; }},
  };
  return casos;
}

}  // namespace talvora::fiscal::teste
