// A period of days, first and last day included, as the report queries take it.
#pragma once

#include "platform/datetime.h"

namespace talvora::sales {

struct TPeriodo {
  TDateTime dtInicial = 0;
  TDateTime dtFinal = 0;
};

}  // namespace talvora::sales
