// The stock adjustment screen driven as a user drives it: a product looked up,
// quantities typed, the list confirmed, refused or failing in the database.
#include <gtest/gtest.h>

#include <functional>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTableView>
#include <QTest>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/host_info.h"
#include "platform/report/report_output.h"
#include "registry/controller_brivel.h"
#include "registry/model_usuario.h"
#include "sales/views/relatorios_estoque_caixa.h"
#include "sales/views/view_movimentacao_estoque.h"
#include "tests/platform/report/report_fixtures.h"
#include "tests/sales/banco_vendas.h"
#include "tests/support/temp_dir.h"
#include "ui/avisos_telas.h"

namespace talvora::sales::teste_ajuste {
namespace {

using report::testing::inOrder;
using report::testing::pdfText;

// Runs the real screen against the test database with three things replaced: report output goes to
// a PDF in a temporary folder, and the screens' messages and yes/no questions go to telas_, the
// questions being answered by resposta_. The helpers type and click as a user would, and the tests
// then compare the grid, the stored rows and the recorded texts.
class AjusteEstoque : public teste::BancoVendas {
 protected:
  void SetUp() override {
    BancoVendas::SetUp();
    std::filesystem::create_directories(home_ / "Relatorios");
    std::filesystem::copy_file(
        std::string(TALVORA_SOURCE_DIR) + "/scripts/first-start/Relatorios/movimentacaoEstoque.fr3",
        home_ / "Relatorios/movimentacaoEstoque.fr3");
    // The factory captures this, so the previous one is kept and put back in TearDown; otherwise a
    // later report would call into a destroyed fixture.
    anterior_ = setSaidaRelatorios([this] { return std::make_unique<report::PdfOutput>(pdf_); });
    // Copied before the two callbacks below are overwritten, since they capture this as well.
    avisosAnteriores_ = app::avisosTelas();
    app::avisosTelas().mensagem = [this](QWidget*, const QString& m) { telas_.push_back(m.toStdString()); };
    app::avisosTelas().confirmacao = [this](QWidget*, const QString& p) {
      // The "?" prefix tells a question from a plain message when a test compares the whole
      // sequence in telas_.
      telas_.push_back("?" + p.toStdString());
      return resposta_;
    };
    app::TControllerBrivel::DestroyInstance();
    auto usuario = std::make_shared<app::TModelUsuario>();
    // This id is what the stored movements must carry in FUNCIONARIO, the last field of the rows
    // manuais() returns.
    usuario->USU_ID = 12;
    app::TControllerBrivel::GetInstance(std::make_unique<FixedHostInfo>("ESTOQUE", "10.9.9.7")).setUsuario(usuario);
    // The two seed rows give product 7 a stock of 10 - 3 = 7. They leave FUNCIONARIO null, which
    // keeps them out of manuais(), though contar() on the whole table still counts them.
    executar("insert into MOVIMENTACAO_ESTOQUE (PRODUTO, DATA, QTD_MOV, TIPO_MOVIM) values (7, current_date, 10, 0)");
    executar("insert into MOVIMENTACAO_ESTOQUE (PRODUTO, DATA, QTD_MOV, TIPO_MOVIM) values (7, current_date, -3, 2)");
    // As the product screen stores them: neither complements nor ingredients.
    executar("update PRODUTO set PROD_COMPLEMENTO = 'N', PROD_INGREDIENTE = 'N'");
    executar("update PRODUTO set PROD_BARRAS = '7891234567895' where PROD_ID = 8");
    tela_ = std::make_unique<TviewMovimentacaoEstoque>();
    tela_->show();
    // A widget has keyboard focus only inside the active window, and the tests check hasFocus()
    // and depend on what happens when a field loses focus.
    QApplication::setActiveWindow(tela_.get());
  }
  void TearDown() override {
    // The screen goes first, while the controller, the callbacks and the database it may use are
    // still in place.
    tela_.reset();
    app::TControllerBrivel::DestroyInstance();
    app::avisosTelas() = avisosAnteriores_;
    setSaidaRelatorios(anterior_);
    BancoVendas::TearDown();
  }

