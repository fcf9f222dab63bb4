// The NFC-e of a sale whose answer never came: settled by a consultation,
// never sent twice; an answer that is not this document's is none; the
// order's hold at each call; the next sale's clean-up; a number another
// station holds or the authority says was used.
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

TEST_F(NFCeDaVenda, ASendWithNoAnswerIsSettledByConsultationNotSentTwice) {
  auto v = vendaComDescontoETroco();
  ASSERT_TRUE(v->preFinalizaVenda(caixa_));
  envioSemResposta(*v);
  EXPECT_EQ(coluna("VEN_STATUS", v->VEN_ID), "A");
  ASSERT_EQ(lotesEnviados_.size(), 1u);

  // It had authorised it: the next try asks first, and sends nothing.
  autoridade_.fila("/sit",
                   [this](const RequisicaoRecebida&) { return retConsSitNFe(100, chaveEnviada_, digestEnviado_); });
  EXPECT_TRUE(v->enviarNFCe(nullptr, TFormaEnvio::NORMAL, false)) << v->VEN_NFCE_MSG;
  EXPECT_EQ(lotesEnviados_.size(), 1u);
  EXPECT_EQ(
      coluna("VEN_STATUS || ':' || VEN_NFCE_STATUS || ':' || VEN_NFCE_PROTOCOLO || ':' || VEN_NFCE_CHAVE", v->VEN_ID),
      "F:100:13526000000000001:" + chaveEnviada_);
}

// The authority's authorisation comes back as a text no XML parser takes
// (an undeclared entity, a section never closed, a DTD, a second root, a cut
// body): it is no answer. The sale stays awaiting one with nothing of it
// stored, and the next try asks the authority instead of sending again.
TEST_F(NFCeDaVenda, AnAnswerThatIsNoWellFormedXmlIsSettledByConsultation) {
  for (const RespostaHostil& hostil : respostasHostis()) {
    SCOPED_TRACE(hostil.nome);
    lotesEnviados_.clear();
    auto v = vendaComDescontoETroco();
    ASSERT_TRUE(v->preFinalizaVenda(caixa_));
    autoridade_.fila("/aut", [](const RequisicaoRecebida& r) {
      return retEnviNFe(104, protocolo(chaveDoPedido(r), digestDoPedido(r)));
    });
    servidor_.responderCom([&](const RequisicaoRecebida& r) {
      RespostaTeste resposta = autoridade_.responder(r);
      if (r.alvo == "/aut") {
        chaveEnviada_ = chaveDoPedido(r);
        digestEnviado_ = digestDoPedido(r);
        lotesEnviados_.push_back(documentoDoPedido(r.corpo));
        resposta.corpo = hostil.alterar(resposta.corpo);
      }
      return resposta;
    });
    std::set<std::filesystem::path> antes;
    for (const auto& f : std::filesystem::recursive_directory_iterator(pasta_.path())) antes.insert(f.path());
    EXPECT_FALSE(v->enviarNFCe(nullptr, TFormaEnvio::NORMAL, false));
    EXPECT_EQ(v->falhaDoEnvio(),
              "A SEFAZ não respondeu a este pedido: o servidor 127.0.0.1 devolveu uma resposta "
              "fora do padrão da SEFAZ, e nada dela foi aceito.\nA NFC-e desta venda será "
              "emitida em contingência e enviada quando a SEFAZ voltar.");
    EXPECT_EQ(coluna("VEN_STATUS || ':' || VEN_NFCE_STATUS || ':' || coalesce(VEN_NFCE_PROTOCOLO, '')", v->VEN_ID),
              "A:1:");
    for (const auto& f : std::filesystem::recursive_directory_iterator(pasta_.path())) {
      if (!f.is_regular_file() || antes.count(f.path())) continue;
      EXPECT_EQ(talvora::testing::readFile(f.path()).find("<protNFe"), std::string::npos) << f.path();
    }

    servidor_.responderCom([this](const RequisicaoRecebida& r) { return autoridade_.responder(r); });
    consultaAutorizada(chaveEnviada_, digestEnviado_);
    EXPECT_TRUE(v->enviarNFCe(nullptr, TFormaEnvio::NORMAL, false)) << v->VEN_NFCE_MSG;
    EXPECT_EQ(lotesEnviados_.size(), 1u) << "asked for, not sent again";
    EXPECT_EQ(coluna("VEN_STATUS || ':' || VEN_NFCE_STATUS || ':' || VEN_NFCE_CHAVE", v->VEN_ID),
              "F:100:" + chaveEnviada_);
  }
}

