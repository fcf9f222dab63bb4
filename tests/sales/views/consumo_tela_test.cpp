// The order screen on the complete-schema database, clicked as a waiter
// would: orders stored and their tickets on a printer listening on loopback,
// the map's colours, transfers, the refresh countdown, the product search and
// the waiter change with awkward text, a save that fails half way, and tabs
// handed to the payment screen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <deque>
#include <future>
#include <stdexcept>
#include <string>
#include <vector>

#include "persistence/dao_firedac.h"
#include "persistence/ini_options.h"
#include "persistence/query.h"
#include "platform/datetime.h"
#include "platform/show_message.h"
#include "registry/controller_brivel.h"
#include "registry/model_pessoas.h"
#include "sales/model_venda.h"
#include "sales/pausa_salvar_consumo.h"
#include "sales/posse_do_pedido.h"
#include "sales/selecao_vendedor.h"
#include "sales/servidor_impressao.h"
#include "sales/tickets_40col.h"
#include "sales/views/grade_tiles.h"
#include "sales/views/view_consumo.h"
#include "sales/views/view_controle_caixa.h"
#include "sales/views/view_lista_vendedores.h"
#include "sales/views/view_mesas.h"
#include "sales/views/view_pagamento_pdv.h"
#include "sales/views/view_transferencia_mesa.h"
#include "tests/escpos/fakes.h"
#include "tests/sales/banco_vendas.h"
#include "ui/aberturas.h"
#include "ui/avisos_telas.h"
#include "ui/modelo_grade.h"
#include "ui/tick_timer.h"

namespace talvora::sales::teste::tela_consumo {
namespace {

using escpos::testing::ImpressoraTcpFalsa;

// The map's refresh timer, ticked by the test.
class RelogioMapa : public app::TickTimer {
 public:
  void start(int, std::function<void()> onTick) override {
    aoTique_ = std::move(onTick);
    ativo_ = true;
  }
  void stop() override { ativo_ = false; }
  bool isActive() const override { return ativo_; }
  void tique() {
    if (ativo_) aoTique_();
  }

 private:
  std::function<void()> aoTique_;
  bool ativo_ = false;
};

struct Pagamento {
  std::string vendedor;
  int consumo = 0;
  int caixa = 0;
  double total = 0;
  double acrescimo = 0;
  bool balcao = false;
};

class TelaConsumo : public BancoVendas {
 protected:
  void SetUp() override {
    BancoVendas::SetUp();
    executar("delete from CONFIGURACOES");
    executar(
        "insert into CONFIGURACOES (MODO_VENDA, RAMO_ATUACAO, TAXA_SERVICO, BALCAO_IMPRIME_PEDIDO) values ('N', "
        "'R', 0, 0)");
    executar(
        "insert into IMPRESSORAS (IMP_NOME, IMP_LINGUAGEM, IMP_PORTA, IMP_COLUNAS, IMP_ESPACO, IMP_CORTAPAPEL, "
        "IMP_ABREGAVETA, IMP_COPIAS) values ('Bar', 1, '" +
        bar_.Porta() + "', 40, 3, 1, 1, 1)");
    const std::string impressora = valor("select max(IMP_ID) from IMPRESSORAS");
    executar("update GRUPOS set GRP_IMPRESSORA_PK = " + impressora);
    executar("insert into CAIXA (NOMECX, SERIE, NSU, IPCAIXA, IMPRESSORA) values ('Frente', 1, 0, 'PDV-MESAS', " +
             impressora + ")");
    app::TControllerBrivel::DestroyInstance();
    app::TControllerBrivel::GetInstance(std::make_unique<FixedHostInfo>("PDV-MESAS", "10.9.9.8"));
    executar(
        "insert into CONTROLE_CAIXA (CONT_STATUS, CONT_VLOR_REFORCO, CONT_VLOR_SANGRIA, CONT_DT_ABERTURA, "
        "CONT_HR_ABERTURA) values ('A', 25, 10, '2024-05-10', '08:00:00')");
    tempo_.esperaRealMs = escpos::testing::TempoFalso::kEsperaResposta;  // the fake printers confirm from their thread
    TControllerServidorImpressao::setFabricaPosPrinter([this] {
      auto p = std::make_unique<escpos::TOrvaPosPrinter>();
      p->Device().Tempo = tempo_.relogio();
      return p;
    });
    anteriorTique_ = app::setTickTimerFactory([this] {
      auto r = std::make_unique<RelogioMapa>();
      relogio_ = r.get();
      return r;
    });
    anteriorAvisos_ = app::avisosTelas();
    app::avisosTelas().mensagem = [this](QWidget*, const QString& t) { mensagens_tela.push_back(t.toStdString()); };
    app::avisosTelas().confirmacao = [this](QWidget*, const QString& t) {
      perguntas.push_back(t.toStdString());
      if (respostas.empty()) return true;
      const bool r = respostas.front();
      respostas.pop_front();
      return r;
    };
    anteriorPagamento_ = app::registrarAbridor("abrirPagamento", [this](QWidget* dono) {
      auto* tela = qobject_cast<TviewConsumo*>(dono);
      ASSERT_NE(tela, nullptr);
      ASSERT_NE(tela->vendaEmPagamento(), nullptr);
      const TModelVenda& v = *tela->vendaEmPagamento();
      pagamentos.push_back({v.getVendedor(), v.CONSUMO ? v.CONSUMO->CON_ID : -1, v.VEN_CAIXA, v.VEN_TOTAL, v.VEN_ACRES,
                            v.CONSUMO && v.CONSUMO->modoBALCAO});
    });
  }
  void TearDown() override {
    app::registrarAbridor("abrirPagamento", anteriorPagamento_);
    app::avisosTelas() = anteriorAvisos_;
    app::setTickTimerFactory(anteriorTique_);
    TControllerServidorImpressao::setFabricaPosPrinter({});
    setSelecionarVendedor({});
    tela_.reset();
    app::TControllerBrivel::DestroyInstance();
    BancoVendas::TearDown();
  }

  TviewConsumo& tela() {
    if (!tela_) {
      tela_ = std::make_unique<TviewConsumo>(nullptr);
      tela_->resize(1024, 768);
      tela_->show();
      QApplication::processEvents();
    }
    return *tela_;
  }

  void fecharTela() { tela_.reset(); }

  // An open order on `mesa` with `produtos` (one unit each); its CON_ID.
  static int pedidoAberto(int mesa, std::vector<int> produtos, const std::string& garcom = "") {
    executar("insert into CONSUMO (CON_MESA_FK, CON_STATUS, CON_GARCON, CON_COD_GARCON) values (" +
             std::to_string(mesa) + ", 'A', '" + garcom + "', " + (garcom.empty() ? "0" : "3") + ")");
    const std::string con = valor("select max(CON_ID) from CONSUMO");
    for (int p : produtos)
      executar(
          "insert into ITEM_CONSUMO (ITE_CON_FK, ITE_PROD_FK, ITE_PROD_NOME, ITE_CON_QTD, ITE_CON_PRECO, "
          "ITE_CON_STATUS) select " +
          con + ", PROD_ID, PROD_NOME, 1, PROD_PRECO, 0 from PRODUTO where PROD_ID = " + std::to_string(p));
    return std::stoi(con);
  }