  QLineEdit* edit(const char* nome) const { return tela_->findChild<QLineEdit*>(nome); }
  QTableWidget* grade() const { return tela_->findChild<QTableWidget*>("grdMovimentacao"); }
  void metodo(const QString& texto) const {
    // Picks the search method by its visible label. A text that matches no button changes nothing,
    // so the label must be exact.
    for (auto* r : tela_->findChildren<QRadioButton*>())
      if (r->text() == texto) r->setChecked(true);
  }
  // Looks the product up in the product field and presses Enter.
  void produto(const QString& busca) const {
    QLineEdit* e = edit("edProduto");
    e->setFocus();
    QTest::keyClicks(e, busca);
    QTest::keyClick(e, Qt::Key_Return);
  }
  void quantidade(const QString& tipo, const QString& qtd) const {
    tela_->findChild<QComboBox*>("cbTipo")->setCurrentText(tipo);
    QLineEdit* e = edit("edQuantidade");
    // keyClicks sends keys straight to the widget and would work without focus, so the jump from
    // product to quantity has to be checked explicitly.
    EXPECT_TRUE(e->hasFocus()) << "the quantity should follow the product";
    QTest::keyClicks(e, qtd);
    QTest::keyClick(e, Qt::Key_Return);
  }
  // Purchase of 10 SUCO, exit of 5 AGUA, return of 2 PRATO DO DIA.
  void tresMovimentos() const {
    produto("7");
    quantidade("(+) Compra", "10");
    produto("8");
    quantidade("(-) Saida", "5");
    produto("9");
    quantidade("(+) Devolução de Venda", "2");
  }
  void confirmar() const { tela_->findChild<QPushButton*>("btnConfirmar")->click(); }
  static std::string manuais() {
    // Joins the rows that have an employee in ID order, as
    // PRODUTO:QTD_MOV:TIPO_MOVIM:NOME_TIPO:MOTIVO:FUNCIONARIO separated by ";". LIST over no rows
    // is null, which coalesce turns into "". The cast drops decimals, so use whole quantities with
    // it.
    return valor(
        "select coalesce(list(PRODUTO || ':' || cast(QTD_MOV as integer) || ':' || TIPO_MOVIM || ':' || NOME_TIPO "
        "|| ':' || MOTIVO || ':' || FUNCIONARIO, ';'), '') from (select * from MOVIMENTACAO_ESTOQUE where "
        "FUNCIONARIO is not null order by ID)");
  }
  // item() returns null for a missing cell, so assert the row count before reading a row.
  std::vector<std::string> linhaDaGrade(int r) const {
    std::vector<std::string> l;
    for (int c = 0; c < grade()->columnCount(); ++c) l.push_back(grade()->item(r, c)->text().toStdString());
    return l;
  }