// Answers that are well-formed XML and still not the authority's answer to
// what was asked: about another key, in another namespace or none, with the
// document's status or protocol twice, with a reason of 1 MB or a protocol of
// 200 digits. At each step of a sale's NFC-e (its send, the consultation
// that settles a send without an answer, the cancellation) such an answer
// is no answer: nothing of it is stored, the step after it asks the
// authority, and the cashier reads that the authority did not answer, with
// no envelope or code. The control, the answer as it came, settles each step.
TEST_F(NFCeDaVenda, AnAnswerThatIsNotThisDocumentsIsNoAnswerAtEveryStep) {
  const auto arquivosComProtocolo = [this] {
    std::set<std::filesystem::path> r;
    for (const auto& f : std::filesystem::recursive_directory_iterator(pasta_.path()))
      if (f.is_regular_file() && (talvora::testing::readFile(f.path()).find("<protNFe") != std::string::npos ||
                                  talvora::testing::readFile(f.path()).find("<retEvento") != std::string::npos))
        r.insert(f.path());
    return r;
  };
  const auto semResposta = [](const std::string& texto) {
    EXPECT_NE(texto.find("A SEFAZ não respondeu a este pedido: o servidor 127.0.0.1 devolveu "), std::string::npos)
        << texto;
    EXPECT_EQ(texto.find('<'), std::string::npos) << texto;
    EXPECT_EQ(texto.size() < 600, true) << texto.size();
  };
  for (const RespostaHostil& caso : respostasAlheias()) {
    SCOPED_TRACE(caso.nome);
    const bool controle = std::string(caso.nome) == "controle";
    // Which service's answer the authority's server changes.
    std::string alterar;
    std::vector<std::string> alvos;
    servidor_.responderCom([&](const RequisicaoRecebida& r) {
      alvos.push_back(r.alvo);
      RespostaTeste resposta = autoridade_.responder(r);
      if (r.alvo == "/aut") {
        chaveEnviada_ = chaveDoPedido(r);
        digestEnviado_ = digestDoPedido(r);
      }
      if (r.alvo == alterar) resposta.corpo = caso.alterar(resposta.corpo);
      return resposta;
    });
    const std::set<std::filesystem::path> antes = arquivosComProtocolo();

    // The send.
    alterar = "/aut";
    auto v = vendaComDescontoETroco();
    ASSERT_TRUE(v->preFinalizaVenda(caixa_));
    autoridade_.fila("/aut", [](const RequisicaoRecebida& r) {
      return retEnviNFe(104, protocolo(chaveDoPedido(r), digestDoPedido(r)));
    });
    const bool enviada = v->enviarNFCe(nullptr, TFormaEnvio::NORMAL, false);
    const std::string chave = chaveEnviada_, digest = digestEnviado_;
    if (controle) {
      ASSERT_TRUE(enviada) << v->falhaDoEnvio();
      EXPECT_EQ(coluna("VEN_STATUS || ':' || VEN_NFCE_STATUS || ':' || VEN_NFCE_PROTOCOLO", v->VEN_ID),
                "F:100:" + kProtocolo);
    } else {
      EXPECT_FALSE(enviada);
      semResposta(v->falhaDoEnvio());
      EXPECT_EQ(coluna("VEN_STATUS || ':' || VEN_NFCE_STATUS || ':' || coalesce(VEN_NFCE_PROTOCOLO, '') || ':' || "
                       "VEN_NFCE_CHAVE",
                       v->VEN_ID),
                "A:1::" + chave);
      EXPECT_EQ(arquivosComProtocolo(), antes);

      // The consultation that settles it: the same answer there is no answer
      // either, and nothing is sent again.
      alterar = "/sit";
      alvos.clear();
      consultaAutorizada(chave, digest);
      EXPECT_FALSE(v->enviarNFCe(nullptr, TFormaEnvio::NORMAL, false));
      EXPECT_EQ(alvos, std::vector<std::string>{"/sit"});
      semResposta(v->falhaDoEnvio());
      EXPECT_EQ(coluna("VEN_STATUS || ':' || VEN_NFCE_STATUS || ':' || coalesce(VEN_NFCE_PROTOCOLO, '')", v->VEN_ID),
                "A:1:");
      EXPECT_EQ(arquivosComProtocolo(), antes);

      // The authority's own answer to the next one finishes the sale.
      alterar.clear();
      alvos.clear();
      consultaAutorizada(chave, digest);
      EXPECT_TRUE(v->enviarNFCe(nullptr, TFormaEnvio::NORMAL, false)) << v->falhaDoEnvio();
      EXPECT_EQ(alvos, std::vector<std::string>{"/sit"});
      EXPECT_EQ(coluna("VEN_STATUS || ':' || VEN_NFCE_STATUS || ':' || VEN_NFCE_PROTOCOLO", v->VEN_ID),
                "F:100:" + kProtocolo);
    }

    // The cancellation: the event's answer changed, the key is consulted at
    // once and still shows the document authorised.
    alterar = "/eve";
    alvos.clear();
    const std::set<std::filesystem::path> autorizada = arquivosComProtocolo();
    autoridade_.fila("/eve", [chave](const RequisicaoRecebida&) { return retEnvEventoCancelamento(chave); });
    if (!controle)
      autoridade_.fila("/sit",
                       [chave, digest](const RequisicaoRecebida&) { return retConsSitNFe(100, chave, digest); });
    std::string erro;
    try {
      v->cancelarVenda(nullptr);
    } catch (const std::exception& e) {
      erro = e.what();
    }
    if (controle) {
      EXPECT_EQ(erro, "");
      EXPECT_EQ(alvos, std::vector<std::string>{"/eve"});
      EXPECT_EQ(coluna("VEN_STATUS || ':' || VEN_NFCE_STATUS", v->VEN_ID), "C:135");
      continue;
    }
    EXPECT_EQ(alvos, (std::vector<std::string>{"/eve", "/sit"}));
    EXPECT_EQ(erro, "O cancelamento da NFC-e nº " + std::to_string(v->VEN_NFCE_NSU) + " da venda " +
                        std::to_string(v->VEN_ID) + " (chave " + chave + ", protocolo " + kProtocolo +
                        ") não chegou à SEFAZ: ela continua autorizada lá, e a venda continua finalizada. "
                        "Cancele-a de novo (F6).");
    EXPECT_EQ(coluna("VEN_STATUS || ':' || VEN_NFCE_STATUS || ':' || VEN_NFCE_PROTOCOLO", v->VEN_ID),
              "F:100:" + kProtocolo);
    EXPECT_EQ(arquivosComProtocolo(), autorizada);
  }
  servidor_.responderCom([this](const RequisicaoRecebida& r) { return autoridade_.responder(r); });
  // The answers changed on their way, never the requests.
  EXPECT_EQ(autoridade_.problemas(), std::vector<std::string>{});
}

// A send renews the order's hold before each of its calls, since the payment
// screen's timer cannot while the send blocks: an order's sale whose send got
// no answer finishes later with its hold about to run out, and the
// consultation that starts the send reaches the authority with the hold
// renewed for the whole of it.
TEST_F(NFCeDaVenda, EachCallOfASendRenewsTheOrdersHold) {
  auto pedido = pedidoSalvo(4);
  auto v = TModelVenda::abrirVendaConsumo(pedido->CON_ID, caixa_);
  v->CONSUMO = pedido.get();
  v->totalizarVenda();
  v->addPagamento({app::TModelFormaPagamento(91), v->VEN_TOTAL, ""});
  ASSERT_TRUE(v->preFinalizaVenda(caixa_));
  pagar(*v, v->VEN_TOTAL);
  envioSemResposta(*v);
  const std::string chave = chaveEnviada_, digest = digestEnviado_;
  ASSERT_EQ(coluna("VEN_NFCE_STATUS", v->VEN_ID), "1");

  const std::string restante =
      "select datediff(second from current_timestamp to CON_FECHAMENTO_ATE) || ':' || "
      "CON_CAIXA_FECHAMENTO from CONSUMO where CON_ID = " +
      std::to_string(pedido->CON_ID);
  executar("update CONSUMO set CON_FECHAMENTO_ATE = dateadd(2 second to current_timestamp) where CON_ID = " +
           std::to_string(pedido->CON_ID));
  std::vector<std::string> naChamada;
  servidor_.responderCom([&](const RequisicaoRecebida& r) {
    naChamada.push_back(r.alvo + "=" + valor(restante));
    return autoridade_.responder(r);
  });
  consultaAutorizada(chave, digest);
  EXPECT_TRUE(v->enviarNFCe(nullptr, TFormaEnvio::NORMAL, false)) << v->falhaDoEnvio();
  servidor_.responderCom([this](const RequisicaoRecebida& r) { return autoridade_.responder(r); });
  const std::string renovada = std::to_string(sales::kSegundosPosseDoPedido) + ":" + std::to_string(caixa_);
  const std::string quaseRenovada = std::to_string(sales::kSegundosPosseDoPedido - 1) + ":" + std::to_string(caixa_);
  ASSERT_EQ(naChamada.size(), 1u);
  EXPECT_TRUE(naChamada[0] == "/sit=" + renovada || naChamada[0] == "/sit=" + quaseRenovada) << naChamada[0];
}

