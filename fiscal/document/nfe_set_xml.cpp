// Loading a document's XML into its tree, through the document reader.
#include "fiscal/document/nfe.h"
#include "fiscal/document/nfe_reader.h"
#include "platform/codepage.h"

namespace talvora::fiscal {

void TNFe::SetXMLString(const std::string& AValue) {
  TNFeR leitor(*this);
  leitor.Leitor.Arquivo = keepWindows1252(AValue);
  leitor.LerXml();
}

}  // namespace talvora::fiscal
