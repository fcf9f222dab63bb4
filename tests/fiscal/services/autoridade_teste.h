// A state authority on the HTTPS test server. It checks each request as a real
// one would (namespace of the SOAP elements, the request against its schema,
// the signature), answers each service from its own queue of answers, each
// made from the request (so a protocol carries the key and digest sent), and
// checks each answer against its own schema.
#pragma once

#include <algorithm>
#include <cmath>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/base64.h"
#include "platform/descompactar.h"
#include "platform/text.h"
#include "tests/fiscal/services/servidor_https_teste.h"
#include "tests/fiscal/services/test_certificates.h"
#include "tests/support/temp_dir.h"

namespace talvora::fiscal::teste {

using talvora::testing::RequisicaoRecebida;
using talvora::testing::RespostaTeste;

inline const std::string kNs = "http://www.portalfiscal.inf.br/nfe";
inline const std::string kRecibo = "351000000000001";
inline const std::string kDhRecbto = "2026-03-04T05:06:07-03:00";
// The authority's protocols have 17 digits, as today's authorities issue
// them (a limit of 15 anywhere loses them): the document's and the event's.
inline const std::string kProtocolo = "13526000000000001";
inline const std::string kProtocoloEvento = "13526000000000002";

inline std::string entre(const std::string& texto, const std::string& de, const std::string& ate) {
  const size_t a = texto.find(de);
  if (a == std::string::npos) return {};
  const size_t b = texto.find(ate, a + de.size());
  return b == std::string::npos ? std::string() : texto.substr(a + de.size(), b - a - de.size());
}

// The text of the first <tag>…</tag> of a document; "" when it has none.
inline std::string textoEntre(const std::string& xml, const std::string& tag) {
  return entre(xml, "<" + tag + ">", "</" + tag + ">");
}

// An amount of the document ("12.34") in cents; 0 for a field left out.
inline long long centavosXml(const std::string& texto) {
  if (texto.empty()) return 0;
  return std::llround(std::stod(texto) * 100);
}

inline std::string protocolo(const std::string& chave, const std::string& digVal, int cStat = 100,
                             const std::string& nProt = kProtocolo) {
  return "<protNFe versao=\"4.00\"><infProt><tpAmb>2</tpAmb><verAplic>SP_NFCE_PL_009_V400</verAplic><chNFe>" + chave +
         "</chNFe><dhRecbto>" + kDhRecbto + "</dhRecbto><nProt>" + nProt + "</nProt><digVal>" + digVal +
         "</digVal><cStat>" + std::to_string(cStat) + "</cStat><xMotivo>" +
         (cStat == 100 ? "Autorizado o uso da NF-e" : "Rejeicao: Duplicidade de NF-e") +
         "</xMotivo></infProt></protNFe>";
}

inline std::string retEnviNFe(int cStat, const std::string& resto) {
  return "<retEnviNFe xmlns=\"" + kNs +
         "\" versao=\"4.00\"><tpAmb>2</tpAmb><verAplic>SP_NFCE_PL_009_V400</verAplic>"
         "<cStat>" +
         std::to_string(cStat) + "</cStat><xMotivo>" +
         (cStat == 103   ? "Lote recebido com sucesso"
          : cStat == 104 ? "Lote processado"
                         : "Rejeicao: lote recusado") +
         "</xMotivo><cUF>35</cUF><dhRecbto>" + kDhRecbto + "</dhRecbto>" + resto + "</retEnviNFe>";
}

// The batch of one cancellation event of `chave`, processed (128), with the
// event registered (135) under protocol kProtocoloEvento.
inline std::string retEnvEventoCancelamento(const std::string& chave) {
  return "<retEnvEvento xmlns=\"" + kNs +
         "\" versao=\"1.00\"><idLote>1</idLote><tpAmb>2</tpAmb><verAplic>SP_EVENTOS_PL_100</verAplic>"
         "<cOrgao>35</cOrgao><cStat>128</cStat><xMotivo>Lote de Evento Processado</xMotivo>"
         "<retEvento versao=\"1.00\"><infEvento><tpAmb>2</tpAmb><verAplic>SP_EVENTOS_PL_100</verAplic>"
         "<cOrgao>35</cOrgao><cStat>135</cStat><xMotivo>Evento registrado e vinculado a NF-e</xMotivo><chNFe>" +
         chave +
         "</chNFe><tpEvento>110111</tpEvento><xEvento>Cancelamento</xEvento><nSeqEvento>1</nSeqEvento>"
         "<dhRegEvento>" +
         kDhRecbto + "</dhRegEvento><nProt>" + kProtocoloEvento + "</nProt></infEvento></retEvento></retEnvEvento>";
}

inline std::string retConsReciNFe(int cStat, const std::string& protocolos = "") {
  return "<retConsReciNFe xmlns=\"" + kNs +
         "\" versao=\"4.00\"><tpAmb>2</tpAmb><verAplic>SP_NFCE_PL_009_V400</verAplic>"
         "<nRec>" +
         kRecibo + "</nRec><cStat>" + std::to_string(cStat) + "</cStat><xMotivo>" +
         (cStat == 105 ? "Lote em processamento" : "Lote processado") + "</xMotivo><cUF>35</cUF><dhRecbto>" +
         kDhRecbto + "</dhRecbto>" + protocolos + "</retConsReciNFe>";
}

inline std::string chaveDoPedido(const RequisicaoRecebida& r) { return entre(r.corpo, "Id=\"NFe", "\""); }
inline std::string digestDoPedido(const RequisicaoRecebida& r) { return entre(r.corpo, "<DigestValue>", "</DigestValue>"); }

inline std::string veredito(const std::string& comando) {
  return talvora::testing::executar(comando + " >/dev/null 2>&1") == 0 ? "" : "falhou: " + comando;
}

// "" when the schema accepts the document.
inline std::string conformeSchema(const std::string& xml, const std::string& schema) {
  talvora::testing::TempDir dir;
  const auto arquivo = dir.write("doc.xml", xml);
  return veredito("xmllint --noout --nonet --schema '" + std::string(TALVORA_SCHEMA_DIR) + "/" + schema + "' '" +
                  arquivo.string() + "'");
}

inline std::string assinaturaConfere(const std::string& xml, const std::string& idAttr) {
  talvora::testing::TempDir dir;
  const auto arquivo = dir.write("assinado.xml", xml);
  return veredito("xmlsec1 --verify --trusted-pem '" + (talvora::testing::certificadosDeTeste() / "ca.pem").string() +
                  "' --id-attr:Id '" + kNs + ":" + idAttr + "' '" + arquivo.string() + "'");
}

// The element right after `depoisDe`: its name and its xmlns ("" when none).
inline std::pair<std::string, std::string> elementoSeguinte(const std::string& texto, const std::string& depoisDe) {
  const size_t a = texto.find(depoisDe);
  if (a == std::string::npos) return {};
  const size_t inicio = a + depoisDe.size();
  if (inicio >= texto.size() || texto[inicio] != '<') return {};
  const size_t fim = texto.find_first_of(" >", inicio);
  if (fim == std::string::npos) return {};
  const std::string tag = texto.substr(inicio, texto.find('>', inicio) - inicio);
  return {texto.substr(inicio + 1, fim - inicio - 1), entre(tag, "xmlns=\"", "\"")};
}

// The request document inside the SOAP body (unwrapped, decompressed).
inline std::string documentoDoPedido(const std::string& envelope) {
  const auto [elemento, ns] = elementoSeguinte(envelope, "<soap12:Body>");
  const size_t abre = envelope.find("<" + elemento);
  const size_t inicio = abre == std::string::npos ? abre : envelope.find('>', abre);
  const size_t fim = envelope.find("</" + elemento + ">");
  if (elemento.empty() || inicio == std::string::npos || fim == std::string::npos) return {};
  std::string doc = envelope.substr(inicio + 1, fim - inicio - 1);
  if (elemento == "nfeDadosMsgZip") return DescompactarConteudo(Base64ParaBytes(doc));
  if (doc.rfind("<nfeDadosMsg>", 0) == 0) doc = entre(doc, "<nfeDadosMsg>", "</nfeDadosMsg>");
  return doc;
}

inline std::string envelopeResposta(const std::string& documento) {
  return "<soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\"><soap:Body>"
         "<nfeResultMsg xmlns=\"" +
         kNs + "/wsdl/x\">" + documento + "</nfeResultMsg></soap:Body></soap:Envelope>";
}

// The rules of validation the authorities apply to a document beyond its
// schema (the ones the program's documents are known to meet only with care).
struct RecusaDeRegra {
  int cStat = 0;  // 0: the document breaks none
  std::string motivo;
};

// A GTIN-8/12/13/14 with its check digit (weights 3 and 1 from the right).
inline bool gtinValido(const std::string& g) {
  const size_t n = g.size();
  if ((n != 8 && n != 12 && n != 13 && n != 14) || g.find_first_not_of("0123456789") != std::string::npos)
    return false;
  int soma = 0;
  for (size_t i = 0; i + 1 < n; ++i) soma += (g[n - 2 - i] - '0') * (i % 2 == 0 ? 3 : 1);
  return (10 - soma % 10) % 10 == g.back() - '0';
}

inline bool cnpjValido(const std::string& c) {
  if (c.size() != 14 || c.find_first_not_of("0123456789") != std::string::npos || c == std::string(14, '0'))
    return false;
  auto digito = [&c](size_t n) {
    int soma = 0, peso = 2;
    for (size_t i = n; i-- > 0;) {
      soma += (c[i] - '0') * peso;
      peso = peso == 9 ? 2 : peso + 1;
    }
    const int r = soma % 11;
    return r < 2 ? 0 : 11 - r;
  };
  return digito(12) == c[12] - '0' && digito(13) == c[13] - '0';
}

// Each <tag …>…</tag> group of a text, in order.
inline std::vector<std::string> grupos(const std::string& texto, const std::string& tag) {
  std::vector<std::string> r;
  for (size_t a = texto.find("<" + tag); a != std::string::npos; a = texto.find("<" + tag, a + 1)) {
    const char seguinte = a + tag.size() + 1 < texto.size() ? texto[a + tag.size() + 1] : '\0';
    if (seguinte != '>' && seguinte != ' ') continue;
    const size_t b = texto.find("</" + tag + ">", a);
    if (b == std::string::npos) break;
    r.push_back(texto.substr(a, b - a));
  }
  return r;
}

// The card brands of the authority's table (tBand).
inline bool bandeiraConhecida(const std::string& b) {
  if (b == "99") return true;
  return b.size() == 2 && b.find_first_not_of("0123456789") == std::string::npos && b >= "01" && b <= "27";
}

// The number this authority answers for a brand outside the table: ours, the
// rule's own number is not among the ones the program meets.
inline constexpr int kBandeiraDesconhecida = 398;

// The most change an NFC-e may declare, and this authority's number for more
// (ours, as for the brand: the program never sends it).
inline constexpr long long kTrocoMaximoCentavos = 100000;
inline constexpr int kTrocoAcimaDoLimite = 399;

// Rule B03-10: the key's numeric code is neither the document's number nor a
// run anybody could guess.
inline bool codigoNumericoRecusado(const std::string& cNF, const std::string& nNF) {
  static const char* const kSequencias[] = {"12345678", "23456789", "34567890", "45678901", "56789012",
                                            "67890123", "78901234", "89012345", "90123456", "01234567"};
  if (cNF.size() != 8 || cNF.find_first_not_of("0123456789") != std::string::npos) return true;
  if (cNF == std::string(8, cNF[0])) return true;
  for (const char* s : kSequencias)
    if (cNF == s) return true;
  return !nNF.empty() && std::stoll(cNF) == std::stoll(nNF);
}

// The first rule the document (one NFe) breaks, in the order of its groups.
// The rules hold for layout 4.00; an older document is answered as before.
inline RecusaDeRegra recusaPelasRegras(const std::string& nfe) {
  if (entre(nfe.substr(std::min(nfe.find("<infNFe"), nfe.size())), "versao=\"", "\"") != "4.00") return {};
  if (const std::string ide = textoEntre(nfe, "ide"); !ide.empty()) {
    if (codigoNumericoRecusado(textoEntre(ide, "cNF"), textoEntre(ide, "nNF")))
      return {897, "Rejeicao: Codigo numerico em formato invalido"};
  }
  for (const std::string& det : grupos(nfe, "det")) {
    const std::string item = " [nItem: " + entre(det, "nItem=\"", "\"") + "]";
    const std::string cEAN = textoEntre(det, "cEAN"), cEANTrib = textoEntre(det, "cEANTrib");
    if (cEAN.empty()) return {883, "Rejeicao: GTIN (cEAN) sem informacao" + item};
    if (cEAN != "SEM GTIN" && !gtinValido(cEAN)) return {611, "Rejeicao: GTIN (cEAN) invalido" + item};
    if (cEANTrib.empty()) return {888, "Rejeicao: GTIN da unidade tributavel (cEANTrib) sem informacao" + item};
    if (cEANTrib != "SEM GTIN" && !gtinValido(cEANTrib))
      return {612, "Rejeicao: GTIN da unidade tributavel (cEANTrib) invalido" + item};
  }
  for (const std::string& pag : grupos(nfe, "detPag")) {
    const std::string tPag = textoEntre(pag, "tPag");
    const std::string card = textoEntre(pag, "card");
    if (tPag == "99" && textoEntre(pag, "xPag").empty())
      return {441, "Rejeicao: Obrigatorio o preenchimento do campo Descricao do Meio de Pagamento (xPag) para "
                   "Meio de Pagamento Outros"};
    if ((tPag == "03" || tPag == "04" || tPag == "17") && card.empty())
      return {391, "Rejeicao: Nao informados os dados do cartao de credito / debito nas Formas de Pagamento"};
    if (card.empty()) continue;
    if (textoEntre(card, "tpIntegra") == "1" && textoEntre(card, "cAut").empty())
      return {392, "Rejeicao: Nao informados os dados da operacao de pagamento por cartao de credito / debito"};
    if (const std::string cnpj = textoEntre(card, "CNPJ"); !cnpj.empty() && !cnpjValido(cnpj))
      return {437, "Rejeicao: CNPJ da instituicao de pagamento invalido"};
    if (const std::string b = textoEntre(card, "tBand"); !b.empty() && !bandeiraConhecida(b))
      return {kBandeiraDesconhecida, "Rejeicao: Bandeira da operadora de cartao invalida"};
  }
  // The payments against the document's total: what is paid covers it, and
  // anything over it is the change declared.
  if (const std::string pag = textoEntre(nfe, "pag"); !pag.empty() && nfe.find("<vNF>") != std::string::npos) {
    long long pagos = 0;
    for (const std::string& d : grupos(pag, "detPag")) pagos += centavosXml(textoEntre(d, "vPag"));
    const long long vNF = centavosXml(textoEntre(nfe, "vNF")), troco = centavosXml(textoEntre(pag, "vTroco"));
    const bool nfce = textoEntre(nfe, "mod") == "65";
    if (nfce && pagos < vNF) return {865, "Rejeicao: Total dos pagamentos menor que o total da nota"};
    if (troco == 0 && pagos > vNF && nfce)
      return {866, "Rejeicao: Ausencia de troco quando o valor dos pagamentos informados for maior que o total da "
                   "nota"};
    if (troco > 0 && pagos - troco != vNF) return {869, "Rejeicao: Valor do troco incorreto"};
    if (nfce && troco > kTrocoMaximoCentavos) return {kTrocoAcimaDoLimite, "Rejeicao: Valor do troco acima do limite"};
  }
  return {};
}

// The protocol of a refused document: no number, the refusal's code and text.
inline std::string protocoloDeRecusa(const std::string& chave, const std::string& digVal, const RecusaDeRegra& r) {
  return "<protNFe versao=\"4.00\"><infProt><tpAmb>2</tpAmb><verAplic>SP_NFCE_PL_009_V400</verAplic><chNFe>" + chave +
         "</chNFe><dhRecbto>" + kDhRecbto + "</dhRecbto>" + (digVal.empty() ? "" : "<digVal>" + digVal + "</digVal>") +
         "<cStat>" + std::to_string(r.cStat) + "</cStat><xMotivo>" + r.motivo + "</xMotivo></infProt></protNFe>";
}

// What a service at a path must receive: the namespace of its SOAP elements,
// the request's schema (by its version) and the element its signature covers.
struct Pedido {
  std::string servico, schema, assinado;
};

inline Pedido pedidoEsperado(const std::string& alvo, const std::string& versao) {
  const bool v4 = versao != "3.10";
  if (alvo == "/aut") return {v4 ? "NFeAutorizacao4" : "NfeAutorizacao", "enviNFe_v" + versao + ".xsd", "infNFe"};
  if (alvo == "/ret") return {v4 ? "NFeRetAutorizacao4" : "NfeRetAutorizacao", "consReciNFe_v" + versao + ".xsd", ""};
  if (alvo == "/sit") return {"NFeConsultaProtocolo4", "consSitNFe_v4.00.xsd", ""};
  if (alvo == "/eve") return {"NFeRecepcaoEvento4", "envEvento_v1.00.xsd", "infEvento"};
  if (alvo == "/inu") return {"NFeInutilizacao4", "inutNFe_v4.00.xsd", "infInut"};
  if (alvo == "/sta") return {"NFeStatusServico4", "consStatServ_v4.00.xsd", ""};
  if (alvo == "/cad") return {"CadConsultaCadastro4", "consCad_v2.00.xsd", ""};
  if (alvo == "/csc") return {"CscNFCe", "", ""};
  if (alvo == "/dest") return {"NfeConsultaDest", "consNFeDest_v1.01.xsd", ""};
  if (alvo == "/down") return {"NfeDownloadNF", "downloadNFe_v1.00.xsd", ""};
  if (alvo == "/dist") return {"NFeDistribuicaoDFe", "distDFeInt_v1.01.xsd", ""};
  return {};
}

// The authority: it checks each request as a real one would (namespace of the
// SOAP elements, the request against its schema, the signature), answers each
// service from its own queue of answers, each made from the request (so a
// protocol carries the key and digest sent) and checked against its own schema.
class Autoridade {
 public:
  using Gerador = std::function<std::string(const RequisicaoRecebida&)>;