  int linhaDaMesa(int mesa) {
    const auto& q = *tela().mapa()->modelo().query();
    for (int l = 0; l < q.recordCount(); ++l)
      if (inteiroNaLinha(q, l, "MESA_ID") == mesa) return l;
    ADD_FAILURE() << "mesa " << mesa << " fora do mapa";
    return -1;
  }
  int linhaDoProduto(int produto) {
    const auto& q = *tela().produtos()->modelo().query();
    for (int l = 0; l < q.recordCount(); ++l)
      if (inteiroNaLinha(q, l, "PROD_ID") == produto) return l;
    ADD_FAILURE() << "produto " << produto << " fora da lista";
    return -1;
  }
  void clicarMesa(int mesa) {
    QTest::mouseClick(tela().mapa(), Qt::LeftButton, {}, tela().mapa()->areaDa(linhaDaMesa(mesa)).center());
  }
  // Opens the order page of `mesa` with the drinks' group chosen.
  void abrirMesa(int mesa) {
    QTest::mouseDClick(tela().mapa(), Qt::LeftButton, {}, tela().mapa()->areaDa(linhaDaMesa(mesa)).center());
    escolherGrupo(1);
  }
  void escolherGrupo(int grupo) {
    auto* grupos = tela().findChild<GradeTiles*>("gridGrupos");
    const auto& q = *grupos->modelo().query();
    for (int l = 0; l < q.recordCount(); ++l)
      if (inteiroNaLinha(q, l, "GRP_ID") == grupo) QTest::mouseClick(grupos, Qt::LeftButton, {}, grupos->areaDa(l).center());
  }
  void clicarProduto(int produto) {
    QTest::mouseClick(tela().produtos(), Qt::LeftButton, {},
                      tela().produtos()->areaDa(linhaDoProduto(produto)).center());
  }
  void clicar(const char* nome) {
    auto* b = tela().findChild<QPushButton*>(nome);
    ASSERT_NE(b, nullptr) << nome;
    b->click();
  }
  // The colour painted on the tile of `mesa`, away from its texts.
  QColor corDaMesa(int mesa) {
    const QImage imagem = tela().mapa()->grab().toImage();
    const QRect area = tela().mapa()->areaDa(linhaDaMesa(mesa));
    return imagem.pixelColor(area.right() - 10, area.center().y());
  }
  // Runs `acao`; the transfer dialog it opens gets `mesa` and "OK".
  void comTransferenciaPara(int mesa, const std::function<void()>& acao) {
    QTimer vigia;
    vigia.setInterval(1);
    QObject::connect(&vigia, &QTimer::timeout, [mesa] {
      auto* dialogo = qobject_cast<TviewTranferenciaMesa*>(QApplication::activeModalWidget());
      if (!dialogo || !dialogo->isVisible()) return;
      dialogo->campoMesa()->setValue(mesa);
      dialogo->findChild<QPushButton*>("btnOK")->click();
    });
    vigia.start();
    acao();
  }
  void selecionarItem(int linha) {
    auto* grade = tela().findChild<QTableView*>("gridItens");
    grade->setCurrentIndex(grade->model()->index(linha, 0));
  }
  // The map's refresh, as its countdown runs out.
  void atualizarMapa() {
    for (int i = 0; i < 15; ++i) relogio_->tique();
  }
  static int linhasGravadas() { return std::stoi(valor("select count(*) from ITEM_CONSUMO")); }

  ImpressoraTcpFalsa bar_;
  escpos::testing::TempoFalso tempo_;
  RelogioMapa* relogio_ = nullptr;
  std::vector<std::string> mensagens_tela;
  std::vector<std::string> perguntas;
  std::deque<bool> respostas;  // the answers to the next questions; then "Sim"
  std::vector<Pagamento> pagamentos;
  FixedClock hoje_{EncodeDateTime(2024, 5, 10, 12, 30, 0)};

