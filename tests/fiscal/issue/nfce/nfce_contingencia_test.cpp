// The NFC-e of a sale at the edges of its send: the next sale's clean-up
// and an authorised NFC-e, the end of the program asked during a send, a row
// that cannot take the send, an answer not stored, and the online copy of an
// offline NFC-e adopted from the sale or the monitor.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <set>

#include "fiscal/common/chave_acesso.h"
#include "fiscal/issue/controller_orva.h"
#include "fiscal/issue/layouts/orva_nfe_danfce_fortes.h"
#include "fiscal/issue/views/view_monitor_nfce.h"
#include "fiscal/services/ssl_http_winhttp.h"
#include "fiscal/services/web_services.h"
#include "persistence/dao_firedac.h"
#include "platform/datetime.h"
#include "platform/encerramento.h"
#include "platform/executable_path.h"
#include "platform/number_format.h"
#include "platform/report/report_output.h"
#include "platform/text.h"
#include "sales/controller_vendas.h"
#include "sales/model_consumo.h"
#include "sales/model_controle_caixa.h"
#include "sales/posse_do_pedido.h"
#include "sales/servidor_impressao.h"
#include "sales/views/edit_calculadora.h"
#include "sales/views/view_caixa_varejo.h"
#include "sales/views/view_lista_vendas.h"
#include "sales/views/view_pagamento_pdv.h"
#include "tests/escpos/fakes.h"
#include "tests/fiscal/document/nfe_teste.h"
#include "tests/fiscal/issue/layouts/raster_teste.h"
#include "tests/fiscal/issue/nfce/nfce_venda_fixture.h"
#include "tests/fiscal/services/autoridade_teste.h"
#include "tests/fiscal/services/mensagem_de.h"
#include "tests/fiscal/services/respostas_hostis.h"
#include "tests/fiscal/services/servidor_https_teste.h"
#include "tests/fiscal/services/test_certificates.h"
#include "tests/sales/venda_banco.h"
#include "tests/support/limites.h"
#include "tests/support/temp_dir.h"
#include "ui/avisos_telas.h"