  // The environment ("1" production, "2" homologation) of the address a
  // request reaches by its Host header ("127.0.0.1:<porta>"). A request there
  // whose tpAmb is another is refused as the real authority does (252) and
  // noted as a problem. Hosts not given are not checked.
  void ambienteDoEndereco(const std::string& host, const std::string& tpAmb) {
    std::lock_guard<std::mutex> l(m_);
    ambientes_[host] = tpAmb;
  }

  void fila(const std::string& caminho, Gerador g) {
    std::lock_guard<std::mutex> l(m_);
    filas_[caminho].push_back(std::move(g));
  }

  void conferir(const RequisicaoRecebida& r) {
    const std::string doc = documentoDoPedido(r.corpo);
    const Pedido p = pedidoEsperado(r.alvo, entre(doc, "versao=\"", "\""));
    const std::string ns = kNs + "/wsdl/" + p.servico;
    if (p.servico.empty()) return problema(r.alvo, "serviço desconhecido");
    if (elementoSeguinte(r.corpo, "<soap12:Body>").second != ns) problema(r.alvo, "xmlns do corpo não é " + ns);
    const auto cabecalho = elementoSeguinte(r.corpo, "<soap12:Header>");
    if (!cabecalho.first.empty() && cabecalho.second != ns) problema(r.alvo, "xmlns do cabeçalho não é " + ns);
    if (!p.schema.empty()) problema(r.alvo, conformeSchema(doc, p.schema));
    if (!p.assinado.empty()) problema(r.alvo, assinaturaConfere(doc, p.assinado));
  }