 private:
  std::unique_ptr<TviewConsumo> tela_;
  app::TickTimerFactory anteriorTique_;
  app::AvisosTelas anteriorAvisos_;
  app::TAbridorTela anteriorPagamento_;
};

const QColor kVermelho(223, 82, 47);
const QColor kVerde(145, 197, 73);

TEST_F(TelaConsumo, PedidoDaMesaGravaImprimeEPintaAMesa) {
  EXPECT_EQ(corDaMesa(4), kVerde);
  clicarMesa(4);
  EXPECT_FALSE(tela().findChild<QPushButton*>("btnEncerrarAtendimento")->isEnabled());
  EXPECT_FALSE(tela().findChild<QPushButton*>("btnConferenciaMesa")->isEnabled());
  abrirMesa(4);
  EXPECT_EQ(tela().findChild<QPushButton*>("btnGravarPedido")->text(), "Enviar Pedido");
  clicarProduto(7);
  clicarProduto(7);
  ASSERT_EQ(tela().linhasPedido()->model()->rowCount(), 1);
  EXPECT_EQ(tela().linhasPedido()->model()->index(0, 1).data().toString(), "2");
  clicar("btnGravarPedido");
  EXPECT_EQ(perguntas, std::vector<std::string>{"Deseja gravar esse PEDIDO?"});
  const std::string con = valor("select CON_ID from CONSUMO where CON_MESA_FK = 4 and CON_STATUS = 'A'");
  EXPECT_EQ(itensGravados(), con + ":7:2");
  const std::string ticket = bar_.RecebidoAposFechar(1);
  EXPECT_NE(ticket.find("SUCO"), std::string::npos) << ticket;
  EXPECT_EQ(corDaMesa(4), kVermelho);
  clicarMesa(4);
  EXPECT_TRUE(tela().findChild<QPushButton*>("btnEncerrarAtendimento")->isEnabled());
  EXPECT_TRUE(tela().findChild<QPushButton*>("btnConferenciaMesa")->isEnabled());
  EXPECT_TRUE(tela().findChild<QLabel*>("lblSemImpressora")->isHidden()) << "with a printer nothing is said";
  EXPECT_TRUE(mensagens_tela.empty());
}

// A table that has an open order gets only the new lines, stored into that
// order and printed on their own.
TEST_F(TelaConsumo, MesaJaAbertaRecebeSoAsLinhasNovas) {
  const int con = pedidoAberto(4, {9});
  abrirMesa(4);
  clicarProduto(7);
  clicar("btnGravarPedido");
  EXPECT_EQ(itensGravados(), std::to_string(con) + ":9:1;" + std::to_string(con) + ":7:1");
  const std::string ticket = bar_.RecebidoAposFechar(1);
  EXPECT_NE(ticket.find("SUCO"), std::string::npos);
  EXPECT_EQ(ticket.find("PRATO"), std::string::npos);
}

// The switch shows only the tables with an open order, or every table.
TEST_F(TelaConsumo, ApenasMesasAbertas) {
  pedidoAberto(3, {7});
  auto* chave = tela().findChild<QCheckBox*>("swAbertas");
  EXPECT_EQ(tela().mapa()->modelo().rowCount(), 11);
  chave->setChecked(true);
  EXPECT_EQ(chave->text(), "Apenas Mesas Abertas");
  EXPECT_EQ(tela().mapa()->modelo().rowCount(), 1);
  EXPECT_EQ(corDaMesa(3), kVermelho);
  chave->setChecked(false);
  EXPECT_EQ(chave->text(), "Todas Mesas");
  EXPECT_EQ(tela().mapa()->modelo().rowCount(), 11);
}

// "Encerrar Atendimento" hands the tab, with its waiter, to the payment screen.
TEST_F(TelaConsumo, EncerrarAtendimentoLevaAoPagamento) {
  const int con = pedidoAberto(3, {7, 9}, "MARIA");
  clicarMesa(3);
  clicar("btnEncerrarAtendimento");
  ASSERT_EQ(pagamentos.size(), 1u);
  EXPECT_EQ(pagamentos[0].vendedor, "Vendedor: MARIA");
  EXPECT_EQ(pagamentos[0].consumo, con);
  EXPECT_EQ(pagamentos[0].caixa, app::TControllerBrivel::GetInstance().getNumeroCaixa());
  EXPECT_DOUBLE_EQ(pagamentos[0].total, 42.5);
  EXPECT_FALSE(TModelConsumo::freeInstancia()) << "the shared order outlived the tab";
}

// "Encerrar Atendimento" on a table another station is finishing says which
// station, and no payment screen opens, nothing stored; once that station
// lets the table go it goes to payment here.
TEST_F(TelaConsumo, EncerrarAtendimentoDeMesaQueOutroCaixaFinalizaSoAvisa) {
  const int con = pedidoAberto(3, {7, 9});
  executar("insert into CAIXA (NOMECX, SERIE, NSU, IPCAIXA) values ('Varanda', 2, 0, 'PDV-VARANDA')");
  const int varanda = std::stoi(valor("select max(ID) from CAIXA"));
  ASSERT_EQ(segurarPedido(con, varanda), "");
  std::vector<std::string> caixas;
  const auto anterior = SetShowMessageHandler([&](const std::string& t) { caixas.push_back(t); });
  clicarMesa(3);
  clicar("btnEncerrarAtendimento");
  SetShowMessageHandler(anterior);
  EXPECT_TRUE(pagamentos.empty());
  ASSERT_EQ(caixas.size(), 1u);
  EXPECT_TRUE(caixas[0].starts_with("O pedido " + std::to_string(con) +
                                    " está sendo finalizado no caixa Varanda: este caixa não recebe pagamento nem "
                                    "emite NFC-e dele."))
      << caixas[0];
  EXPECT_EQ(contar("VENDAS"), 0);
  EXPECT_FALSE(TModelConsumo::freeInstancia()) << "the shared order outlived the refusal";

  soltarPedido(con, varanda);
  clicarMesa(3);
  clicar("btnEncerrarAtendimento");
  ASSERT_EQ(pagamentos.size(), 1u);
  EXPECT_EQ(pagamentos[0].consumo, con);
}

// A counter sale goes to payment at once, whatever row the refresh leaves
// selected, as a counter order: without the service charge the shop sets for
// its tables. It prints its ticket only when the settings say so.
TEST_F(TelaConsumo, BalcaoVaiDiretoAoPagamento) {
  executar("update CONFIGURACOES set TAXA_SERVICO = 10");
  for (const bool imprime : {false, true}) {
    SCOPED_TRACE(imprime ? "balcão imprime" : "balcão não imprime");
    executar(std::string("update CONFIGURACOES set BALCAO_IMPRIME_PEDIDO = ") + (imprime ? "1" : "0"));
    pagamentos.clear();
    perguntas.clear();
    const int conexoesAntes = bar_.Conexoes();
    clicarMesa(6);  // another row selected before the counter
    abrirMesa(0);
    EXPECT_EQ(tela().findChild<QPushButton*>("btnGravarPedido")->text(), "Encerrar Venda");
    EXPECT_EQ(tela().findChild<QPushButton*>("btnCancelarPedido")->text(), "Cancelar Venda");
    clicarProduto(8);
    clicar("btnGravarPedido");
    EXPECT_EQ(perguntas, std::vector<std::string>{"Deseja encerrar essa VENDA?"});
    ASSERT_EQ(pagamentos.size(), 1u);
    EXPECT_EQ(std::to_string(pagamentos[0].consumo), valor("select max(CON_ID) from CONSUMO where CON_MESA_FK = 0"));
    EXPECT_TRUE(pagamentos[0].balcao);
    EXPECT_EQ(pagamentos[0].acrescimo, 0);
    EXPECT_EQ(pagamentos[0].total, 4.9);
    EXPECT_FALSE(TModelConsumo::freeInstancia()) << "the shared order outlived the sale";
    if (imprime)
      EXPECT_NE(bar_.RecebidoAposFechar(conexoesAntes + 1).find("AGUA"), std::string::npos);
    else
      EXPECT_EQ(bar_.Conexoes(), conexoesAntes);
    // The payment was not taken here: close the counter order for the next round.
    executar("update CONSUMO set CON_STATUS = 'F' where CON_MESA_FK = 0");
  }
}

TEST_F(TelaConsumo, Transferencias) {
  const int origem = pedidoAberto(4, {7, 9});
  const int outra = pedidoAberto(2, {8});
  clicarMesa(4);

  // The whole order to its own table.
  comTransferenciaPara(4, [&] { clicar("btnTransferenciaMesa"); });
  EXPECT_EQ(mensagens_tela, std::vector<std::string>{"Transferência não pode ser realizada!"});

  // A line to a table without an open order changes nothing.
  mensagens_tela.clear();
  selecionarItem(0);
  const std::string antes = itensGravados();
  comTransferenciaPara(5, [&] { clicar("btnTransferirItem"); });
  EXPECT_EQ(mensagens_tela, std::vector<std::string>{"Mesa não está aberta!"});
  EXPECT_EQ(itensGravados(), antes);

  // A line to an open table.
  mensagens_tela.clear();
  clicarMesa(4);
  selecionarItem(0);
  comTransferenciaPara(2, [&] { clicar("btnTransferirItem"); });
  EXPECT_EQ(mensagens_tela, std::vector<std::string>{"Transferência realizada com sucesso!"});
  EXPECT_EQ(valor("select count(*) from ITEM_CONSUMO where ITE_CON_FK = " + std::to_string(outra)), "2");

  // The whole order to a free table opens an order there first.
  mensagens_tela.clear();
  clicarMesa(4);
  comTransferenciaPara(5, [&] { clicar("btnTransferenciaMesa"); });
  EXPECT_EQ(mensagens_tela, std::vector<std::string>{"Transferência realizada com sucesso!"});
  const std::string nova = valor("select CON_ID from CONSUMO where CON_MESA_FK = 5 and CON_STATUS = 'A'");
  EXPECT_EQ(valor("select CON_STATUS from CONSUMO where CON_ID = " + std::to_string(origem)), "T");
  EXPECT_EQ(valor("select count(*) from ITEM_CONSUMO where ITE_CON_FK = " + nova), "1");
  EXPECT_EQ(corDaMesa(4), kVerde);
  EXPECT_EQ(corDaMesa(5), kVermelho);
  EXPECT_FALSE(TModelConsumo::freeInstancia()) << "the shared order outlived the transfer";
}

TEST_F(TelaConsumo, ExcluirAUltimaLinhaFechaOPedido) {
  const int con = pedidoAberto(4, {9});
  clicarMesa(4);
  selecionarItem(0);
  clicar("btnExcluirItem");
  EXPECT_EQ(perguntas, std::vector<std::string>{"Deseja excluir ( \" PRATO DO DIA \" ) do pedido?"});
  EXPECT_EQ(valor("select CON_STATUS from CONSUMO where CON_ID = " + std::to_string(con)), "F");
  EXPECT_EQ(corDaMesa(4), kVerde);
}

// The map counts down 14 … 0 and then reads what another station stored.
TEST_F(TelaConsumo, ContagemAtualizaOMapa) {
  tela();
  ASSERT_NE(relogio_, nullptr);
  auto* rotulo = tela().findChild<QLabel*>("lblAtualiza");
  relogio_->tique();
  EXPECT_EQ(rotulo->text(), "Atualiza em 14 segundos");
  outraEstacao([] {
    TModelConsumo c;
    c.CON_MESA_FK = 8;
    c.addItensConsumo(9, 1);
    return c.saveConsumo();
  }).get();
  for (int k = 1; k < 14; ++k) relogio_->tique();
  EXPECT_EQ(rotulo->text(), "Atualiza em 1 segundos");
  EXPECT_EQ(corDaMesa(8), kVerde);
  relogio_->tique();
  EXPECT_EQ(rotulo->text(), "Atualiza em 0 segundos");
  EXPECT_EQ(corDaMesa(8), kVermelho);
  relogio_->tique();
  EXPECT_EQ(rotulo->text(), "Atualiza em 14 segundos");
}

// Typed text only ever reaches the database bound.
TEST_F(TelaConsumo, PesquisaDeProdutos) {
  produto(11, "D''AGUA", 3, 1);
  abrirMesa(4);
  auto* campo = tela().findChild<QLineEdit*>("edPesquisa");
  auto* codigo = tela().findChild<QCheckBox*>("swCodigo");
  struct Caso {
    const char* texto;
    bool porCodigo;
    std::vector<long long> achados;
  };
  // Longer than any name: nothing, and no error of the database.
  const std::string longo(20000, 'A');
  const Caso casos[] = {
      {"D'AGUA", false, {11}}, {"AGUA", false, {8, 11}}, {"' OR 1=1 --", false, {}},
      {"9", true, {9}},        {"1 OR 1=1", true, {}},   {"9; delete from PRODUTO", true, {}},
      {longo.c_str(), false, {}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(std::string(c.texto).substr(0, 40));
    codigo->setChecked(c.porCodigo);
    campo->setText(QString::fromUtf8(c.texto));
    QTest::keyClick(campo, Qt::Key_Return);
    std::vector<long long> achados;
    const auto& q = tela().produtos()->modelo().query();
    for (int l = 0; q && l < q->recordCount(); ++l) achados.push_back(inteiroNaLinha(*q, l, "PROD_ID"));
    std::sort(achados.begin(), achados.end());
    EXPECT_EQ(achados, c.achados);
  }
  EXPECT_TRUE(mensagens_.empty()) << mensagens_.front();
  EXPECT_EQ(valor("select count(*) from PRODUTO"), "4");
  // Emptying the field brings back the group's products; so does choosing a group.
  campo->clear();
  EXPECT_EQ(tela().produtos()->modelo().rowCount(), 3);
  codigo->setChecked(false);
  campo->setText("PRATO");
  QTest::keyClick(campo, Qt::Key_Return);
  EXPECT_EQ(tela().produtos()->modelo().rowCount(), 1);
  escolherGrupo(1);
  EXPECT_TRUE(campo->text().isEmpty());
  EXPECT_EQ(tela().produtos()->modelo().rowCount(), 3);
}

// A save that fails at its second line stores nothing and keeps both lines;
// sending again stores each line once.
TEST_F(TelaConsumo, GravacaoQueFalhaGuardaAsLinhas) {
  abrirMesa(4);
  clicarProduto(7);
  clicarProduto(8);
  {
    TEscopoPausaSalvar falha([](TPontoSalvar ponto, int insercao) {
      if (ponto == TPontoSalvar::antesDeInserir && insercao == 2) throw std::runtime_error("disco cheio");
    });
    clicar("btnGravarPedido");
  }
  EXPECT_EQ(linhasGravadas(), 0);
  EXPECT_EQ(valor("select count(*) from CONSUMO"), "0");
  EXPECT_EQ(tela().linhasPedido()->model()->rowCount(), 2);
  EXPECT_EQ(mensagens_tela.size(), 1u);
  clicar("btnGravarPedido");
  const std::string con = valor("select CON_ID from CONSUMO where CON_MESA_FK = 4");
  EXPECT_EQ(itensGravados(), con + ":7:1;" + con + ":8:1");
  EXPECT_EQ(tela().linhasPedido()->model()->rowCount(), 0);
}

// A kitchen printer that is off does not undo a stored order: its error,
// naming the table, the printer and the item, is shown and the lines leave the
// screen, so sending again cannot store them twice. The table on the map then
// offers its pending ticket, which prints once when the kitchen is back.
TEST_F(TelaConsumo, ImpressoraDesligadaNaoSeguraOPedido) {
  int portaMorta = 0;
  {
    ImpressoraTcpFalsa desligada;
    portaMorta = desligada.NumeroPorta();
  }
  executar(
      "insert into IMPRESSORAS (IMP_NOME, IMP_LINGUAGEM, IMP_PORTA, IMP_COLUNAS, IMP_ESPACO, IMP_CORTAPAPEL, "
      "IMP_ABREGAVETA, IMP_COPIAS) values ('Cozinha', 1, 'TCP:127.0.0.1:" +
      std::to_string(portaMorta) + "', 40, 3, 1, 1, 1)");
  executar("update GRUPOS set GRP_IMPRESSORA_PK = (select max(IMP_ID) from IMPRESSORAS) where GRP_ID = 2");
  abrirMesa(4);
  escolherGrupo(2);
  clicarProduto(9);
  clicar("btnGravarPedido");
  ASSERT_EQ(mensagens_.size(), 1u);
  const std::string con = valor("select CON_ID from CONSUMO where CON_MESA_FK = 4");
  EXPECT_EQ(mensagens_[0].rfind("Pedido gravado.\nItens da Mesa 4 (pedido " + con +
                                    ") não impressos em:\nCozinha: Não foi possível conectar a 127.0.0.1:",
                                0),
            0u)
      << mensagens_[0];
  EXPECT_NE(mensagens_[0].find("\n   1 x PRATO DO DIA\n"), std::string::npos) << mensagens_[0];
  EXPECT_EQ(linhasGravadas(), 1);
  EXPECT_EQ(tela().linhasPedido()->model()->rowCount(), 0);
  EXPECT_FALSE(TModelConsumo::freeInstancia());
  EXPECT_EQ(corDaMesa(4), kVermelho);

  clicarMesa(4);
  auto* pendentes = tela().findChild<QPushButton*>("btnImprimirPendentes");
  ASSERT_NE(pendentes, nullptr);
  EXPECT_TRUE(pendentes->isEnabled());
  EXPECT_EQ(pendentes->text().toStdString(), "Imprimir Pendentes (1)");
  ImpressoraTcpFalsa cozinha;
  executar("update IMPRESSORAS set IMP_PORTA = '" + cozinha.Porta() + "' where IMP_NOME = 'Cozinha'");
  clicar("btnImprimirPendentes");
  ASSERT_FALSE(mensagens_tela.empty());
  EXPECT_EQ(mensagens_tela.back(), "Itens pendentes impressos.");
  EXPECT_FALSE(pendentes->isEnabled());
  EXPECT_EQ(pendentes->text().toStdString(), "Imprimir Pendentes");
  const std::string ticket = cozinha.RecebidoAposFechar(1);
  EXPECT_NE(ticket.find(" x PRATO DO DIA"), std::string::npos);
  EXPECT_EQ(ticket.find(" x PRATO DO DIA"), ticket.rfind(" x PRATO DO DIA"));
  EXPECT_EQ(valor("select ITE_CON_IMPRESSO from ITEM_CONSUMO"), "S");
}

void capturarTela(QWidget& tela, const char* nome);

// A kitchen printer that is off when a counter sale ("Balcão imprime pedido")
// or a table with "Imprimir Pendentes (1)" is finished: before the payment
// the waiter reads which items and printer, and may print them again; left
// as they are, they stay listed on the map once the order is finished, until
// they are printed there or the waiter lets them go.
TEST_F(TelaConsumo, ItensNaoImpressosDeUmPedidoEncerradoFicamNoMapa) {
  int portaMorta = 0;
  {
    ImpressoraTcpFalsa desligada;
    portaMorta = desligada.NumeroPorta();
  }
  executar(
      "insert into IMPRESSORAS (IMP_NOME, IMP_LINGUAGEM, IMP_PORTA, IMP_COLUNAS, IMP_ESPACO, IMP_CORTAPAPEL, "
      "IMP_ABREGAVETA, IMP_COPIAS) values ('Cozinha', 1, 'TCP:127.0.0.1:" +
      std::to_string(portaMorta) + "', 40, 3, 1, 1, 1)");
  executar("update GRUPOS set GRP_IMPRESSORA_PK = (select max(IMP_ID) from IMPRESSORAS) where GRP_ID = 2");
  executar("update CONFIGURACOES set BALCAO_IMPRIME_PEDIDO = 1");
  // The payment screen is not driven here: a finished order is stored as its payment would.
  auto pagar = [](int con) {
    executar("update CONSUMO set CON_STATUS = 'F' where CON_ID = " + std::to_string(con));
    executar("insert into VENDAS (VEN_CONSUMO, VEN_STATUS, VEN_DATA, VEN_TOTAL) values (" + std::to_string(con) +
             ", 'F', '2024-05-10', 1)");
  };
  auto* painel = tela().findChild<QWidget*>("painelEncerradosPendentes");
  auto* lista = tela().findChild<QListWidget*>("listaEncerradosPendentes");
  ASSERT_NE(lista, nullptr);
  EXPECT_FALSE(painel->isVisibleTo(&tela()));

  // The counter: the failure and the question come before the payment; the
  // second try fails again and the waiter goes on.
  abrirMesa(0);
  escolherGrupo(2);
  clicarProduto(9);
  respostas = {true, true, false};
  clicar("btnGravarPedido");
  const int balcao = std::stoi(valor("select max(CON_ID) from CONSUMO where CON_MESA_FK = 0"));
  ASSERT_EQ(perguntas.size(), 3u);
  for (size_t i : {1u, 2u}) {
    EXPECT_TRUE(perguntas[i].starts_with((i == 1 ? "Venda gravada.\n" : "") + std::string("Itens do Balcão (pedido ") +
                                         std::to_string(balcao) + ") não impressos em:\nCozinha: Não foi possível conectar"))
        << perguntas[i];
    EXPECT_NE(perguntas[i].find("\n   1 x PRATO DO DIA"), std::string::npos) << perguntas[i];
    EXPECT_NE(perguntas[i].find("Imprimir de novo agora? Se não, eles ficam listados no Mapa de Mesas, em \"Pedidos "
                                "encerrados com itens não impressos\""),
              std::string::npos)
        << perguntas[i];
  }
  ASSERT_EQ(pagamentos.size(), 1u);
  EXPECT_EQ(pagamentos[0].consumo, balcao);
  pagar(balcao);

  // A table whose item did not print: named before "Encerrar Atendimento".
  const int mesa = pedidoAberto(3, {9});
  executar("update ITEM_CONSUMO set ITE_CON_IMPRESSO = 'N' where ITE_CON_FK = " + std::to_string(mesa));
  atualizarMapa();
  clicarMesa(3);
  EXPECT_EQ(tela().findChild<QPushButton*>("btnImprimirPendentes")->text().toStdString(), "Imprimir Pendentes (1)");
  perguntas.clear();
  respostas = {false};
  clicar("btnEncerrarAtendimento");
  ASSERT_EQ(perguntas.size(), 1u);
  EXPECT_TRUE(perguntas[0].starts_with("Itens da Mesa 3 (pedido " + std::to_string(mesa) +
                                       ") não impressos:\nCozinha:\n   1 x PRATO DO DIA"))
      << perguntas[0];
  ASSERT_EQ(pagamentos.size(), 2u);
  pagar(mesa);

  // Both stay on the map until printed or let go.
  atualizarMapa();
  ASSERT_TRUE(painel->isVisibleTo(&tela()));
  ASSERT_EQ(lista->count(), 2);
  EXPECT_EQ(lista->item(0)->text().toStdString(), "Balcão - pedido " + std::to_string(balcao) + ": 1 item");
  EXPECT_EQ(lista->item(1)->text().toStdString(), "Mesa 3 - pedido " + std::to_string(mesa) + ": 1 item");
  capturarTela(tela(), "mapa_pedidos_encerrados_pendentes");
  ImpressoraTcpFalsa cozinha;
  executar("update IMPRESSORAS set IMP_PORTA = '" + cozinha.Porta() + "' where IMP_NOME = 'Cozinha'");
  lista->setCurrentRow(0);
  clicar("btnImprimirEncerrado");
  EXPECT_EQ(mensagens_tela.back(), "Itens pendentes impressos.");
  EXPECT_NE(cozinha.RecebidoAposFechar(1).find(" x PRATO DO DIA"), std::string::npos);
  ASSERT_EQ(lista->count(), 1);
  lista->setCurrentRow(0);
  perguntas.clear();
  clicar("btnDispensarEncerrado");
  ASSERT_EQ(perguntas.size(), 1u);
  EXPECT_TRUE(perguntas[0].starts_with("Dispensar os itens não impressos do pedido " + std::to_string(mesa) + "?"))
      << perguntas[0];
  EXPECT_EQ(cozinha.Conexoes(), 1);
  EXPECT_FALSE(painel->isVisibleTo(&tela()));
  EXPECT_EQ(valor("select count(*) from ITEM_CONSUMO where ITE_CON_IMPRESSO <> 'S'"), "0");
}

// A ticket the kitchen printer took whole and did not finish may still come
// out: "Imprimir Pendentes" asks about its items alone before printing them
// again; an item the printer refused (it never reached the kitchen) prints
// either way, without that question.
TEST_F(TelaConsumo, TicketRetidoSoSaiDeNovoSeOGarcomConfirmar) {
  ImpressoraTcpFalsa cozinha;
  executar(
      "insert into IMPRESSORAS (IMP_NOME, IMP_LINGUAGEM, IMP_PORTA, IMP_COLUNAS, IMP_ESPACO, IMP_CORTAPAPEL, "
      "IMP_ABREGAVETA, IMP_COPIAS) values ('Cozinha', 1, '" +
      cozinha.Porta() + "', 40, 3, 1, 1, 1)");
  executar("update GRUPOS set GRP_IMPRESSORA_PK = (select max(IMP_ID) from IMPRESSORAS) where GRP_ID in (1, 2)");
  const std::string con = std::to_string(pedidoAberto(3, {9, 7}));
  executar("update ITEM_CONSUMO set ITE_CON_IMPRESSO = 'A' where ITE_PROD_FK = 9 and ITE_CON_FK = " + con);
  executar("update ITEM_CONSUMO set ITE_CON_IMPRESSO = 'N' where ITE_PROD_FK = 7 and ITE_CON_FK = " + con);
  clicarMesa(3);
  for (const bool sim : {false, true}) {
    SCOPED_TRACE(sim ? "sim" : "não");
    perguntas.clear();
    respostas = {sim};
    clicar("btnImprimirPendentes");
    ASSERT_EQ(perguntas.size(), 1u);
    EXPECT_TRUE(perguntas[0].starts_with("Uma impressora recebeu o ticket destes itens inteiro e não o concluiu"))
        << perguntas[0];
    EXPECT_NE(perguntas[0].find("\n   1 x PRATO DO DIA"), std::string::npos) << perguntas[0];
    EXPECT_EQ(perguntas[0].find("SUCO"), std::string::npos) << perguntas[0];
    ASSERT_FALSE(mensagens_tela.empty());
    EXPECT_EQ(mensagens_tela.back(), "Itens pendentes impressos.");
  }
  // "NAO" printed the juice alone, "SIM" the dish: each once.
  const std::string recebido = cozinha.RecebidoAposFechar(2);
  EXPECT_EQ(cozinha.Conexoes(), 2);
  for (const char* item : {" x SUCO", " x PRATO DO DIA"}) {
    ASSERT_NE(recebido.find(item), std::string::npos) << item;
    EXPECT_EQ(recebido.find(item), recebido.rfind(item)) << item;
  }
  EXPECT_LT(recebido.find(" x SUCO"), recebido.find(" x PRATO DO DIA"));
  EXPECT_EQ(valor("select count(*) from ITEM_CONSUMO where ITE_CON_IMPRESSO <> 'S' and ITE_CON_FK = " + con), "0");
}

// The map reaches the sales list that hands a receipt or a DANFCE again.
TEST_F(TelaConsumo, MapaChegaAReimpressaoDeVenda) {
  int aberturas = 0;
  const auto anterior = app::registrarAbridor("abrirReimpressaoVendas", [&](QWidget*) { ++aberturas; });
  auto* botao = tela().findChild<QPushButton*>("btnReimprimirVenda");
  ASSERT_NE(botao, nullptr);
  EXPECT_EQ(botao->text().toStdString(), "REIMPRIMIR");
  botao->click();
  app::registrarAbridor("abrirReimpressaoVendas", anterior);
  EXPECT_EQ(aberturas, 1);
}

// The observations offered are those of the selected line's group; one
// clicked goes with its line to the database and onto the ticket.
TEST_F(TelaConsumo, ObservacaoDoGrupoDaLinha) {
  executar("insert into OBSERVACOES (OBS_ID, OBS_NOME) values (31, 'SEM GELO')");
  executar("insert into OBSERVACOES (OBS_ID, OBS_NOME) values (32, 'BEM PASSADO')");
  executar("insert into GRUPOS_OBSERV (GRP_PK_ID, GRP_PK_OBS) values (1, 31)");
  executar("insert into GRUPOS_OBSERV (GRP_PK_ID, GRP_PK_OBS) values (2, 32)");
  abrirMesa(4);
  auto* observacoes = tela().findChild<GradeTiles*>("gridObservacoes");
  EXPECT_EQ(observacoes->modelo().rowCount(), 0) << "no line chosen yet";
  clicarProduto(7);
  ASSERT_EQ(observacoes->modelo().rowCount(), 1);
  EXPECT_EQ(observacoes->modelo().query()->fieldByName("LookupObs").asString(), "SEM GELO");
  QTest::mouseClick(observacoes, Qt::LeftButton, {}, observacoes->areaDa(0).center());
  EXPECT_EQ(tela().linhasPedido()->model()->index(0, 2).data().toString(), "Obs: SEM GELO");
  clicar("btnGravarPedido");
  EXPECT_EQ(valor("select ITE_CON_OBS_OBS from ITEM_CONSUMO_OBSERV"), "31");
  EXPECT_NE(bar_.RecebidoAposFechar(1).find("SEM GELO"), std::string::npos);
}

// The table check goes to the station's printer; closing the cash register
// from the map closes the screen once no session is open.
TEST_F(TelaConsumo, ConferenciaEFechamentoDoCaixa) {
  pedidoAberto(3, {9});
  clicarMesa(3);
  tela().findChild<QSpinBox*>("edPessoas")->setValue(2);
  clicar("btnConferenciaMesa");
  EXPECT_NE(bar_.RecebidoAposFechar(1).find("PRATO DO DIA"), std::string::npos);

  QTimer vigia;
  vigia.setInterval(1);
  QObject::connect(&vigia, &QTimer::timeout, [] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->inherits("talvora::sales::TviewControleCaixa")) return;
    executar("update CONTROLE_CAIXA set CONT_STATUS = 'F'");
    modal->close();
  });
  vigia.start();
  clicar("btnFecharCaixa");
  EXPECT_FALSE(tela().isVisible());
}

// A station without a printer keeps the table check greyed and says below it
// what is missing and where to set it; with a printer nothing is said.
TEST_F(TelaConsumo, ConferenciaSemImpressoraDizOQueFalta) {
  pedidoAberto(3, {9});
  executar("update CAIXA set IMPRESSORA = 0");
  app::TControllerBrivel::GetInstance();
  clicarMesa(3);
  auto* botao = tela().findChild<QPushButton*>("btnConferenciaMesa");
  auto* motivo = tela().findChild<QLabel*>("lblSemImpressora");
  EXPECT_FALSE(botao->isEnabled());
  EXPECT_TRUE(motivo->isVisibleTo(&tela()));
  EXPECT_EQ(motivo->text().toStdString(),
            "Conferência de Mesa indisponível. O caixa \"Frente\" não tem impressora: escolha-a em \"Impressora\" no \"Cadastro "
            "de Caixa\" (menu \"Cadastros\"); as impressoras são cadastradas em \"Cadastros\" → \"Cadastro de "
            "Impressoras\".");
  EXPECT_EQ(botao->toolTip().toStdString(), app::TControllerBrivel::GetInstance().motivoSemImpressora());
}

// Cancelling, or leaving the screen while an order is taken, ends the shared
// order without storing it.
TEST_F(TelaConsumo, PedidoCanceladoOuAbandonadoNaoFica) {
  abrirMesa(4);
  clicarProduto(7);
  clicar("btnCancelarPedido");
  EXPECT_EQ(perguntas, std::vector<std::string>{"Deseja cancelar esse pedido?"});
  EXPECT_FALSE(TModelConsumo::freeInstancia());
  abrirMesa(6);
  clicarProduto(8);
  fecharTela();
  EXPECT_FALSE(TModelConsumo::freeInstancia());
  EXPECT_EQ(linhasGravadas(), 0);
}

TEST_F(TelaConsumo, AlterarGarconGuardaONome) {
  const int con = pedidoAberto(4, {7}, "ANA");
  setSelecionarVendedor([] {
    auto v = std::make_shared<app::TModelVendedor>();
    v->VENDEDOR_ID = 12;
    v->VENDEDOR_NOME = "JOÃO D'ÁVILA";
    return v;
  });
  clicarMesa(4);
  clicar("btnAlterarGarcon");
  EXPECT_EQ(valor("select CON_COD_GARCON || ':' || CON_GARCON from CONSUMO where CON_ID = " + std::to_string(con)),
            "12:JOÃO D'ÁVILA");
  EXPECT_TRUE(mensagens_.empty()) << mensagens_.front();
}

}  // namespace
}  // namespace talvora::sales::teste::tela_consumo

