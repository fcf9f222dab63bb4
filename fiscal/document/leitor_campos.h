// Typed reads of the current group of a field reader, as every answer reader
// takes them: texts, integers, dates, money and the environment code.
#pragma once

#include <cmath>
#include <string>

#include "fiscal/common/dfe_exception.h"
#include "fiscal/document/conversao.h"
#include "fiscal/document/leitor.h"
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

}  // namespace talvora::fiscal::leitura