  RespostaTeste responder(const RequisicaoRecebida& r) {
    conferir(r);
    // As the authorities do since their rule for batches of one: a batch
    // holding one document that asks for the asynchronous answer is refused
    // whole, and the queue's answer is never reached.
    if (const std::string recusa = recusaDeLoteAssincronoDeUm(r); !recusa.empty()) {
      problema(r.alvo, "lote assíncrono de um só documento (452)");
      return {.corpo = envelopeResposta(recusa)};
    }
    Gerador g;
    std::string ambiente;
    {
      std::lock_guard<std::mutex> l(m_);
      auto& f = filas_[r.alvo];
      if (f.empty()) return {.status = 500, .corpo = "sem resposta para " + r.alvo};
      g = std::move(f.front());
      f.pop_front();
      if (auto a = ambientes_.find(r.cabecalho("Host")); a != ambientes_.end()) ambiente = a->second;
    }
    const std::string doc = documentoDoPedido(r.corpo);
    std::string recusa = ambiente.empty() ? "" : recusaDeAmbiente(r.alvo, doc, ambiente);
    if (recusa.empty() && r.alvo == "/aut") recusa = recusaDoLote(r, doc);
    if (recusa.empty() && r.alvo == "/aut") recusa = recusaPorDuplicidade(r, doc);
    if (recusa.empty() && r.alvo == "/inu") recusa = recusaDeNumeroUtilizado(doc);
    // It answers in the environment it was asked in, whatever the queued
    // answer (written for homologation) says.
    std::string resposta = recusa.empty() ? g(r) : recusa;
    if (const std::string tpAmb = entre(doc, "<tpAmb>", "</tpAmb>"); !tpAmb.empty() && tpAmb != "2")
      resposta = replaceAll(resposta, "<tpAmb>2</tpAmb>", "<tpAmb>" + tpAmb + "</tpAmb>");
    if (r.alvo == "/aut" || r.alvo == "/ret") guardarAutorizadas(resposta);
    const std::string raiz = entre(resposta, "<", " ");
    const std::string schema = raiz + "_v" + entre(resposta, "versao=\"", "\"") + ".xsd";
    if (std::filesystem::exists(std::filesystem::path(TALVORA_SCHEMA_DIR) / schema))
      problema(r.alvo + " (resposta)", conformeSchema(resposta, schema));
    return {.corpo = envelopeResposta(resposta)};
  }

