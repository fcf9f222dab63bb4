// The items of the document: det with prod and its sub-groups.
#include "fiscal/document/nfe_writer.h"

namespace talvora::fiscal {

// Written after autXML and before total; each item hands its taxes to GerarImposto.
void TNFeW::GerarDet() {}

}  // namespace talvora::fiscal
