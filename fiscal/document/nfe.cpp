/*
 * Builds, copies and compares the document tree, and gives two values their printed form: the
 * version attribute and the fuel text. A new document starts with Brazil as the country of both
 * the Emit and Dest addresses. Copying with the operators keeps an unset version unset, while
 * Assign turns it into 2. Signature and protocol are compared through the MesmosValores overloads,
 * which the defaulted comparison of the tree reaches through TCopiaPorAssign.
 */
#include "fiscal/document/nfe.h"

#include <array>

#include "platform/number_format.h"
#include "platform/text.h"

namespace talvora::fiscal {

std::string TInfNFe::VersaoStr() const {
  // The attribute always carries a point, whatever the machine's settings.
  return "versao=\"" + replaceAll(FormatFloat("#0.00", Versao()), ",", ".") + "\"";
}

void TInfNFe::Assign(const TInfNFe& source) {
  ID = source.ID;
  FVersao = source.Versao();
}

std::string TveicProd::CombDescricao() const {
  static constexpr std::array<const char*, 18> kTextos = {
      "01 - ALCOOL",
      "02 - GASOLINA",
      "03 - DIESEL",
      "04 - GASOGENIO",
      "05 - GAS METANO",
      "06 - ELETRICO/FONTE INTERNA",
      "07 - ELETRICO/FONTE EXTERNA",
      "08 - GASOL/GAS NATURAL COMBUSTIVEL",
      "09 - ALCOOL/GAS NATURAL COMBUSTIVEL",
      "10 - DIESEL/GAS NATURAL COMBUSTIVEL",
      "11 - VIDE/CAMPO/OBSERVACAO",
      "12 - ALCOOL/GAS NATURAL VEICULAR",
      "13 - GASOLINA/GAS NATURAL VEICULAR",
      "14 - DIESEL/GAS NATURAL VEICULAR",
      "15 - GAS NATURAL VEICULAR",
      "16 - ALCOOL/GASOLINA",
      "17 - GASOLINA/ALCOOL/GAS NATURAL",
      "18 - GASOLINA/ELETRICO",
  };
  // The text "05" becomes 5 and picks kTextos[4]. Text that is no number takes the default 0,
  // which is outside 1 to 18, so it is returned unchanged.
  const long long codigo = strToIntDef(tpComb, 0);
  if (codigo >= 1 && codigo <= static_cast<long long>(kTextos.size())) return kTextos[codigo - 1];
  return tpComb;
}

bool MesmosValores(const TSignature& a, const TSignature& b) {
  return a.URI == b.URI && a.DigestValue == b.DigestValue && a.SignatureValue == b.SignatureValue &&
         a.X509Certificate == b.X509Certificate;
}

// The fields are listed by hand, so one added to TProcNFe goes unnoticed by document comparison
// until it is added here.
bool MesmosValores(const TProcNFe& a, const TProcNFe& b) {
  return a.PathNFe == b.PathNFe && a.PathRetConsReciNFe == b.PathRetConsReciNFe &&
         a.PathRetConsSitNFe == b.PathRetConsSitNFe && a.tpAmb == b.tpAmb && a.verAplic == b.verAplic &&
         a.chNFe == b.chNFe && a.dhRecbto == b.dhRecbto && a.nProt == b.nProt && a.digVal == b.digVal &&
         a.cStat == b.cStat && a.xMotivo == b.xMotivo && a.Versao == b.Versao && a.XML_NFe == b.XML_NFe &&
         a.XML_prot == b.XML_prot;
}

TNFe::TNFe() {
  Emit.EnderEmit.cPais = kCodigoBrasil;
  Emit.EnderEmit.xPais = "BRASIL";
  Dest.EnderDest.cPais = kCodigoBrasil;
  Dest.EnderDest.xPais = "BRASIL";
}

TNFe::~TNFe() = default;
TNFe::TNFe(const TNFe&) = default;
TNFe& TNFe::operator=(const TNFe&) = default;
TNFe::TNFe(TNFe&&) noexcept = default;
TNFe& TNFe::operator=(TNFe&&) noexcept = default;
bool TNFe::operator==(const TNFe&) const = default;

void TNFe::Assign(const TNFe& source) {
  // Assigning a document to itself changes nothing, so even an unset version stays unset.
  if (this == &source) return;
  *this = source;
  // This must follow the whole-tree copy, which brings FVersao over raw: a source holding 0 leaves
  // 0 here, and this call replaces it with 2.
  infNFe.Assign(source.infNFe);
}

}  // namespace talvora::fiscal