// The program ends while the authority holds a send's answer (a second
// Ctrl+C, a power cut): the sale's row already holds, committed before the
// document left, its number, its key and that an answer is awaited. The next
// sale of the station asks for that key before it cancels anything:
// authorised, the sale is finished with it (counted in the open session, its
// money kept, its DANFCE printed now); unknown to the authority (217), its
// number is voided there and it is cancelled, the money named to hand back.
TEST_F(NFCeDaVenda, ASaleWhoseAnswerWasLostIsSettledByTheNextSale) {
  struct Caso {
    const char* nome;
    int cStat;
  };
  const std::string sessao = valor("select max(CONT_ID) from CONTROLE_CAIXA where CONT_STATUS = 'A'");
  for (const Caso& caso : {Caso{"authorised", 100}, Caso{"unknown to the authority", 217}}) {
    SCOPED_TRACE(caso.nome);
    avisosContados_.clear();
    ImpressoraGravadora::impressos.clear();
    int venda = 0;
    std::string naSaida, chave, digest;
    {
      auto v = vendaComDescontoETroco();
      ASSERT_TRUE(v->preFinalizaVenda(caixa_));
      pagar(*v, 50);
      venda = v->VEN_ID;
      servidor_.responderCom([&](const RequisicaoRecebida& r) {
        if (r.alvo == "/aut") {
          chave = chaveDoPedido(r);
          digest = digestDoPedido(r);
          // What any station reads of the sale while its document is out.
          naSaida =
              coluna("VEN_STATUS || ':' || VEN_NFCE_STATUS || ':' || VEN_NFCE_NSU || ':' || VEN_NFCE_CHAVE", venda);
          return RespostaTeste{.modo = RespostaTeste::Pendurar};
        }
        return autoridade_.responder(r);
      });
      tempoLimite_ = kTempoDoQueNaoResponde;
      EXPECT_FALSE(v->enviarNFCe(nullptr, TFormaEnvio::NORMAL, false));
      tempoLimite_ = kTempoLimite;
    }
    const std::string nsu = valor("select NSU from CAIXA where ID = " + std::to_string(caixa_));
    EXPECT_EQ(naSaida, "A:1:" + nsu + ":" + chave);
    servidor_.responderCom([this](const RequisicaoRecebida& r) { return autoridade_.responder(r); });
    if (caso.cStat == 100) {
      consultaAutorizada(chave, digest);
    } else {
      autoridade_.fila("/sit", [chave](const RequisicaoRecebida&) {
        return "<retConsSitNFe xmlns=\"" + kNs +
               "\" versao=\"4.00\"><tpAmb>1</tpAmb><verAplic>SP_NFCE_PL_009_V400</verAplic><cStat>217</cStat>"
               "<xMotivo>Rejeicao: NF-e nao consta na base de dados da SEFAZ</xMotivo><cUF>35</cUF><dhRecbto>" +
               kDhRecbto + "</dhRecbto><chNFe>" + chave + "</chNFe></retConsSitNFe>";
      });
      autoridade_.fila("/inu", retInutNFe);
    }
    const size_t pedidos = servidor_.quantidade();
    auto proxima = TModelVenda::abrirVenda(TTipoVenda::VAREJO, caixa_);
    EXPECT_EQ(servidor_.quantidade(), pedidos + (caso.cStat == 100 ? 1 : 2))
        << "one consultation (and the voiding of a number not taken), nothing sent";
    ASSERT_FALSE(avisosContados_.empty());
    const std::string aviso = avisosContados_.back();
    if (caso.cStat == 100) {
      EXPECT_EQ(coluna("VEN_STATUS || ':' || VEN_NFCE_STATUS || ':' || VEN_NFCE_CHAVE || ':' || VEN_NFCE_PROTOCOLO || "
                       "':' || VEN_CONTROLE_CX",
                       venda),
                "F:100:" + chave + ":13526000000000001:" + sessao);
      EXPECT_NE(aviso.find("estava autorizada pela SEFAZ: a venda foi finalizada com ela"), std::string::npos) << aviso;
      // Its lines, lost with the program, come back from the document, with their stock exits.
      EXPECT_EQ(valor("select count(*) || ':' || cast(sum(ITE_VEN_QTD) as integer) || ':' || cast(sum(ITE_VEN_PRECO) "
                      "as integer) from ITEM_VENDA where ITE_PROD_FK = 7 and ITE_VEN_FK = " +
                      std::to_string(venda)),
                "3:3:30");
      EXPECT_EQ(valor("select count(*) from MOVIMENTACAO_ESTOQUE where PRODUTO = 7"), "3");
      EXPECT_EQ(aviso.find("devolva"), std::string::npos) << aviso;
      ASSERT_EQ(ImpressoraGravadora::impressos.size(), 1u);
      EXPECT_EQ(ImpressoraGravadora::impressos[0].rfind("DANFCE " + nsu + " protocolo [13526000000000001]", 0), 0u)
          << ImpressoraGravadora::impressos[0];
      EXPECT_FALSE(std::filesystem::exists(pasta_ / "logs" / "EnvioPendente" / (chave + "-nfe.xml")));
      // Kept as a send's own authorisation is: one nfeProc of the key, the
      // signed document that went out with the protocol found.
      EXPECT_EQ(documentoAutorizado(chave), "13526000000000001");
    } else {
      EXPECT_EQ(coluna("VEN_STATUS || ':' || VEN_NFCE_STATUS || ':' || coalesce(VEN_NFCE_CHAVE, '')", venda), "C:102:");
      EXPECT_EQ(aviso.rfind("Venda Pendente foi cancelada!\nA venda " + std::to_string(venda) +
                                " foi cancelada e os pagamentos dela não contam em nenhum fechamento: devolva ao "
                                "cliente R$ 50,00 (Dinheiro).",
                            0),
                0u)
          << aviso;
      EXPECT_NE(aviso.find("(chave " + chave + ") não consta na SEFAZ (217): não foi emitida."), std::string::npos)
          << aviso;
      EXPECT_NE(aviso.find("O número " + nsu + " da NFC-e da venda " + std::to_string(venda) +
                           " foi inutilizado na SEFAZ (protocolo 135260000000003)."),
                std::string::npos)
          << aviso;
      EXPECT_TRUE(ImpressoraGravadora::impressos.empty());
    }
  }
}