namespace talvora::fiscal::teste {
namespace {

// The next sale's clean-up never cancels, refunds or voids the number of an
// open sale whose row holds an authorised NFC-e (its finish not stored: the
// register closed meanwhile, say), whatever status the authorisation is kept
// under.
TEST_F(NFCeDaVenda, TheNextSalesCleanUpNeverCancelsASaleHoldingAnAuthorisedNFCe) {
  struct Caso {
    int status;
    const char* protocolo;
  };
  for (const Caso& caso :
       {Caso{100, "13526000000000001"}, Caso{150, "13526000000000001"}, Caso{218, "13526000000000001"}}) {
    SCOPED_TRACE(caso.status);
    auto v = vendaComDescontoETroco();
    ASSERT_TRUE(v->preFinalizaVenda(caixa_));
    pagar(*v, 50);
    executar("update VENDAS set VEN_NFCE_AMBIENTE = 1, VEN_NFCE_NSU = 7, VEN_NFCE_STATUS = " +
             std::to_string(caso.status) + ", VEN_NFCE_PROTOCOLO = '" + caso.protocolo +
             "', VEN_NFCE_CHAVE = '35260311222333000181650010000000071000000070' where VEN_ID = " +
             std::to_string(v->VEN_ID));
    const int venda = v->VEN_ID;
    v.reset();
    avisosContados_.clear();
    auto proxima = TModelVenda::abrirVenda(TTipoVenda::VAREJO, caixa_);
    EXPECT_EQ(coluna("VEN_STATUS || ':' || VEN_NFCE_STATUS || ':' || VEN_NFCE_PROTOCOLO", venda),
              "A:" + std::to_string(caso.status) + ":" + caso.protocolo);
    EXPECT_EQ(valor("select count(*) from VENDAS_PGTOS where VEN_PG_VENDA = " + std::to_string(venda)), "1");
    for (const std::string& aviso : avisosContados_) EXPECT_EQ(aviso.find("devolva"), std::string::npos) << aviso;
    executar("update VENDAS set VEN_STATUS = 'F' where VEN_ID = " + std::to_string(venda));
  }
  EXPECT_EQ(servidor_.quantidade(), 0u) << "nothing asked of the authority";
}

// The program is asked to end while the NFC-e is out and its answer does not
// come: the sale stays awaiting that answer, with its number and key, for the
// next start to ask; nothing is issued offline, nothing is finished.
TEST_F(NFCeDaVenda, AnEndAskedDuringASendLeavesTheSaleAwaitingItsAnswer) {
  executar("update CONFIGURACOES set MODO_VENDA = 'F', FORMA_EMISSAO_NFCE = 'O'");
  auto v = vendaComDescontoETroco();
  ASSERT_TRUE(v->preFinalizaVenda(caixa_));
  pagar(*v, 50);
  servidor_.responderCom([this](const RequisicaoRecebida& r) {
    if (r.alvo == "/aut") {
      chaveEnviada_ = chaveDoPedido(r);
      marcarFimDoPrograma();
      return RespostaTeste{.modo = RespostaTeste::Pendurar};
    }
    return autoridade_.responder(r);
  });
  struct Retomar {
    ~Retomar() { marcarFimDoPrograma(false); }
  } retomar;
  tempoLimite_ = kTempoDoQueNaoResponde;
  TelasGravadas telas;
  finalizarNaTela(*v, "FISCAL");
  tempoLimite_ = kTempoLimite;
  EXPECT_EQ(coluna("VEN_STATUS || ':' || VEN_NFCE_STATUS || ':' || VEN_NFCE_NSU || ':' || VEN_NFCE_CHAVE", v->VEN_ID),
            "A:1:" + std::to_string(v->VEN_NFCE_NSU) + ":" + chaveEnviada_);
  EXPECT_TRUE(ImpressoraGravadora::impressos.empty());
  EXPECT_TRUE(arquivosNFe(pasta_ / "nfe", "").empty()) << "no document issued offline";
  for (const std::string& aviso : avisosContados_) EXPECT_EQ(aviso.find("contingência"), std::string::npos) << aviso;
}

// Another connection holds the sale's row (as another station would) when its
// NFC-e is about to leave: "awaiting the answer" cannot be stored, so nothing
// leaves, online or offline. The sale stays open with its payments, the
// cashier reads why, and the next try, with the row free, sends it under the
// same number.
TEST_F(NFCeDaVenda, ARowThatCannotTakeAwaitingSendsNothing) {
  executar("update CONFIGURACOES set MODO_VENDA = 'F', FORMA_EMISSAO_NFCE = 'O'");
  auto v = vendaComDescontoETroco();
  ASSERT_TRUE(v->preFinalizaVenda(caixa_));
  pagar(*v, 50);
  persistence::TIniOptions o;
  o.LoadFromFile(home_ / "connFirebird.ini");
  auto outra = persistence::TDaoFiredac::conectar(o);
  outra->ExecSQL("update VENDAS set VEN_CPFCNPJ_CONSUMIDOR = VEN_CPFCNPJ_CONSUMIDOR where VEN_ID = " +
                 std::to_string(v->VEN_ID));
  TelasGravadas telas;
  EXPECT_TRUE(finalizarNaTela(*v, "FISCAL"));
  outra->RollBack();
  EXPECT_EQ(servidor_.quantidade(), 0u) << "nothing sent";
  EXPECT_TRUE(arquivosNFe(pasta_ / "nfe", "").empty()) << "nothing issued offline";
  EXPECT_TRUE(ImpressoraGravadora::impressos.empty());
  EXPECT_EQ(
      coluna("VEN_STATUS || ':' || coalesce(VEN_NFCE_STATUS, 0) || ':' || coalesce(VEN_NFCE_CHAVE, '')", v->VEN_ID),
      "A:0:");
  ASSERT_EQ(telas.mensagens.size(), 1u) << ::testing::PrintToString(telas.mensagens);
  EXPECT_NE(telas.mensagens[0].find("outro caixa (ou outra conexão ao banco de dados) está gravando nesta venda"),
            std::string::npos)
      << telas.mensagens[0];
  EXPECT_NE(telas.mensagens[0].find("Nada foi enviado à SEFAZ nem emitido em contingência"), std::string::npos);
  for (const std::string& aviso : avisosContados_) EXPECT_EQ(aviso.find("contingência"), std::string::npos) << aviso;

  // Nothing was numbered either: the number the sale finishes under is the
  // station's next, and no number of its counter is on no row.
  autorizarProximo();
  EXPECT_FALSE(finalizarNaTela(*v, "FISCAL"));
  EXPECT_EQ(coluna("VEN_STATUS || ':' || VEN_NFCE_STATUS || ':' || VEN_NFCE_NSU", v->VEN_ID),
            "F:100:" + valor("select NSU from CAIXA where ID = " + std::to_string(caixa_)));
}

// The authority holds the NFC-e cancelled (found by the monitor's
// consultation, or an accepted cancellation whose part here failed because
// another station closed the session): F6 cancels the sale without a second
// event, and the money goes back from the open session.
TEST_F(NFCeDaVenda, ASaleTheAuthorityHoldsCancelledIsCancelledAtF6WithoutAnEvent) {
  auto v = vendaComDescontoETroco();
  ASSERT_TRUE(v->preFinalizaVenda(caixa_));
  autorizarProximo();
  ASSERT_TRUE(v->enviarNFCe(nullptr, TFormaEnvio::NORMAL, false));
  const std::string chave = v->VEN_NFCE_CHAVE, digest = digestEnviado_, id = std::to_string(v->VEN_ID);
  executar("update CONTROLE_CAIXA set CONT_STATUS = 'F'");
  executar(
      "insert into CONTROLE_CAIXA (CONT_STATUS, CONT_VLOR_REFORCO, CONT_VLOR_SANGRIA, CONT_DT_ABERTURA, "
      "CONT_HR_ABERTURA) values ('A', 0, 0, current_date, current_time)");
  const int aberta = std::stoi(valor("select max(CONT_ID) from CONTROLE_CAIXA where CONT_STATUS = 'A'"));

  autoridade_.fila("/sit", [&](const RequisicaoRecebida&) { return retConsSitNFe(101, chave, digest); });
  TModelVenda doMonitor(v->VEN_ID);
  doMonitor.consultarNFCe(nullptr);
  EXPECT_EQ(coluna("VEN_STATUS || ':' || VEN_NFCE_STATUS", v->VEN_ID), "F:101");
  EXPECT_NE(doMonitor.textoDaResposta().find("na SEFAZ: 101 - Cancelamento de NF-e homologado.\nGravado na venda."),
            std::string::npos)
      << doMonitor.textoDaResposta();

  int eventos = 0;
  servidor_.responderCom([&](const RequisicaoRecebida& r) {
    if (r.alvo == "/eve") ++eventos;
    return autoridade_.responder(r);
  });
  TModelVenda daLista(v->VEN_ID);
  daLista.cancelarVenda(nullptr);
  EXPECT_EQ(eventos, 0);
  EXPECT_EQ(coluna("VEN_STATUS || ':' || VEN_NFCE_STATUS || ':' || VEN_NFCE_PROTOCOLO", v->VEN_ID),
            "C:101:13526000000000001");
  EXPECT_EQ(daLista.FCaixaDaDevolucao, aberta);
  const std::string texto = sales::mensagemVendaCancelada(daLista);
  EXPECT_NE(texto.find("a devolução de R$ 20,00 conta no fechamento do caixa aberto (sessão " + std::to_string(aberta)),
            std::string::npos)
      << texto;
}

// The database refuses what the authority answered: the cashier reads that
// the NFC-e is authorised, with its key, and no receipt comes out; the sale
// stays awaiting its answer, listed by the monitor, and is finished with the
// receipt once the database takes it. A consultation whose answer is not
// stored says so too.
TEST_F(NFCeDaVenda, AnAnswerThatCannotBeStoredIsSaidAndListed) {
  executar("create exception E_GRAVACAO_RECUSADA 'gravacao recusada'");
  executar(
      "create trigger T_RECUSA_RESPOSTA for VENDAS active before update position 0 as begin if (new.VEN_NFCE_STATUS "
      "in (100, 101) and old.VEN_NFCE_STATUS is distinct from new.VEN_NFCE_STATUS) then exception "
      "E_GRAVACAO_RECUSADA; end");
  auto v = vendaComDescontoETroco();
  ASSERT_TRUE(v->preFinalizaVenda(caixa_));
  autorizarProximo();
  EXPECT_FALSE(v->enviarNFCe(nullptr, TFormaEnvio::NORMAL, false));
  const std::string chave = chaveEnviada_, digest = digestEnviado_;
  EXPECT_NE(v->falhaDoEnvio().find("(chave " + chave +
                                   ", protocolo 13526000000000001) foi autorizada pela SEFAZ, mas "
                                   "a venda não gravou a autorização ("),
            std::string::npos)
      << v->falhaDoEnvio();
  EXPECT_TRUE(ImpressoraGravadora::impressos.empty());
  EXPECT_EQ(coluna("VEN_STATUS || ':' || VEN_NFCE_STATUS || ':' || VEN_NFCE_CHAVE", v->VEN_ID), "A:1:" + chave);
  const sales::TPeriodo hoje{EncodeDate(2026, 3, 4), EncodeDate(2026, 3, 4)};
  EXPECT_EQ(vendasDaLista(hoje, sales::TFiltroNFCE::PENDENTES).count(v->VEN_ID), 1u);

  // The monitor's consultation is refused as well, and says so.
  consultaAutorizada(chave, digest);
  TModelVenda doMonitor(v->VEN_ID);
  doMonitor.consultarNFCe(nullptr);
  EXPECT_NE(doMonitor.textoDaResposta().find("na SEFAZ: 100 - Autorizado o uso da NF-e.\nA resposta não foi gravada: "),
            std::string::npos)
      << doMonitor.textoDaResposta();
  EXPECT_EQ(coluna("VEN_STATUS || ':' || VEN_NFCE_STATUS", v->VEN_ID), "A:1");

  // Taken once the database takes it: the monitor's consultation finishes the sale.
  executar("drop trigger T_RECUSA_RESPOSTA");
  consultaAutorizada(chave, digest);
  TModelVenda outraConsulta(v->VEN_ID);
  outraConsulta.consultarNFCe(nullptr);
  EXPECT_NE(outraConsulta.textoDaResposta().find("Gravado na venda.\nA venda, que aguardava esta resposta, foi "
                                                 "finalizada com ela."),
            std::string::npos)
      << outraConsulta.textoDaResposta();
  EXPECT_EQ(coluna("VEN_STATUS || ':' || VEN_NFCE_STATUS || ':' || VEN_NFCE_PROTOCOLO", v->VEN_ID),
            "F:100:13526000000000001");
  EXPECT_EQ(valor("select count(*) from ITEM_VENDA where ITE_VEN_FK = " + std::to_string(v->VEN_ID)), "3");
  ASSERT_EQ(ImpressoraGravadora::impressos.size(), 1u);
  EXPECT_EQ(ImpressoraGravadora::impressos[0].rfind(
                "DANFCE " + coluna("VEN_NFCE_NSU", v->VEN_ID) + " protocolo [13526000000000001]", 0),
            0u)
      << ImpressoraGravadora::impressos[0];
}

// An online send with no answer, then the sale issued offline: one number,
// two keys. When the monitor sends the offline NFC-e, the authority is asked
// about the online copy first, so the number never gets two documents.
TEST_F(NFCeDaVenda, OfflineAfterAnUnansweredSendTakesTheOnlineCopyWhenItWasAuthorised) {
  struct Caso {
    const char* nome;
    bool onlineAutorizada;
  };
  for (const Caso& caso : {Caso{"online copy authorised", true}, Caso{"online copy unknown", false}}) {
    SCOPED_TRACE(caso.nome);
    lotesEnviados_.clear();
    auto v = vendaComDescontoETroco();
    ASSERT_TRUE(v->preFinalizaVenda(caixa_));
    const auto [chaveOnline, digestOnline] = contingenciaAposEnvioSemResposta(*v);
    const std::string chaveOffline = v->VEN_NFCE_CHAVE;
    ASSERT_EQ(coluna("VEN_NFCE_STATUS", v->VEN_ID), "711");
    ASSERT_NE(chaveOffline, chaveOnline);
    EXPECT_EQ(chaveOffline.substr(0, 34), chaveOnline.substr(0, 34)) << "same number";

    TModelVenda daTela(v->VEN_ID);
    if (caso.onlineAutorizada) {
      // Asked by the monitor, and again by the services before sending.
      for (int i = 0; i < 2; ++i) consultaAutorizada(chaveOnline, digestOnline);
      EXPECT_TRUE(daTela.enviarNFCe(nullptr, TFormaEnvio::CONTINGENCIA, false)) << daTela.VEN_NFCE_MSG;
      EXPECT_EQ(lotesEnviados_.size(), 1u) << "nothing sent again";
      EXPECT_EQ(coluna("VEN_NFCE_STATUS || ':' || VEN_NFCE_CHAVE", v->VEN_ID), "100:" + chaveOnline);
      // The offline document is never sent: its archive in "Path NFe" goes.
      EXPECT_FALSE(std::filesystem::exists(pasta_ / "nfe" / ("NFe" + chaveOffline))) << "contingency copy left";
    } else {
      autoridade_.fila("/sit", [chaveOnline](const RequisicaoRecebida&) {
        return "<retConsSitNFe xmlns=\"" + kNs +
               "\" versao=\"4.00\"><tpAmb>1</tpAmb><verAplic>SP_NFCE_PL_009_V400</verAplic><cStat>217</cStat>"
               "<xMotivo>Rejeicao: NF-e nao consta na base de dados da SEFAZ</xMotivo><cUF>35</cUF><dhRecbto>" +
               kDhRecbto + "</dhRecbto><chNFe>" + chaveOnline + "</chNFe></retConsSitNFe>";
      });
      autorizarProximo();
      EXPECT_TRUE(daTela.enviarNFCe(nullptr, TFormaEnvio::CONTINGENCIA, false)) << daTela.VEN_NFCE_MSG;
      ASSERT_EQ(lotesEnviados_.size(), 2u);
      EXPECT_EQ(chaveEnviada_, chaveOffline);
      EXPECT_EQ(coluna("VEN_NFCE_STATUS || ':' || VEN_NFCE_CHAVE", v->VEN_ID), "100:" + chaveOffline);
    }
    EXPECT_FALSE(std::filesystem::exists(pasta_ / "logs" / "EnvioPendente" / (chaveOnline + "-nfe.xml")));
  }
}

// The online copy adopted by the monitor: the customer holds the contingency
// receipt, whose key is never sent. The cashier is told so, naming the sale
// and the NFC-e, the authorised DANFCE is printed, and "Enviar todas NFCe"
// counts what it sent apart from what it adopted.
TEST_F(NFCeDaVenda, MonitorSaysAnAdoptedCopyVoidsTheContingencyReceiptAndPrintsItsOwn) {
  const app::AvisosTelas avisosAnteriores = app::avisosTelas();
  std::vector<std::string> telas;
  app::avisosTelas().mensagem = [&](QWidget*, const QString& t) { telas.push_back(t.toStdString()); };
  app::avisosTelas().confirmacao = [&](QWidget*, const QString& t) {
    telas.push_back("? " + t.toStdString());
    return true;
  };
  struct Restaurar {
    app::AvisosTelas anteriores;
    ~Restaurar() { app::avisosTelas() = anteriores; }
  } restaurar{avisosAnteriores};
  TviewMonitorNFCe monitor;

  // NFC-e 1 lost its online answer, that send was authorised; NFC-e 2 is only offline.
  auto adotada = vendaComDescontoETroco();
  ASSERT_TRUE(adotada->preFinalizaVenda(caixa_));
  const auto [chaveOnline, digestOnline] = contingenciaAposEnvioSemResposta(*adotada);
  auto offline = vendaComDescontoETroco();
  ASSERT_TRUE(offline->preFinalizaVenda(caixa_));
  offline->enviarNFCeOFF(nullptr);
  ASSERT_EQ(coluna("VEN_NFCE_STATUS", adotada->VEN_ID) + coluna("VEN_NFCE_STATUS", offline->VEN_ID), "711711");
  ASSERT_EQ(ImpressoraGravadora::impressos.size(), 2u) << "the two contingency receipts";

  for (int i = 0; i < 2; ++i) consultaAutorizada(chaveOnline, digestOnline);
  autorizarProximo();
  filtrarContingenciaDoDia(monitor);
  telas.clear();
  monitor.enviarTodasNFCe();
  EXPECT_EQ(telas, (std::vector<std::string>{
                       "? Deseja transmitir todas as notas eletrônicas?",
                       "Quantidade de cupons enviados: 1\nJá autorizadas online, adotadas sem novo envio: NFC-e nº 1 "
                       "(venda " +
                           std::to_string(adotada->VEN_ID) +
                           ").\nO DANFCE de contingência que o cliente levou traz uma chave que nunca será enviada: "
                           "entregue a ele o DANFCE da NFC-e autorizada, impresso agora."}));
  // Each stored with the authority's 17-digit protocol whole: the one sent
  // and the one adopted.
  EXPECT_EQ(coluna("VEN_NFCE_STATUS || ':' || VEN_NFCE_CHAVE || ':' || VEN_NFCE_PROTOCOLO", adotada->VEN_ID),
            "100:" + chaveOnline + ":" + kProtocolo);
  EXPECT_EQ(coluna("VEN_STATUS || ':' || VEN_NFCE_STATUS || ':' || VEN_NFCE_PROTOCOLO", offline->VEN_ID),
            "F:100:" + kProtocolo);
  ASSERT_EQ(ImpressoraGravadora::impressos.size(), 3u) << "the adopted NFC-e's receipt, no second one for NFC-e 2";
  EXPECT_EQ(ImpressoraGravadora::impressos[2].rfind("DANFCE 1 protocolo [13526000000000001]", 0), 0u)
      << ImpressoraGravadora::impressos[2];

  // "Enviar NFCe" on one such sale says it of that sale.
  auto outra = vendaComDescontoETroco();
  ASSERT_TRUE(outra->preFinalizaVenda(caixa_));
  const auto [chaveOnline3, digestOnline3] = contingenciaAposEnvioSemResposta(*outra);
  const std::string chaveContingencia = outra->VEN_NFCE_CHAVE;
  for (int i = 0; i < 2; ++i) consultaAutorizada(chaveOnline3, digestOnline3);
  filtrarContingenciaDoDia(monitor);
  ASSERT_EQ(monitor.grade()->model()->rowCount(), 1);
  monitor.grade()->selectRow(0);
  telas.clear();
  monitor.enviarNFCe();
  TModelVenda gravada(outra->VEN_ID);
  EXPECT_EQ(gravada.VEN_NFCE_CHAVE, chaveOnline3);
  EXPECT_EQ(telas, (std::vector<std::string>{
                       "? Deseja transmitir a nota eletrônica?",
                       "A venda " + std::to_string(outra->VEN_ID) +
                           " já tinha a NFC-e autorizada: a emissão online, cuja resposta se perdeu, chegou à SEFAZ e "
                           "fica no lugar da emitida em contingência.\nO DANFCE de contingência entregue ao cliente "
                           "traz a chave " +
                           chaveContingencia +
                           ", que nunca será enviada: entregue ao cliente o DANFCE da NFC-e autorizada, impresso "
                           "agora.\nNFC-e nº 3, série 1 (venda " +
                           std::to_string(outra->VEN_ID) + ")\nChave: " + chaveOnline3 +
                           "\nProtocolo: " + gravada.VEN_NFCE_PROTOCOLO}));
  ASSERT_EQ(ImpressoraGravadora::impressos.size(), 5u);
  EXPECT_EQ(ImpressoraGravadora::impressos[4].rfind("DANFCE 3 protocolo [13526000000000001]", 0), 0u)
      << ImpressoraGravadora::impressos[4];
}

// A table's order and a counter order finished in contingency (each order
// closed by its own sale) reach the authority from the monitor as a retail
// sale does: the table's offline NFC-e is sent; the counter's online copy,
// authorised while its answer was lost, is adopted.
TEST_F(NFCeDaVenda, AnOrdersContingencyNFCeIsSentOrAdoptedFromTheMonitor) {
  const app::AvisosTelas avisosAnteriores = app::avisosTelas();
  std::vector<std::string> telas;
  app::avisosTelas().mensagem = [&](QWidget*, const QString& t) { telas.push_back(t.toStdString()); };
  app::avisosTelas().confirmacao = [&](QWidget*, const QString&) { return true; };
  struct Restaurar {
    app::AvisosTelas anteriores;
    ~Restaurar() { app::avisosTelas() = anteriores; }
  } restaurar{avisosAnteriores};

  const auto vendaDoPedido = [this](sales::TModelConsumo& pedido) {
    auto v = restaurante(pedido);
    v->addPagamento({app::TModelFormaPagamento(91), v->VEN_TOTAL, ""});
    EXPECT_TRUE(v->preFinalizaVenda(caixa_));
    return v;
  };
  auto mesa = pedidoSalvo(4);
  auto daMesa = vendaDoPedido(*mesa);
  daMesa->enviarNFCeOFF(nullptr);
  auto balcao = pedidoSalvo(0);
  balcao->modoBALCAO = true;
  auto doBalcao = vendaDoPedido(*balcao);
  const auto [chaveOnline, digestOnline] = contingenciaAposEnvioSemResposta(*doBalcao);
  const std::string chaveMesa = daMesa->VEN_NFCE_CHAVE;
  for (const auto* v : {daMesa.get(), doBalcao.get()})
    ASSERT_EQ(coluna("VEN_STATUS || ':' || VEN_NFCE_STATUS || ':' || (select CON_STATUS from CONSUMO where CON_ID = "
                     "VEN_CONSUMO)",
                     v->VEN_ID),
              "F:711:F");

  for (int i = 0; i < 2; ++i) consultaAutorizada(chaveOnline, digestOnline);
  autorizarProximo();
  TviewMonitorNFCe monitor;
  filtrarContingenciaDoDia(monitor);
  ASSERT_EQ(monitor.grade()->model()->rowCount(), 2);
  monitor.enviarTodasNFCe();
  EXPECT_EQ(telas, (std::vector<std::string>{
                       "Quantidade de cupons enviados: 1\nJá autorizadas online, adotadas sem novo envio: NFC-e nº 2 "
                       "(venda " +
                       std::to_string(doBalcao->VEN_ID) +
                       ").\nO DANFCE de contingência que o cliente levou traz uma chave que nunca será enviada: "
                       "entregue a ele o DANFCE da NFC-e autorizada, impresso agora."}));
  EXPECT_EQ(chaveEnviada_, chaveMesa);
  EXPECT_EQ(coluna("VEN_STATUS || ':' || VEN_NFCE_STATUS || ':' || VEN_NFCE_CHAVE", daMesa->VEN_ID),
            "F:100:" + chaveMesa);
  EXPECT_EQ(coluna("VEN_STATUS || ':' || VEN_NFCE_STATUS || ':' || VEN_NFCE_CHAVE", doBalcao->VEN_ID),
            "F:100:" + chaveOnline);
}

}  // namespace
}  // namespace talvora::fiscal::teste
