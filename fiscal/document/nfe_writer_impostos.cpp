// The taxes of one item: the imposto group and its tax groups.
#include "fiscal/document/nfe_writer.h"

namespace talvora::fiscal {

void TNFeW::GerarImposto(const TDetCollectionItem& /*det*/) {}

}  // namespace talvora::fiscal
