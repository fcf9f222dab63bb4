/*
 * Copies values between the controls of a form and the columns of a record, pairing them by the
 * names in a list of bindings. Filling the form acts at once on the matched controls and styles
 * text fields from the column's flags. Saving takes two passes: the contents are first turned into
 * pending writes, which run only after the last conversion, since a bad text throws. Whether an
 * empty box clears its column depends on the modified flag Qt keeps, which filling the form
 * resets. Required boxes also get an event filter that warns when they are left empty.
 */
#include "ui/form_binding.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>
#include <functional>

#include "persistence/sql_builder.h"
#include "persistence/tabela.h"
#include "platform/codepage.h"
#include "platform/datetime.h"
#include "platform/errors.h"
#include "platform/number_format.h"
#include "platform/show_message.h"

namespace talvora::app {
namespace {

using persistence::DbValue;
using persistence::TPropriedade;
using persistence::TTipoPropriedade;

// Name of the dynamic property that marks a widget as already styled as required.
constexpr const char* kMarcaObrigatorio = "talvoraObrigatorio";

// A widget of another kind gives an empty text, the same answer as an empty box.
QString textoControle(const QWidget* w) {
  if (auto* e = qobject_cast<const QLineEdit*>(w)) return e->text();
  if (auto* c = qobject_cast<const QComboBox*>(w)) return c->currentText();
  if (auto* l = qobject_cast<const QLabel*>(w)) return l->text();
  if (auto* p = qobject_cast<const QPlainTextEdit*>(w)) return p->toPlainText();
  if (auto* t = qobject_cast<const QTextEdit*>(w)) return t->toPlainText();
  if (auto* s = qobject_cast<const QAbstractSpinBox*>(w)) return s->text();
  return {};
}

// Setting a text by program clears the mark of a user's edit, so a box the
// program leaves empty is told apart from one the user emptied.
void definirTexto(QWidget* w, const QString& texto) {
  if (auto* e = qobject_cast<QLineEdit*>(w)) {
    e->setText(texto);
    e->setModified(false);
  } else if (auto* c = qobject_cast<QComboBox*>(w)) {
    if (c->isEditable()) {
      c->setEditText(texto);
      if (c->lineEdit()) c->lineEdit()->setModified(false);
    } else {
      // findText gives -1 for a text that is not in the list, which leaves the combo with no
      // selection.
      c->setCurrentIndex(c->findText(texto));
    }
  } else if (auto* l = qobject_cast<QLabel*>(w)) {
    l->setText(texto);
  } else if (auto* p = qobject_cast<QPlainTextEdit*>(w)) {
    p->setPlainText(texto);
    p->document()->setModified(false);
  } else if (auto* t = qobject_cast<QTextEdit*>(w)) {
    t->setPlainText(texto);
    t->document()->setModified(false);
  }
}

// Reads the flag Qt sets when the user types. A combo that is not editable has no line edit and
// counts as not edited, so an empty one keeps the record's value.
bool editadoPeloUsuario(const QWidget* w) {
  if (auto* e = qobject_cast<const QLineEdit*>(w)) return e->isModified();
  if (auto* c = qobject_cast<const QComboBox*>(w)) return c->lineEdit() && c->lineEdit()->isModified();
  if (auto* p = qobject_cast<const QPlainTextEdit*>(w)) return p->document()->isModified();
  if (auto* t = qobject_cast<const QTextEdit*>(w)) return t->document()->isModified();
  return false;
}

bool ehInteiro(TTipoPropriedade t) { return t == TTipoPropriedade::Integer || t == TTipoPropriedade::Int64; }
// Time is not counted as a date, so `enviar` writes nothing to such a column under tvDate.
bool ehData(TTipoPropriedade t) { return t == TTipoPropriedade::Date || t == TTipoPropriedade::DateTime; }

// The caption if the column has one, else its name: "Preço" rather than PRECO.
std::string rotulo(const TPropriedade& p) { return p.info && !p.info->NomeField.empty() ? p.info->NomeField : p.nome; }

// The label a form shows for `w`: its row's in a form layout, or the label
// whose buddy it is; "" when it has none.
QString rotuloNaTela(QWidget* AForm, QWidget* w) {
  QString texto;
  for (QFormLayout* ficha : AForm->findChildren<QFormLayout*>())
    if (auto* l = qobject_cast<QLabel*>(ficha->labelForField(w))) texto = l->text();
  if (texto.isEmpty())
    for (QLabel* l : AForm->findChildren<QLabel*>())
      if (l->buddy() == w) texto = l->text();
  // The ampersand marks the shortcut key in a label and the colon only decorates it: "&Preço:"
  // becomes "Preço", ready to stand inside a message.
  texto.remove('&');
  texto = texto.trimmed();
  while (texto.endsWith(':')) texto.chop(1);
  return texto.trimmed();
}

// The field as the user knows it: the label the form shows beside `w`, else
// the column's caption, else (no caption) its name.
std::string rotuloDoCampo(QWidget* AForm, QWidget* w, const TPropriedade& p) {
  // Without a form there is no label to look for, and the column's own caption serves.
  const QString naTela = AForm ? rotuloNaTela(AForm, w) : QString();
  return naTela.isEmpty() ? rotulo(p) : naTela.toStdString();
}

// The typed text quoted as the user can read it: cut short, what cannot be seen named.
[[noreturn]] void valorInvalido(const std::string& campo, const QString& texto, const char* oQue) {
  throw EConvertError("\"" + trechoLegivel(texto.toStdString()) + "\" não é " + oQue + " para o campo " + campo + "!");
}

// The column's type, not the binding's, decides the format. The value is read through the column
// description, so the record's concrete class is not needed here.
QString comoTexto(const TPropriedade& p, const persistence::TTabela& e) {
  const DbValue v = p.ler(e);
  switch (p.tipo) {
    case TTipoPropriedade::Integer:
    case TTipoPropriedade::Int64: return QString::number(persistence::valueAsInteger(v));
    case TTipoPropriedade::Text:
      return QString::fromStdString(persistence::valueAsString(v, persistence::TFieldType::ftString));
    case TTipoPropriedade::Floating: return QString::fromStdString(FloatToStr(persistence::valueAsFloat(v)));
    case TTipoPropriedade::Date:
    case TTipoPropriedade::DateTime:
    case TTipoPropriedade::Time: {
      const TDateTime d = persistence::valueAsFloat(v);
      // Zero is the empty date, shown as an empty box instead of as the day that number would
      // stand for.
      if (d == 0) return {};
      if (p.tipo == TTipoPropriedade::Date) return QString::fromStdString(DateToStr(d));
      if (p.tipo == TTipoPropriedade::Time) return QString::fromStdString(TimeToStr(d));
      return QString::fromStdString(DateTimeToStr(d));
    }
  }
  return {};
}

// A column can carry both flags. This runs each time the form is filled, so MudaCorComponente must
// bear being called again on the same widget.
void estilizar(QWidget* w, const TPropriedade& p) {
  if (p.flags.isRequired()) MudaCorComponente(w, TX25::Obrigatorio);
  if (p.flags.isNoInsert()) MudaCorComponente(w, TX25::Desabilitado);
}

// A list whose entries carry their stored value as item data stores that
// value; any other stores the entry's position.
bool comboComValores(const QComboBox& c) { return c.count() > 0 && c.itemData(0).isValid(); }

void receber(QWidget* w, const TPropriedade& p, const persistence::TTabela& e, TEnumVar tipo) {
  switch (tipo) {
    case TEnumVar::tvString:
    case TEnumVar::tvFloat:
    case TEnumVar::tvDate:
      definirTexto(w, comoTexto(p, e));
      estilizar(w, p);
      // The column's size limits typing in plain text bindings only; a size of 0 leaves the box's
      // own limit alone.
      if (auto* caixa = qobject_cast<QLineEdit*>(w); caixa && tipo == TEnumVar::tvString && p.info && p.info->Size > 0)
        caixa->setMaxLength(p.info->Size);
      break;
    case TEnumVar::tvChecked:
      if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        // An integer column checks the box only for 1 and a text column only for "S". Columns of
        // other types leave the box as it was.
        if (ehInteiro(p.tipo))
          b->setChecked(persistence::valueAsInteger(p.ler(e)) == 1);
        else if (p.tipo == TTipoPropriedade::Text)
          b->setChecked(persistence::valueAsString(p.ler(e), persistence::TFieldType::ftString) == "S");
      }
      break;
    case TEnumVar::tvIndexCombo:
      if (auto* c = qobject_cast<QComboBox*>(w); c && ehInteiro(p.tipo)) {
        const int valor = static_cast<int>(persistence::valueAsInteger(p.ler(e)));
        // With item data 10 and 20, a stored 20 selects position 1, and a value not in the list
        // selects nothing. Without item data the value is itself the position.
        c->setCurrentIndex(comboComValores(*c) ? c->findData(valor) : valor);
      }
      break;
    case TEnumVar::tvImage: break;
  }
}

using Escrita = std::function<void(persistence::TTabela&)>;

// The value is moved into the closure, but `p` is held by reference, so the table's description
// must outlive the pending write.
Escrita escreve(const TPropriedade& p, DbValue v) {
  return [&p, v = std::move(v)](persistence::TTabela& e) { p.escrever(e, v); };
}

// What `envia` will write for one binding; nothing when the entity keeps its
// value. A refusal names the field by the label `AForm` shows for it.
Escrita enviar(QWidget* AForm, QWidget* w, const TPropriedade& p, TEnumVar tipo) {
  const QString texto = textoControle(w);
  // Called only when a text is refused, since finding the label searches the whole form.
  const auto campo = [&] { return rotuloDoCampo(AForm, w, p); };
  const bool vazio = texto.isEmpty();
  if (vazio && (tipo == TEnumVar::tvString || tipo == TEnumVar::tvFloat || tipo == TEnumVar::tvDate)) {
    // An empty box the user did not edit gives an empty function, which the caller takes as
    // nothing to write.
    if (!editadoPeloUsuario(w)) return {};
    // Clearing needs a column type that fits the binding: text becomes "", numbers and dates
    // become 0. Other pairs write nothing. This comes before the conversions below, which would
    // refuse an empty number or date.
    if (tipo == TEnumVar::tvString && p.tipo == TTipoPropriedade::Text) return escreve(p, std::string());
    if (tipo == TEnumVar::tvString && ehInteiro(p.tipo)) return escreve(p, 0LL);
    if (tipo == TEnumVar::tvFloat && p.tipo == TTipoPropriedade::Floating) return escreve(p, 0.0);
    if (tipo == TEnumVar::tvDate && ehData(p.tipo)) return escreve(p, 0.0);
    return {};
  }
  switch (tipo) {
    case TEnumVar::tvString:
      if (p.tipo == TTipoPropriedade::Text) {
        // The text columns are Windows-1252: anything else would be stored as
        // "?" without a word. Refused before anything is written, and the
        // form keeps what was typed.
        const std::string t = texto.toStdString();
        if (const std::string fora = foraDoWindows1252(t); !fora.empty())
          throw EConvertError(textoForaDoWindows1252(campo(), fora));
        return escreve(p, t);
      }
      if (ehInteiro(p.tipo)) {
        bool ok = false;
        // Spaces around the number are accepted, but the rest must be a whole number: " 12 " gives
        // 12, while "3a" is refused.
        const long long n = texto.trimmed().toLongLong(&ok);
        if (!ok) valorInvalido(campo(), texto, "um número válido");
        return escreve(p, n);
      }
      return {};
    case TEnumVar::tvFloat: {
      if (p.tipo != TTipoPropriedade::Floating) return {};
      double n = 0;
      // The text follows the form's number format, so "1234,56" gives 1234.56.
      if (!TryStrToFloat(texto.toStdString(), n)) valorInvalido(campo(), texto, "um número válido");
      return escreve(p, n);
    }
    case TEnumVar::tvDate: {
      if (!ehData(p.tipo)) return {};
      TDateTime d = 0;
      // The date must exist in the calendar: "31/02/2025" has the right shape and is still
      // refused.
      if (!TryStrToDate(texto.trimmed().toStdString(), d)) valorInvalido(campo(), texto, "uma data válida");
      return escreve(p, d);
    }
    case TEnumVar::tvChecked: {
      auto* b = qobject_cast<const QAbstractButton*>(w);
      if (!b) return {};
      // A check box is written whether or not the user touched it, as it has no empty state: a
      // column holding 2 shows unchecked and is sent back as 0.
      if (ehInteiro(p.tipo)) return escreve(p, b->isChecked() ? 1LL : 0LL);
      if (p.tipo == TTipoPropriedade::Text) return escreve(p, std::string(b->isChecked() ? "S" : "N"));
      return {};
    }
    case TEnumVar::tvIndexCombo: {
      auto* c = qobject_cast<const QComboBox*>(w);
      if (!c || !ehInteiro(p.tipo)) return {};
      if (comboComValores(*c)) {
        // With no entry selected there is no value to take, so the record keeps its own. A stored
        // value missing from the list thus survives being shown and saved.
        if (c->currentIndex() < 0) return {};
        return escreve(p, static_cast<long long>(c->currentData().toInt()));
      }
      // Here no selection is written as -1, which `receber` turns back into no selection.
      return escreve(p, static_cast<long long>(c->currentIndex()));
    }
    case TEnumVar::tvImage: return {};
  }
  return {};
}

class FiltroObrigatorio : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* alvo, QEvent* evento) override {
    if (evento->type() == QEvent::FocusOut)
      if (auto* w = qobject_cast<QWidget*>(alvo)) onExitObrigatorio(w);
    // False lets the event go on to the widget, so the warning never holds the focus in the box.
    return false;
  }
};

