// Texts the NF-e services share for their log lines: dates as the log shows
// them, the state's abbreviation, and the filling of a log model.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "fiscal/document/conversao.h"
#include "platform/datetime.h"

namespace talvora::fiscal::texto_servico {

// "DD/MM/YYYY hh:nn:ss"; empty for no date.
inline std::string dataHoraOuVazio(TDateTime d) {
  return d == 0 ? std::string() : FormatDateTime("dd/mm/yyyy hh:nn:ss", d);
}

// Each "%s" of the model takes the next value.
inline std::string preencherModelo(std::string_view modelo, std::initializer_list<std::string> valores) {
  std::string r;
  auto v = valores.begin();
  for (size_t i = 0; i < modelo.size(); ++i) {
    if (modelo[i] == '%' && i + 1 < modelo.size() && modelo[i + 1] == 's' && v != valores.end()) {
      r += *v++;
      ++i;
    } else {
      r += modelo[i];
    }
  }
  return r;
}

inline std::string siglaUF(int cUF) { return cUF > 0 ? CodigoUFToSiglaUF(cUF) : std::string(); }

}  // namespace talvora::fiscal::texto_servico
