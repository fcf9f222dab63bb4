// The sale list (cancel and reprint), the seller picker and the scale-label
// splitter.
#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QKeyEvent>
#include <QLabel>
#include <QTableView>
#include <QTest>
#include <stdexcept>

#include "platform/number_format.h"
#include "sales/model_controle_caixa.h"
#include "sales/orva_in_store.h"
#include "sales/views/view_lista_vendas.h"
#include "sales/views/view_lista_vendedores.h"
#include "sales/views/view_pagamento_pdv.h"
#include "tests/sales/views/telas_venda.h"

namespace talvora::sales::teste {
namespace {

using Log = std::vector<std::string>;

// Each test starts with two sales, one finished and one cancelled, and two sellers. Tests open the
// list through lista(), choose a sale with escolher(), and then compare log_ and the database.
class TelaListaVendas : public TelasVenda {
 protected:
  // A finished non-fiscal retail sale and a cancelled one.
  void SetUp() override {
    // The base comes first: varejo() and caixa_, used right below, come from it.
    TelasVenda::SetUp();
    auto f = varejo();
    ASSERT_TRUE(f->preFinalizaVenda(caixa_));
    ASSERT_TRUE(f->finalizarVenda());
    finalizada_ = f->VEN_ID;
    auto c = varejo();
    ASSERT_TRUE(c->preFinalizaVenda(caixa_));
    ASSERT_TRUE(c->finalizarVenda());
    // Cancelled only after it was finished, so its stock went out and came back; it adds nothing
    // to the stock sums in the tests.
    c->cancelarVenda(nullptr);
    cancelada_ = c->VEN_ID;
    executar("insert into VENDEDOR (VENDEDOR_ID, VENDEDOR_NOME, VENDEDOR_COMISSAO) values (1, 'ANA', 5)");
    executar("insert into VENDEDOR (VENDEDOR_ID, VENDEDOR_NOME, VENDEDOR_COMISSAO) values (2, 'BRUNO', 3)");
  }
  static std::unique_ptr<TViewListaVendas> lista(TOpcao opcao) {
    auto t = std::make_unique<TViewListaVendas>(nullptr, opcao);
    t->show();
    QApplication::setActiveWindow(t.get());
    return t;
  }
  // Enter on the row of sale `venId`.
  static void escolher(TViewListaVendas& t, int venId) {
    // Rows are found by the sale number in column 0, so the tests do not depend on the list's
    // order. If no row matches, the selection stays as it was and Enter still goes to the grid.
    auto* grade = t.findChild<QTableView*>("gridVendas");
    for (int r = 0; r < grade->model()->rowCount(); ++r)
      if (grade->model()->index(r, 0).data().toInt() == venId) grade->selectRow(r);
    QTest::keyClick(grade, Qt::Key_Return);
  }
  // Reads a role from column 3 of the sale's row. A sale that is not listed gives an invalid
  // QVariant, just like a row with no value for the role.
  static QVariant papel(TViewListaVendas& t, int venId, Qt::ItemDataRole role) {
    auto* m = t.findChild<QTableView*>("gridVendas")->model();
    for (int r = 0; r < m->rowCount(); ++r)
      if (m->index(r, 0).data().toInt() == venId) return m->index(r, 3).data(role);
    return {};
  }
  std::string id(int v) const { return std::to_string(v); }

