/*
 * Adds name and commission fields to the form inherited from TviewTemplate and lists in _lista
 * which widget name goes with each table column. The names given with setObjectName must match
 * those in the bindings.
 */
#include "sales/views/view_vendedor.h"

#include <QFormLayout>
#include <QLineEdit>

namespace talvora::sales {

using app::TEnumVar;
using app::TMyLiveBind;

TviewVendedor::TviewVendedor(QWidget* AOwner, const persistence::TClassTabela* Classe)
    : app::TviewTemplate(AOwner, Classe) {
  setObjectName("viewVendedor");
  setTitulo("Cadastro de Vendedores");
  // The key is bound to "cxTextID", a name this constructor gives to no widget.
  _lista.push_back(std::make_unique<TMyLiveBind>("VENDEDOR_ID", "cxTextID", TEnumVar::tvString));
  auto* nome = new QLineEdit(this);
  nome->setObjectName("VENDEDOR_NOME");
  ficha()->addRow("Nome", nome);
  _lista.push_back(std::make_unique<TMyLiveBind>("VENDEDOR_NOME", "VENDEDOR_NOME", TEnumVar::tvString));
  auto* comissao = new QLineEdit(this);
  comissao->setObjectName("VENDEDOR_COMISSAO");
  comissao->setMaximumWidth(120);
  ficha()->addRow("Comissão", comissao);
  _lista.push_back(std::make_unique<TMyLiveBind>("VENDEDOR_COMISSAO", "VENDEDOR_COMISSAO", TEnumVar::tvFloat));
}

}  // namespace talvora::sales
