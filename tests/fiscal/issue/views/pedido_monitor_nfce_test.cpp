// One order, one NFC-e: a counter order whose NFC-e fails before it is built,
// finished again later, and the NFC-e monitor afterwards, all through the
// program's own screens (order screen, payment screen, monitor) over the
// sale's database, with a scripted fiscal integration as the authority.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTableView>
#include <QtTest/QTest>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "fiscal/issue/controller_orva.h"
#include "fiscal/issue/views/view_monitor_nfce.h"
#include "persistence/query.h"
#include "sales/views/edit_calculadora.h"
#include "sales/views/grade_tiles.h"
#include "sales/views/view_consumo.h"
#include "sales/views/view_pagamento_pdv.h"
#include "tests/sales/venda_banco.h"
#include "ui/aberturas.h"
#include "ui/avisos_telas.h"
#include "ui/modelo_grade.h"
#include "ui/tick_timer.h"

namespace talvora::fiscal::teste_pedido_monitor {
namespace {

// The order screen's refresh timer, which never ticks here.
class RelogioParado : public app::TickTimer {
 public:
  void start(int, std::function<void()>) override { ativo_ = true; }
  void stop() override { ativo_ = false; }
  bool isActive() const override { return ativo_; }

 private:
  bool ativo_ = false;
};

class PedidoAteOMonitor : public sales::teste::BancoVenda {
 protected:
  void SetUp() override {
    BancoVenda::SetUp();
    executar("update CONFIGURACOES set MODO_VENDA = 'F', FORMA_EMISSAO_NFCE = 'O', BALCAO_IMPRIME_PEDIDO = 0");
    executar("delete from FORMA_PAGTO where PGTO_ID <> 91");
    anteriorTique_ = app::setTickTimerFactory([] { return std::make_unique<RelogioParado>(); });
    anteriorAvisos_ = app::avisosTelas();
    app::avisosTelas().mensagem = [this](QWidget*, const QString& t) { telas_.push_back(t.toStdString()); };
    app::avisosTelas().confirmacao = [this](QWidget*, const QString& t) {
      telas_.push_back("? " + t.toStdString());
      return true;
    };
    // The program's opener, with the cashier's hands: the payment screen of
    // the order's sale, the cash typed on "Dinheiro" and "Adicionar Pagamento".
    anteriorPagamento_ = app::registrarAbridor("abrirPagamento", [this](QWidget* dono) {
      auto* consumo = qobject_cast<sales::TviewConsumo*>(dono);
      ASSERT_TRUE(consumo && consumo->vendaEmPagamento());
      sales::TModelVenda& venda = *consumo->vendaEmPagamento();
      vendasPagas_.push_back(venda.VEN_ID);
      pedidosPagos_.push_back(venda.CONSUMO ? venda.CONSUMO->CON_ID : 0);
      sales::TviewPagamentoPDV tela(dono, venda);
      tela.show();
      QApplication::processEvents();
      abonarOferecido_.push_back(!tela.findChild<QPushButton*>("btnAbonarTaxa")->isHidden());
      // The value field holds what is still due.
      tela.selecionarForma(0);
      QTest::mouseClick(tela.findChild<QPushButton*>("btnAdicionarPagamento"), Qt::LeftButton);
      EXPECT_FALSE(tela.isVisible()) << "the payment screen stayed open";
    });
  }
  void TearDown() override {
    consumo_.reset();
    app::registrarAbridor("abrirPagamento", anteriorPagamento_);
    app::avisosTelas() = anteriorAvisos_;
    app::setTickTimerFactory(anteriorTique_);
    BancoVenda::TearDown();
  }