  int finalizada_ = 0;
  int cancelada_ = 0;
};

TEST_F(TelaListaVendas, CancelamentoMarcaAVendaEDevolveOEstoque) {
  auto t = lista(TOpcao::CANCELAMENTO);
  EXPECT_EQ(t->windowTitle(), "Cancelamento de Venda");
  // Cancelled sales are listed too, which is why both count.
  EXPECT_EQ(t->findChild<QLabel*>("lblRegistros")->text(), "2 registros encontrados");
  EXPECT_EQ(papel(*t, cancelada_, Qt::BackgroundRole).value<QColor>(), QColor(Qt::red));
  EXPECT_EQ(papel(*t, cancelada_, Qt::ForegroundRole).value<QColor>(), QColor(Qt::white));
  EXPECT_FALSE(papel(*t, finalizada_, Qt::BackgroundRole).isValid());
  // The black text also proves that the row was found, which the missing background alone would
  // not.
  EXPECT_EQ(papel(*t, finalizada_, Qt::ForegroundRole).value<QColor>(), QColor(Qt::black));

  // A snapshot of the database, compared after the refusal to show that nothing at all was
  // written.
  const std::string antes = estadoBanco();
  escolher(*t, cancelada_);
  EXPECT_EQ(log_, (Log{"msg:VENDA JÁ CANCELADA!"})) << "said at once, nothing asked first";
  EXPECT_EQ(estadoBanco(), antes);

  log_.clear();
  escolher(*t, finalizada_);
  EXPECT_EQ(log_, (Log{"?Deseja cancelar a venda selecionada?",
                       "msg:VENDA CANCELADA COM SUCESSO!\nVenda não fiscal: não havia NFC-e a cancelar."}));
  EXPECT_EQ(valor("select VEN_STATUS from VENDAS where VEN_ID = " + id(finalizada_)), "C");
  // The same open list has to show the row in red, without being opened again.
  EXPECT_EQ(papel(*t, finalizada_, Qt::BackgroundRole).value<QColor>(), QColor(Qt::red));
  // Zero over both sales: what each took out has come back exactly once.
  EXPECT_EQ(valor("select coalesce(sum(QTD_MOV), 0) from MOVIMENTACAO_ESTOQUE"), "0") << "stock returned";
}

// Two stations cancel one fiscal sale at once. The second to store its answer
// stores nothing (no second stock return, nothing counted twice) and its
// cashier reads that the sale is already cancelled, not a send's refusal.
TEST_F(TelaListaVendas, CancelamentoQueOutroCaixaTerminouAntesDizVendaJaCancelada) {
  // Turns the retail sale into one with an authorised NFC-e, so that cancelling it has to go
  // through the fiscal service.
  executar("update VENDAS set VEN_NFCE_AMBIENTE = 1, VEN_NFCE_STATUS = 100, VEN_NFCE_CHAVE = '" +
           std::string(OrvaFalso::kChave) + "', VEN_NFCE_PROTOCOLO = '13526000000000001' where VEN_ID = " +
           id(finalizada_));
  auto t = lista(TOpcao::CANCELAMENTO);
  // Runs in the middle of the list's own cancellation: another model of the same sale cancels it
  // completely, so the row is already "C" when the first one resumes and tries to store its
  // answer.
  roteiro_.aoCancelar = [this] {
    TModelVenda outroCaixa(finalizada_);
    outroCaixa.cancelarVenda(nullptr);
    ASSERT_EQ(outroCaixa.VEN_STATUS, "C");
  };
  escolher(*t, finalizada_);
  EXPECT_EQ(log_, (Log{"?Deseja cancelar a venda selecionada?", "msg:VENDA JÁ CANCELADA!"}));
  EXPECT_EQ(avisosContados_, std::vector<std::string>{}) << "said once";
  // Both cancellations reached the service; the second is stopped only at the storing.
  EXPECT_EQ(roteiro_.chamadas, (std::vector<std::string>{"cancelar", "cancelar"}));
  EXPECT_EQ(valor("select VEN_STATUS || ':' || VEN_NFCE_STATUS from VENDAS where VEN_ID = " + id(finalizada_)),
            "C:135");
  // A second return of the same goods would move this sum away from zero.
  EXPECT_EQ(valor("select coalesce(sum(QTD_MOV), 0) from MOVIMENTACAO_ESTOQUE"), "0") << "stock returned once";
}

// A sale an earlier closing counted is cancelled in a later session: the money
// handed back leaves that session's drawer and counts in its closing, among
// the cancellations and out of the calculated amount, while the closed
// session keeps what it stored. With no session open nothing is cancelled.
TEST_F(TelaListaVendas, CancelamentoDeVendaDeCaixaFechadoContaNoCaixaAberto) {
  TModelControleCaixa anterior;
  // Loads the open session into the model, which fecharCaixa() then closes with 29,90 declared.
  ASSERT_TRUE(anterior.isCaixaAberto());
  ASSERT_TRUE(anterior.fecharCaixa(29.9));
  // A query left open at its end, so that the same columns can be read for the session before and
  // after the cancellation.
  const std::string fechamento = "select CONT_VLOR_BRUTO || ':' || CONT_VLOR_CANCELADO || ':' || CONT_VLOR_LIQUIDO || "
                                 "':' || CONT_VLOR_CALCULADO || ':' || CONT_VLOR_DIFERENCA from CONTROLE_CAIXA where "
                                 "CONT_ID = ";
  const std::string guardado = valor(fechamento + id(anterior.CONT_ID));
  // Paid with 20,00 in cash and 10,00 by debit card for its 29,90: 0,10 of
  // the cash went back as change.
  for (const char* pagamento : {"91, 20", "93, 10"})
    executar("insert into VENDAS_PGTOS (VEN_PG_VENDA, VEN_PG_FORMA, VEN_PG_VALOR, VEN_PG_CONTROLE_CX) values (" +
             id(finalizada_) + ", " + pagamento + ", " + id(anterior.CONT_ID) + ")");
  auto t = lista(TOpcao::CANCELAMENTO);

  const std::string antes = estadoBanco();
  escolher(*t, finalizada_);
  // The question is still asked; the refusal comes after the confirmation, as a box naming the
  // closed session.
  EXPECT_EQ(log_, (Log{"?Deseja cancelar a venda selecionada?", "box:" + textoDevolucaoSemCaixa(anterior.CONT_ID)}));
  EXPECT_EQ(estadoBanco(), antes);

  // Inserted directly, so the new session has 50,00 of float and no sales of its own.
  executar(
      "insert into CONTROLE_CAIXA (CONT_STATUS, CONT_VLOR_REFORCO, CONT_VLOR_SANGRIA, CONT_VLOR_CANCELADO, "
      "CONT_DT_ABERTURA, CONT_HR_ABERTURA) values ('A', 50, 0, 0, current_date, current_time)");
  TModelControleCaixa aberto;
  ASSERT_TRUE(aberto.isCaixaAberto());
  log_.clear();
  escolher(*t, finalizada_);
  // The hand-back is split by payment method, net of change: 20,00 - 0,10 = 19,90 in cash and
  // 10,00 by debit, together the sale's 29,90.
  EXPECT_EQ(log_, (Log{"?Deseja cancelar a venda selecionada?",
                       "msg:VENDA CANCELADA COM SUCESSO!\nA venda era de um caixa anterior, já fechado (sessão " +
                           id(anterior.CONT_ID) +
                           "): a devolução de R$ 29,90 conta no fechamento do caixa aberto "
                           "(sessão " +
                           id(aberto.CONT_ID) +
                           "): devolva ao cliente R$ 19,90 (Dinheiro) e R$ 10,00 "
                           "(Débito).\nVenda não fiscal: não havia NFC-e a cancelar."}));
  // The sale keeps the session in which it was made; the money is charged to the open one without
  // moving the sale.
  EXPECT_EQ(valor("select VEN_STATUS || ':' || VEN_CONTROLE_CX from VENDAS where VEN_ID = " + id(finalizada_)),
            "C:" + id(anterior.CONT_ID));
  // The closed session's figures must be the very text read before the cancellation.
  EXPECT_EQ(valor(fechamento + id(anterior.CONT_ID)), guardado);

  // 50,00 of float less the 29,90 handed back: a drawer counted right closes at 0,00.
  ASSERT_TRUE(aberto.fecharCaixa(20.1));
  EXPECT_EQ(aberto.CONT_VLOR_CANCELADO, 29.9);
  // 50,00 of float - 29,90 = 20,10, the same as declared, so the difference is 0.
  EXPECT_EQ(aberto.CONT_VLOR_CALCULADO, 20.1);
  EXPECT_EQ(aberto.CONT_VLOR_DIFERENCA, 0);
  // Nothing was sold in this session, and the hand-back must not turn its net sales negative.
  EXPECT_EQ(aberto.CONT_VLOR_LIQUIDO, 0);
  // The closing's hand-back line: Venda Líquida + Reforço - Sangrias - it = Calculado.
  EXPECT_EQ(TModelControleCaixa(aberto.CONT_ID).devolvidoDeCaixasAnteriores(), 29.9);
  // The session that made the sale hands nothing back: the return belongs only to the one in which
  // it was cancelled.
  EXPECT_EQ(TModelControleCaixa(anterior.CONT_ID).devolvidoDeCaixasAnteriores(), 0);
  // By payment method, as the cashier handed it back: out of each method's line.
  std::string linhas;
  // Each line reads name=value/handed back. With no sales in the session, the value is just the
  // negative of what was returned by that method.
  for (const auto& f : TModelControleCaixa(aberto.CONT_ID).formasDoFechamento())
    linhas += f.nome + "=" + FormatFloat("0.00", f.valor) + "/" + FormatFloat("0.00", f.devolvido) + ";";
  EXPECT_EQ(linhas, "Dinheiro=-19,90/19,90;Débito=-10,00/10,00;");
}

// A fiscal sale's cancellation says which NFC-e the authority cancelled, with
// the authority's answer and the NFC-e's protocol when it had one.
TEST(MensagemVendaCancelada, DizQueNFCeFoiCanceladaEComQueProtocolo) {
  struct Caso {
    int ambiente, nsu, status;
    const char *motivo, *protocolo, *esperado;
    // Empty unless a case sets it, and then the message has no cancellation protocol line; only
    // the last case gives one.
    const char* protocoloCancelamento = "";
  };
  // An empty field leaves out its part of the text: without a reason, status 155 reads "(155)"
  // with no dash, and without a protocol the line about the authorisation is dropped. Environment
  // 0 gives the non-fiscal text.
  const Caso casos[] = {
      {0, 0, 0, "", "", "VENDA CANCELADA COM SUCESSO!\nVenda não fiscal: não havia NFC-e a cancelar."},
      {1, 12, 135, "Evento registrado e vinculado a NF-e", "13526000000000001",
       "VENDA CANCELADA COM SUCESSO!\nO cancelamento da NFC-e nº 12 foi registrado pela SEFAZ (135 - Evento "
       "registrado e vinculado a NF-e).\nProtocolo da autorização da NFC-e: 13526000000000001."},
      {1, 3, 155, "", "", "VENDA CANCELADA COM SUCESSO!\nO cancelamento da NFC-e nº 3 foi registrado pela SEFAZ (155)."},
      {1, 12, 135, "Evento registrado e vinculado a NF-e", "13526000000000001",
       "VENDA CANCELADA COM SUCESSO!\nO cancelamento da NFC-e nº 12 foi registrado pela SEFAZ (135 - Evento "
       "registrado e vinculado a NF-e).\nProtocolo do cancelamento: 135260000000009.\nProtocolo da autorização da "
       "NFC-e: 13526000000000001.",
       "135260000000009"},
  };
  for (const Caso& c : casos) {
    // The model is filled by hand, with no sale stored: the text has to come from these fields
    // alone.
    TModelVenda v;
    v.VEN_NFCE_AMBIENTE = c.ambiente;
    v.VEN_NFCE_NSU = c.nsu;
    v.VEN_NFCE_STATUS = c.status;
    v.VEN_NFCE_MSG = c.motivo;
    v.VEN_NFCE_PROTOCOLO = c.protocolo;
    v.FProtocoloCancelamento = c.protocoloCancelamento;
    EXPECT_EQ(mensagemVendaCancelada(v), c.esperado);
  }
}

TEST_F(TelaListaVendas, ReimpressaoSoDeVendaNaoCanceladaENaEstacaoSemImpressoraDizOQueFalta) {
  auto t = lista(TOpcao::REIMPRESSAO);
  EXPECT_EQ(t->windowTitle(), "Reimpressão de Venda");
  escolher(*t, finalizada_);
  escolher(*t, cancelada_);
  // Here the question comes before the refusal for a cancelled sale too, unlike in the
  // cancellation list, which refuses at once.
  EXPECT_EQ(log_, (Log{"?Deseja reimprimir a venda selecionda?", "recibo:" + id(finalizada_) + ":61",
                       "?Deseja reimprimir a venda selecionda?", "msg:REIMPRESSAO NAO REALIZADA.CUPOM CANCELADO!"}));

  // A sale with an authorised NFC-e is handed again as its DANFCE.
  log_.clear();
  // The list was opened before this update, so the DANFCE below shows that the choice follows what
  // is stored at that moment, not what was loaded on opening.
  executar("update VENDAS set VEN_NFCE_AMBIENTE = 1, VEN_NFCE_STATUS = 100, VEN_NFCE_PROTOCOLO = '126260000000001' "
           "where VEN_ID = " + id(finalizada_));
  escolher(*t, finalizada_);
  // No "recibo:" entry: the DANFCE takes the receipt's place and is not printed besides it.
  EXPECT_EQ(log_, (Log{"?Deseja reimprimir a venda selecionda?"}));
  EXPECT_EQ(roteiro_.danfces, std::vector<int>{finalizada_});
  // Back to a non-fiscal sale, so that the next steps go through the receipt again.
  executar("update VENDAS set VEN_NFCE_AMBIENTE = 0, VEN_NFCE_STATUS = 0, VEN_NFCE_PROTOCOLO = null where VEN_ID = " +
           id(finalizada_));

  // The receipt itself reaches the station's printer.
  log_.clear();
  // From here the receipt is really printed instead of being noted in the log, and its bytes can
  // be looked for in the printer.
  reciboReal_ = true;
  escolher(*t, finalizada_);
  // The expected text is encoded first, because the accented letters travel in the printer's code
  // page and would not match as UTF-8.
  EXPECT_NE(impressora_.RecebidoAposFechar(1).find(
                escpos::TOrvaPosPrinter().CodificarPaginaDeCodigo("NÃO É DOCUMENTO FISCAL")),
            std::string::npos);

  // Without a printer nothing prints, and the cashier is told what is missing and where to set it.
  executar("update CAIXA set IMPRESSORA = 0");
  // The message quotes the register's name, so it is taken from the database instead of being
  // written here.
  const std::string nome = valor("select NOMECX from CAIXA");
  app::TControllerBrivel::GetInstance();
  log_.clear();
  escolher(*t, finalizada_);
  EXPECT_EQ(log_, (Log{"?Deseja reimprimir a venda selecionda?",
                       "msg:Reimpressão não realizada. O caixa \"" + nome +
                           "\" não tem impressora: escolha-a em \"Impressora\" no \"Cadastro de Caixa\" (menu "
                           "\"Cadastros\"); as impressoras são cadastradas em \"Cadastros\" → \"Cadastro de "
                           "Impressoras\"."}));
}

TEST_F(TelaListaVendas, VendedorEscolhidoFicaComAVendaDepoisDeOutroSeletorSemEscolha) {
  auto v = varejo();
  {
    // The picker lives only in this block, while its choice is held statically and outlives it;
    // the sale takes its seller from there.
    TviewListaVendedores picker(nullptr);
    picker.show();
    auto* grade = picker.findChild<QTableView*>("gridVendedores");
    EXPECT_EQ(grade->model()->rowCount(), 2);
    // The second row is BRUNO, whose id 2 is checked on the sale at the end.
    grade->selectRow(1);
    QTest::keyClick(grade, Qt::Key_Return);
    ASSERT_TRUE(TviewListaVendedores::getModelVendedor().has_value());
    v->setVendedor(*TviewListaVendedores::getModelVendedor());
  }
  EXPECT_EQ(v->getVendedor(), "Vendedor: BRUNO");
  // Armed before the picker opens, because selecionarVendedor() does not return until the picker
  // is closed.
  quandoAbrir<TviewListaVendedores>(
      [](TviewListaVendedores& p) { QTest::keyClick(p.findChild<QTableView*>("gridVendedores"), Qt::Key_Escape); });
  EXPECT_FALSE(selecionarVendedor(nullptr).has_value());
  // Opening and leaving a picker clears the earlier static choice. The sale must therefore hold
  // its own seller, as the next two lines check.
  EXPECT_FALSE(TviewListaVendedores::getModelVendedor().has_value());
  EXPECT_EQ(v->getVendedor(), "Vendedor: BRUNO");
  EXPECT_EQ(v->VEN_VENDEDOR, 2);

  // F4 on the payment screen, left with Escape, keeps the sale's seller.
  ASSERT_TRUE(v->preFinalizaVenda(caixa_));
  TviewPagamentoPDV pagamento(nullptr, *v);
  pagamento.show();
  // Also armed before the key: F4 opens the picker, and this closes it without a choice.
  quandoAbrir<TviewListaVendedores>([](TviewListaVendedores& p) { p.reject(); });
  QTest::keyClick(pagamento.campoValor(), Qt::Key_F4);
  EXPECT_EQ(pagamento.findChild<QLabel*>("lblVendedor")->text(), "Vendedor: BRUNO");
}

TEST(EtiquetaBalanca, DesmembraPelaMascara) {
  struct Caso {
    int digitos;
    const char* etiqueta;
    const char* codigo;
    double total;
    const char* erro;
  };
  // With four digits, 2045700007506 splits into prefix 2, code 0457, price 0000750 (7,50) and
  // check digit 6; with five, the code takes one more digit, 04570, and the price is the same. A
  // label one digit short has its own message, while one digit too many or a letter is reported as
  // a wrong check digit.
  const Caso casos[] = {
      {4, "2045700007506", "0457", 7.5, nullptr},
      {5, "2045700007506", "04570", 7.5, nullptr},
      {4, "2045700007507", "", 0, "Digito verificador do código EAN13 inválido!"},
      {4, "20457000075060", "", 0, "Digito verificador do código EAN13 inválido!"},
      {4, "204570000750", "", 0, "Código EAN13 inválido!"},
      {4, "20457A0007506", "", 0, "Digito verificador do código EAN13 inválido!"},
  };
  for (const Caso& c : casos) {
    TOrvaInStore b;
    b.setCodificacao(mascaraEtiquetaBalanca(c.digitos));
    // The prefix comes from the mask, so it is known before any label is split.
    EXPECT_EQ(b.Prefixo(), "2");
    try {
      b.Desmembrar(c.etiqueta);
      // Reached only when nothing was thrown, so a case that expects an error fails here.
      EXPECT_EQ(c.erro, nullptr) << c.etiqueta;
      EXPECT_EQ(b.Codigo(), c.codigo) << c.etiqueta;
      EXPECT_DOUBLE_EQ(b.Total(), c.total) << c.etiqueta;
      EXPECT_EQ(b.DV(), "6") << c.etiqueta;
    } catch (const std::runtime_error& e) {
      // Has to stop the case: with no expected message, the comparison below would receive a null
      // pointer.
      ASSERT_NE(c.erro, nullptr) << c.etiqueta << ": " << e.what();
      EXPECT_EQ(std::string(e.what()), c.erro) << c.etiqueta;
    }
  }
  TOrvaInStore semMascara;
  EXPECT_THROW(semMascara.Desmembrar("2045700007506"), std::runtime_error);
  // A weight mask with a price gives the total from the weight.
  TOrvaInStore peso;
  peso.setCodificacao("2CCCCCPPPPPPDV");
  // The label carries only the weight, so the total needs this price: 001500 is 1,5, and 1,5 * 20
  // = 30.
  peso.OnGetPrecoUnitario = [](const std::string&) { return 20.0; };
  peso.Desmembrar("2045700015006");
  EXPECT_DOUBLE_EQ(peso.Peso(), 1.5);
  EXPECT_DOUBLE_EQ(peso.Total(), 30);
}

}  // namespace
}  // namespace talvora::sales::teste
