// The state of a sale's NFC-e, decided beside the sale's fiscal columns
// (VEN_NFCE_STATUS, VEN_NFCE_PROTOCOLO) by one rule, in C++ and as SQL: the
// sale, the fiscal integration, the lists and the NFC-e monitor all decide
// by it. A status the column does not hold (NULL) reads as 0.
#pragma once

#include <string>

namespace talvora::sales {

// The status a sale stores, committed, just before its NFC-e leaves for the
// authority, with the document's number and key: the authority may come to
// hold it, and until an answer for that key is stored the sale is neither
// cancelled, nor refunded, nor issued under another number. No authority
// answers with it.
inline constexpr int kStatusNFCeAguardandoResposta = 1;

// The status of a sale that gave up the number its NFC-e took (no document
// of it is at the authority: never received there, or refused and abandoned)
// and whose voiding ("Inutilização") got no answer: the NFC-e monitor lists
// it, and voids it from there. No authority answers with it either.
inline constexpr int kStatusNFCeNumeroAInutilizar = 2;

// The status of a retail sale whose NFC-e the authority refused (or the
// program's own check stopped) under the number the sale keeps: the sale
// waits, open with its lines and payments stored, for what the refusal names
// to be corrected (a payment, a product, the shop's set-up), and is finished
// under that number. The next sale's clean-up leaves it; the retail screen
// takes it up again when it opens. No authority answers with it either.
inline constexpr int kStatusNFCeAguardandoCorrecao = 3;

// The NFC-e left and its answer is not stored yet.
bool isNFCeAguardandoResposta(int status);
// The sale's number waits to be voided at the authority.
bool isNumeroAInutilizar(int status);
// The sale waits, open, for the correction its refused NFC-e names.
bool isNFCeAguardandoCorrecao(int status);
// The NFC-e answers after which a sale's document counts as cancelled: the
// cancellation answers and those of an accepted cancellation event.
bool isStatusNFCeCancelada(int status);
// The same statuses as the list of an SQL "in" ("101,128,135,136,155").
std::string statusNFCeCanceladaSQL();
// A denial of use (110, 205, 301, 302, 303): the authority keeps the document
// and its number for good, with a protocol, and never authorises it.
bool isStatusNFCeDenegada(int status);
// Whether a sale's NFC-e is authorised: status 100 or 150, or a protocol
// kept under a status that is neither a cancellation nor a denial (rows
// stored before a refused cancellation kept its 100 carry the refusal's
// status).
bool isNFCeAutorizada(int status, const std::string& protocolo);
// The same rule as an SQL condition over VEN_NFCE_STATUS and
// VEN_NFCE_PROTOCOLO, a NULL status read as 0.
std::string nfceAutorizadaSQL();

}  // namespace talvora::sales