  // A document this authority holds authorised under `chave`, as one another
  // station sent: the same number in the series under another key is refused (539).
  void autorizada(const std::string& chave) {
    std::lock_guard<std::mutex> l(m_);
    autorizadas_[numeroDaChave(chave)] = chave;
  }

  // The document of `chave` as never authorised here: for a test that
  // writes a refusal over a record this authority authorised.
  void esquecer(const std::string& chave) {
    std::lock_guard<std::mutex> l(m_);
    autorizadas_.erase(numeroDaChave(chave));
  }

  std::vector<std::string> problemas() const {
    std::lock_guard<std::mutex> l(m_);
    return problemas_;
  }
  // For a test whose requests are meant to be wrong.
  std::vector<std::string> retirarProblemas() {
    std::lock_guard<std::mutex> l(m_);
    return std::exchange(problemas_, {});
  }

 private:
  // A verdict of "" is no problem.
  void problema(const std::string& alvo, const std::string& veredito) {
    if (veredito.empty()) return;
    std::lock_guard<std::mutex> l(m_);
    problemas_.push_back(alvo + ": " + veredito);
  }

  // A batch whose document breaks a rule of validation: a synchronous batch
  // is processed (104) with the document's refusal in its protocol; an
  // asynchronous one is noted as a problem, its answer left to the queue.
  std::string recusaDoLote(const RequisicaoRecebida& r, const std::string& doc) {
    const RecusaDeRegra recusa = recusaPelasRegras(doc);
    if (recusa.cStat == 0) return "";
    if (textoEntre(doc, "indSinc") != "1") {
      problema(r.alvo, "documento recusado pelas regras de validação: " + std::to_string(recusa.cStat) + " " +
                           recusa.motivo);
      return "";
    }
    return retEnviNFe(104, protocoloDeRecusa(chaveDoPedido(r), digestDoPedido(r), recusa));
  }