namespace talvora::sales::teste::tela_consumo {
namespace {

// New tables get keys of their own after the counter and the ten tables, and
// the transfer dialog offers them at once.
TEST_F(TelaConsumo, CadastroDeMesas) {
  // The fixture's tables were given their keys by hand.
  executar("alter sequence GEN_MESAS restart with 10");
  EXPECT_EQ(TviewTranferenciaMesa(nullptr).campoMesa()->maximum(), 10);
  TviewMesas mesas(nullptr);
  auto* total = mesas.findChild<QLabel*>("lblTotal");
  EXPECT_EQ(total->text(), "Existe(m) 11 mesas cadastradas no sistema");
  mesas.findChild<QSpinBox*>("edQuantidade")->setValue(3);
  mesas.findChild<QCheckBox*>("swAdicionar")->setChecked(false);
  mesas.findChild<QPushButton*>("btnExecutar")->click();
  EXPECT_EQ(valor("select count(*) from MESAS"), "11") << "removing is not offered";
  mesas.findChild<QCheckBox*>("swAdicionar")->setChecked(true);
  mesas.findChild<QPushButton*>("btnExecutar")->click();
  EXPECT_EQ(mensagens_tela, std::vector<std::string>{"Mesas cadastradas com sucesso!"})
      << (mensagens_.empty() ? "" : mensagens_.front());
  EXPECT_EQ(valor("select count(distinct MESA_ID) || ':' || min(MESA_TIPO) from MESAS where MESA_ID > 10"), "3:M");
  EXPECT_EQ(total->text(), "Existe(m) 14 mesas cadastradas no sistema");
  EXPECT_EQ(TviewTranferenciaMesa(nullptr).campoMesa()->maximum(), 13);
}

}  // namespace
}  // namespace talvora::sales::teste::tela_consumo