  sales::TviewConsumo& consumo() {
    if (!consumo_) {
      consumo_ = std::make_unique<sales::TviewConsumo>(nullptr);
      consumo_->resize(1024, 768);
      consumo_->show();
      QApplication::processEvents();
    }
    return *consumo_;
  }
  int linhaDe(sales::GradeTiles* grade, const char* campo, int valor) {
    const auto& q = *grade->modelo().query();
    for (int l = 0; l < q.recordCount(); ++l)
      if (sales::teste::inteiroNaLinha(q, l, campo) == valor) return l;
    ADD_FAILURE() << campo << " " << valor;
    return 0;
  }
  QPoint centroDe(sales::GradeTiles* grade, const char* campo, int valor) {
    return grade->areaDa(linhaDe(grade, campo, valor)).center();
  }
  // The counter: a new order of one AGUA (4,90), "Encerrar Venda", paid in cash.
  void venderNoBalcao() {
    QTest::mouseDClick(consumo().mapa(), Qt::LeftButton, {}, centroDe(consumo().mapa(), "MESA_ID", 0));
    auto* grupos = consumo().findChild<sales::GradeTiles*>("gridGrupos");
    QTest::mouseClick(grupos, Qt::LeftButton, {}, centroDe(grupos, "GRP_ID", 1));
    QTest::mouseClick(consumo().produtos(), Qt::LeftButton, {}, centroDe(consumo().produtos(), "PROD_ID", 8));
    consumo().findChild<QPushButton*>("btnGravarPedido")->click();
  }
  // The counter's open order on the map, "Encerrar Atendimento".
  void encerrarBalcao() { encerrarMesa(0); }
  void encerrarMesa(int mesa) {
    QTest::mouseClick(consumo().mapa(), Qt::LeftButton, {}, centroDe(consumo().mapa(), "MESA_ID", mesa));
    consumo().findChild<QPushButton*>("btnEncerrarAtendimento")->click();
  }
  // An order of one AGUA saved on `mesa` by another road (another station,
  // an earlier counter sale); its CON_ID.
  static int pedidoDeAgua(int mesa) {
    sales::TModelConsumo pedido;
    pedido.CON_MESA_FK = mesa;
    pedido.addItensConsumo(8, 1);
    EXPECT_TRUE(pedido.saveConsumo());
    return pedido.CON_ID;
  }
  static std::string statusPedido(int con) {
    return valor("select CON_STATUS from CONSUMO where CON_ID = " + std::to_string(con));
  }
  static std::string vendasDoPedido(const std::string& con) {
    return valor(
        "select coalesce(list(VEN_ID || ':' || VEN_STATUS || ':' || coalesce(VEN_NFCE_STATUS, ''), ';'), '') from "
        "(select * from VENDAS where VEN_CONSUMO = " +
        con + " order by VEN_ID)");
  }
  static std::vector<int> linhas(const TviewMonitorNFCe& tela) {
    const auto& q = *static_cast<app::TModeloGrade*>(tela.grade()->model())->query();
    std::vector<int> ids;
    for (int l = 0; l < q.recordCount(); ++l)
      ids.push_back(static_cast<int>(sales::teste::inteiroNaLinha(q, l, "VEN_ID")));
    return ids;
  }
  static void filtrar(TviewMonitorNFCe& tela, int posicao) {
    tela.findChild<QComboBox*>("cbStatus")->setCurrentIndex(posicao);
    QTest::mouseClick(tela.findChild<QPushButton*>("btnFiltrar"), Qt::LeftButton);
  }
  static void clicar(TviewMonitorNFCe& tela, const char* botao) {
    QTest::mouseClick(tela.findChild<QPushButton*>(botao), Qt::LeftButton);
  }
  static bool algoEscolhido(const TviewMonitorNFCe& tela) {
    return tela.grade()->selectionModel()->hasSelection() || tela.grade()->currentIndex().isValid();
  }

  std::vector<std::string> telas_;
  std::vector<int> vendasPagas_;
  std::vector<int> pedidosPagos_;
  std::vector<bool> abonarOferecido_;
  std::unique_ptr<sales::TviewConsumo> consumo_;