  // Issuer, model, series and number of a key (its state too): what one
  // document holds at the authority, whatever its month, emission type and code.
  static std::string numeroDaChave(const std::string& chave) {
    return chave.size() == 44 ? chave.substr(0, 2) + chave.substr(6, 28) : chave;
  }

  // Each document the answer authorises is held under its key.
  void guardarAutorizadas(const std::string& resposta) {
    for (const std::string& prot : grupos(resposta, "infProt")) {
      const std::string cStat = textoEntre(prot, "cStat"), chave = textoEntre(prot, "chNFe");
      if ((cStat == "100" || cStat == "150") && chave.size() == 44) autorizada(chave);
    }
  }

  // The 539 of a document whose number this authority holds under another
  // key, in a synchronous batch; an asynchronous one is noted as a problem.
  std::string recusaPorDuplicidade(const RequisicaoRecebida& r, const std::string& doc) {
    const std::string chave = chaveDoPedido(r);
    std::string outra;
    {
      std::lock_guard<std::mutex> l(m_);
      if (auto a = autorizadas_.find(numeroDaChave(chave)); a != autorizadas_.end() && a->second != chave)
        outra = a->second;
    }
    if (outra.empty()) return "";
    const RecusaDeRegra recusa{539, "Rejeicao: Duplicidade de NF-e com diferenca na Chave de Acesso [chNFe: " + outra +
                                        "]"};
    if (textoEntre(doc, "indSinc") != "1") {
      problema(r.alvo, "documento recusado: " + std::to_string(recusa.cStat) + " " + recusa.motivo);
      return "";
    }
    return retEnviNFe(104, protocoloDeRecusa(chave, digestDoPedido(r), recusa));
  }

