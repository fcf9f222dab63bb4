/*
 * Builds the edit form of the CFOP registry on top of the template view, with one text field for
 * the code and one for the description. Each field's object name is its column name, and the
 * bindings in `_lista` use that name to tie widget and column together. What the user types is
 * turned into capitals as it is typed.
 */
#include "fiscal/issue/views/view_cfop.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <string_view>

#include "platform/unicode.h"

namespace talvora::fiscal {

TviewCFOP::TviewCFOP(QWidget* AOwner, const persistence::TClassTabela* Classe) : TviewTemplate(AOwner, Classe) {
  setObjectName("viewCFOP");
  setTitulo("Cadastro de CFOP");
  _lista.push_back(std::make_unique<app::TMyLiveBind>("ID", "cxTextID", app::TEnumVar::tvString));
  const std::pair<const char*, const char*> campos[] = {{"CFOP", "CFOP"}, {"DESCRICAO", "Descrição do CFOP"}};
  for (const auto& [coluna, rotulo] : campos) {
    auto* e = new QLineEdit(this);
    e->setObjectName(coluna);
    if (std::string_view(coluna) == "CFOP") e->setMaximumWidth(120);
    // Codes and descriptions are kept in capitals, however they are typed.
    connect(e, &QLineEdit::textEdited, this, [e](const QString& texto) {
      // textEdited fires for typing but not for setText, so the rewrite below does not call this
      // handler again.
      const QString maiusculo = QString::fromStdString(unicodeUpper(texto.toStdString()));
      if (maiusculo == texto) return;
      const int cursor = e->cursorPosition();
      // setText sends the cursor to the end and clears the modified flag; both are put back, so a
      // letter typed in the middle of a word does not throw the user to its end.
      e->setText(maiusculo);
      e->setModified(true);
      e->setCursorPosition(cursor);
    });
    ficha()->addRow(QString::fromUtf8(rotulo), e);
    _lista.push_back(std::make_unique<app::TMyLiveBind>(coluna, coluna, app::TEnumVar::tvString));
  }
  if (auto* codigo = qobject_cast<QLabel*>(ficha()->labelForField(findChild<QWidget*>("cxTextID"))))
    codigo->setText(QString::fromUtf8("Código"));
}

TviewCFOP::~TviewCFOP() = default;

}  // namespace talvora::fiscal
