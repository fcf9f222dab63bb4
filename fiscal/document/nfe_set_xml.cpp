// Loading a document's XML into its tree, through the document reader.
#include "fiscal/document/nfe.h"
#include "fiscal/document/nfe_reader.h"

namespace talvora::fiscal {

void TNFe::SetXMLString(const std::string& AValue) {
  TNFeR leitor(*this);
  leitor.LerXmlDoTexto(AValue);
}

}  // namespace talvora::fiscal
