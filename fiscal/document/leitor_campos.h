// Typed reads of the current group of a field reader, as every answer reader
// takes them (texts, integers, dates, money, codes), and the groups that many
// answers share: the opening status, the authorisation protocol, the signature
// and the repeated items.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "fiscal/common/dfe_exception.h"
#include "fiscal/document/conversao.h"
#include "fiscal/document/fiscal_util.h"
#include "fiscal/document/grupos_repetidos.h"
#include "fiscal/document/leitor.h"
#include "fiscal/document/proc_nfe.h"
#include "fiscal/document/signature.h"
#include "platform/currency.h"
#include "platform/datetime.h"

namespace talvora::fiscal::leitura {

inline std::string lerTexto(TLeitor& l, const std::string& tag) { return l.rCampo(tcStr, tag).toString(); }
inline int lerInteiro(TLeitor& l, const std::string& tag) { return static_cast<int>(l.rCampo(tcInt, tag).toInt()); }
inline TDateTime lerDataHora(TLeitor& l, const std::string& tag) { return l.rCampo(tcDatHor, tag).toDouble(); }
inline TDateTime lerData(TLeitor& l, const std::string& tag) { return l.rCampo(tcDat, tag).toDouble(); }
// An amount beyond what fixed point holds is malformed content, not a number to wrap.
inline Currency lerValor(TLeitor& l, const std::string& tag) {
  const double v = l.rCampo(tcDe2, tag).toDouble();
  if (!(std::fabs(v) < 9e14)) throw EOrvaDFeException("Tag <" + tag + "> com conteúdo inválido.");
  return Currency(v);
}
inline std::string lerAtributo(TLeitor& l, const std::string& atributo, const std::string& tag = "") {
  return l.rAtributo(atributo, tag).toString();
}
// An unknown code gives the converter's first value, as the answers are read.
inline TfscTipoAmbiente lerAmbiente(TLeitor& l, const std::string& tag = "tpAmb") {
  bool ok = false;
  return StrToTipoAmbiente(ok, lerTexto(l, tag));
}
inline TfscTpEvento lerTipoEvento(TLeitor& l) {
  bool ok = false;
  return StrToTpEvento(ok, lerTexto(l, "tpEvento"));
}

// The status an answer opens with (its versao attribute is read apart, as some
// holders of these fields have none); cUF where the answer has one.
template <class Resposta>
void lerSituacao(TLeitor& l, Resposta& r) {
  r.tpAmb = lerAmbiente(l);
  r.verAplic = lerTexto(l, "verAplic");
  r.cStat = lerInteiro(l, "cStat");
  r.xMotivo = lerTexto(l, "xMotivo");
  if constexpr (requires { r.cUF; }) r.cUF = lerInteiro(l, "cUF");
}

// The content of the current infProt group.
inline void lerProtocolo(TLeitor& l, TProtocoloNFe& p) {
  p.tpAmb = lerAmbiente(l);
  p.verAplic = lerTexto(l, "verAplic");
  p.chNFe = lerTexto(l, "chNFe");
  p.dhRecbto = lerDataHora(l, "dhRecbto");
  p.fusoRecbto.valor = FusoDoTexto(lerTexto(l, "dhRecbto"));
  p.nProt = lerTexto(l, "nProt");
  p.digVal = lerTexto(l, "digVal");
  p.cStat = lerInteiro(l, "cStat");
  p.xMotivo = lerTexto(l, "xMotivo");
}

// The values of a Signature group; URI keeps the Reference attribute whole.
inline void lerAssinatura(TLeitor& l, TSignature& s) {
  s.URI = lerAtributo(l, "URI=", "<Reference");
  s.DigestValue = lerTexto(l, "DigestValue");
  s.SignatureValue = lerTexto(l, "SignatureValue");
  s.X509Certificate = lerTexto(l, "X509Certificate");
}

// Hands each repeated `tag` group of `texto`, in document order, to
// `ler(leitor, grupo)` with a reader of its own already cut at that group;
// gives the number of groups.
template <class Ler>
size_t lerGrupos(const std::string& texto, const std::string& tag, Ler&& ler) {
  const std::vector<std::string> grupos = GruposRepetidos(texto, tag);
  for (const std::string& grupo : grupos) {
    TLeitor l;
    l.Arquivo = grupo;
    l.rExtrai(1, tag);
    ler(l, grupo);
  }
  return grupos.size();
}

}  // namespace talvora::fiscal::leitura