namespace talvora::sales::teste::tela_consumo {
namespace {

// With TALVORA_CAPTURAS naming a folder, `tela` is saved there as `nome`.png.
void capturarTela(QWidget& tela, const char* nome) {
  const char* pasta = std::getenv("TALVORA_CAPTURAS");
  if (!pasta || !*pasta) return;
  QApplication::processEvents();
  tela.grab().save(QString("%1/%2.png").arg(pasta, nome));
}

// Mesa 4 paid at station Varanda while this station (Frente) has it on its
// map: "Transferência Mesa", "Transferir Item" and "Excluir Item" are
// refused, each naming Varanda and what it took; once Varanda finished the
// table, the map not yet refreshed changes nothing either.
TEST_F(TelaConsumo, MesaPagaEmOutroCaixaNaoETransferidaNemMexida) {
  executar("insert into CAIXA (NOMECX, SERIE, NSU, IPCAIXA) values ('Varanda', 2, 0, 'PDV-VARANDA')");
  const int varanda = std::stoi(valor("select max(ID) from CAIXA"));
  executar("insert into FORMA_PAGTO (PGTO_ID, PGTO_NOME, PGTO_ESPECIE_NFCE) values (91, 'Dinheiro', 0)");
  const int mesa4 = pedidoAberto(4, {7, 9});
  pedidoAberto(2, {8});
  clicarMesa(4);

  // Varanda's payment screen takes 30,00 of the 42,50.
  TModelConsumo pedido(mesa4);
  auto venda = TModelVenda::abrirVendaConsumo(mesa4, varanda);
  venda->CONSUMO = &pedido;
  venda->totalizarVenda();
  TModelVendasPagamento trinta;
  trinta.VEN_PG_CONSUMO = mesa4;
  trinta.VEN_PG_FORMA = 91;
  trinta.VEN_PG_VALOR = 30;
  ASSERT_EQ(venda->registrarPagamento(trinta), "");

  const std::string antes = itensGravados() + " | " + pedidos();
  const std::string emVaranda = "O pedido " + std::to_string(mesa4) + " da Mesa 4 está sendo finalizado no caixa Varanda";
  const std::string pago = "Já foram pagos R$ 30,00 (Dinheiro) por ele";
  const std::function<void()> mudancas[] = {
      [&] { comTransferenciaPara(2, [&] { clicar("btnTransferenciaMesa"); }); },
      [&] {
        selecionarItem(0);
        comTransferenciaPara(2, [&] { clicar("btnTransferirItem"); });
      },
      [&] {
        selecionarItem(0);
        clicar("btnExcluirItem");
      },
  };
  for (const auto& mudar : mudancas) {
    mensagens_tela.clear();
    clicarMesa(4);
    mudar();
    ASSERT_EQ(mensagens_tela.size(), 1u);
    EXPECT_EQ(mensagens_tela[0].rfind(emVaranda, 0), 0u) << mensagens_tela[0];
    EXPECT_NE(mensagens_tela[0].find(pago), std::string::npos) << mensagens_tela[0];
    EXPECT_EQ(itensGravados() + " | " + pedidos(), antes);
  }
  EXPECT_EQ(corDaMesa(4), kVermelho);
  EXPECT_EQ(corDaMesa(5), kVerde) << "no table was opened to receive it";

  // As the two cashiers see it: Varanda's payment screen, Frente's map and
  // what Frente read when it tried to transfer the table.
  {
    TviewPagamentoPDV pagamento(nullptr, *venda);
    pagamento.show();
    capturarTela(pagamento, "varanda-pagamento");
  }
  capturarTela(tela(), "frente-mapa");
  {
    QMessageBox aviso(QMessageBox::Warning, "Talvora", QString::fromStdString(mensagens_tela[0]));
    aviso.show();
    capturarTela(aviso, "frente-transferencia-recusada");
  }

  // Varanda finishes; Frente's map still shows the table open.
  TModelVendasPagamento resto = trinta;
  resto.VEN_PG_VALOR = 12.5;
  ASSERT_EQ(venda->registrarPagamento(resto), "");
  venda->carregarPagamentos();
  ASSERT_TRUE(venda->preFinalizaVenda(varanda));
  ASSERT_TRUE(venda->finalizarVenda()) << venda->motivoDaRecusa();
  const std::string fechado = itensGravados() + " | " + pedidos();
  for (const auto& mudar : mudancas) {
    // The map read while the table was open, finished just after.
    const std::string id = std::to_string(mesa4);
    executar("update CONSUMO set CON_STATUS = 'A' where CON_ID = " + id);
    for (int k = 0; k < 15; ++k) relogio_->tique();
    clicarMesa(4);
    executar("update CONSUMO set CON_STATUS = 'F' where CON_ID = " + id);
    mensagens_tela.clear();
    mudar();
    ASSERT_EQ(mensagens_tela.size(), 1u);
    EXPECT_EQ(mensagens_tela[0].rfind("O pedido " + std::to_string(mesa4) + " da Mesa 4 já foi finalizado.", 0), 0u)
        << mensagens_tela[0];
    EXPECT_EQ(itensGravados() + " | " + pedidos(), fechado);
  }
}

}  // namespace
}  // namespace talvora::sales::teste::tela_consumo

