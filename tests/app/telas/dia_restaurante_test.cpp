// A restaurant's day through the program's own screens, as the README walks
// it: the rights, the settings' switches and the tables made from the main
// window; then "Venda Restaurante" opens the cash register and the table map,
// where two tables take orders (their waiter asked, each group's lines on its
// own printer), the check is printed with the split, an item and a whole table
// are moved, an item deleted, the waiter changed, the tables paid (a bill split
// between card and cash, with change), a counter sale paid and cancelled, the
// drawer reinforced and bled, and the cash closed, which closes the map.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/controller_views.h"
#include "app/view_configuracoes.h"
#include "app/view_principal.h"
#include "persistence/query.h"
#include "persistence/value.h"
#include "platform/datetime.h"
#include "platform/report/report_output.h"
#include "sales/servidor_impressao.h"
#include "sales/tickets_40col.h"
#include "sales/views/edit_calculadora.h"
#include "sales/views/grade_tiles.h"
#include "sales/views/relatorios_estoque_caixa.h"
#include "sales/views/view_consumo.h"
#include "sales/views/view_controle_caixa.h"
#include "sales/views/view_pagamento_pdv.h"
#include "sales/views/view_transferencia_mesa.h"
#include "tests/app/telas/banco_telas.h"
#include "tests/escpos/fakes.h"
#include "ui/modelo_grade.h"

namespace talvora::app::teste {
namespace {

using talvora::testing::capturarJanelas;
using talvora::testing::digitar;
using talvora::testing::quandoModal;
using escpos::testing::ImpressoraTcpFalsa;

// A modal window that no step of the walk expects (so none acts on it) is
// named and closed once it has stood for a while, so the walk fails instead
// of hanging on it.
class VigiaDeJanelas {
 public:
  VigiaDeJanelas() {
    timer_.setInterval(100);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      QWidget* modal = QApplication::activeModalWidget();
      if (modal != atual_) {
        atual_ = modal;
        desde_ = std::chrono::steady_clock::now();
        return;
      }
      if (!modal || std::chrono::steady_clock::now() - desde_ < std::chrono::milliseconds(talvora::testing::kFolgaMs))
        return;
      QStringList textos;
      for (const QLabel* l : modal->findChildren<QLabel*>())
        if (!l->text().isEmpty()) textos << l->text();
      ADD_FAILURE() << "unexpected window " << modal->metaObject()->className() << " \""
                    << modal->windowTitle().toStdString() << "\": " << textos.join(" | ").toStdString();
      modal->close();
      atual_ = nullptr;
    });
    timer_.start();
  }

 private:
  QTimer timer_;
  QWidget* atual_ = nullptr;
  std::chrono::steady_clock::time_point desde_;
};

class DiaDoRestaurante : public BancoTelas {
 protected:
  void SetUp() override {
    BancoTelas::SetUp();
    // What the program installs after its start-up.
    registrarAbridores();
    sales::instalarTicketsControleCaixa();
    sales::instalarRelatorioFechamentoCX();
    saidaAnterior_ = sales::setSaidaRelatorios(
        [this] { return std::make_unique<report::PdfOutput>(pasta_.path() / "fechamento.pdf"); });
    tempo_.esperaRealMs = escpos::testing::TempoFalso::kEsperaResposta;  // the fake printers confirm from their thread
    sales::TControllerServidorImpressao::setFabricaPosPrinter([this] {
      auto p = std::make_unique<escpos::TOrvaPosPrinter>();
      p->Device().Tempo = tempo_.relogio();
      return p;
    });

    // The shop's printers, its station, its groups, products and waiters, as
    // the first day registers them.
    const std::pair<const char*, ImpressoraTcpFalsa*> impressoras[] = {
        {"Caixa", &caixa_}, {"Cozinha", &cozinha_}, {"Bar", &bar_}};
    for (const auto& [nome, impressora] : impressoras)
      executar(std::string("insert into IMPRESSORAS (IMP_NOME, IMP_LINGUAGEM, IMP_PORTA, IMP_COLUNAS, IMP_ESPACO, "
                           "IMP_CORTAPAPEL, IMP_ABREGAVETA, IMP_COPIAS) values ('") +
               nome + "', 1, '" + impressora->Porta() + "', 40, 3, 1, 1, 1)");
    executar(
        "insert into CAIXA (NOMECX, SERIE, NSU, IPCAIXA, IMPRESSORA) select 'Salão', 1, 0, 'ESTACAO', IMP_ID from "
        "IMPRESSORAS where IMP_NOME = 'Caixa'");
    executar(
        "insert into GRUPOS (GRP_NOME, GRP_IMPRESSORA_PK) select 'PRATOS', IMP_ID from IMPRESSORAS where IMP_NOME = "
        "'Cozinha'");
    executar(
        "insert into GRUPOS (GRP_NOME, GRP_IMPRESSORA_PK) select 'BEBIDAS', IMP_ID from IMPRESSORAS where IMP_NOME = "
        "'Bar'");
    for (const auto& [nome, preco, grupo] : {std::tuple{"PRATO DO DIA", "30", "PRATOS"}, {"SUCO", "6", "BEBIDAS"}})
      executar(std::string("insert into PRODUTO (PROD_NOME, PROD_PRECO, PROD_GRUPO_PK, PROD_STATUS, PROD_INGREDIENTE) "
                           "select '") +
               nome + "', " + preco + ", GRP_ID, 1, 'N' from GRUPOS where GRP_NOME = '" + grupo + "'");
    executar("insert into VENDEDOR (VENDEDOR_NOME, VENDEDOR_COMISSAO) values ('ANA', 5)");
    executar("insert into VENDEDOR (VENDEDOR_NOME, VENDEDOR_COMISSAO) values ('BRUNO', 5)");
  }
  void TearDown() override {
    sales::TControllerServidorImpressao::setFabricaPosPrinter({});
    sales::setSaidaRelatorios(saidaAnterior_);
    BancoTelas::TearDown();
  }

