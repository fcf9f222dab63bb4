// Moves values between an entity and the controls of a record page without
// per-field code: each binding names an entity property, a control (by its
// objectName) and the kind of control. Filling the form also styles the
// controls from the entity's description (maximum length, required border and
// warning, controls of columns that are never inserted disabled).
#pragma once

#include <QStringList>
#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace talvora::persistence {
class TTabela;
}

namespace talvora::app {

enum class TEnumVar { tvString, tvFloat, tvDate, tvChecked, tvImage, tvIndexCombo };
enum class TInOut { envia, recebe };  // form into entity, entity into form
enum class TX25 { Obrigatorio, Desabilitado };

inline constexpr const char* kCampoNaoPodeSerNulo = "Esse campo não pode ser nulo!";

class TMyLiveBind {
 public:
  TMyLiveBind(std::string ANomeProperty, std::string ANomeComponente, TEnumVar ATipo)
      : FNomeComponent(std::move(ANomeComponente)), FNomeProperty(std::move(ANomeProperty)), FTipo(ATipo) {}

  void SetNomeComponent(std::string v) { FNomeComponent = std::move(v); }
  void SetNomeProperty(std::string v) { FNomeProperty = std::move(v); }
  void SetTipo(TEnumVar v) { FTipo = v; }

  std::string FNomeComponent;
  std::string FNomeProperty;
  TEnumVar FTipo;
};

using TListaBind = std::vector<std::unique_ptr<TMyLiveBind>>;

// Copies every bound value in one direction. In `envia` a text that is not a
// number or a date raises EConvertError naming the field's label, and then the
// entity is left exactly as it was. A box left empty stores empty text, 0 or the
// empty date only when the user emptied it; one the program left empty keeps
// the entity's value.
void gerenciamentoFORM(QWidget* AForm, persistence::TTabela& AObject, const TListaBind& AList, TInOut ATrafego);

// The required fields the entity lacks (the persistence layer's check), each
// named as the form shows it: the label of its control, else its column's
// caption. Empty when none is missing; the first missing control gets the focus.
QStringList camposObrigatoriosVazios(QWidget* AForm, const persistence::TTabela& AObject, const TListaBind& AList);

// Styles a control as required (red border, warning on leaving it empty) or
// disables it; a control keeps its style for the rest of the screen's life.
void MudaCorComponente(QWidget* AObjeto, TX25 Tipo);

// The warning on leaving a required control empty; leaving is not prevented.
void onExitObrigatorio(QWidget* ASender);

}  // namespace talvora::app
