// A state authority on the HTTPS test server: answer documents written from
// the fields the services read, each made from the request it answers (so a
// protocol carries the key and digest that were sent), queued per service path.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "tests/fiscal/services/servidor_https_teste.h"

namespace talvora::fiscal::teste {

using talvora::testing::RequisicaoRecebida;
using talvora::testing::RespostaTeste;

inline const std::string kNs = "http://www.portalfiscal.inf.br/nfe";
inline const std::string kRecibo = "351000000000001";
inline const std::string kDhRecbto = "2026-03-04T05:06:07-03:00";

inline std::string entre(const std::string& texto, const std::string& de, const std::string& ate) {
  const size_t a = texto.find(de);
  if (a == std::string::npos) return {};
  const size_t b = texto.find(ate, a + de.size());
  return b == std::string::npos ? std::string() : texto.substr(a + de.size(), b - a - de.size());
}

// The request document inside the SOAP body.
inline std::string documentoDoPedido(const std::string& envelope) {
  const std::string corpo = entre(envelope, "<nfeDadosMsg", "</nfeDadosMsg>");
  const size_t fimTag = corpo.find('>');
  return fimTag == std::string::npos ? std::string() : corpo.substr(fimTag + 1);
}

inline std::string envelopeResposta(const std::string& documento) {
  return "<soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\"><soap:Body>"
         "<nfeResultMsg xmlns=\"" + kNs + "/wsdl/x\">" + documento + "</nfeResultMsg></soap:Body></soap:Envelope>";
}

inline std::string protocolo(const std::string& chave, const std::string& digVal, int cStat = 100) {
  return "<protNFe versao=\"4.00\"><infProt><tpAmb>2</tpAmb><verAplic>SP_NFCE_PL_009_V400</verAplic><chNFe>" + chave +
         "</chNFe><dhRecbto>" + kDhRecbto + "</dhRecbto><nProt>135260000000001</nProt><digVal>" + digVal +
         "</digVal><cStat>" + std::to_string(cStat) + "</cStat><xMotivo>" +
         (cStat == 100 ? "Autorizado o uso da NF-e" : "Rejeicao: Duplicidade de NF-e") + "</xMotivo></infProt></protNFe>";
}

inline std::string retEnviNFe(int cStat, const std::string& resto) {
  return "<retEnviNFe xmlns=\"" + kNs + "\" versao=\"4.00\"><tpAmb>2</tpAmb><verAplic>SP_NFCE_PL_009_V400</verAplic>"
         "<cStat>" + std::to_string(cStat) + "</cStat><xMotivo>" +
         (cStat == 103 ? "Lote recebido com sucesso" : cStat == 104 ? "Lote processado" : "Rejeicao: lote recusado") +
         "</xMotivo><cUF>35</cUF><dhRecbto>" + kDhRecbto + "</dhRecbto>" + resto + "</retEnviNFe>";
}

inline std::string retConsReciNFe(int cStat, const std::string& protocolos = "") {
  return "<retConsReciNFe xmlns=\"" + kNs + "\" versao=\"4.00\"><tpAmb>2</tpAmb><verAplic>SP_NFCE_PL_009_V400</verAplic>"
         "<nRec>" + kRecibo + "</nRec><cStat>" + std::to_string(cStat) + "</cStat><xMotivo>" +
         (cStat == 105 ? "Lote em processamento" : "Lote processado") + "</xMotivo><cUF>35</cUF><dhRecbto>" +
         kDhRecbto + "</dhRecbto>" + protocolos + "</retConsReciNFe>";
}

// The authority: it answers each service from its own queue of answers, each
// made from the request (so a protocol carries the key and digest sent), and
// keeps every request it saw.
class Autoridade {
 public:
  using Gerador = std::function<std::string(const RequisicaoRecebida&)>;

  void fila(const std::string& caminho, Gerador g) {
    std::lock_guard<std::mutex> l(m_);
    filas_[caminho].push_back(std::move(g));
  }

  RespostaTeste responder(const RequisicaoRecebida& r) {
    std::lock_guard<std::mutex> l(m_);
    auto& f = filas_[r.alvo];
    if (f.empty()) return {.status = 500, .corpo = "sem resposta para " + r.alvo};
    Gerador g = std::move(f.front());
    f.pop_front();
    return {.corpo = envelopeResposta(g(r))};
  }

 private:
  std::mutex m_;
  std::map<std::string, std::deque<Gerador>> filas_;
};

inline std::string chaveDoPedido(const RequisicaoRecebida& r) { return entre(r.corpo, "Id=\"NFe", "\""); }
inline std::string digestDoPedido(const RequisicaoRecebida& r) { return entre(r.corpo, "<DigestValue>", "</DigestValue>"); }

// The situation of a loaded document: authorised, or cancelled by an event, with
// the cancelled document updated only when the setting asks for it.
inline std::string retConsSitNFe(int cStat, const std::string& chave, const std::string& digest, bool comCancelamento) {
  std::string r = "<retConsSitNFe xmlns=\"" + kNs + "\" versao=\"4.00\"><tpAmb>2</tpAmb><verAplic>SP_NFCE_PL_009_V400"
                  "</verAplic><cStat>" + std::to_string(cStat) + "</cStat><xMotivo>" +
                  (cStat == 100 ? "Autorizado o uso da NF-e" : "Cancelamento de NF-e homologado") +
                  "</xMotivo><cUF>35</cUF><dhRecbto>" + kDhRecbto + "</dhRecbto><chNFe>" + chave + "</chNFe>" +
                  protocolo(chave, digest);
  if (comCancelamento)
    r += "<procEventoNFe versao=\"1.00\"><evento versao=\"1.00\"><infEvento Id=\"ID110111" + chave +
         "01\"><cOrgao>35</cOrgao><tpAmb>2</tpAmb><CNPJ>11222333000181</CNPJ><chNFe>" + chave +
         "</chNFe><dhEvento>" + kDhRecbto + "</dhEvento><tpEvento>110111</tpEvento><nSeqEvento>1</nSeqEvento>"
         "<verEvento>1.00</verEvento><detEvento versao=\"1.00\"><descEvento>Cancelamento</descEvento>"
         "<nProt>135260000000001</nProt><xJust>Cliente desistiu da compra</xJust></detEvento></infEvento></evento>"
         "<retEvento versao=\"1.00\"><infEvento><tpAmb>2</tpAmb><verAplic>SP_EVENTOS_PL_100</verAplic>"
         "<cOrgao>35</cOrgao><cStat>135</cStat><xMotivo>Evento registrado e vinculado a NF-e</xMotivo><chNFe>" +
         chave + "</chNFe><tpEvento>110111</tpEvento><xEvento>Cancelamento</xEvento><nSeqEvento>1</nSeqEvento>"
         "<dhRegEvento>" + kDhRecbto + "</dhRegEvento><nProt>135260000000002</nProt></infEvento></retEvento>"
         "</procEventoNFe>";
  return r + "</retConsSitNFe>";
}

}  // namespace talvora::fiscal::teste
