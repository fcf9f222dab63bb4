#include "sales/estado_nfce.h"

namespace talvora::sales {

bool isNFCeAguardandoResposta(int status) { return status == kStatusNFCeAguardandoResposta; }

}  // namespace talvora::sales