  // Must stay declared before pdf_, whose initializer uses it: members are initialized in
  // declaration order.
  talvora::testing::TempDir dir_;
  std::filesystem::path pdf_ = dir_ / "movimentacao.pdf";
  TFabricaSaidaRelatorio anterior_;
  app::AvisosTelas avisosAnteriores_;
  std::vector<std::string> telas_;
  bool resposta_ = true;
  std::unique_ptr<TviewMovimentacaoEstoque> tela_;
};

TEST_F(AjusteEstoque, ProductLookupQuantitiesAndTheList) {
  produto("7");
  EXPECT_EQ(edit("edQtdAtual")->text(), "7");  // +10 and -3
  EXPECT_EQ(edit("edDescricao")->text(), "SUCO");
  edit("edObservacao")->setText("INVENTARIO");
  quantidade("(-) Saida", "5");
  ASSERT_EQ(grade()->rowCount(), 1);
  // The user types 5 and the sign comes from the chosen type, so an exit shows as -5,00.
  EXPECT_EQ(linhaDaGrade(0), (std::vector<std::string>{"7", "SUCO", "-5,00", "(-) Saida", "INVENTARIO"}));
  // Back at the product, the quantity's fields are cleared for the next one.
  EXPECT_TRUE(edit("edProduto")->hasFocus());
  EXPECT_TRUE(edit("edDescricao")->text().isEmpty());
  EXPECT_TRUE(edit("edQtdAtual")->text().isEmpty());

  // The direction belongs to the type, so a typed minus is refused just like zero or text. The
  // product is looked up again in each round, and avisos_ is cleared so that one round's message
  // cannot satisfy the next.
  for (const char* invalida : {"0", "abc", "-2"}) {
    SCOPED_TRACE(invalida);
    avisos_.clear();
    produto("8");
    quantidade("(+) Compra", invalida);
    EXPECT_EQ(avisos_, std::vector<std::string>{"Quantidade inválida!"});
    EXPECT_EQ(grade()->rowCount(), 1);
  }

  // By barcode and by a part of the name typed in lower case; a product without movements has 0.
  metodo("Barras");
  produto("7891234567895");
  EXPECT_EQ(edit("edDescricao")->text(), "AGUA");
  EXPECT_EQ(edit("edQtdAtual")->text(), "0");
  quantidade("(+) Compra", "2,5");
  metodo("Descricao");
  produto("prato");
  EXPECT_EQ(edit("edProduto")->text(), "PRATO DO DIA");
  quantidade("(+) Devolução de Venda", "1");
  ASSERT_EQ(grade()->rowCount(), 3);
  EXPECT_EQ(linhaDaGrade(1)[2], "2,50");
  EXPECT_EQ(linhaDaGrade(2)[0], "9");
  EXPECT_EQ(contar("MOVIMENTACAO_ESTOQUE"), 2);  // nothing written before the confirmation
}

TEST_F(AjusteEstoque, ConfirmedListIsPrintedAndWrittenOnce) {
  tresMovimentos();
  // Typed after the three lines were added, yet expected on all of them in the database.
  edit("edObservacao")->setText("INVENTARIO MARCO");
  confirmar();
  EXPECT_EQ(telas_, (std::vector<std::string>{"?Deseja efetuar a alteração no estoque?",
                                              "Movimentação efetuada com sucesso!"}));
  EXPECT_EQ(manuais(),
            "7:10:0:(+) Compra:INVENTARIO MARCO:12;8:-5:2:(-) Saida:INVENTARIO MARCO:12;"
            "9:2:1:(+) Devolução de Venda:INVENTARIO MARCO:12");
  // The date is expected on all three products, including the one that left stock and the one
  // returned.
  EXPECT_EQ(valor("select count(*) from PRODUTO where PROD_DT_ULT_COMPRA is not null and PROD_ID in (7, 8, 9)"), "3");
  const std::string texto = pdfText(pdf_);
  std::string faltou;
  EXPECT_TRUE(inOrder(texto,
                      {"Movimentação de Estoque", "SUCO", "10,00", "(+) Compra", "AGUA", "-5,00", "(-) Saida",
                       "PRATO DO DIA", "2,00", "3 movimentações"},
                      &faltou))
      << faltou << " in\n"
      << texto;
  EXPECT_EQ(grade()->rowCount(), 0);
  EXPECT_TRUE(edit("edObservacao")->text().isEmpty());
  confirmar();  // an empty list asks nothing
  EXPECT_EQ(telas_.size(), 2u);
}

// Two ways to stop before writing: the user answers no, or the report template is gone. Both must
// leave the three lines in the grid, so the same list serves for the second attempt.
TEST_F(AjusteEstoque, RefusedOrWithoutTemplateNothingIsWritten) {
  tresMovimentos();
  resposta_ = false;
  confirmar();
  EXPECT_EQ(manuais(), "");
  EXPECT_FALSE(std::filesystem::exists(pdf_));
  EXPECT_EQ(grade()->rowCount(), 3);

  resposta_ = true;
  // With the question now answered yes, the failing report alone must prevent the write.
  std::filesystem::remove(home_ / "Relatorios/movimentacaoEstoque.fr3");
  confirmar();
  EXPECT_EQ(manuais(), "");
  ASSERT_EQ(mensagens_.size(), 1u);
  EXPECT_NE(mensagens_[0].find("movimentacaoEstoque.fr3"), std::string::npos) << mensagens_[0];
  EXPECT_EQ(grade()->rowCount(), 3);
}

TEST_F(AjusteEstoque, ADatabaseRefusalKeepsTheListAndStoresNothing) {
  tresMovimentos();
  executar("create exception TESTE_SAIDA 'saida recusada pelo teste'");
  // Refuses negative quantities only. The purchase of 10 comes first in the list and passes, then
  // the exit of -5 fails, so an empty manuais() shows that the first insert was undone too.
  executar(
      "create trigger TESTE_RECUSA_AJUSTE for MOVIMENTACAO_ESTOQUE before insert as begin if (new.QTD_MOV < 0) "
      "then exception TESTE_SAIDA; end");
  confirmar();
  EXPECT_EQ(manuais(), "");
  ASSERT_EQ(mensagens_.size(), 1u);
  EXPECT_NE(mensagens_[0].find("saida recusada pelo teste"), std::string::npos) << mensagens_[0];
  EXPECT_EQ(grade()->rowCount(), 3);
  // The product dates must be undone together with the movements.
  EXPECT_EQ(valor("select count(*) from PRODUTO where PROD_DT_ULT_COMPRA is not null"), "0");

  executar("drop trigger TESTE_RECUSA_AJUSTE");
  confirmar();
  // Exactly 3 after the retry: the failed attempt left no rows behind to add to these.
  EXPECT_EQ(contar("MOVIMENTACAO_ESTOQUE where FUNCIONARIO = 12"), 3);
  EXPECT_EQ(grade()->rowCount(), 0);
}

// A quantity typed and left without Enter is a line all the same, wherever
// the focus goes: the observation, the confirmation button, the next field.
TEST_F(AjusteEstoque, ATypedQuantityIsKeptWhereverTheFocusGoes) {
  struct Caso {
    const char* saida;
    std::function<void()> sair;
  };
  // The confirmation must come last, because it empties the grid that the first two cases fill.
  const Caso casos[] = {
      {"click on the observation", [&] { QTest::mouseClick(edit("edObservacao"), Qt::LeftButton); }},
      {"Tab", [&] { QTest::keyClick(edit("edQuantidade"), Qt::Key_Tab); }},
      {"click on the confirmation",
       [&] { QTest::mouseClick(tela_->findChild<QPushButton*>("btnConfirmar"), Qt::LeftButton); }},
  };
  edit("edObservacao")->setText("CONTAGEM");
  int linhas = 0;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.saida);
    produto("7");
    tela_->findChild<QComboBox*>("cbTipo")->setCurrentText("(+) Compra");
    QTest::keyClicks(edit("edQuantidade"), "50");
    c.sair();
    // The two earlier lines are still pending here, so three equal rows are written, the last one
    // taken from the quantity field by the click itself.
    if (std::string(c.saida) == "click on the confirmation") {
      // The line went into the confirmed list and was written.
      EXPECT_EQ(manuais(), "7:50:0:(+) Compra:CONTAGEM:12;7:50:0:(+) Compra:CONTAGEM:12;7:50:0:(+) Compra:CONTAGEM:12");
      EXPECT_EQ(grade()->rowCount(), 0);
    } else {
      // linhas follows the grid as it grows, 1 after the first case and 2 after the second; the
      // new line is therefore at linhas - 1.
      ASSERT_EQ(grade()->rowCount(), ++linhas);
      EXPECT_EQ(linhaDaGrade(linhas - 1)[2], "50,00");
    }
    // Taken once: coming back to the quantity and leaving again adds nothing.
    EXPECT_TRUE(edit("edQuantidade")->text().isEmpty());
    EXPECT_TRUE(edit("edDescricao")->text().isEmpty());
  }
}