// The station keeps a copy of a send whose answer no sale row holds (an
// older version wrote the key only with the answer): the next sale gives it
// to the open sale of the number the document carries, and asks the
// authority before it cancels anything. An open sale of the same total
// without that number is another customer's: it never takes the document.
TEST_F(NFCeDaVenda, AStationsCopyOfASendGoesOnlyToTheSaleOfItsNumber) {
  for (const bool comNumero : {true, false}) {
    SCOPED_TRACE(comNumero ? "the sale of its number" : "only a sale of the same total");
    ImpressoraGravadora::impressos.clear();
    // Opened first, stored first: another customer's sale of the same total.
    auto outra = vendaComDescontoETroco();
    auto v = vendaComDescontoETroco();
    ASSERT_TRUE(outra->preFinalizaVenda(caixa_));
    ASSERT_TRUE(v->preFinalizaVenda(caixa_));
    pagar(*v, 50);
    envioSemResposta(*v);
    const std::string chave = chaveEnviada_, digest = digestEnviado_;
    const int venda = v->VEN_ID, deOutro = outra->VEN_ID;
    const std::string nsu = coluna("VEN_NFCE_NSU", venda);
    v.reset();
    outra.reset();
    ASSERT_TRUE(std::filesystem::exists(pasta_ / "logs" / "EnvioPendente" / (chave + "-nfe.xml")));
    executar(std::string("update VENDAS set VEN_NFCE_STATUS = 0, VEN_NFCE_CHAVE = null, VEN_NFCE_MSG = null") +
             (comNumero ? "" : ", VEN_NFCE_NSU = 0") + " where VEN_ID = " + std::to_string(venda));
    servidor_.responderCom([this](const RequisicaoRecebida& r) { return autoridade_.responder(r); });
    if (comNumero) consultaAutorizada(chave, digest);
    const size_t pedidos = servidor_.quantidade();
    auto proxima = TModelVenda::abrirVenda(TTipoVenda::VAREJO, caixa_);
    EXPECT_EQ(
        coluna("VEN_STATUS || ':' || coalesce(VEN_NFCE_STATUS, 0) || ':' || coalesce(VEN_NFCE_CHAVE, '')", deOutro),
        "C:0:");
    if (comNumero) {
      EXPECT_EQ(coluna("VEN_STATUS || ':' || VEN_NFCE_STATUS || ':' || VEN_NFCE_NSU || ':' || VEN_NFCE_CHAVE", venda),
                "F:100:" + nsu + ":" + chave);
      ASSERT_EQ(ImpressoraGravadora::impressos.size(), 1u);
    } else {
      EXPECT_EQ(servidor_.quantidade(), pedidos) << "no sale asked for the document";
      EXPECT_EQ(valor("select count(*) from VENDAS where VEN_NFCE_CHAVE = '" + chave + "'"), "0");
      EXPECT_TRUE(ImpressoraGravadora::impressos.empty());
      // Served by no sale, the copy stays.
      EXPECT_TRUE(std::filesystem::exists(pasta_ / "logs" / "EnvioPendente" / (chave + "-nfe.xml")));
    }
    proxima.reset();
  }
}

// A counter order whose sale's answer was lost: finished again, the order
// goes on with the sale and its number, and its NFC-e is asked for before
// anything is built. Authorised, the sale is finished with it and nothing is
// sent; unknown to the authority, the same number goes out: never a second
// number for one order. Unanswered, the sale stays as it is and says why.
TEST_F(NFCeDaVenda, AnOrdersSaleWhoseAnswerWasLostKeepsItsOneNumber) {
  struct Caso {
    const char* nome;
    int cStat;  // 0: the consultation is not answered
  };
  for (const Caso& caso : {Caso{"authorised", 100}, Caso{"unknown", 217}, Caso{"unanswered", 0}}) {
    SCOPED_TRACE(caso.nome);
    lotesEnviados_.clear();
    int venda = 0;
    auto balcao = balcaoEnviadoSemResposta(venda);
    const std::string chave = chaveEnviada_, digest = digestEnviado_;
    const std::string nsu = coluna("VEN_NFCE_NSU", venda);
    const std::string contador = valor("select NSU from CAIXA where ID = " + std::to_string(caixa_));
    EXPECT_EQ(coluna("VEN_NFCE_STATUS || ':' || VEN_NFCE_CHAVE", venda), "1:" + chave);

    auto pedido = std::make_unique<sales::TModelConsumo>(balcao->CON_ID);
    pedido->modoBALCAO = true;
    auto outraVez = TModelVenda::abrirVendaConsumo(pedido->CON_ID, caixa_);
    ASSERT_EQ(outraVez->VEN_ID, venda);
    outraVez->CONSUMO = pedido.get();
    outraVez->carregarPagamentos();
    if (caso.cStat == 100) {
      consultaAutorizada(chave, digest);
    } else if (caso.cStat == 217) {
      autoridade_.fila("/sit", [chave](const RequisicaoRecebida&) {
        return "<retConsSitNFe xmlns=\"" + kNs +
               "\" versao=\"4.00\"><tpAmb>1</tpAmb><verAplic>SP_NFCE_PL_009_V400</verAplic><cStat>217</cStat>"
               "<xMotivo>Rejeicao: NF-e nao consta na base de dados da SEFAZ</xMotivo><cUF>35</cUF><dhRecbto>" +
               kDhRecbto + "</dhRecbto><chNFe>" + chave + "</chNFe></retConsSitNFe>";
      });
      autorizarProximo();
    } else {
      servidor_.responderCom([](const RequisicaoRecebida&) { return RespostaTeste{.modo = RespostaTeste::Pendurar}; });
      tempoLimite_ = kTempoDoQueNaoResponde;
    }
    const bool autorizada = outraVez->enviarNFCe(nullptr, TFormaEnvio::NORMAL, false);
    tempoLimite_ = kTempoLimite;
    servidor_.responderCom([this](const RequisicaoRecebida& r) { return autoridade_.responder(r); });
    EXPECT_EQ(valor("select NSU from CAIXA where ID = " + std::to_string(caixa_)), contador) << "no number taken";
    if (caso.cStat == 0) {
      EXPECT_FALSE(autorizada);
      EXPECT_EQ(lotesEnviados_.size(), 1u);
      EXPECT_EQ(coluna("VEN_STATUS || ':' || VEN_NFCE_STATUS || ':' || VEN_NFCE_CHAVE", venda), "A:1:" + chave);
      EXPECT_NE(
          outraVez->falhaDoEnvio().find("foi enviada à SEFAZ e a venda ainda não tem a resposta dela; a consulta não "
                                        "teve resposta"),
          std::string::npos)
          << outraVez->falhaDoEnvio();
      continue;
    }
    EXPECT_TRUE(autorizada) << outraVez->falhaDoEnvio();
    EXPECT_EQ(lotesEnviados_.size(), caso.cStat == 100 ? 1u : 2u);
    EXPECT_EQ(textoEntre(lotesEnviados_.back(), "nNF"), nsu);
    // Sent again, the document carries the key the sale stored before it first left.
    if (caso.cStat == 217) {
      EXPECT_EQ(chaveEnviada_, chave);
    }
    EXPECT_EQ(coluna("VEN_STATUS || ':' || VEN_NFCE_STATUS || ':' || VEN_NFCE_NSU || ':' || (select CON_STATUS from "
                     "CONSUMO where CON_ID = VEN_CONSUMO)",
                     venda),
              "F:100:" + nsu + ":F");
    EXPECT_EQ(valor("select count(*) from VENDAS where VEN_CONSUMO = " + std::to_string(balcao->CON_ID) +
                    " and VEN_NFCE_NSU > 0"),
              "1");
  }
}

