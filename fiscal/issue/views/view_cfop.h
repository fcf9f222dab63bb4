// The CFOP registry: operation codes and their descriptions, stored in capitals.
#pragma once

#include "ui/view_template.h"

namespace talvora::fiscal {

class TviewCFOP : public app::TviewTemplate {
  Q_OBJECT

 public:
  TviewCFOP(QWidget* AOwner, const persistence::TClassTabela* Classe);
  ~TviewCFOP() override;
};

}  // namespace talvora::fiscal