namespace talvora::sales::teste::tela_consumo {
namespace {

// "Encerrar Atendimento" on a table another station finished since the map
// was read says so at once: no sale is opened, nothing is stored.
TEST_F(TelaConsumo, EncerrarAtendimentoDeMesaJaFinalizadaSoAvisa) {
  const int con = pedidoAberto(3, {7, 9});
  clicarMesa(3);
  executar("update CONSUMO set CON_STATUS = 'F' where CON_ID = " + std::to_string(con));
  std::vector<std::string> caixas;
  const auto anterior = SetShowMessageHandler([&](const std::string& t) { caixas.push_back(t); });
  clicar("btnEncerrarAtendimento");
  SetShowMessageHandler(anterior);
  EXPECT_TRUE(pagamentos.empty());
  EXPECT_EQ(caixas, std::vector<std::string>{"O pedido " + std::to_string(con) + " já foi finalizado."});
  EXPECT_EQ(contar("VENDAS"), 0);
  EXPECT_EQ(corDaMesa(3), kVerde) << "the map shows the table as it is now";
}

}  // namespace
}  // namespace talvora::sales::teste::tela_consumo

namespace talvora::sales::teste::tela_consumo {
namespace {

// Runs `acao`; the cash dialog it opens gets `valor` and its button `botao`
// once, and is left ("Sair") when it stays open.
void comCaixa(double valor, const char* botao, const std::function<void()>& acao) {
  QTimer vigia;
  vigia.setInterval(1);
  bool feito = false;
  QObject::connect(&vigia, &QTimer::timeout, [valor, botao, &feito] {
    auto* dialogo = qobject_cast<TviewControleCaixa*>(QApplication::activeModalWidget());
    if (feito || !dialogo || !dialogo->isVisible()) return;
    feito = true;
    dialogo->campoValor()->setValue(valor);
    dialogo->findChild<QPushButton*>(botao)->click();
    if (dialogo->isVisible()) dialogo->close();
  });
  vigia.start();
  acao();
}

// The closing names what other stations still have open, and closes only
// when the cashier says so.
TEST_F(TelaConsumo, FechamentoComMesaAbertaPerguntaAntes) {
  const int con = pedidoAberto(3, {9});
  perguntas.clear();
  app::avisosTelas().confirmacao = [this](QWidget*, const QString& t) {
    perguntas.push_back(t.toStdString());
    return false;
  };
  comCaixa(0, "btnFecharCaixa", [&] { clicar("btnFecharCaixa"); });
  ASSERT_EQ(perguntas.size(), 1u);
  EXPECT_EQ(perguntas[0], "Ainda estão em aberto: Mesa 3 (pedido " + std::to_string(con) +
                              ", R$ 30,00). Fechado o caixa, nenhum deles recebe pagamento nem é finalizado até que um "
                              "caixa seja aberto de novo, e entra no fechamento daquele.\n\nFechar o caixa assim "
                              "mesmo?");
  EXPECT_EQ(valor("select CONT_STATUS from CONTROLE_CAIXA"), "A");
}

}  // namespace
}  // namespace talvora::sales::teste::tela_consumo