// Every match of the lookup shows whole: the popup is as tall as its rows.
TEST_F(AjusteEstoque, TheLookupShowsEveryMatchWhole) {
  metodo("Descricao");
  QLineEdit* e = edit("edProduto");
  e->setFocus();
  QTest::keyClicks(e, "A");
  auto* popup = qobject_cast<QTableView*>(tela_->findChild<QCompleter*>()->popup());
  // The cast gives null if the popup is not a table view, and the assertion stops the test before
  // it is used.
  ASSERT_TRUE(popup && popup->isVisible());
  const int linhas = popup->model()->rowCount();
  // With a single match the height check below would prove little.
  ASSERT_GE(linhas, 2);
  int altura = 0;
  for (int r = 0; r < linhas; ++r) altura += popup->rowHeight(r);
  // The viewport leaves out the frame, so its height is the room the rows really have.
  EXPECT_GE(popup->viewport()->height(), altura);
}

TEST_F(AjusteEstoque, TheControllerOutlivesTheScreenWithoutCallingIt) {
  auto controller = controllerMovimentacaoEstoque();
  ASSERT_TRUE(controller);
  tela_->close();
  // Destroys the screen while the controller is still held here; the reset in TearDown then finds
  // an empty pointer and does nothing.
  tela_.reset();
  auto pendente = std::make_unique<TRecMovEstoque>();
  pendente->Produto = 7;
  pendente->QtdMovimentada = 1;
  controller->adicionarEstoque(std::move(pendente));  // would reach the freed screen
  EXPECT_EQ(controller->pendentes().size(), 1u);
}

}  // namespace
}  // namespace talvora::sales::teste_ajuste