// Another station issues in the same series (the first day gives every
// station series 0, homologation): the authority holds the sale's number under
// that station's key and refuses it (539). The sale takes its station's next
// number and goes out again at once, and the cashier reads which number was
// another's and why; that number is not voided, it is the other document's.
TEST_F(NFCeDaVenda, ANumberAnotherStationHoldsIsLeftAndTheSaleGoesUnderTheNext) {
  executar("update CAIXA set SERIE = 0 where ID = " + std::to_string(caixa_));
  const std::string daOutra =
      MontarChaveAcessoDFe(35, EncodeDateTime(2026, 3, 4, 9, 0, 0), "11222333000181", 0, 1, 1, 70809010, 65);
  autoridade_.autorizada(daOutra);
  auto v = vendaComDescontoETroco();
  ASSERT_TRUE(v->preFinalizaVenda(caixa_));
  autorizarProximo();
  autorizarProximo();
  avisosContados_.clear();
  ASSERT_TRUE(v->enviarNFCe(nullptr, TFormaEnvio::NORMAL, false)) << v->falhaDoEnvio();
  ASSERT_EQ(lotesEnviados_.size(), 2u);
  EXPECT_EQ(textoEntre(lotesEnviados_[0], "nNF") + ":" + textoEntre(lotesEnviados_[1], "nNF"), "1:2");
  EXPECT_EQ(textoEntre(lotesEnviados_[1], "tpAmb"), "2");
  EXPECT_EQ(coluna("VEN_STATUS || ':' || VEN_NFCE_STATUS || ':' || VEN_NFCE_NSU || ':' || VEN_NFCE_CHAVE", v->VEN_ID),
            "F:100:2:" + chaveEnviada_);
  EXPECT_EQ(coluna("VEN_NFCE_CNF", v->VEN_ID), std::to_string(std::stoll(textoEntre(lotesEnviados_[1], "cNF"))));
  EXPECT_EQ(valor("select NSU from CAIXA where ID = " + std::to_string(caixa_)), "2");
  ASSERT_FALSE(avisosContados_.empty());
  EXPECT_EQ(avisosContados_.back(),
            "A NFC-e nº 1 da série 0 já é de outro documento na SEFAZ (539): outro caixa emite na mesma série. Em "
            "homologação todos os caixas usam a série 0; em produção, cada caixa precisa da sua própria série "
            "(Cadastro de Caixa).\nA NFC-e desta venda foi autorizada com o nº 2 deste caixa.|0");
  for (const RequisicaoRecebida& r : servidor_.requisicoes()) EXPECT_NE(r.alvo, "/inu") << "nothing voided";
}

// The screens' messages and questions, recorded; every question answered yes.
// A sale refused for a payment method's registry (the card operator's CNPJ)
// waits open: the cashier leaves the retail screen to correct the registry,
// and the program may stop meanwhile. The retail screen takes the sale up
// again with its lines and payment, and it goes under the number the refusal
// did not use, its stock out once. A refused payment may instead be removed
// on the payment screen, handed back, and paid another way.
TEST_F(NFCeDaVenda, ARefusedSaleWaitsForItsCorrectionAndGoesUnderItsNumber) {
  executar("update CONFIGURACOES set MODO_VENDA = 'F', FORMA_EMISSAO_NFCE = 'O'");
  executar("delete from FORMA_PAGTO where PGTO_ID not in (91, 92)");
  TelasGravadas telas;
  const auto recusadaNoCartao = [&] {
    executar("update FORMA_PAGTO set PGTO_CNPJ = '11222333000180' where PGTO_ID = 92");  // wrong check digit
    auto v = sucoPagoCom(92);
    EXPECT_TRUE(v->preFinalizaVenda(caixa_));
    sales::TModelVendasPagamento p;
    p.VEN_PG_FORMA = 92;
    p.VEN_PG_VALOR = 25;
    p.VEN_PG_VENDA = v->VEN_ID;
    p.VEN_PG_AUTORIZACAO = "AUT99";
    p.VEN_PG_CONTROLE_CX = std::stoi(valor("select max(CONT_ID) from CONTROLE_CAIXA where CONT_STATUS = 'A'"));
    EXPECT_TRUE(p._insert());
    v->carregarPagamentos();
    autorizarProximo();  // what the authority's rules let through
    EXPECT_FALSE(v->enviarNFCe(nullptr, TFormaEnvio::NORMAL, false));
    EXPECT_TRUE(v->desfechoDoEnvio().recusada()) << v->falhaDoEnvio();
    const std::string texto = v->textoDoEnvio();
    EXPECT_NE(texto.find("437 - Rejeicao: CNPJ da instituicao de pagamento invalido"), std::string::npos) << texto;
    for (const char* parte :
         {"remova-o (Remover Pagamento)", "(Cadastros > Cadastro de Caixa > ☰ > Formas de Pagamento)",
          "volta quando a Venda Varejo for aberta de novo neste caixa"})
      EXPECT_NE(texto.find(parte), std::string::npos) << parte << "\n" << texto;
    return v;
  };
  const auto estado = [&](int venda) {
    return coluna("VEN_STATUS || ':' || VEN_NFCE_STATUS || ':' || VEN_NFCE_NSU", venda) + " " +
           valor(
               "select list(ITE_PROD_FK || 'x' || cast(ITE_VEN_QTD as integer) || ':' || ITE_VEN_STATUS) from "
               "(select * from ITEM_VENDA where ITE_VEN_FK = " +
               std::to_string(venda) + " order by ITE_VEN_ID)") +
           " " + valor("select count(*) from MOVIMENTACAO_ESTOQUE where PRODUTO = 7");
  };

  // Left for the registry, through a restart: nothing of it stays in memory.
  int venda = 0;
  std::string nsu;
  {
    auto v = recusadaNoCartao();
    venda = v->VEN_ID;
    nsu = std::to_string(v->VEN_NFCE_NSU);
  }
  EXPECT_EQ(estado(venda), "A:3:" + nsu + " 7x2:0 1");
  TModelVenda::abrirVenda(TTipoVenda::CONSUMO, caixa_);  // another screen's clean-up leaves it
  EXPECT_EQ(estado(venda), "A:3:" + nsu + " 7x2:0 1");
  executar("update FORMA_PAGTO set PGTO_CNPJ = '11222333000181' where PGTO_ID = 92");
  {
    sales::TviewCaixaVarejo tela(nullptr);
    ASSERT_EQ(telas.mensagens.size(), 1u) << ::testing::PrintToString(telas.mensagens);
    EXPECT_EQ(
        telas.mensagens[0].rfind("A venda " + std::to_string(venda) +
                                     " continua aberta, com os pagamentos recebidos (R$ 25,00 (Credito)), porque a "
                                     "SEFAZ rejeitou a NFC-e nº " +
                                     nsu + " dela: ",
                                 0),
        0u)
        << telas.mensagens[0];
    EXPECT_EQ(tela.findChild<QTableWidget*>("gridItens")->rowCount(), 1);
    EXPECT_EQ(tela.findChild<QLabel*>("lblTotalPagar")->text(), "R$ 25,00");
    // Leaving asks, and the sale stays for the next time.
    tela.show();
    EXPECT_TRUE(tela.close());
    ASSERT_EQ(telas.perguntas.size(), 1u);
    EXPECT_NE(telas.perguntas[0].find("fica aberta, com os pagamentos recebidos e o número " + nsu), std::string::npos)
        << telas.perguntas[0];
  }
  {
    auto v = TModelVenda::vendaAguardandoCorrecao(caixa_);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->VEN_ID, venda);
    // A stored line taken out and sold again: the first is cancelled, its
    // stock back, and the new one goes out.
    v->cancelarItemVarejo(7);
    v->venderItemVarejo(7, "SUCO", 2, 12.5);
    autorizarProximo();
    EXPECT_FALSE(finalizarNaTela(*v, "FISCAL"));
  }
  EXPECT_EQ(estado(venda), "F:100:" + nsu + " 7x2:1,7x2:0 3");
  EXPECT_EQ(valor("select sum(QTD_MOV) from MOVIMENTACAO_ESTOQUE where PRODUTO = 7"), "-2");
  EXPECT_FALSE(TModelVenda::vendaAguardandoCorrecao(caixa_));

  // The refused payment removed and paid in cash instead.
  auto v = recusadaNoCartao();
  telas.mensagens.clear();
  telas.perguntas.clear();
  {
    sales::TviewPagamentoPDV tela(nullptr, *v);
    tela.show();
    QApplication::processEvents();
    QAbstractItemModel* formas = tela.grade()->model();
    for (int i = 0; i < formas->rowCount(); ++i)
      if (formas->index(i, 0).data().toString() == "Credito") tela.selecionarForma(i);
    QTest::mouseClick(tela.findChild<QPushButton*>("btnRemoverPagamento"), Qt::LeftButton);
    ASSERT_EQ(telas.mensagens.size(), 1u) << ::testing::PrintToString(telas.mensagens);
    EXPECT_EQ(telas.mensagens[0], "Pagamento removido: devolva ao cliente R$ 25,00 (Credito).");
    EXPECT_EQ(valor("select count(*) from VENDAS_PGTOS where VEN_PG_VENDA = " + std::to_string(v->VEN_ID)), "0");
    autorizarProximo();
    pagarEmDinheiroNaTela(tela, "25");
  }
  EXPECT_EQ(coluna("VEN_STATUS || ':' || VEN_NFCE_STATUS || ':' || VEN_NFCE_NSU", v->VEN_ID),
            "F:100:" + std::to_string(v->VEN_NFCE_NSU));
  EXPECT_EQ(valor("select list(VEN_PG_FORMA || ':' || cast(VEN_PG_VALOR as integer)) from VENDAS_PGTOS where "
                  "VEN_PG_VENDA = " +
                  std::to_string(v->VEN_ID)),
            "91:25");
  EXPECT_EQ(valor("select count(*) from MOVIMENTACAO_ESTOQUE where PRODUTO = 7"), "4");
}

