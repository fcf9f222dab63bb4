// The sales queries of the sale list, the NFC-e monitor and the reports, the
// product ranking, and the cash drawer of the payment and checkout screens.
#pragma once

namespace talvora::sales {

// Pulses drawer 1 of the station's printer when that printer may open the
// drawer; otherwise "Acesso não autorizado!". Without a printer, nothing.
void abrirGavetaCaixa();

}  // namespace talvora::sales
