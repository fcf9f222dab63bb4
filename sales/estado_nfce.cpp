/*
 * Sorts NFC-e status numbers into cancelled, denied, authorised and waiting states. The two arrays
 * feed both the C++ tests and the SQL text, so a code added to one changes both forms together.
 * The authorisation rule itself is written twice, in isNFCeAutorizada and nfceAutorizadaSQL, and
 * the two must be changed together.
 */
#include "sales/estado_nfce.h"

#include <algorithm>
#include <array>

#include "platform/text.h"

namespace talvora::sales {

namespace {

constexpr std::array<int, 5> kStatusCancelada{101, 128, 135, 136, 155};
constexpr std::array<int, 5> kStatusDenegada{110, 205, 301, 302, 303};

std::string listaSQL(const auto& status) {
  std::string lista;
  for (int s : status) lista += (lista.empty() ? "" : ",") + std::to_string(s);
  return lista;
}

}  // namespace

bool isNFCeAguardandoResposta(int status) { return status == kStatusNFCeAguardandoResposta; }

bool isNumeroAInutilizar(int status) { return status == kStatusNFCeNumeroAInutilizar; }

bool isNFCeAguardandoCorrecao(int status) { return status == kStatusNFCeAguardandoCorrecao; }

bool isStatusNFCeCancelada(int status) {
  return std::find(kStatusCancelada.begin(), kStatusCancelada.end(), status) != kStatusCancelada.end();
}

std::string statusNFCeCanceladaSQL() { return listaSQL(kStatusCancelada); }

bool isStatusNFCeDenegada(int status) {
  return std::find(kStatusDenegada.begin(), kStatusDenegada.end(), status) != kStatusDenegada.end();
}

bool isNFCeAutorizada(int status, const std::string& protocolo) {
  if (status == 100 || status == 150) return true;
  // With a protocol kept, status 0 counts as authorised, but 110 or 101 does not; a protocol of
  // blanks counts as none.
  return !isStatusNFCeCancelada(status) && !isStatusNFCeDenegada(status) && !trim(protocolo).empty();
}

std::string nfceAutorizadaSQL() {
  // Without the coalesce, a NULL status would make "not in" yield NULL, and the row would match
  // neither this condition nor its negation.
  const std::string status = "coalesce(VEN_NFCE_STATUS, 0)";
  return "(" + status + " in (100,150) or (" + status + " not in (" + listaSQL(kStatusCancelada) + "," +
         listaSQL(kStatusDenegada) + ") and coalesce(trim(VEN_NFCE_PROTOCOLO), '') <> ''))";
}

}  // namespace talvora::sales
