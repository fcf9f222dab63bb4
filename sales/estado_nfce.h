// The state of a sale's NFC-e, read from its fiscal columns (VEN_NFCE_STATUS,
// VEN_NFCE_PROTOCOLO): one rule for the sale, the fiscal integration, the
// lists and the NFC-e monitor.
#pragma once

#include <string>

namespace talvora::sales {

// The status a sale stores, committed, just before its NFC-e leaves for the
// authority, with the document's number and key: the authority may come to
// hold it, and until an answer for that key is stored the sale is neither
// cancelled, nor refunded, nor issued under another number. No authority
// answers with it.
inline constexpr int kStatusNFCeAguardandoResposta = 1;

// The NFC-e left and its answer is not stored yet.
bool isNFCeAguardandoResposta(int status);

}  // namespace talvora::sales
