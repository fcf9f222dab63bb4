/*
 * Edits a user through the template's record page, with the access profile handled by hand beside
 * it. Name, password and status are tied to their columns by the bindings in _lista, but the
 * profile has none: carregarPerfis fills the combo box, mostrarPerfil selects the record's
 * profile, and btSalvarClick copies the choice back into the entity before the template saves.
 */
#include "app/view_usuarios.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>

#include "persistence/facade.h"
#include "persistence/query.h"
#include "platform/errors.h"
#include "registry/model_usuario.h"
#include "ui/avisos_telas.h"

namespace talvora::app {

TviewUsuarios::TviewUsuarios(QWidget* AOwner, const persistence::TClassTabela* Classe) : TviewTemplate(AOwner, Classe) {
  setObjectName("viewUsuarios");
  setTitulo(QString::fromUtf8("Cadastro de Usuários"));
  // The second name of a binding is a widget's object name, so it must match the setObjectName
  // calls below.
  _lista.push_back(std::make_unique<TMyLiveBind>("USU_ID", "cxTextID", TEnumVar::tvString));
  _lista.push_back(std::make_unique<TMyLiveBind>("USU_NOME", "cxTextEdit1", TEnumVar::tvString));
  _lista.push_back(std::make_unique<TMyLiveBind>("USU_SENHA", "cxTextEdit2", TEnumVar::tvString));
  _lista.push_back(std::make_unique<TMyLiveBind>("USU_STATUS", "cxCheckBox1", TEnumVar::tvChecked));

  auto* nome = new QLineEdit(this);
  nome->setObjectName("cxTextEdit1");
  auto* senha = new QLineEdit(this);
  senha->setObjectName("cxTextEdit2");
  senha->setEchoMode(QLineEdit::Password);
  senha->setMaximumWidth(200);
  auto* ativo = new QCheckBox("Ativo", this);
  ativo->setObjectName("cxCheckBox1");
  cxPerfil_ = new QComboBox(this);
  cxPerfil_->setObjectName("cxPerfilAcesso");
  cxPerfil_->setPlaceholderText("Selecione");
  cxPerfil_->setMinimumWidth(250);
  ficha()->addRow(QString::fromUtf8("Nome do Usuário"), nome);
  ficha()->addRow("Senha", senha);
  ficha()->addRow("", ativo);
  ficha()->addRow("Perfil de Acesso", cxPerfil_);
  if (AClasse) carregarPerfis();
}

void TviewUsuarios::carregarPerfis() {
  cxPerfil_->clear();
  // Key and description: a database may hold two profiles of one name.
  persistence::TResultORM perfis = persistence::buscarTodos(TModelPerfilAcesso::Classe());
  // q refers into perfis, which must outlive the loop.
  persistence::TQuery& q = *perfis.qryReturn;
  for (q.first(); !q.eof(); q.next()) {
    const int id = q.fieldByName("ID").asInteger();
    cxPerfil_->addItem(QString("%1 - %2").arg(id).arg(QString::fromStdString(q.fieldByName("DESCRICAO").asString())),
                       id);
  }
  // Nothing stays selected, so a new user starts on the placeholder and btSalvarClick can tell
  // that no choice was made.
  cxPerfil_->setCurrentIndex(-1);
}

// A profile missing from the list gives findData's -1, which clears the selection.
void TviewUsuarios::mostrarPerfil(int perfil) { cxPerfil_->setCurrentIndex(cxPerfil_->findData(perfil)); }

void TviewUsuarios::btInsertClick() {
  TviewTemplate::btInsertClick();
  carregarPerfis();
}

void TviewUsuarios::btEditClick() {
  TviewTemplate::btEditClick();
  carregarPerfis();
  // Comes after carregarPerfis, which clears the selection.
  if (auto* usuario = dynamic_cast<const TModelUsuario*>(_factoryClasse.get())) mostrarPerfil(usuario->USU_PERFIL);
}

void TviewUsuarios::btSalvarClick() {
  // The entity must be changed before the template's save at the end. With no selection, a new
  // user (USU_ID 0) is refused, while an existing one keeps its stored profile: if profile 7 is no
  // longer listed, saving leaves USU_PERFIL at 7.
  auto* usuario = dynamic_cast<TModelUsuario*>(_factoryClasse.get());
  if (!usuario) Abort();
  // Without a profile a user can open nothing.
  if (cxPerfil_->currentIndex() >= 0)
    usuario->USU_PERFIL = cxPerfil_->currentData().toInt();
  else if (usuario->USU_ID == 0) {
    avisar(this, kUsuarioSemPerfil);
    Abort();
  }
  TviewTemplate::btSalvarClick();
}

}  // namespace talvora::app
