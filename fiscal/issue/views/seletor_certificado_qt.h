// The certificate picker of the program: a window listing the certificates of
// the store (holder, CNPJ, authority, validity, serial number), from which the
// user picks the one the fiscal documents are signed with.
#pragma once

#include "fiscal/services/certificate_store.h"

namespace talvora::fiscal {

class SeletorCertificadoQt : public SeletorCertificado {
 public:
  std::string Selecionar(const TListaCertificados& certificados, const std::string& titulo,
                         const std::string& texto) override;
};

// Makes the window the picker of the fiscal component.
void instalarSeletorCertificado();

}  // namespace talvora::fiscal