  // The 241 of a voiding whose range holds a number this authority holds
  // an authorised document of; "" otherwise.
  std::string recusaDeNumeroUtilizado(const std::string& doc) {
    const std::string serie = textoEntre(doc, "serie"), de = textoEntre(doc, "nNFIni"), ate = textoEntre(doc, "nNFFin");
    if (serie.empty() || de.empty() || ate.empty() || serie.size() > 3) return "";
    std::string emitente = textoEntre(doc, "CNPJ");
    if (emitente.empty()) emitente = textoEntre(doc, "CPF");
    emitente.insert(0, emitente.size() < 14 ? 14 - emitente.size() : 0, '0');
    const std::string prefixo = textoEntre(doc, "cUF") + emitente + textoEntre(doc, "mod") +
                                std::string(3 - serie.size(), '0') + serie;
    bool usado = false;
    {
      std::lock_guard<std::mutex> l(m_);
      for (long long n = std::stoll(de); n <= std::stoll(ate) && !usado; ++n) {
        const std::string numero = std::to_string(n);
        if (numero.size() <= 9) usado = autorizadas_.contains(prefixo + std::string(9 - numero.size(), '0') + numero);
      }
    }
    if (!usado) return "";
    return "<retInutNFe xmlns=\"" + kNs + "\" versao=\"4.00\"><infInut><tpAmb>" + textoEntre(doc, "tpAmb") +
           "</tpAmb><verAplic>SP_NFCE_PL_009_V400</verAplic><cStat>241</cStat><xMotivo>Rejeicao: Um numero da faixa "
           "ja foi utilizado</xMotivo><cUF>" +
           textoEntre(doc, "cUF") + "</cUF><dhRecbto>" + kDhRecbto + "</dhRecbto></infInut></retInutNFe>";
  }

