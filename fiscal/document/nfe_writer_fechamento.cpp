// The groups after the items: totals, transport, billing, payment, additional
// information, export, purchase and sugar cane.
#include "fiscal/document/nfe_writer.h"

namespace talvora::fiscal {

void TNFeW::GerarTotal() {}
void TNFeW::GerarTransp() {}
void TNFeW::GerarCobr() {}
void TNFeW::GerarPag() {}
void TNFeW::GerarInfAdic() {}
void TNFeW::GerarExporta() {}
void TNFeW::GerarCompra() {}
void TNFeW::GerarCana() {}

}  // namespace talvora::fiscal
