// The record-maintenance screen every registry screen derives from: bound to
// one entity class, it refuses to open without the user's access right on that
// class, lists the table's rows in a grid with a search bar, and inserts, edits
// and deletes rows, moving values through the form binding. A descendant adds
// the record page's controls, builds the binding list and sets the title.
#pragma once

#include <QDialog>
#include <functional>
#include <memory>
#include <string>

#include "persistence/result_orm.h"
#include "ui/form_binding.h"

class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTableView;

namespace talvora::persistence {
class TClassTabela;
class TQuery;
class TTabela;
}  // namespace talvora::persistence

namespace talvora::app {

class TModeloGrade;

inline constexpr const char* kAcessoNaoPermitido = "Acesso não permitido!";
inline constexpr const char* kNenhumParametroBusca =
    "Nenhum parâmetro de busca foi selecionado! Vá em opções de busca e escolha.";
inline constexpr const char* kDesejaInserir = "Deseja inserir um novo registro?";
inline constexpr const char* kDesejaGravar = "Deseja gravar as alterações realizadas?";
inline constexpr const char* kDesejaDeletar = "Deseja deletar esse registro?";
// "Alterar[F3]" on an empty list: what to do instead.
inline constexpr const char* kNadaParaAlterar =
    "Nenhum registro para alterar. Use \"Inserir[F2]\" para incluir um novo.";

// The profile column that grants a screen of this class: the table's name,
// except where the profile has no column of that name and the screen belongs
// with another (the payment methods with the cash registers that lead to them,
// the observations with the groups they serve).
std::string chavePermissao(const persistence::TClassTabela& classe);

// The code of the logged-in user's profile for `chave` (empty without a user).
std::string codigoPermissao(const std::string& chave);

class TviewTemplate : public QDialog {
  Q_OBJECT

 public:
  // Raises the silent abort, after "Acesso não permitido!", when the user may
  // not access the class's table; the screen is then never shown. Without a
  // class (the instance the program creates hidden at start) there is no gate,
  // no entity and no search.
  TviewTemplate(QWidget* AOwner, const persistence::TClassTabela* Classe);
  ~TviewTemplate() override;

  bool naListagem() const;
  int registrosEncontrados() const;
  const persistence::TClassTabela* classe() const { return AClasse; }

 protected:
  // Puts `menu` beside the record pages, hidden, with a "☰" button at the left
  // of the title bar that shows and hides it (the product and station screens).
  void ancorarMenuLateral(QWidget* menu);
  // The actions of the buttons; each may end in the silent abort, which the
  // button's handler catches. A descendant extends them and calls these.
  virtual void btInsertClick();
  virtual void btEditClick();
  virtual void btSalvarClick();
  void btCancelarClick();
  void btDeletarClick();
  void btBuscarClick();

  void keyPressEvent(QKeyEvent* event) override;

  void setTitulo(const QString& titulo);
  // The grid's column of `campo` shows `texto` of the stored value: what the
  // user chose (a name, a code) where the row keeps a key or a list position.
  void mostrarColunaComo(const std::string& campo, std::function<QString(const QString&)> texto);
  // Where a descendant puts the record page's controls.
  QFormLayout* ficha() const { return ficha_; }
  persistence::TTabela& entidade() { return *_factoryClasse; }
  // The grid's result, its cursor on the current row; null before any search.
  persistence::TQuery* DSPrimario() const;
  // Loads the screen's entity by the key of the grid's current row.
  void carregarLinhaAtual();
  // Re-runs the grid's query and shows its row count.
  void atualizar();
  // Runs an action as a button's handler does: the silent abort ends it, a
  // conversion error shows its message, a database error the error box.
  void executar(const std::function<void()>& acao);

  const persistence::TClassTabela* AClasse = nullptr;
  std::unique_ptr<persistence::TTabela> _factoryClasse;
  persistence::TListaBuscaORM _BuscaCamposORM;
  TListaBind _lista;

 private:
  QWidget* montarTitulo();
  QWidget* montarListagem();
  QWidget* montarFicha();
  void mostrarGrade(persistence::TResultORM resultado);
  void selecionarLinha(int linha);
  void mostrarFicha();

  QLabel* cxTitulo_;
  QPushButton* btnSair_;
  QStackedWidget* cxPageControl1_;
  QComboBox* cxComboBusca_;
  QLineEdit* cxLocalizar_;
  QPushButton* btnTipo_;
  QPushButton* btnBuscar_;
  QPushButton* btnInserir_;
  QPushButton* btnAlterar_;
  QPushButton* btnDeletar_;
  QTableView* JvDBGrid1_;
  TModeloGrade* DSPrimario_;
  QLabel* lblRegistros_;
  QPushButton* btnGravar_;
  QPushButton* btnCancelar_;
  QLineEdit* cxTextID_;
  QFormLayout* ficha_;
};

}  // namespace talvora::app
