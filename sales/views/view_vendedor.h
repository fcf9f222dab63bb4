// The sellers registry: code, name and commission.
#pragma once

#include "ui/view_template.h"

namespace talvora::sales {

class TviewVendedor : public app::TviewTemplate {
  Q_OBJECT

 public:
  TviewVendedor(QWidget* AOwner, const persistence::TClassTabela* Classe);
};

}  // namespace talvora::sales
