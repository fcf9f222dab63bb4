// What the request documents to the tax authority share: the root element with
// the NF-e namespace and the layout version, the fields that many of them
// write alike (environment, service name, CNPJ or CPF with their checks), the
// signature element and the names of their files.
#pragma once

#include <string>

#include "fiscal/document/conversao.h"
#include "fiscal/document/gerador.h"
#include "fiscal/document/signature.h"
#include "platform/datetime.h"

namespace talvora::fiscal {

inline constexpr const char* kNamespaceNFe = "http://www.portalfiscal.inf.br/nfe";

// Opens `nome` (a request root, or an evento inside a batch) with its own xmlns.
inline void AbrirGrupoNFe(TGerador& gerador, const std::string& nome, const std::string& versao) {
  gerador.wGrupo(nome + " xmlns=\"" + kNamespaceNFe + "\" versao=\"" + versao + "\"");
}

void EscreverAmbiente(TGerador& gerador, const std::string& id, TfscTipoAmbiente tpAmb);
// xServ holds exactly the service's fixed name.
void EscreverServico(TGerador& gerador, const std::string& id, const std::string& xServ);
// The digits of `cnpj`; a number whose check digits fail is an alert.
void EscreverCNPJ(TGerador& gerador, const std::string& id, const std::string& cnpj);
// The digits of `numero` as a CNPJ (14 digits) or a CPF (11), each checked;
// any other count writes nothing.
void EscreverCNPJouCPF(TGerador& gerador, const std::string& idCNPJ, const std::string& idCPF,
                       const std::string& numero);
// Appends the signature element of a request that carries one (URI set), with
// the request's indentation.
void EscreverAssinatura(TGerador& gerador, TSignature& signature);

// The date-time of an event with the offset of the state that receives it.
std::string DataHoraDoEvento(TDateTime dataHora, int codigoUF);
// "ID" + the six-digit event code + the key's digits + the two-digit sequence.
std::string IdDoEvento(const std::string& codigoEvento, const std::string& chNFe, int nSeqEvento);

// The local date and time as fourteen digits followed by `sufixo`.
std::string NomeComDataHora(const std::string& sufixo);

}  // namespace talvora::fiscal