// The kinds of widget a user types or picks a value in. Others, such as check boxes, get neither
// the border nor the warning.
bool temEstilo(const QWidget* w) {
  return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QComboBox*>(w) ||
         qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QPlainTextEdit*>(w) ||
         qobject_cast<const QTextEdit*>(w);
}

}  // namespace

// Names are compared exactly, including case, and a binding that matches no control or no column
// is passed over in silence. When saving, if two bindings write the same column, the one collected
// last wins.
void gerenciamentoFORM(QWidget* AForm, persistence::TTabela& AObject, const TListaBind& AList, TInOut ATrafego) {
  if (!AForm) return;
  QList<QWidget*> controles = AForm->findChildren<QWidget*>();
  // findChildren gives descendants only, so the form is added to let a binding name it too.
  controles.prepend(AForm);
  std::vector<Escrita> escritas;
  for (QWidget* w : controles) {
    const std::string nome = w->objectName().toStdString();
    // Skipped so that a binding with an empty component name cannot match the unnamed widgets.
    if (nome.empty()) continue;
    for (const auto& bind : AList) {
      if (!bind || bind->FNomeComponent != nome) continue;
      for (const TPropriedade& p : AObject.classe().propriedades()) {
        if (p.nome != bind->FNomeProperty) continue;
        if (ATrafego == TInOut::recebe) {
          receber(w, p, AObject, bind->FTipo);
        } else if (Escrita e = enviar(AForm, w, p, bind->FTipo)) {
          // Only real writes get here, because an empty function tests false in the condition
          // above.
          escritas.push_back(std::move(e));
        }
      }
    }
  }
  // Written only once every text converted, so a refused save changes nothing.
  for (const auto& e : escritas) e(AObject);
}