namespace talvora::sales::teste::tela_consumo {
namespace {

// A guest at Mesa 6 paid their part, R$ 3,00, at station Varanda (another
// connection), which left its payment screen. Frente's waiter then deletes or
// moves the table's only dish: refused, the message naming the 3,00 and that
// "Remover Pagamento" hands it back first; the table stays red and open.
// Mesa 4 (SUCO 12,50 and PRATO DO DIA 30,00, 20,00 paid) loses its SUCO but
// not its PRATO DO DIA: its bill never drops below what was paid.
TEST_F(TelaConsumo, UmaPartePagaNaoSaiComOsItensDaMesa) {
  executar("insert into CAIXA (NOMECX, SERIE, NSU, IPCAIXA) values ('Varanda', 2, 0, 'PDV-VARANDA')");
  const int varanda = std::stoi(valor("select max(ID) from CAIXA"));
  executar("insert into FORMA_PAGTO (PGTO_ID, PGTO_NOME, PGTO_ESPECIE_NFCE) values (91, 'Dinheiro', 0)");
  const int mesa6 = pedidoAberto(6, {9});
  const int mesa4 = pedidoAberto(4, {7, 9});
  pedidoAberto(2, {8});
  auto pagarEmVaranda = [&](int consumo, double quanto) {
    EXPECT_EQ(outraEstacao([consumo, quanto, varanda] {
                TModelConsumo pedido(consumo);
                auto venda = TModelVenda::abrirVendaConsumo(consumo, varanda);
                venda->CONSUMO = &pedido;
                venda->totalizarVenda();
                TModelVendasPagamento p;
                p.VEN_PG_CONSUMO = consumo;
                p.VEN_PG_FORMA = 91;
                p.VEN_PG_VALOR = quanto;
                return venda->registrarPagamento(p);
              }).get(),
              "");
  };
  pagarEmVaranda(mesa6, 3);
  pagarEmVaranda(mesa4, 20);
  tela();
  atualizarMapa();

  const std::string recusa6 =
      "O pedido " + std::to_string(mesa6) +
      " da Mesa 6 já tem R$ 3,00 (Dinheiro) pagos, e sem \"PRATO DO DIA\" ficaria com R$ 0,00 em itens: o que foi "
      "pago não pode passar do que o pedido tem, e o item fica nele. Para tirá-lo, devolva antes ao cliente o que "
      "passar por \"Remover Pagamento\" na tela de pagamento dele (\"Encerrar Atendimento\").";
  const std::string antes = itensGravados() + " | " + pedidos();
  const std::function<void()> mudancas[] = {
      [&] {
        selecionarItem(0);
        clicar("btnExcluirItem");
      },
      [&] {
        selecionarItem(0);
        comTransferenciaPara(2, [&] { clicar("btnTransferirItem"); });
      },
  };
  for (const auto& mudar : mudancas) {
    mensagens_tela.clear();
    clicarMesa(6);
    mudar();
    ASSERT_EQ(mensagens_tela.size(), 1u);
    EXPECT_EQ(mensagens_tela[0], recusa6);
    EXPECT_EQ(itensGravados() + " | " + pedidos(), antes);
    EXPECT_EQ(corDaMesa(6), kVermelho);
  }
  // As the waiter sees it: the map with Mesa 6 still open, and the message.
  clicarMesa(6);
  capturarTela(tela(), "mesa6-mapa");
  {
    QMessageBox aviso(QMessageBox::Warning, "Talvora", QString::fromStdString(mensagens_tela[0]));
    aviso.show();
    capturarTela(aviso, "mesa6-ultimo-prato-recusado");
  }

  // The line of the selected table that shows `nome`.
  auto linhaDe = [&](const char* nome) {
    auto* grade = tela().findChild<QTableView*>("gridItens");
    for (int l = 0; l < grade->model()->rowCount(); ++l)
      for (int c = 0; c < grade->model()->columnCount(); ++c)
        if (grade->model()->index(l, c).data().toString().trimmed() == nome) return l;
    ADD_FAILURE() << nome;
    return 0;
  };
  // Mesa 4: the PRATO DO DIA would leave 12,50 for the 20,00 paid.
  mensagens_tela.clear();
  clicarMesa(4);
  selecionarItem(linhaDe("PRATO DO DIA"));
  clicar("btnExcluirItem");
  ASSERT_EQ(mensagens_tela.size(), 1u);
  EXPECT_NE(mensagens_tela[0].find("já tem R$ 20,00 (Dinheiro) pagos, e sem \"PRATO DO DIA\" ficaria com R$ 12,50"),
            std::string::npos)
      << mensagens_tela[0];
  // The SUCO leaves 30,00: deleted.
  mensagens_tela.clear();
  clicarMesa(4);
  selecionarItem(linhaDe("SUCO"));
  clicar("btnExcluirItem");
  EXPECT_TRUE(mensagens_tela.empty());
  EXPECT_EQ(valor("select list(ITE_PROD_FK) from ITEM_CONSUMO where ITE_CON_FK = " + std::to_string(mesa4)), "9");
  EXPECT_EQ(valor("select CON_STATUS from CONSUMO where CON_ID = " + std::to_string(mesa4)), "A");
}

// A whole table refused by the transfer (its open sale drew an NFC-e
// number) leaves the free table it was going to as it was: no order there.
TEST_F(TelaConsumo, TransferenciaRecusadaNaoDeixaPedidoNaMesaLivre) {
  const int mesa4 = pedidoAberto(4, {7});
  executar("insert into VENDAS (VEN_CONSUMO, VEN_STATUS, VEN_TOTAL, VEN_NFCE_NSU) values (" + std::to_string(mesa4) +
           ", 'A', 12.5, 5)");
  clicarMesa(4);
  comTransferenciaPara(5, [&] { clicar("btnTransferenciaMesa"); });
  ASSERT_EQ(mensagens_tela.size(), 1u);
  EXPECT_NE(mensagens_tela[0].find("não foi transferido"), std::string::npos) << mensagens_tela[0];
  EXPECT_EQ(contar("CONSUMO where CON_MESA_FK = 5"), 0);
  EXPECT_EQ(pedidos(), std::to_string(mesa4) + ":4:A");
  EXPECT_EQ(corDaMesa(5), kVerde);
}

// "Imprimir Pendentes" on an order another station printed since this map
// was read: nothing goes to the kitchen again, and the waiter reads so.
TEST_F(TelaConsumo, ImprimirPendentesQueOutroCaixaImprimiuDizQueNadaSaiu) {
  const int mesa4 = pedidoAberto(4, {7});
  executar("update ITEM_CONSUMO set ITE_CON_IMPRESSO = 'N'");
  clicarMesa(4);
  ASSERT_EQ(tela().findChild<QPushButton*>("btnImprimirPendentes")->text(), "Imprimir Pendentes (1)");
  EXPECT_TRUE(outraEstacao([mesa4] { return imprimirPendentesDoPedido(mesa4, 4); }).get());
  EXPECT_NE(bar_.RecebidoAposFechar(1).find(" x SUCO"), std::string::npos);
  mensagens_tela.clear();
  clicar("btnImprimirPendentes");
  EXPECT_EQ(mensagens_tela, std::vector<std::string>{"Nenhum item do pedido " + std::to_string(mesa4) +
                                                     " estava pendente: outro caixa já os imprimiu ou dispensou, e "
                                                     "este não imprimiu nada."});
  EXPECT_EQ(bar_.Conexoes(), 1);
}

// A shop with no waiter registered: the list says where they come from.
TEST_F(TelaConsumo, ListaDeAtendentesVaziaDizOndeCadastrar) {
  executar("delete from VENDEDOR");
  {
    TviewListaVendedores lista(nullptr);
    lista.show();
    QApplication::processEvents();
    auto* aviso = lista.findChild<QLabel*>("lblSemAtendentes");
    ASSERT_NE(aviso, nullptr);
    EXPECT_TRUE(aviso->isVisible());
    EXPECT_EQ(aviso->text().toStdString(), kSemAtendentes);
    capturarTela(lista, "atendentes-vazio");
  }
  executar("insert into VENDEDOR (VENDEDOR_ID, VENDEDOR_NOME) values (3, 'JOANA')");
  TviewListaVendedores lista(nullptr);
  EXPECT_EQ(lista.findChild<QLabel*>("lblSemAtendentes"), nullptr);
}

}  // namespace
}  // namespace talvora::sales::teste::tela_consumo