  // Clicks the switch until its caption names `escolha`.
  static void chave(QWidget* tela, const char* nome, const QString& escolha) {
    auto* s = filho<TInterruptor>(tela, nome);
    for (int i = 0; i < 2 && s->legenda() != escolha; ++i) s->click();
    EXPECT_EQ(s->legenda(), escolha) << nome;
  }
  // The tile of `grade` whose row has `coluna` = `valor`.
  static QPoint tile(sales::GradeTiles* grade, const char* coluna, const std::string& valorProcurado) {
    const auto& q = grade->modelo().query();
    for (int l = 0; q && l < q->recordCount(); ++l)
      for (int i = 0; i < q->fieldCount(); ++i)
        if (q->field(i).fieldName() == coluna &&
            persistence::valueAsString(q->valueAt(l, i), persistence::TFieldType::ftString) == valorProcurado)
          return grade->areaDa(l).center();
    ADD_FAILURE() << coluna << " = " << valorProcurado << " not on the screen";
    return {};
  }
  static void clicarMesa(sales::TviewConsumo* mapa, int mesa) {
    QTest::mouseClick(mapa->mapa(), Qt::LeftButton, {}, tile(mapa->mapa(), "MESA_ID", std::to_string(mesa)));
  }
  // A double click on the table's tile, then a click on a group's tile and one
  // on a product's per unit.
  static void pedir(sales::TviewConsumo* mapa, int mesa,
                    const std::vector<std::pair<const char*, const char*>>& grupoProduto) {
    QTest::mouseDClick(mapa->mapa(), Qt::LeftButton, {}, tile(mapa->mapa(), "MESA_ID", std::to_string(mesa)));
    for (const auto& [grupo, produto] : grupoProduto) {
      auto* grupos = filho<sales::GradeTiles>(mapa, "gridGrupos");
      QTest::mouseClick(grupos, Qt::LeftButton, {}, tile(grupos, "GRP_NOME", grupo));
      QTest::mouseClick(mapa->produtos(), Qt::LeftButton, {}, tile(mapa->produtos(), "PROD_NOME", produto));
    }
  }
  // The seller picker that opens next: `nome` chosen with Enter.
  static void garcom(const char* nome) {
    quandoModal("talvora::sales::TviewListaVendedores", [nome](QWidget* w) {
      auto* grade = filho<QTableView>(w, "gridVendedores");
      for (int r = 0; r < grade->model()->rowCount(); ++r)
        for (int c = 0; c < grade->model()->columnCount(); ++c)
          if (grade->model()->index(r, c).data().toString() == nome) {
            grade->setCurrentIndex(grade->model()->index(r, c));
            QTest::keyClick(grade, Qt::Key_Return);
            return;
          }
      ADD_FAILURE() << nome << " not on the picker";
    });
  }
  // The transfer dialog that opens next: table `mesa`, "OK".
  static void paraMesa(int mesa) {
    quandoModal("talvora::sales::TviewTranferenciaMesa", [mesa](QWidget* w) {
      static_cast<sales::TviewTranferenciaMesa*>(w)->campoMesa()->setValue(mesa);
      clicar(w, "btnOK");
    });
  }
  static void selecionarItem(sales::TviewConsumo* mapa, const QString& produto) {
    auto* grade = filho<QTableView>(mapa, "gridItens");
    for (int r = 0; r < grade->model()->rowCount(); ++r)
      for (int c = 0; c < grade->model()->columnCount(); ++c)
        if (grade->model()->index(r, c).data().toString() == produto) {
          grade->setCurrentIndex(grade->model()->index(r, c));
          return;
        }
    ADD_FAILURE() << produto.toStdString() << " not among the table's items";
  }
  // The payment screen that opens next: each method's value and "Adicionar
  // Pagamento"; what it shows is kept in `tela`.
  struct TelaPagamento {
    QString titulo, acrescimo, falta;
  };
  static void pagar(TelaPagamento& tela, std::vector<std::pair<const char*, const char*>> pagamentos,
                    const char* captura = "") {
    quandoModal("talvora::sales::TviewPagamentoPDV", [&tela, pagamentos, captura](QWidget* w) {
      auto* p = static_cast<sales::TviewPagamentoPDV*>(w);
      tela.titulo = p->windowTitle();
      tela.acrescimo = filho<QLabel>(p, "lblAcrescimo")->text();
      tela.falta = filho<QLabel>(p, "lblFaltaPagar")->text();
      auto* formas = filho<QTableView>(p, "gridFormas");
      for (const auto& [forma, valorPago] : pagamentos) {
        int linha = -1;
        for (int r = 0; r < formas->model()->rowCount(); ++r)
          if (formas->model()->index(r, 0).data().toString() == forma) linha = r;
        ASSERT_GE(linha, 0) << forma;
        p->selecionarForma(linha);
        digitar(p->campoValor(), valorPago);
        filho(p, "btnAdicionarPagamento")->click();
        if (*captura && p->isVisible()) capturarJanelas(captura);
      }
    });
  }
  // The cash dialog that opens next: `valor` and its button `botao`.
  static void noCaixa(const char* valorDigitado, const char* botao, const char* captura = "") {
    quandoModal("talvora::sales::TviewControleCaixa", [=](QWidget* w) {
      digitar(static_cast<sales::TviewControleCaixa*>(w)->campoValor(), valorDigitado);
      if (*captura) capturarJanelas(captura);
      clicar(w, botao);
    });
  }
  std::string perguntasETextos() const {
    return "perguntas: " + dialogos_.perguntas.join(" / ").toStdString() +
           "; mensagens: " + dialogos_.mensagens.join(" / ").toStdString();
  }