  // The 452 of a batch of one document sent with indSinc 0; "" otherwise.
  static std::string recusaDeLoteAssincronoDeUm(const RequisicaoRecebida& r) {
    if (r.alvo != "/aut") return "";
    const std::string doc = documentoDoPedido(r.corpo);
    if (doc.find("<indSinc>0</indSinc>") == std::string::npos) return "";
    size_t documentos = 0;
    for (size_t i = doc.find("<NFe"); i != std::string::npos; i = doc.find("<NFe", i + 1))
      if (i + 4 < doc.size() && (doc[i + 4] == ' ' || doc[i + 4] == '>')) ++documentos;
    if (documentos != 1) return "";
    const std::string modelo = textoEntre(doc, "mod") == "65" ? "NFC-e" : "NF-e";
    return "<retEnviNFe xmlns=\"" + kNs +
           "\" versao=\"4.00\"><tpAmb>2</tpAmb><verAplic>SP_NFCE_PL_009_V400</verAplic><cStat>452</cStat>"
           "<xMotivo>Rejeição: Solicitada resposta assíncrona para Lote com somente 1 (uma) " +
           modelo + "</xMotivo><cUF>35</cUF><dhRecbto>" + kDhRecbto + "</dhRecbto></retEnviNFe>";
  }

  // The authority's 252 when a tpAmb of the request differs from the
  // address's environment; "" when all agree.
  std::string recusaDeAmbiente(const std::string& alvo, const std::string& doc, const std::string& ambiente) {
    std::string enviado;
    for (size_t i = doc.find("<tpAmb>"); i != std::string::npos; i = doc.find("<tpAmb>", i + 1)) {
      const std::string valor = entre(doc.substr(i), "<tpAmb>", "</tpAmb>");
      if (valor != ambiente) enviado = valor;
    }
    if (enviado.empty()) return "";
    problema(alvo, "tpAmb " + enviado + " enviado ao endereço do ambiente " + ambiente);
    const std::string motivo = "<xMotivo>Rejeicao: Ambiente informado diverge do Ambiente de recebimento</xMotivo>";
    const std::string chave = entre(doc, "<chNFe>", "</chNFe>");
    if (alvo == "/eve")
      return "<retEnvEvento xmlns=\"" + kNs + "\" versao=\"1.00\"><idLote>" + entre(doc, "<idLote>", "</idLote>") +
             "</idLote><tpAmb>" + ambiente +
             "</tpAmb><verAplic>SP_EVENTOS_PL_100</verAplic><cOrgao>35</cOrgao><cStat>128</cStat><xMotivo>Lote de "
             "Evento Processado</xMotivo><retEvento versao=\"1.00\"><infEvento><tpAmb>" +
             ambiente + "</tpAmb><verAplic>SP_EVENTOS_PL_100</verAplic><cOrgao>35</cOrgao><cStat>252</cStat>" + motivo +
             "<chNFe>" + chave + "</chNFe><tpEvento>110111</tpEvento><nSeqEvento>1</nSeqEvento><dhRegEvento>" +
             kDhRecbto + "</dhRegEvento></infEvento></retEvento></retEnvEvento>";
    if (alvo == "/sit")
      return "<retConsSitNFe xmlns=\"" + kNs + "\" versao=\"4.00\"><tpAmb>" + ambiente +
             "</tpAmb><verAplic>SP_NFCE_PL_009_V400</verAplic><cStat>252</cStat>" + motivo + "<cUF>35</cUF><dhRecbto>" +
             kDhRecbto + "</dhRecbto><chNFe>" + chave + "</chNFe></retConsSitNFe>";
    if (alvo == "/aut")
      return "<retEnviNFe xmlns=\"" + kNs + "\" versao=\"4.00\"><tpAmb>" + ambiente +
             "</tpAmb><verAplic>SP_NFCE_PL_009_V400</verAplic><cStat>252</cStat>" + motivo + "<cUF>35</cUF><dhRecbto>" +
             kDhRecbto + "</dhRecbto></retEnviNFe>";
    return "";
  }