 private:
  app::TickTimerFactory anteriorTique_;
  app::AvisosTelas anteriorAvisos_;
  app::TAbridorTela anteriorPagamento_;
};

TEST_F(PedidoAteOMonitor, UmPedidoQueFalhouEFoiFinalizadoDepoisTemUmaVendaEUmaNFCe) {
  executar("update CONFIGURACOES set TAXA_SERVICO = 0");
  // The NFC-e fails before it is built: the sale stays open with its payment.
  roteiro_.pendencias = {"Pasta dos schemas (Configurações > Config NFe/NFCe)"};
  venderNoBalcao();
  const std::string con = valor("select max(CON_ID) from CONSUMO where CON_MESA_FK = 0");
  ASSERT_EQ(vendasPagas_.size(), 1u);
  const std::string primeira = valor("select max(VEN_ID) from VENDAS");
  EXPECT_EQ(vendasDoPedido(con), primeira + ":A:0");
  EXPECT_EQ(valor("select CON_STATUS from CONSUMO where CON_ID = " + con), "A");
  EXPECT_EQ(valor("select sum(VEN_PG_VALOR) from VENDAS_PGTOS where VEN_PG_CONSUMO = " + con), "4,9");

  // Later, with the set-up complete, the order is finished: the same sale
  // goes on, paid by the payment stored before, and gets the one NFC-e.
  roteiro_.pendencias.clear();
  roteiro_.chamadas.clear();
  encerrarBalcao();
  ASSERT_EQ(vendasPagas_.size(), 2u);
  EXPECT_EQ(std::to_string(vendasPagas_[1]), primeira);
  EXPECT_EQ(roteiro_.chamadas, (std::vector<std::string>{"conferir", "create NORMAL", "enviar"}));
  EXPECT_EQ(vendasDoPedido(con), primeira + ":F:100");
  EXPECT_EQ(valor("select CON_STATUS from CONSUMO where CON_ID = " + con), "F");
  EXPECT_EQ(valor("select count(*) from VENDAS_PGTOS where VEN_PG_CONSUMO = " + con), "1");

  // The monitor: nothing of the order waits, nothing is picked for the
  // cashier, and "Enviar NFCe" without a pick sends nothing.
  roteiro_.chamadas.clear();
  TviewMonitorNFCe monitor;
  filtrar(monitor, 0);
  EXPECT_TRUE(linhas(monitor).empty());
  filtrar(monitor, 2);
  EXPECT_EQ(linhas(monitor), std::vector<int>{std::stoi(primeira)});
  EXPECT_FALSE(algoEscolhido(monitor));
  telas_.clear();
  clicar(monitor, "btnEnviarNFCe");
  EXPECT_EQ(telas_, std::vector<std::string>{"Nenhuma NFC-e selecionada: escolha na lista a NFC-e a transmitir."});
  EXPECT_TRUE(roteiro_.chamadas.empty());
}

// "Encerrar Venda" takes the payment of the counter order just saved, never
// of another counter order open on the map: not of one whose payment another
// station has open, not of one a failed issue left open on this station.
TEST_F(PedidoAteOMonitor, PedidoDoBalcaoVaiAoPagamentoDeleMesmo) {
  executar("update CONFIGURACOES set TAXA_SERVICO = 0");
  executar("insert into CAIXA (NOMECX, SERIE, NSU, IPCAIXA) values ('Fundos', 2, 0, 'PDV-FUNDOS')");
  const int caixaB = std::stoi(valor("select max(ID) from CAIXA"));

  // Station B saved its counter order and left its payment open, part paid.
  sales::TModelConsumo pedidoB(pedidoDeAgua(0));
  pedidoB.modoBALCAO = true;
  auto vendaB = sales::TModelVenda::abrirVendaConsumo(pedidoB.CON_ID, caixaB);
  vendaB->CONSUMO = &pedidoB;
  vendaB->totalizarVenda();
  ASSERT_TRUE(vendaB->preFinalizaVenda(caixaB));
  pagar(*vendaB, 2);

  venderNoBalcao();
  const int pedidoA = std::stoi(valor("select max(CON_ID) from CONSUMO where CON_MESA_FK = 0"));
  ASSERT_NE(pedidoA, pedidoB.CON_ID);
  EXPECT_EQ(pedidosPagos_, std::vector<int>{pedidoA});
  EXPECT_EQ(statusPedido(pedidoA), "F");
  EXPECT_EQ(valor("select sum(VEN_PG_VALOR) from VENDAS_PGTOS where VEN_PG_CONSUMO = " + std::to_string(pedidoA)),
            "4,9");
  // B's order, sale and payment are as B left them.
  EXPECT_EQ(statusPedido(pedidoB.CON_ID), "A");
  EXPECT_EQ(coluna(*vendaB, "VEN_STATUS || ':' || VEN_CAIXA"), "A:" + std::to_string(caixaB));
  EXPECT_EQ(
      valor("select sum(VEN_PG_VALOR) from VENDAS_PGTOS where VEN_PG_CONSUMO = " + std::to_string(pedidoB.CON_ID)),
      "2");

  // On this station alone (B's order finished): the NFC-e of a counter sale
  // fails and leaves its order open, paid; the next counter sale is paid on
  // its own order.
  executar("update CONSUMO set CON_STATUS = 'F' where CON_ID = " + std::to_string(pedidoB.CON_ID));
  executar("update VENDAS set VEN_STATUS = 'F' where VEN_ID = " + std::to_string(vendaB->VEN_ID));
  roteiro_.pendencias = {"Pasta dos schemas (Configurações > Config NFe/NFCe)"};
  venderNoBalcao();
  const int falhou = std::stoi(valor("select max(CON_ID) from CONSUMO where CON_MESA_FK = 0"));
  ASSERT_EQ(statusPedido(falhou), "A");
  roteiro_.pendencias.clear();
  venderNoBalcao();
  const int seguinte = std::stoi(valor("select max(CON_ID) from CONSUMO where CON_MESA_FK = 0"));
  ASSERT_EQ(pedidosPagos_.size(), 3u);
  EXPECT_EQ(pedidosPagos_[2], seguinte);
  EXPECT_EQ(statusPedido(seguinte), "F");
  EXPECT_EQ(valor("select sum(VEN_PG_VALOR) from VENDAS_PGTOS where VEN_PG_CONSUMO = " + std::to_string(falhou)), "4,9")
      << "the failed order's payment is its own, once";
}

// A counter order keeps the counter's rule when its tab is closed from the
// table map: no service charge and no "Abonar Taxa de Serviço"; a table's
// tab beside it is charged.
TEST_F(PedidoAteOMonitor, PedidoDoBalcaoFechadoPeloMapaNaoPagaTaxaDeServico) {
  executar("update CONFIGURACOES set TAXA_SERVICO = 10");
  struct Caso {
    int mesa;
    bool abonar;
    const char* acrescimoTotal;
    int con;
  };
  // Both open before the map is read.
  for (const Caso caso : {Caso{0, false, "0.00:4.90", pedidoDeAgua(0)}, Caso{3, true, "0.49:5.39", pedidoDeAgua(3)}}) {
    SCOPED_TRACE("mesa " + std::to_string(caso.mesa));
    const int con = caso.con;
    abonarOferecido_.clear();
    encerrarMesa(caso.mesa);
    ASSERT_EQ(abonarOferecido_.size(), 1u);
    EXPECT_EQ(abonarOferecido_[0], caso.abonar);
    EXPECT_EQ(statusPedido(con), "F");
    EXPECT_EQ(valor("select cast(VEN_ACRES as numeric(15, 2)) || ':' || cast(VEN_TOTAL as numeric(15, 2)) from "
                    "VENDAS where VEN_CONSUMO = " +
                    std::to_string(con)),
              caso.acrescimoTotal);
  }
}

// A sale the program cancels while the monitor lists it (the station opened
// a new sale and dropped its pending one) is refused by "Enviar NFCe" and
// "Enviar todas NFCe", saying so, and is never sent nor finished.
TEST_F(PedidoAteOMonitor, VendaCanceladaNaoEEnviadaPeloMonitor) {
  executar("update CONFIGURACOES set TAXA_SERVICO = 0");
  // The NFC-e fails before it is built: the sale stays open, pending.
  roteiro_.pendencias = {"Pasta dos schemas (Configurações > Config NFe/NFCe)"};
  venderNoBalcao();
  const std::string venda = valor("select max(VEN_ID) from VENDAS");
  ASSERT_EQ(valor("select VEN_STATUS || ':' || VEN_NFCE_STATUS from VENDAS where VEN_ID = " + venda), "A:0");

  TviewMonitorNFCe monitor;
  filtrar(monitor, 0);
  ASSERT_EQ(linhas(monitor), std::vector<int>{std::stoi(venda)});
  // The station opens another sale: the pending one is cancelled.
  sales::TModelVenda::abrirVenda(sales::TTipoVenda::VAREJO, caixa_);
  ASSERT_EQ(valor("select VEN_STATUS from VENDAS where VEN_ID = " + venda), "C");

  roteiro_.chamadas.clear();
  roteiro_.pendencias.clear();
  const std::string recusa = "A venda " + venda + " está cancelada: a NFC-e dela não é emitida nem enviada.";
  monitor.grade()->selectRow(0);
  telas_.clear();
  clicar(monitor, "btnEnviarNFCe");
  EXPECT_EQ(telas_, (std::vector<std::string>{"? Deseja transmitir a nota eletrônica?", recusa}));
  telas_.clear();
  clicar(monitor, "btnEnviarTodasNFCe");
  EXPECT_EQ(telas_, (std::vector<std::string>{
                        "? Deseja transmitir todas as notas eletrônicas?",
                        "Quantidade de cupons enviados: 0\nNão enviadas:\nVenda " + venda +
                            ", NFC-e sem número: venda cancelada."}));
  EXPECT_TRUE(roteiro_.chamadas.empty());
  EXPECT_EQ(valor("select VEN_STATUS || ':' || VEN_NFCE_STATUS from VENDAS where VEN_ID = " + venda), "C:0");

  // The sale itself and the fiscal integration refuse it too.
  sales::TModelVenda cancelada(std::stoi(venda));
  avisosContados_.clear();
  EXPECT_FALSE(cancelada.enviarNFCe(nullptr, sales::TFormaEnvio::CONTINGENCIA, true));
  cancelada.enviarNFCeOFF(nullptr);
  EXPECT_FALSE(cancelada.finalizarVenda());
  EXPECT_EQ(avisosContados_, (std::vector<std::string>{recusa + "|0", recusa + "|0"}));
  EXPECT_TRUE(roteiro_.chamadas.empty());
  TControllerOrva orva;
  EXPECT_FALSE(orva.createNFCe(nullptr, cancelada, sales::TFormaEnvio::CONTINGENCIA));
  EXPECT_EQ(valor("select VEN_STATUS || ':' || VEN_NFCE_STATUS from VENDAS where VEN_ID = " + venda), "C:0");
}

}  // namespace
}  // namespace talvora::fiscal::teste_pedido_monitor