// A counter order whose NFC-e left as the program ended is finished again on
// the non-fiscal screen ("Fechamento PDV - Não Fiscal"): its NFC-e is asked
// for first. Authorised, the order is finished with it, and nothing is
// offered without it; unknown to the authority, the finish without NFC-e is
// offered; unanswered, the sale stays as it is and the cashier reads why.
TEST_F(NFCeDaVenda, TheNonFiscalFinishOfAnOrderWhoseNFCeLeftAsksTheAuthorityFirst) {
  executar("update CONFIGURACOES set MODO_VENDA = 'N'");
  struct Caso {
    const char* nome;
    int cStat;  // 0: the consultation is not answered
  };
  for (const Caso& caso : {Caso{"authorised", 100}, Caso{"unknown", 217}, Caso{"unanswered", 0}}) {
    SCOPED_TRACE(caso.nome);
    int venda = 0;
    auto balcao = balcaoEnviadoSemResposta(venda);
    const std::string chave = chaveEnviada_, digest = digestEnviado_;
    auto pedido = std::make_unique<sales::TModelConsumo>(balcao->CON_ID);
    pedido->modoBALCAO = true;
    auto outraVez = TModelVenda::abrirVendaConsumo(pedido->CON_ID, caixa_);
    ASSERT_EQ(outraVez->VEN_ID, venda);
    outraVez->CONSUMO = pedido.get();
    servidor_.responderCom([this](const RequisicaoRecebida& r) { return autoridade_.responder(r); });
    if (caso.cStat == 100) {
      consultaAutorizada(chave, digest);
    } else if (caso.cStat == 217) {
      autoridade_.fila("/sit", [chave](const RequisicaoRecebida&) { return retConsSitNaoConsta(chave); });
      autoridade_.fila("/inu", retInutNFe);
    } else {
      servidor_.responderCom([](const RequisicaoRecebida&) { return RespostaTeste{.modo = RespostaTeste::Pendurar}; });
      tempoLimite_ = kTempoDoQueNaoResponde;
    }
    TelasGravadas telas;
    const bool aberta = finalizarNaTela(*outraVez, "NFISCAL");
    tempoLimite_ = kTempoLimite;
    servidor_.responderCom([this](const RequisicaoRecebida& r) { return autoridade_.responder(r); });
    const std::string linha = coluna(
        "VEN_STATUS || ':' || VEN_NFCE_AMBIENTE || ':' || coalesce(VEN_NFCE_STATUS, 0) || ':' || "
        "coalesce(VEN_NFCE_CHAVE, '') || ':' || (select CON_STATUS from CONSUMO where CON_ID = VEN_CONSUMO)",
        venda);
    if (caso.cStat == 100) {
      EXPECT_FALSE(aberta);
      EXPECT_EQ(linha, "F:1:100:" + chave + ":F");
      EXPECT_TRUE(telas.perguntas.empty()) << ::testing::PrintToString(telas.perguntas);
      ASSERT_EQ(telas.mensagens.size(), 1u) << ::testing::PrintToString(telas.mensagens);
      EXPECT_NE(telas.mensagens[0].find("estava autorizada pela SEFAZ: a venda foi finalizada com ela"),
                std::string::npos)
          << telas.mensagens[0];
      EXPECT_EQ(documentoAutorizado(chave), "13526000000000001");
    } else if (caso.cStat == 217) {
      EXPECT_FALSE(aberta);
      ASSERT_EQ(telas.perguntas.size(), 1u);
      EXPECT_NE(telas.perguntas[0].find("não consta na SEFAZ (217)"), std::string::npos) << telas.perguntas[0];
      EXPECT_NE(telas.perguntas[0].find("Finalizar a venda sem NFC-e (não fiscal)?"), std::string::npos);
      // Left without a document, its number is voided first.
      EXPECT_EQ(linha, "F:0:102::F");
    } else {
      EXPECT_TRUE(aberta);
      EXPECT_TRUE(telas.perguntas.empty()) << ::testing::PrintToString(telas.perguntas);
      EXPECT_EQ(linha, "A:1:1:" + chave + ":A");
      ASSERT_EQ(telas.mensagens.size(), 1u) << ::testing::PrintToString(telas.mensagens);
      EXPECT_NE(telas.mensagens[0].find("a consulta não teve resposta"), std::string::npos) << telas.mensagens[0];
    }
  }
}