  talvora::testing::TempDir pasta_;
  FixedClock hoje_{EncodeDateTime(2024, 5, 10, 19, 30, 0)};
  escpos::testing::TempoFalso tempo_;
  talvora::testing::TimersImediatos timers_;  // the counting-down notices close at once
  ImpressoraTcpFalsa caixa_, cozinha_, bar_;

 private:
  sales::TFabricaSaidaRelatorio saidaAnterior_;
};

TEST_F(DiaDoRestaurante, TablesKitchenCheckMovesFinishCounterCashAndClosing) {
  VigiaDeJanelas vigia;
  TviewPrincipal principal;
  principal.mostrarMaximizada();

  // "Configurações" → "Perfil de Acesso" → "Alterar[F3]" → "Autorizar todos" → "Gravar[F5]".
  quandoModal("talvora::app::TviewPerfilAcesso", [](QWidget* t) {
    clicar(t, "btnAlterar");
    clicar(t, "lblAutorizarTodos");
    clicar(t, "btnGravar");
    t->close();
  });
  principal.acao("Perfil de Acesso")->trigger();

  // "Config. Sistema": a restaurant with a 10 % service charge, non-fiscal,
  // the waiter asked, the counter's orders not printed.
  quandoModal("talvora::app::TviewConfiguracoes", [](QWidget* t) {
    chave(t, "swRamo", "Restaurante");
    digitar(filho<QLineEdit>(t, "edTaxaServico"), "10");
    chave(t, "swModoVenda", "Não Fiscal");
    chave(t, "swBalcao", "Não");
    chave(t, "swAtendente", "Sim");
    clicar(t, "btnGravarConfig");
    t->close();
  });
  principal.acao("Config. Sistema")->trigger();
  EXPECT_EQ(dialogos_.mensagens, QStringList{kConfigAlterada});

  // "Cadastros" → "Cadastro de Mesas": three tables.
  quandoModal("talvora::sales::TviewMesas", [](QWidget* t) {
    filho<QSpinBox>(t, "edQuantidade")->setValue(3);
    clicar(t, "btnExecutar");
    t->close();
  });
  principal.acao("Cadastro de Mesas")->trigger();
  ASSERT_EQ(valor("select list(MESA_ID, ',') from (select MESA_ID from MESAS order by MESA_ID)"), "0,1,2,3");
  dialogos_.mensagens.clear();

  TelaPagamento mesa1, mesa3, balcao;
  std::string conferencia, suprimento, sangria;
  const auto dia = [&](QWidget* w) {
    auto* mapa = static_cast<sales::TviewConsumo*>(w);
    timers_.pararUltimo();  // the map's refresh countdown, made as the map opened
    // A table's order: two dishes and a juice; the waiter is asked first.
    pedir(mapa, 1, {{"PRATOS", "PRATO DO DIA"}, {"PRATOS", "PRATO DO DIA"}, {"BEBIDAS", "SUCO"}});
    capturarJanelas("restaurante-01-pedido");
    garcom("ANA");
    clicar(mapa, "btnGravarPedido");
    // Another table, and its waiter changed on the map.
    pedir(mapa, 2, {{"PRATOS", "PRATO DO DIA"}, {"BEBIDAS", "SUCO"}});
    garcom("ANA");
    clicar(mapa, "btnGravarPedido");
    clicarMesa(mapa, 2);
    garcom("BRUNO");
    clicar(mapa, "btnAlterarGarcon");
    capturarJanelas("restaurante-02-mapa");

    // The check of Mesa 1, split for two.
    clicarMesa(mapa, 1);
    filho<QSpinBox>(mapa, "edPessoas")->setValue(2);
    const int impressos = caixa_.Conexoes();  // the opening's ticket came first
    const std::size_t antes = caixa_.RecebidoAposFechar(impressos).size();
    clicar(mapa, "btnConferenciaMesa");
    conferencia = caixa_.RecebidoAposFechar(impressos + 1).substr(antes);

    // The juice of Mesa 1 to Mesa 2; Mesa 2 to the free Mesa 3, whose waiter
    // is asked; the juices deleted there.
    clicarMesa(mapa, 1);
    selecionarItem(mapa, "SUCO");
    paraMesa(2);
    clicar(mapa, "btnTransferirItem");
    clicarMesa(mapa, 2);
    paraMesa(3);
    garcom("BRUNO");
    clicar(mapa, "btnTransferenciaMesa");
    clicarMesa(mapa, 3);
    selecionarItem(mapa, "SUCO");
    clicar(mapa, "btnExcluirItem");

    // Mesa 1 paid with card and cash, with change; Mesa 3 in cash.
    clicarMesa(mapa, 1);
    pagar(mesa1, {{"CARTAO CREDITO", "40"}, {"DINHEIRO", "30"}}, "restaurante-03-pagamento");
    clicar(mapa, "btnEncerrarAtendimento");
    clicarMesa(mapa, 3);
    pagar(mesa3, {{"DINHEIRO", "33"}});
    clicar(mapa, "btnEncerrarAtendimento");

    // The counter: a juice straight to payment, its waiter asked first.
    pedir(mapa, 0, {{"BEBIDAS", "SUCO"}});
    garcom("ANA");
    pagar(balcao, {{"DINHEIRO", "6"}});
    clicar(mapa, "btnGravarPedido");

    // Reinforcement and bleed.
    noCaixa("50", "btnReforco");
    clicar(mapa, "btnReforco");
    noCaixa("30", "btnSangria");
    clicar(mapa, "btnSangria");
    suprimento = filho<QLabel>(mapa, "lblSuprimento")->text().toStdString();
    sangria = filho<QLabel>(mapa, "lblSangria")->text().toStdString();

    // The counter sale cancelled from "CANCELAR".
    quandoModal("talvora::sales::TViewListaVendas", [](QWidget* l) {
      auto* grade = filho<QTableView>(l, "gridVendas");
      const QString venda = QString::fromStdString(valor("select max(VEN_ID) from VENDAS"));
      for (int r = 0; r < grade->model()->rowCount(); ++r)
        if (grade->model()->index(r, 0).data().toString() == venda) grade->selectRow(r);
      QTest::keyClick(grade, Qt::Key_Return);
      l->close();
    });
    clicar(mapa, "btnCancelarVenda");

    // The closing: 100,00 of float, 50,00 in, 30,00 out, 26,00 and 33,00 of
    // cash kept, 40,00 on card; the counter's 6,00 handed back.
    noCaixa("219", "btnFecharCaixa", "restaurante-04-fechamento");
    clicar(mapa, "btnFecharCaixa");
  };
  // "Vendas" → "Venda Restaurante": the opening asks the cash in the drawer, then the map.
  quandoModal("talvora::sales::TviewControleCaixa", [&](QWidget* t) {
    digitar(static_cast<sales::TviewControleCaixa*>(t)->campoValor(), "100");
    quandoModal("talvora::sales::TviewConsumo", dia);
    clicar(t, "btnAbrirCaixa");
  });
  principal.acao("Venda Restaurante")->trigger();

  // Orders: the kitchen got the dishes, the bar the juices, each once per send.
  const std::string cozinha = cozinha_.RecebidoAposFechar(1);
  EXPECT_NE(cozinha.find(" x PRATO DO DIA"), std::string::npos) << cozinha;
  EXPECT_EQ(cozinha.find("SUCO"), std::string::npos) << cozinha;
  EXPECT_EQ(bar_.Conexoes(), 2) << "Mesa 1 and Mesa 2; the counter prints nothing";
  EXPECT_EQ(cozinha_.Conexoes(), 2);
  EXPECT_NE(conferencia.find("Total por pessoa:"), std::string::npos) << conferencia;
  EXPECT_NE(conferencia.find("Total por pessoa:  R$ 36,30"), std::string::npos)
      << "(66,00 + 6,60 of service) / 2\n" << conferencia;

  // The tables: Mesa 1 finished by ANA, Mesa 2 moved to Mesa 3 with BRUNO, finished; nothing open.
  EXPECT_EQ(valor("select list(CON_MESA_FK || ':' || CON_STATUS || ':' || coalesce(CON_GARCON, ''), ',') from (select * "
                  "from CONSUMO order by CON_ID)"),
            "1:F:ANA,2:T:BRUNO,3:F:BRUNO,0:C:ANA")
      << perguntasETextos();
  // The sales: Mesa 1 66,00 with 6,00 of service; Mesa 3 33,00; the counter's 6,00 cancelled.
  EXPECT_EQ(valor("select list(VEN_STATUS || ':' || cast(VEN_TOTAL as numeric(15, 2)) || ':' || cast(VEN_ACRES as "
                  "numeric(15, 2)), ',') from (select * from VENDAS order by VEN_ID)"),
            "F:66.00:6.00,F:33.00:3.00,C:6.00:0.00")
      << perguntasETextos();
  EXPECT_EQ(mesa1.titulo, "Fechamento PDV - Não Fiscal");
  EXPECT_EQ(mesa1.acrescimo, "6,00");
  EXPECT_EQ(mesa1.falta, "66,00");
  EXPECT_EQ(mesa3.falta, "33,00");
  EXPECT_EQ(balcao.acrescimo, "0,00") << "a counter order pays no service charge";
  EXPECT_NE(std::find(avisos_.begin(), avisos_.end(), "TROCO  R$ 4,00"), avisos_.end())
      << perguntasETextos();
  EXPECT_EQ(suprimento, "R$ 150,00");
  EXPECT_EQ(sangria, "R$ 30,00");

  // The closing: nothing over, nothing missing; its report kept.
  EXPECT_EQ(valor("select CONT_STATUS || ':' || cast(CONT_VLOR_CALCULADO as numeric(15, 2)) || ':' || "
                  "cast(CONT_VLOR_DIFERENCA as numeric(15, 2)) from CONTROLE_CAIXA"),
            "F:219.00:0.00")
      << perguntasETextos();
  EXPECT_TRUE(std::filesystem::exists(pasta_.path() / "fechamento.pdf"));
  EXPECT_TRUE(mensagens_.empty()) << mensagens_.front();
}

}  // namespace
}  // namespace talvora::app::teste