// Looks at the record, not at the boxes, so the form must be sent to the record first for newly
// typed values to count. Returns the names to show the user, in the order the missing columns are
// reported.
QStringList camposObrigatoriosVazios(QWidget* AForm, const persistence::TTabela& AObject, const TListaBind& AList) {
  QStringList nomes;
  QWidget* primeiro = nullptr;
  for (const TPropriedade* p : persistence::propriedadesObrigatoriasFaltando(AObject)) {
    QWidget* controle = nullptr;
    for (const auto& bind : AList)
      if (bind && bind->FNomeProperty == p->nome && AForm)
        controle = AForm->findChild<QWidget*>(QString::fromStdString(bind->FNomeComponent));
    QString nome = controle ? rotuloNaTela(AForm, controle) : QString();
    if (nome.isEmpty()) nome = QString::fromStdString(rotulo(*p));
    nomes << nome;
    // A missing column with no control leaves this null, so the focus goes to the first one that
    // has a control.
    if (!primeiro) primeiro = controle;
  }
  if (primeiro) primeiro->setFocus();
  return nomes;
}

void MudaCorComponente(QWidget* AObjeto, TX25 Tipo) {
  if (!AObjeto) return;
  if (Tipo == TX25::Desabilitado) {
    AObjeto->setEnabled(false);
    return;
  }
  // The mark makes a second call do nothing. Without it, each record shown would add another
  // border rule and another filter, and leaving the box would warn once per filter.
  if (!temEstilo(AObjeto) || AObjeto->property(kMarcaObrigatorio).toBool()) return;
  AObjeto->setProperty(kMarcaObrigatorio, true);
  // Added to the widget's own style sheet, so the styling it already had is kept.
  AObjeto->setStyleSheet(AObjeto->styleSheet() + "border: 1px solid #ff0000;");
  // The widget is the filter's parent and deletes it along with itself.
  AObjeto->installEventFilter(new FiltroObrigatorio(AObjeto));
}

// Only warns and blocks nothing. Spaces count as content here, since the text is not trimmed.
void onExitObrigatorio(QWidget* ASender) {
  if (ASender && textoControle(ASender).isEmpty()) ShowMessage(kCampoNaoPodeSerNulo);
}

}  // namespace talvora::app