// A refused retail sale left open waits for its correction: the next sale's
// clean-up leaves it. Given up at F6, the number its NFC-e took is voided at
// the authority before the sale is cancelled. When the voiding gets no answer
// the sale is cancelled all the same, its number listed in the NFC-e
// monitor, and voided from there.
TEST_F(NFCeDaVenda, ANumberGivenUpWhoseVoidingGetsNoAnswerIsVoidedFromTheMonitor) {
  TelasGravadas telas;
  auto v = vendaComDescontoETroco();
  ASSERT_TRUE(v->preFinalizaVenda(caixa_));
  recusarProximo(autoridade_, 391, "Rejeicao: Nao informados os dados do cartao");
  EXPECT_FALSE(v->enviarNFCe(nullptr, TFormaEnvio::NORMAL, false));
  const int venda = v->VEN_ID;
  const std::string nsu = std::to_string(v->VEN_NFCE_NSU);
  v.reset();
  const size_t pedidos = servidor_.quantidade();
  TModelVenda::abrirVenda(TTipoVenda::VAREJO, caixa_);
  EXPECT_EQ(coluna("VEN_STATUS || ':' || VEN_NFCE_STATUS || ':' || VEN_NFCE_NSU", venda), "A:3:" + nsu);
  EXPECT_EQ(servidor_.quantidade(), pedidos);

  std::vector<std::string> alvos;
  servidor_.responderCom([&](const RequisicaoRecebida& r) {
    alvos.push_back(r.alvo);
    return RespostaTeste{.modo = RespostaTeste::Pendurar};
  });
  tempoLimite_ = kTempoDoQueNaoResponde;
  avisosContados_.clear();
  {
    auto deixada = TModelVenda::vendaAguardandoCorrecao(caixa_);
    ASSERT_TRUE(deixada);
    deixada->cancelarVenda(nullptr);
  }
  tempoLimite_ = kTempoLimite;
  servidor_.responderCom([&](const RequisicaoRecebida& r) {
    alvos.push_back(r.alvo);
    return autoridade_.responder(r);
  });
  EXPECT_EQ(alvos, std::vector<std::string>{"/inu"});
  EXPECT_EQ(coluna("VEN_STATUS || ':' || VEN_NFCE_STATUS || ':' || VEN_NFCE_NSU", venda), "C:2:" + nsu);
  // The lines it kept while it waited go back to the stock.
  EXPECT_EQ(
      valor("select count(*) || ':' || cast(sum(QTD_MOV) as integer) from MOVIMENTACAO_ESTOQUE where PRODUTO = 7"),
      "6:0");
  ASSERT_FALSE(avisosContados_.empty());
  EXPECT_NE(avisosContados_.back().find("O número " + nsu + " da NFC-e da venda " + std::to_string(venda) +
                                        " não foi inutilizado na SEFAZ agora"),
            std::string::npos)
      << avisosContados_.back();
  EXPECT_NE(avisosContados_.back().find("ele fica no Monitor de NFCe, de onde é inutilizado."), std::string::npos);

  TviewMonitorNFCe monitor;
  filtrarContingenciaDoDia(monitor);
  ASSERT_EQ(monitor.grade()->model()->rowCount(), 1);
  monitor.grade()->selectRow(0);
  autoridade_.fila("/inu", retInutNFe);
  telas.mensagens.clear();
  monitor.enviarNFCe();
  EXPECT_EQ(alvos, (std::vector<std::string>{"/inu", "/inu"}));
  EXPECT_EQ(coluna("VEN_STATUS || ':' || VEN_NFCE_STATUS", venda), "C:102");
  EXPECT_EQ(telas.mensagens,
            std::vector<std::string>{"O número " + nsu + " da NFC-e da venda " + std::to_string(venda) +
                                     " foi inutilizado na SEFAZ (protocolo 135260000000003)."});
  monitor.filtrar();
  EXPECT_EQ(monitor.grade()->model()->rowCount(), 0);
}