  mutable std::mutex m_;
  std::map<std::string, std::string> ambientes_;
  std::map<std::string, std::deque<Gerador>> filas_;
  std::map<std::string, std::string> autorizadas_;  // by numeroDaChave
  std::vector<std::string> problemas_;
};

inline std::string retConsSitNFe(int cStat, const std::string& chave, const std::string& digest,
                          const std::string& cancelamento = "") {
  std::string r = "<retConsSitNFe xmlns=\"" + kNs +
                  "\" versao=\"4.00\"><tpAmb>2</tpAmb><verAplic>SP_NFCE_PL_009_V400"
                  "</verAplic><cStat>" +
                  std::to_string(cStat) + "</cStat><xMotivo>" +
                  (cStat == 100 ? "Autorizado o uso da NF-e" : "Cancelamento de NF-e homologado") +
                  "</xMotivo><cUF>35</cUF><dhRecbto>" + kDhRecbto + "</dhRecbto><chNFe>" + chave + "</chNFe>" +
                  protocolo(chave, digest);
  if (!cancelamento.empty())
    r += "<procEventoNFe versao=\"1.00\">" + cancelamento +
         "<retEvento versao=\"1.00\"><infEvento><tpAmb>2</tpAmb><verAplic>SP_EVENTOS_PL_100</verAplic>"
         "<cOrgao>35</cOrgao><cStat>135</cStat><xMotivo>Evento registrado e vinculado a NF-e</xMotivo><chNFe>" +
         chave +
         "</chNFe><tpEvento>110111</tpEvento><xEvento>Cancelamento</xEvento><nSeqEvento>1</nSeqEvento>"
         "<dhRegEvento>" +
         kDhRecbto + "</dhRegEvento><nProt>" + kProtocoloEvento +
         "</nProt></infEvento></retEvento>"
         "</procEventoNFe>";
  return r + "</retConsSitNFe>";
}

}  // namespace talvora::fiscal::teste
