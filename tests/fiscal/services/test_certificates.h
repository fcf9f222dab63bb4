// Certificates of the security tests, made with the openssl tool the first time a
// test asks for them (see make_test_certificates.sh). Every PFX has password 1234.
#pragma once

#include <filesystem>
#include <string>

namespace talvora::testing {

// The folder with ca.pem, empresa.pfx (AES), empresa-legacy.pfx (RC2/3DES),
// empresa.pem/.der, pessoa.pfx, vencido.pfx.
const std::filesystem::path& certificadosDeTeste();
std::string lerCertificado(const std::string& name);

inline const char* const kSenhaPFX = "1234";

// Runs a command line; the exit status.
int executar(const std::string& commandLine);

}  // namespace talvora::testing