// A send that only hung is processed by the authority after its consultation
// said it held nothing (217), and the voiding of the number the sale then
// gives up is answered "already used" (241). The sale's own document is asked
// for under the key it carried: authorised, an open sale given up (by the next
// sale's clean-up, by F6, or finished without NFC-e on the payment screen) is
// finished with it, its nfeProc kept and nothing cancelled nor handed back; a sale the clean-up had cancelled and
// refunded, whose number the monitor voids, has that document cancelled at the authority (a cancelled sale never comes
// back). When the number is another document's, the sale's stays listed to void, and the cashier reads why.
TEST_F(NFCeDaVenda, ANumberTheAuthoritySaysWasUsedLeadsToTheSalesOwnDocument) {
  enum class Estrada { limpeza, f6, naoFiscal, monitor };
  struct Caso {
    const char* nome;
    Estrada estrada;
    bool daVenda;  // the document the authority holds under the number is the sale's
  };
  const std::string sessao = valor("select max(CONT_ID) from CONTROLE_CAIXA where CONT_STATUS = 'A'");
  for (const Caso& caso : {Caso{"the next sale's clean-up", Estrada::limpeza, true}, Caso{"F6", Estrada::f6, true},
                           Caso{"the finish without NFC-e", Estrada::naoFiscal, true},
                           Caso{"the monitor, for a sale cancelled here", Estrada::monitor, true},
                           Caso{"the monitor, another document of the number", Estrada::monitor, false}}) {
    SCOPED_TRACE(caso.nome);
    ImpressoraGravadora::impressos.clear();
    auto v = vendaComDescontoETroco();
    ASSERT_TRUE(v->preFinalizaVenda(caixa_));
    pagar(*v, 50);
    envioSemResposta(*v);
    const std::string chave = chaveEnviada_, digest = digestEnviado_;
    const int venda = v->VEN_ID;
    const std::string nsu = coluna("VEN_NFCE_NSU", venda);
    std::vector<std::string> alvos;
    servidor_.responderCom([&](const RequisicaoRecebida& r) {
      alvos.push_back(r.alvo);
      return autoridade_.responder(r);
    });
    // Asked for while the authority had not processed it yet.
    autoridade_.fila("/sit", [chave](const RequisicaoRecebida&) { return retConsSitNaoConsta(chave); });
    std::unique_ptr<TModelVenda> proxima;
    if (caso.estrada == Estrada::monitor) {
      // The clean-up's voiding got no answer (nothing queued: HTTP 500): the
      // sale was cancelled and refunded, its number listed to void.
      v.reset();
      proxima = TModelVenda::abrirVenda(TTipoVenda::VAREJO, caixa_);
      ASSERT_EQ(coluna("VEN_STATUS || ':' || VEN_NFCE_STATUS", venda), "C:2");
      proxima.reset();
      alvos.clear();
    }
    // Then it processed the send: the number is used.
    const std::string outra =
        MontarChaveAcessoDFe(35, EncodeDateTime(2026, 3, 4, 9, 0, 0), "11222333000181", 1, std::stoi(nsu), 1,
                             chave.substr(35, 8) == "70809010" ? 70809011 : 70809010, 65);
    autoridade_.autorizada(caso.daVenda ? chave : outra);
    autoridade_.fila("/inu", retInutNFe);
    if (caso.daVenda) {
      consultaAutorizada(chave, digest);
    } else {
      autoridade_.fila("/sit", [chave](const RequisicaoRecebida&) { return retConsSitNaoConsta(chave); });
    }
    avisosContados_.clear();
    TelasGravadas telas;
    switch (caso.estrada) {
      case Estrada::limpeza:
        v.reset();
        proxima = TModelVenda::abrirVenda(TTipoVenda::VAREJO, caixa_);
        break;
      case Estrada::f6: v->cancelarVenda(nullptr); break;
      case Estrada::naoFiscal: {
        const std::string modo = valor("select MODO_VENDA from CONFIGURACOES");
        executar("update CONFIGURACOES set MODO_VENDA = 'N'");
        EXPECT_FALSE(finalizarNaTela(*v, "NFISCAL")) << "the screen closes";
        executar("update CONFIGURACOES set MODO_VENDA = '" + modo + "'");
        ASSERT_EQ(telas.perguntas.size(), 1u);
        EXPECT_NE(telas.perguntas[0].find("não consta na SEFAZ (217)"), std::string::npos) << telas.perguntas[0];
        ASSERT_EQ(telas.mensagens.size(), 1u) << ::testing::PrintToString(telas.mensagens);
        avisosContados_.push_back(telas.mensagens[0]);
        telas.mensagens.clear();
        break;
      }
      case Estrada::monitor: {
        if (caso.daVenda)
          autoridade_.fila("/eve", [chave](const RequisicaoRecebida&) { return retEnvEventoCancelamento(chave); });
        TviewMonitorNFCe monitor;
        filtrarContingenciaDoDia(monitor);
        ASSERT_EQ(monitor.grade()->model()->rowCount(), 1);
        monitor.grade()->selectRow(0);
        monitor.enviarNFCe();
        monitor.filtrar();
        EXPECT_EQ(monitor.grade()->model()->rowCount(), caso.daVenda ? 0 : 1);
        break;
      }
    }
    const std::string linha = coluna(
        "VEN_STATUS || ':' || VEN_NFCE_STATUS || ':' || coalesce(VEN_NFCE_CHAVE, '') || ':' || "
        "coalesce(VEN_NFCE_PROTOCOLO, '')",
        venda);
    const std::string usado = "O número " + nsu + " da NFC-e da venda " + std::to_string(venda) +
                              " não foi inutilizado: a SEFAZ diz que ele já foi utilizado (Inutilização não "
                              "homologada: 241 - Rejeicao: Um numero da faixa ja foi utilizado)";
    if (caso.estrada != Estrada::monitor) {
      EXPECT_EQ(alvos, (std::vector<std::string>{"/sit", "/inu", "/sit"}));
      EXPECT_EQ(linha, "F:100:" + chave + ":13526000000000001");
      EXPECT_EQ(coluna("VEN_CONTROLE_CX", venda), sessao);
      EXPECT_EQ(documentoAutorizado(chave), "13526000000000001");
      EXPECT_EQ(valor("select count(*) from ITEM_VENDA where ITE_VEN_FK = " + std::to_string(venda)), "3");
      ASSERT_EQ(ImpressoraGravadora::impressos.size(), 1u);
      ASSERT_FALSE(avisosContados_.empty());
      const std::string& aviso = avisosContados_.back();
      EXPECT_NE(aviso.find(usado + ".\nA NFC-e nº " + nsu + " da venda " + std::to_string(venda) + " (chave " + chave +
                           ", protocolo 13526000000000001) estava autorizada pela SEFAZ: a venda foi finalizada com "
                           "ela"),
                std::string::npos)
          << aviso;
      EXPECT_EQ(aviso.find("devolva"), std::string::npos) << aviso;
      EXPECT_EQ(aviso.find("cancelada"), std::string::npos) << aviso;
      EXPECT_TRUE(telas.mensagens.empty()) << ::testing::PrintToString(telas.mensagens);
    } else if (caso.daVenda) {
      EXPECT_EQ(alvos, (std::vector<std::string>{"/inu", "/sit", "/eve"}));
      EXPECT_EQ(linha, "C:135:" + chave + ":13526000000000001");
      EXPECT_EQ(documentoAutorizado(chave), "13526000000000001");
      EXPECT_EQ(telas.mensagens,
                std::vector<std::string>{usado + ".\nA NFC-e nº " + nsu + " da venda " + std::to_string(venda) +
                                         " (chave " + chave +
                                         ", protocolo 13526000000000001) estava autorizada pela SEFAZ para esta "
                                         "venda, que está cancelada aqui: ela foi cancelada na SEFAZ agora (protocolo "
                                         "13526000000000002)."});
    } else {
      EXPECT_EQ(alvos, (std::vector<std::string>{"/inu", "/sit"}));
      EXPECT_EQ(linha, "C:2::");
      ASSERT_EQ(telas.mensagens.size(), 1u);
      EXPECT_NE(telas.mensagens[0].find(usado +
                                        ", mas nenhuma NFC-e desta venda foi encontrada com ele (chaves "
                                        "consultadas: " +
                                        chave + "): ele continua no Monitor de NFCe como número a inutilizar."),
                std::string::npos)
          << telas.mensagens[0];
    }
  }
}

}  // namespace
}  // namespace talvora::fiscal::teste
