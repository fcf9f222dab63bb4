// What both crypto adapters do alike: digest names, hashing a stream in blocks,
// reading a certificate's data.
#pragma once

#include <istream>
#include <string>

#include "fiscal/services/openssl_crypto.h"
#include "fiscal/services/ssl_types.h"

namespace talvora::fiscal {

// OpenSSL's name of a digest ("sha1", "sha256", ...).
std::string NomeDigestOpenSSL(TSSLDgst d);
// Feeds the whole stream, from its start, in blocks of 32768 bytes.
void LerStreamNoDigest(std::istream& stream, ossl::Digest& digest);
// True when digest occurs as a contiguous run of bytes within hash.
bool HashContemDigest(const std::string& hash, const std::string& digest);
// Serial number, thumbprint, names, holder's CNPJ or CPF, expiry (local time)
// and DER form of a certificate; Tipo is left as it was.
void LerDadosCertificadoX509(TDadosCertificado& dados, const ossl::X509Ptr& cert);

}  // namespace talvora::fiscal
