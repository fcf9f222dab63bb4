// The NFC-e of a sale refused or cancelled: a refusal is corrected, never
// issued offline; the program's own check names what to correct; offline
// documents refused or cancelled; cancellations whose answer was lost; the
// consultation stored.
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

// The authority refuses the next batch's document with `cStat` and `motivo`
// in its synchronous answer (104 with the refusal's protocol).
// The fiscal payment screen finishing a retail sale of two SUCO (25,00): a
// refusal of the document or of its batch (a card rule, a change rule, a
// batch refused whole) keeps the sale open with its payment, names the code
// and issues nothing offline; finished again once corrected, the NFC-e goes
// under the same number. An authority that does not answer, or says it is
// unavailable, still leads to contingency.
TEST_F(NFCeDaVenda, ARefusalIsCorrectedNotIssuedOfflineWhileNoAnswerGoesToContingency) {
  executar("update CONFIGURACOES set MODO_VENDA = 'F', FORMA_EMISSAO_NFCE = 'O'");
  executar("delete from FORMA_PAGTO where PGTO_ID not in (91, 92)");
  const app::AvisosTelas avisosAnteriores = app::avisosTelas();
  std::vector<std::string> telas;
  app::avisosTelas().mensagem = [&](QWidget*, const QString& t) { telas.push_back(t.toStdString()); };
  app::avisosTelas().confirmacao = [&](QWidget*, const QString&) { return true; };
  struct Restaurar {
    app::AvisosTelas anteriores;
    ~Restaurar() { app::avisosTelas() = anteriores; }
  } restaurar{avisosAnteriores};
  const auto pagarEmDinheiro = [](TModelVenda& v, const QString& valor) {
    sales::TviewPagamentoPDV tela(nullptr, v);
    tela.show();
    QApplication::processEvents();
    pagarEmDinheiroNaTela(tela, valor);
    return tela.isVisible();
  };
  const auto vendaAberta = [&] {
    auto v = TModelVenda::abrirVenda(TTipoVenda::VAREJO, caixa_);
    v->venderItemVarejo(7, "SUCO", 2, 12.5);
    v->totalizarVenda();
    EXPECT_TRUE(v->preFinalizaVenda(caixa_));
    return v;
  };

  struct Caso {
    const char* nome;
    std::function<void()> autoridade;
    const char* lido;             // what the cashier reads of the authority
    const char* estado = "A:0:";  // the row's status and NFC-e status after it
  };
  const Caso recusas[] = {
      {"a card rule", [&] { recusarProximo(autoridade_, 391, "Rejeicao: Nao informados os dados do cartao"); },
       "391 - Rejeicao: Nao informados os dados do cartao", "A:3:"},
      {"a change rule", [&] { recusarProximo(autoridade_, 869, "Rejeicao: Valor do troco incorreto"); },
       "869 - Rejeicao: Valor do troco incorreto", "A:3:"},
      // No document was refused: the sale stays as it was.
      {"a batch refused whole",
       [&] { autoridade_.fila("/aut", [](const RequisicaoRecebida&) { return retEnviNFe(225, ""); }); },
       "(225 - Rejeicao: lote recusado)"},
  };
  for (const Caso& caso : recusas) {
    SCOPED_TRACE(caso.nome);
    auto v = vendaAberta();
    caso.autoridade();
    telas.clear();
    avisosContados_.clear();
    EXPECT_FALSE(pagarEmDinheiro(*v, "30"));
    ASSERT_EQ(telas.size(), 1u) << ::testing::PrintToString(telas);
    EXPECT_EQ(telas[0].rfind("A SEFAZ rejeitou a NFC-e desta venda: ", 0), 0u) << telas[0];
    EXPECT_NE(telas[0].find(caso.lido), std::string::npos) << telas[0];
    EXPECT_NE(telas[0].find("Nada foi emitido em contingência: a venda continua aberta, com os pagamentos "
                            "recebidos."),
              std::string::npos)
        << telas[0];
    for (const std::string& aviso : avisosContados_) EXPECT_EQ(aviso.find("contingência"), std::string::npos) << aviso;
    // Kept open for its correction, under the number it keeps.
    EXPECT_EQ(coluna("VEN_STATUS || ':' || coalesce(VEN_NFCE_STATUS, 0) || ':' || VEN_NFCE_NSU", v->VEN_ID),
              std::string(caso.estado) + std::to_string(v->VEN_NFCE_NSU));
    EXPECT_EQ(valor("select count(*) || ':' || cast(sum(VEN_PG_VALOR) as numeric(9, 2)) from VENDAS_PGTOS where "
                    "VEN_PG_VENDA = " +
                    std::to_string(v->VEN_ID)),
              "1:30.00");
    // The offline road refuses it too: its copy could never be authorised.
    v->enviarNFCeOFF(nullptr);
    EXPECT_EQ(coluna("VEN_STATUS || ':' || coalesce(VEN_NFCE_STATUS, 0) || ':'", v->VEN_ID), caso.estado);
    ASSERT_FALSE(avisosContados_.empty());
    EXPECT_EQ(avisosContados_.back().rfind("A SEFAZ rejeitou a NFC-e desta venda: ", 0), 0u) << avisosContados_.back();

    // Finished again once corrected: authorised under the number the refusal did not use.
    const int numero = v->VEN_NFCE_NSU;
    autorizarProximo();
    telas.clear();
    EXPECT_FALSE(pagarEmDinheiro(*v, "0"));
    EXPECT_EQ(coluna("VEN_STATUS || ':' || VEN_NFCE_STATUS || ':' || VEN_NFCE_NSU", v->VEN_ID),
              "F:100:" + std::to_string(numero));
  }

  // A wrong payment is undone by cancelling the open sale: its refused
  // NFC-e's number is voided at the authority, and no event goes out.
  auto errada = vendaAberta();
  recusarProximo(autoridade_, 391, "Rejeicao: Nao informados os dados do cartao");
  EXPECT_FALSE(pagarEmDinheiro(*errada, "30"));
  ASSERT_TRUE(errada->desfechoDoEnvio().recusada());
  std::vector<std::string> alvos;
  servidor_.responderCom([&](const RequisicaoRecebida& r) {
    alvos.push_back(r.alvo);
    return autoridade_.responder(r);
  });
  autoridade_.fila("/inu", retInutNFe);
  errada->cancelarVenda(nullptr);
  EXPECT_EQ(alvos, std::vector<std::string>{"/inu"});
  EXPECT_EQ(coluna("VEN_STATUS || ':' || VEN_NFCE_STATUS || ':' || VEN_NFCE_NSU", errada->VEN_ID),
            "C:102:" + std::to_string(errada->VEN_NFCE_NSU));

  // No answer (HTTP 503) or an authority that says it is stopped (108): the
  // cashier reads that, and the NFC-e goes out in contingency.
  const Caso indisponiveis[] = {
      {"no answer",
       [&] {
         servidor_.responderCom([this](const RequisicaoRecebida& r) {
           if (r.alvo == "/aut") return RespostaTeste{.status = 503, .corpo = "indisponível"};
           return autoridade_.responder(r);
         });
       },
       "A SEFAZ não respondeu: o servidor devolveu um erro no lugar da resposta."},
      {"service stopped",
       [&] {
         servidor_.responderCom([this](const RequisicaoRecebida& r) { return autoridade_.responder(r); });
         autoridade_.fila("/aut", [](const RequisicaoRecebida&) {
           return replaceAll(retEnviNFe(108, ""), "Rejeicao: lote recusado", "Servico Paralisado Momentaneamente");
         });
       },
       "(108 - Servico Paralisado Momentaneamente)"},
  };
  for (const Caso& caso : indisponiveis) {
    SCOPED_TRACE(caso.nome);
    auto v = vendaAberta();
    caso.autoridade();
    telas.clear();
    avisosContados_.clear();
    EXPECT_FALSE(pagarEmDinheiro(*v, "30"));
    EXPECT_EQ(coluna("VEN_STATUS || ':' || VEN_NFCE_STATUS", v->VEN_ID), "F:711");
    ASSERT_GE(avisosContados_.size(), 2u) << ::testing::PrintToString(avisosContados_);
    EXPECT_NE(avisosContados_[0].find(caso.lido), std::string::npos) << avisosContados_[0];
    EXPECT_NE(avisosContados_[0].find("A NFC-e desta venda será emitida em contingência e enviada quando a SEFAZ "
                                      "voltar."),
              std::string::npos)
        << avisosContados_[0];
    EXPECT_EQ(avisosContados_[1], "Aguarde... Emitindo em contingência.|1");
  }
}

// A document the program's own check refuses never leaves: a tax rule
// without the code the company's regime needs, or a
// document the schema refuses (an NCM of four digits). The cashier reads once
// which product, rule and field to correct, in the shop's words, and nothing
// of contingency; the sale stays open with its payment and the number it drew
// (kept on its row for the corrected document), nothing is sent.
TEST_F(NFCeDaVenda, ADocumentTheProgramsCheckRefusesNamesWhatToCorrect) {
  executar("update CONFIGURACOES set MODO_VENDA = 'F', FORMA_EMISSAO_NFCE = 'O'");
  const app::AvisosTelas avisosAnteriores = app::avisosTelas();
  std::vector<std::string> telas;
  app::avisosTelas().mensagem = [&](QWidget*, const QString& t) { telas.push_back(t.toStdString()); };
  app::avisosTelas().confirmacao = [&](QWidget*, const QString&) { return true; };
  struct Restaurar {
    app::AvisosTelas anteriores;
    ~Restaurar() { app::avisosTelas() = anteriores; }
  } restaurar{avisosAnteriores};
  struct Caso {
    const char* nome;
    const char* preparo;
    const char* desfazer;
    std::string lido;
    bool numerada;
  } casos[] = {
      {"a Simples Nacional rule without CSOSN", "update TRIBUTACAO set TRIB_CSOSN = 0",
       "update TRIBUTACAO set TRIB_CSOSN = 2",
       "a tributação \"SIMPLES\" (código 1) do produto \"SUCO\" (código 7) não tem CSOSN, e a empresa é do "
       "Simples Nacional: escolha o campo \"CSOSN\" dessa tributação em Cadastro de Produto > ☰ > Cadastro de "
       "Tributação",
       true},
      {"an NCM the schema refuses", "update PRODUTO set PROD_NCM = '1234' where PROD_ID = 7",
       "update PRODUTO set PROD_NCM = '21069090' where PROD_ID = 7",
       "recusou o NCM do produto (Cadastros > Cadastro de Produto) do item 1 (produto \"SUCO\", código 7)", true},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    executar(caso.preparo);
    auto v = TModelVenda::abrirVenda(TTipoVenda::VAREJO, caixa_);
    v->venderItemVarejo(7, "SUCO", 2, 12.5);
    v->totalizarVenda();
    ASSERT_TRUE(v->preFinalizaVenda(caixa_));
    telas.clear();
    avisosContados_.clear();
    const size_t pedidos = servidor_.quantidade();
    {
      sales::TviewPagamentoPDV tela(nullptr, *v);
      tela.show();
      QApplication::processEvents();
      pagarEmDinheiroNaTela(tela, "30");
    }
    ASSERT_EQ(telas.size(), 1u) << ::testing::PrintToString(telas) << ::testing::PrintToString(avisosContados_);
    EXPECT_EQ(telas[0].rfind("A NFC-e desta venda não foi emitida: ", 0), 0u) << telas[0];
    EXPECT_NE(telas[0].find(caso.lido), std::string::npos) << telas[0];
    EXPECT_NE(telas[0].find("Nada foi enviado à SEFAZ: a venda continua aberta, com os pagamentos recebidos."),
              std::string::npos)
        << telas[0];
    EXPECT_EQ(telas[0].find("Element"), std::string::npos) << "the validator's words go to the log";
    EXPECT_EQ(telas[0].find("contingência"), std::string::npos) << telas[0];
    for (const std::string& aviso : avisosContados_) EXPECT_EQ(aviso.find("contingência"), std::string::npos) << aviso;
    EXPECT_EQ(servidor_.quantidade(), pedidos) << "nothing was sent";
    // A numbered sale waits open for the correction.
    EXPECT_EQ(coluna("VEN_STATUS || ':' || coalesce(VEN_NFCE_STATUS, 0)", v->VEN_ID), caso.numerada ? "A:3" : "A:0");
    EXPECT_EQ(v->VEN_NFCE_NSU > 0, caso.numerada);
    executar(caso.desfazer);
  }
}

// Change above R$ 1.000,00, which the NFC-e may not declare, is refused on
// the fiscal payment screen before anything is stored or sent; 1.000,00 of
// change is taken. The non-fiscal screen takes any change.
TEST_F(NFCeDaVenda, ChangeAboveTheAuthoritiesLimitIsRefusedBeforeAnythingIsStored) {
  executar("update CONFIGURACOES set MODO_VENDA = 'F', FORMA_EMISSAO_NFCE = 'O'");
  executar("delete from FORMA_PAGTO where PGTO_ID not in (91, 92)");
  const app::AvisosTelas avisosAnteriores = app::avisosTelas();
  std::vector<std::string> telas;
  app::avisosTelas().mensagem = [&](QWidget*, const QString& t) { telas.push_back(t.toStdString()); };
  struct Restaurar {
    app::AvisosTelas anteriores;
    ~Restaurar() { app::avisosTelas() = anteriores; }
  } restaurar{avisosAnteriores};
  auto v = TModelVenda::abrirVenda(TTipoVenda::VAREJO, caixa_);
  v->venderItemVarejo(7, "SUCO", 1, 10);
  v->totalizarVenda();
  ASSERT_TRUE(v->preFinalizaVenda(caixa_));
  sales::TviewPagamentoPDV tela(nullptr, *v);
  tela.show();
  QApplication::processEvents();
  ASSERT_EQ(sales::TviewPagamentoPDV::modo(), "FISCAL");
  const auto pagar = [&](const QString& valor) { pagarEmDinheiroNaTela(tela, valor); };
  const std::string pagamentos = "select count(*) from VENDAS_PGTOS where VEN_PG_VENDA = " + std::to_string(v->VEN_ID);

  pagar("2000");
  EXPECT_EQ(telas, std::vector<std::string>{"Pagamento não registrado: ele deixaria R$ 1.990,00 de troco, acima do "
                                            "limite de R$ 1.000,00 que a SEFAZ aceita numa NFC-e. Informe um valor "
                                            "que deixe até R$ 1.000,00 de troco."});
  EXPECT_TRUE(tela.isVisible());
  EXPECT_EQ(valor(pagamentos), "0");
  EXPECT_EQ(servidor_.quantidade(), 0u);
  EXPECT_EQ(coluna("VEN_STATUS || ':' || coalesce(VEN_NFCE_NSU, 0)", v->VEN_ID), "A:0");

  autorizarProximo();
  telas.clear();
  pagar("1010");
  EXPECT_FALSE(tela.isVisible());
  EXPECT_EQ(coluna("VEN_STATUS || ':' || VEN_NFCE_STATUS", v->VEN_ID), "F:100");
  ASSERT_EQ(lotesEnviados_.size(), 1u);
  EXPECT_EQ(textoEntre(lotesEnviados_[0], "vTroco"), "1000.00");
}

// A contingency NFC-e the authority refuses when the monitor sends it (one
// issued before the refusal stopped going offline, or refused for a rule the
// offline copy could not know) is named in the monitor with its code and the
// way out; cancelled here, its number is voided at the authority, since
// nothing was authorised, and no cancellation event goes out.
TEST_F(NFCeDaVenda, ARefusedContingencyNFCeIsCancelledHereWithItsNumberVoided) {
  const app::AvisosTelas avisosAnteriores = app::avisosTelas();
  std::vector<std::string> telas;
  app::avisosTelas().mensagem = [&](QWidget*, const QString& t) { telas.push_back(t.toStdString()); };
  app::avisosTelas().confirmacao = [&](QWidget*, const QString&) { return true; };
  struct Restaurar {
    app::AvisosTelas anteriores;
    ~Restaurar() { app::avisosTelas() = anteriores; }
  } restaurar{avisosAnteriores};
  auto v = vendaComDescontoETroco();
  ASSERT_TRUE(v->preFinalizaVenda(caixa_));
  v->enviarNFCeOFF(nullptr);
  ASSERT_EQ(v->VEN_NFCE_STATUS, 711);
  const std::string chave = v->VEN_NFCE_CHAVE;

  TviewMonitorNFCe monitor;
  filtrarContingenciaDoDia(monitor);
  ASSERT_EQ(monitor.grade()->model()->rowCount(), 1);
  monitor.grade()->selectRow(0);
  recusarProximo(autoridade_, 391, "Rejeicao: Nao informados os dados do cartao");
  telas.clear();
  monitor.enviarNFCe();
  ASSERT_EQ(telas.size(), 1u) << ::testing::PrintToString(telas);
  EXPECT_EQ(telas[0], "Erro ao enviar cupom!\nVenda " + std::to_string(v->VEN_ID) +
                          ", NFC-e nº 1: 391 - Rejeicao: Nao informados os dados do cartao\nA SEFAZ rejeitou esta "
                          "NFC-e: ela nunca será autorizada. Cancele a venda (Cancelamento de Venda, F6 no caixa): "
                          "nada foi autorizado, e o número dela é inutilizado na SEFAZ.");
  EXPECT_EQ(coluna("VEN_STATUS || ':' || VEN_NFCE_STATUS || ':' || VEN_NFCE_MSG", v->VEN_ID),
            "F:711:391 - Rejeicao: Nao informados os dados do cartao");

  std::vector<std::string> pedidos;
  std::string inutilizacao;
  servidor_.responderCom([&](const RequisicaoRecebida& r) {
    pedidos.push_back(r.alvo);
    if (r.alvo == "/inu") inutilizacao = documentoDoPedido(r.corpo);
    return autoridade_.responder(r);
  });
  recusarProximo(autoridade_, 391, "Rejeicao: Nao informados os dados do cartao");
  autoridade_.fila("/inu", retInutNFe);
  TModelVenda daLista(v->VEN_ID);
  daLista.cancelarVenda(nullptr);
  EXPECT_EQ(pedidos, (std::vector<std::string>{"/aut", "/inu"})) << "sent first, then voided; no event";
  // The number, series and year of the key the customer's receipt carries.
  EXPECT_EQ(textoEntre(inutilizacao, "serie") + ":" + textoEntre(inutilizacao, "nNFIni") + ":" +
                textoEntre(inutilizacao, "nNFFin") + ":" + textoEntre(inutilizacao, "ano") + ":" +
                textoEntre(inutilizacao, "mod"),
            "1:1:1:" + chave.substr(2, 2) + ":65");
  EXPECT_EQ(coluna("VEN_STATUS || ':' || VEN_NFCE_STATUS || ':' || coalesce(VEN_NFCE_PROTOCOLO, '') || ':' || "
                   "VEN_NFCE_MSG",
                   v->VEN_ID),
            "C:102::Número inutilizado: 102 - Inutilizacao de numero homologado");
  EXPECT_EQ(daLista.FProtocoloCancelamento, "135260000000003");
}

// Cancelling a sale whose NFC-e waits in contingency (711): the NFC-e is sent
// first and its cancellation then carries the protocol of that authorisation.
// When the send brings no authorisation nothing is cancelled and the cashier
// is told to send it first; and an event without a protocol never leaves.
TEST_F(NFCeDaVenda, ACancellationOfAContingencyNFCeSendsItFirst) {
  std::vector<std::string> eventos;
  const auto anotarEventos = [&] {
    servidor_.responderCom([&](const RequisicaoRecebida& r) {
      if (r.alvo == "/eve") eventos.push_back(eventoDoPedido(r));
      if (r.alvo == "/aut") {
        chaveEnviada_ = chaveDoPedido(r);
        digestEnviado_ = digestDoPedido(r);
        lotesEnviados_.push_back(documentoDoPedido(r.corpo));
      }
      return autoridade_.responder(r);
    });
  };

  auto v = vendaComDescontoETroco();
  ASSERT_TRUE(v->preFinalizaVenda(caixa_));
  v->enviarNFCeOFF(nullptr);
  ASSERT_EQ(v->VEN_NFCE_STATUS, 711);
  const std::string chave = v->VEN_NFCE_CHAVE;
  autorizarProximo();
  anotarEventos();
  // Series 1 issues in production.
  autoridade_.fila("/eve", [&](const RequisicaoRecebida&) {
    return replaceAll(retEnvEventoCancelamento(chave), "<tpAmb>2</tpAmb>", "<tpAmb>1</tpAmb>");
  });
  TModelVenda daLista(v->VEN_ID);
  daLista.cancelarVenda(nullptr);
  ASSERT_EQ(lotesEnviados_.size(), 1u) << "the NFC-e went first";
  EXPECT_EQ(chaveEnviada_, chave);
  ASSERT_EQ(eventos.size(), 1u);
  EXPECT_EQ(textoEntre(eventos[0], "nProt"), "13526000000000001");
  EXPECT_EQ(coluna("VEN_STATUS || ':' || VEN_NFCE_STATUS || ':' || VEN_NFCE_PROTOCOLO", v->VEN_ID),
            "C:135:13526000000000001");

  // The authority takes the send and never answers: no authorisation, so no
  // cancellation; the sale stays finished in contingency, and says why.
  auto outra = vendaComDescontoETroco();
  ASSERT_TRUE(outra->preFinalizaVenda(caixa_));
  outra->enviarNFCeOFF(nullptr);
  servidor_.responderCom([&](const RequisicaoRecebida& r) {
    if (r.alvo == "/eve") eventos.push_back(eventoDoPedido(r));
    if (r.alvo == "/aut") return RespostaTeste{.modo = RespostaTeste::Pendurar};
    return autoridade_.responder(r);
  });
  tempoLimite_ = kTempoDoQueNaoResponde;
  TModelVenda pendente(outra->VEN_ID);
  std::string erro;
  try {
    pendente.cancelarVenda(nullptr);
  } catch (const std::exception& e) {
    erro = e.what();
  }
  tempoLimite_ = kTempoLimite;
  EXPECT_EQ(
      erro.rfind("A NFC-e da venda " + std::to_string(outra->VEN_ID) + " não está autorizada pela SEFAZ (711 - ", 0),
      0u)
      << erro;
  EXPECT_NE(erro.find("Envie-a pelo Monitor de NFCe e cancele a venda novamente."), std::string::npos) << erro;
  EXPECT_EQ(coluna("VEN_STATUS || ':' || VEN_NFCE_STATUS", outra->VEN_ID), "F:711");
  EXPECT_EQ(eventos.size(), 1u);

  // Asked directly, the fiscal integration builds no event without the
  // protocol: the event's own schema refuses it before it leaves, and the
  // failure is one of an event not sent.
  anotarEventos();
  TControllerOrva c;
  std::string recusa;
  try {
    c.cancelamentoNFCe(nullptr, pendente);
  } catch (const sales::ECancelamentoNaoEnviado& e) {
    recusa = e.what();
  }
  EXPECT_NE(recusa.find("Falha na validação dos dados do evento"), std::string::npos) << recusa;
  EXPECT_EQ(eventos.size(), 1u);
  EXPECT_EQ(coluna("VEN_STATUS || ':' || VEN_NFCE_STATUS", outra->VEN_ID), "F:711");
}

// The authority registers the cancellation and its answer never comes. Asked
// again, the key is consulted before anything goes out: the cancellation is
// there, so the sale is cancelled (stock back once) with the procEventoNFe of
// the event that was registered, and no second event is sent.
TEST_F(NFCeDaVenda, ACancellationWhoseAnswerWasLostIsFinishedFromTheConsultation) {
  auto v = vendaComDescontoETroco();
  ASSERT_TRUE(v->preFinalizaVenda(caixa_));
  autorizarProximo();
  ASSERT_TRUE(v->enviarNFCe(nullptr, TFormaEnvio::NORMAL, false));
  const std::string chave = v->VEN_NFCE_CHAVE, digest = digestEnviado_;
  const std::string vendida = movimentos();

  // Neither the event nor the consultation that follows it at once is answered.
  std::vector<std::string> eventos;
  servidor_.responderCom([&](const RequisicaoRecebida& r) {
    if (r.alvo == "/eve") eventos.push_back(eventoDoPedido(r));
    return RespostaTeste{.modo = RespostaTeste::Pendurar};
  });
  tempoLimite_ = kTempoDoQueNaoResponde;
  try {
    v->cancelarVenda(nullptr);
    ADD_FAILURE() << "cancelled without an answer";
  } catch (const std::exception& e) {
    EXPECT_EQ(std::string(e.what()), "O cancelamento da NFC-e nº 1 da venda " + std::to_string(v->VEN_ID) + " (chave " +
                                         chave +
                                         ", protocolo 13526000000000001) foi enviado à SEFAZ e a resposta não "
                                         "chegou: ele pode ter sido registrado lá. A venda continua finalizada por "
                                         "enquanto: cancele-a de novo (F6), que a SEFAZ é consultada antes de "
                                         "qualquer novo envio.");
  }
  tempoLimite_ = kTempoLimite;
  servidor_.responderCom([&](const RequisicaoRecebida& r) {
    if (r.alvo == "/eve") eventos.push_back(eventoDoPedido(r));
    return autoridade_.responder(r);
  });
  ASSERT_EQ(eventos.size(), 1u);
  EXPECT_EQ(coluna("VEN_STATUS || ':' || VEN_NFCE_STATUS", v->VEN_ID), "F:100");
  const std::filesystem::path copia = pasta_ / "logs" / "EventoPendente" / (chave + "-110111-1-eve.xml");
  EXPECT_TRUE(std::filesystem::exists(copia));

  autoridade_.fila("/sit", [&](const RequisicaoRecebida&) { return retConsSitNFe(101, chave, digest, eventos[0]); });
  TModelVenda daTela(v->VEN_ID);
  daTela.cancelarVenda(nullptr);
  EXPECT_EQ(eventos.size(), 1u) << "nothing sent again";
  EXPECT_EQ(daTela.FProtocoloCancelamento, "13526000000000002");
  EXPECT_EQ(coluna("VEN_STATUS || ':' || VEN_NFCE_STATUS || ':' || VEN_NFCE_MSG", v->VEN_ID),
            "C:135:Evento registrado e vinculado a NF-e");
  EXPECT_FALSE(std::filesystem::exists(copia));
  const auto procs = arquivosNFe(pasta_.path(), "-procEventoNFe.xml");
  ASSERT_EQ(procs.size(), 1u);
  const std::string proc = talvora::testing::readFile(procs[0]);
  EXPECT_EQ(conformeSchema(proc, "procEventoNFe_v1.00.xsd"), "");
  EXPECT_NE(proc.find("<nProt>13526000000000002</nProt>"), std::string::npos) << proc;
  EXPECT_NE(proc.find(entre(eventos[0], "<SignatureValue>", "</SignatureValue>")), std::string::npos);
  EXPECT_EQ(teste::assinaturaConfere(proc, "infEvento"), "");

  const std::string cancelada = movimentos();
  EXPECT_NE(cancelada, vendida) << "the stock comes back";
  daTela.cancelarVenda(nullptr);
  TModelVenda outraVez(v->VEN_ID);
  outraVez.cancelarVenda(nullptr);
  EXPECT_EQ(movimentos(), cancelada) << "and only once";
  EXPECT_EQ(eventos.size(), 1u);
  servidor_.responderCom([this](const RequisicaoRecebida& r) { return autoridade_.responder(r); });
}

// A cancellation whose answer is lost is settled by consulting the key at
// once: cancelled there, the sale is cancelled here (its stock back, nothing
// sent again) and the event registered is stored as its own answer would
// have stored it, from the copy kept of it, which then goes; a copy not kept
// (left by an older version) invents no file. Still authorised there, the
// sale stays finished, and the cashier reads that the cancellation did not
// reach the authority.
TEST_F(NFCeDaVenda, ACancellationWithoutAnswerIsSettledByAConsultationAtOnce) {
  TControllerOrva controller;
  const auto orva = controller.getOrva(nullptr, TModeloNF::NFCE);
  const std::filesystem::path pastaDosEventos =
      orva->Configuracoes().Arquivos().GetPathEvento(teCancelamento, "11222333000181", 0);
  const struct {
    int consultado;
    bool copiaGuardada;
  } casos[] = {{101, true}, {101, false}, {100, true}};
  for (const auto& [consultado, copiaGuardada] : casos) {
    SCOPED_TRACE(std::to_string(consultado) + (copiaGuardada ? "" : " without the copy"));
    auto v = vendaComDescontoETroco();
    ASSERT_TRUE(v->preFinalizaVenda(caixa_));
    autorizarProximo();
    ASSERT_TRUE(v->enviarNFCe(nullptr, TFormaEnvio::NORMAL, false));
    const std::string chave = v->VEN_NFCE_CHAVE, digest = digestEnviado_;
    const std::filesystem::path copia = pasta_ / "logs" / "EventoPendente" / (chave + "-110111-1-eve.xml");
    const std::string vendida = movimentos();
    std::vector<std::string> eventos, alvos;
    servidor_.responderCom([&](const RequisicaoRecebida& r) {
      alvos.push_back(r.alvo);
      if (r.alvo == "/eve") {
        eventos.push_back(eventoDoPedido(r));
        if (!copiaGuardada) std::filesystem::remove(copia);
        return RespostaTeste{.modo = RespostaTeste::Pendurar};
      }
      return autoridade_.responder(r);
    });
    autoridade_.fila("/sit", [&](const RequisicaoRecebida&) {
      return consultado == 101 ? retConsSitNFe(101, chave, digest, eventos.at(0)) : retConsSitNFe(100, chave, digest);
    });
    tempoLimite_ = kTempoDoQueNaoResponde;
    std::string erro;
    ::testing::internal::CaptureStderr();
    try {
      v->cancelarVenda(nullptr);
    } catch (const std::exception& e) {
      erro = e.what();
    }
    const std::string log = ::testing::internal::GetCapturedStderr();
    tempoLimite_ = kTempoLimite;
    servidor_.responderCom([this](const RequisicaoRecebida& r) { return autoridade_.responder(r); });
    EXPECT_EQ(alvos, (std::vector<std::string>{"/eve", "/sit"}));
    EXPECT_FALSE(std::filesystem::exists(copia));
    const auto procs = arquivosNFe(pasta_.path(), chave + "01-procEventoNFe.xml");
    if (consultado == 101) {
      EXPECT_EQ(erro, "");
      EXPECT_EQ(coluna("VEN_STATUS || ':' || VEN_NFCE_STATUS", v->VEN_ID), "C:101");
      EXPECT_EQ(v->FProtocoloCancelamento, "13526000000000002");
      // Each protocol named for what it is: the row holds the cancellation's,
      // the authorisation's is the one the sale held before.
      const std::string aviso = sales::mensagemVendaCancelada(*v);
      EXPECT_NE(aviso.find("\nProtocolo do cancelamento: 13526000000000002.\nProtocolo da autorização da NFC-e: "
                           "13526000000000001."),
                std::string::npos)
          << aviso;
      EXPECT_NE(movimentos(), vendida) << "the stock comes back";
      if (!copiaGuardada) {
        EXPECT_TRUE(procs.empty());
        EXPECT_NE(log.find("NFC-e " + chave +
                           " cancelada na SEFAZ (101): o procEventoNFe do cancelamento não foi "
                           "gravado, nenhuma cópia do evento enviado foi guardada."),
                  std::string::npos)
            << log;
        continue;
      }
      ASSERT_EQ(procs.size(), 1u);
      EXPECT_EQ(procs[0], pastaDosEventos / ("110111" + chave + "01-procEventoNFe.xml"));
      const std::string proc = talvora::testing::readFile(procs[0]);
      EXPECT_EQ(conformeSchema(proc, "procEventoNFe_v1.00.xsd"), "");
      EXPECT_NE(proc.find("<nProt>13526000000000002</nProt>"), std::string::npos) << proc;
      EXPECT_NE(proc.find(entre(eventos.at(0), "<SignatureValue>", "</SignatureValue>")), std::string::npos);
      EXPECT_EQ(teste::assinaturaConfere(proc, "infEvento"), "");
    } else {
      EXPECT_TRUE(procs.empty());
      EXPECT_EQ(erro, "O cancelamento da NFC-e nº " + std::to_string(v->VEN_NFCE_NSU) + " da venda " +
                          std::to_string(v->VEN_ID) + " (chave " + chave +
                          ", protocolo 13526000000000001) não chegou à SEFAZ: ela continua autorizada lá, e a venda "
                          "continua finalizada. Cancele-a de novo (F6).");
      EXPECT_EQ(coluna("VEN_STATUS || ':' || VEN_NFCE_STATUS || ':' || VEN_NFCE_PROTOCOLO", v->VEN_ID),
                "F:100:13526000000000001");
      EXPECT_EQ(movimentos(), vendida);
    }
  }
}

// Today's authorities issue protocols of 17 digits: the sale is finished
// with it whole, a consultation stores it whole, and the cancellation names
// it whole and keeps the event's own 17 digits.
TEST_F(NFCeDaVenda, ASeventeenDigitProtocolIsStoredConsultedAndCancelledWhole) {
  ASSERT_EQ(kProtocolo.size(), 17u);
  ASSERT_EQ(kProtocoloEvento.size(), 17u);
  auto v = vendaComDescontoETroco();
  ASSERT_TRUE(v->preFinalizaVenda(caixa_));
  autorizarProximo();
  ASSERT_TRUE(v->enviarNFCe(nullptr, TFormaEnvio::NORMAL, false)) << v->VEN_NFCE_MSG;
  const std::string chave = v->VEN_NFCE_CHAVE, digest = digestEnviado_;
  TModelVenda lida(v->VEN_ID);
  EXPECT_EQ(lida.VEN_STATUS + ":" + std::to_string(lida.VEN_NFCE_STATUS) + ":" + lida.VEN_NFCE_PROTOCOLO,
            "F:100:" + kProtocolo);

  // "Consultar NFCe" of a sale whose protocol is not stored: stored whole.
  executar("update VENDAS set VEN_NFCE_PROTOCOLO = null where VEN_ID = " + std::to_string(v->VEN_ID));
  autoridade_.fila("/sit", [&](const RequisicaoRecebida&) { return retConsSitNFe(100, chave, digest); });
  TModelVenda doMonitor(v->VEN_ID);
  doMonitor.consultarNFCe(nullptr);
  EXPECT_EQ(coluna("VEN_STATUS || ':' || VEN_NFCE_STATUS || ':' || VEN_NFCE_PROTOCOLO", v->VEN_ID),
            "F:100:" + kProtocolo);

  std::vector<std::string> eventos;
  servidor_.responderCom([&](const RequisicaoRecebida& r) {
    if (r.alvo == "/eve") eventos.push_back(eventoDoPedido(r));
    return autoridade_.responder(r);
  });
  autoridade_.fila("/eve", [&](const RequisicaoRecebida&) {
    return replaceAll(retEnvEventoCancelamento(chave), "<tpAmb>2</tpAmb>", "<tpAmb>1</tpAmb>");
  });
  TModelVenda daLista(v->VEN_ID);
  daLista.cancelarVenda(nullptr);
  ASSERT_EQ(eventos.size(), 1u);
  EXPECT_EQ(textoEntre(eventos[0], "nProt"), kProtocolo);
  EXPECT_EQ(daLista.FProtocoloCancelamento, kProtocoloEvento);
  EXPECT_EQ(coluna("VEN_STATUS || ':' || VEN_NFCE_STATUS || ':' || VEN_NFCE_PROTOCOLO", v->VEN_ID),
            "C:135:" + kProtocolo);
  const auto procs = arquivosNFe(pasta_.path(), "-procEventoNFe.xml");
  ASSERT_EQ(procs.size(), 1u);
  const std::string proc = talvora::testing::readFile(procs[0]);
  EXPECT_EQ(conformeSchema(proc, "procEventoNFe_v1.00.xsd"), "");
  EXPECT_NE(proc.find("<nProt>" + kProtocolo + "</nProt>"), std::string::npos) << proc;
  EXPECT_NE(proc.find("<nProt>" + kProtocoloEvento + "</nProt>"), std::string::npos) << proc;
}

TEST_F(NFCeDaVenda, QueryStoresTheProtocolAndAMalformedKeyChangesNothing) {
  auto v = vendaComDescontoETroco();
  ASSERT_TRUE(v->preFinalizaVenda(caixa_));
  v->enviarNFCeOFF(nullptr);
  const std::string chave = v->VEN_NFCE_CHAVE;
  autoridade_.fila(
      "/sit", [&](const RequisicaoRecebida&) { return retConsSitNFe(100, chave, "AAAAAAAAAAAAAAAAAAAAAAAAAAA="); });
  v->consultarNFCe(nullptr);
  EXPECT_EQ(coluna("VEN_NFCE_STATUS || ':' || VEN_NFCE_PROTOCOLO || ':' || VEN_NFCE_CHAVE", v->VEN_ID),
            "100:13526000000000001:" + chave);

  // No answer: the error names the NFC-e and says nothing was stored.
  servidor_.responderCom([this](const RequisicaoRecebida& r) {
    if (r.alvo == "/sit") return RespostaTeste{.status = 503, .corpo = "indisponível"};
    return autoridade_.responder(r);
  });
  try {
    v->consultarNFCe(nullptr);
    ADD_FAILURE() << "a consultation without an answer went through";
  } catch (const std::runtime_error& e) {
    const std::string texto = e.what();
    EXPECT_EQ(texto.rfind("Consulta da NFC-e nº " + std::to_string(v->VEN_NFCE_NSU), 0), 0u) << texto;
    EXPECT_NE(texto.find(chave), std::string::npos) << texto;
    EXPECT_NE(texto.find("A SEFAZ não respondeu: o servidor devolveu um erro no lugar da resposta."), std::string::npos)
        << texto;
    EXPECT_EQ(texto.find("503"), std::string::npos) << texto;
    EXPECT_NE(texto.find("Nada foi gravado: a venda continua como estava."), std::string::npos) << texto;
  }
  servidor_.responderCom([this](const RequisicaoRecebida& r) { return autoridade_.responder(r); });
  EXPECT_EQ(coluna("VEN_NFCE_STATUS || ':' || VEN_NFCE_PROTOCOLO", v->VEN_ID), "100:13526000000000001");

  executar("update VENDAS set VEN_NFCE_CHAVE = '123' where VEN_ID = " + std::to_string(v->VEN_ID));
  TModelVenda torta(v->VEN_ID);
  const std::string antes = coluna("VEN_NFCE_STATUS || ':' || VEN_NFCE_PROTOCOLO", v->VEN_ID);
  const size_t pedidos = servidor_.quantidade();
  EXPECT_ANY_THROW(torta.consultarNFCe(nullptr));
  EXPECT_EQ(coluna("VEN_NFCE_STATUS || ':' || VEN_NFCE_PROTOCOLO", v->VEN_ID), antes);
  EXPECT_EQ(servidor_.quantidade(), pedidos);
}

// A consultation whose answer is no state of the document (the key not
// found, the request refused) leaves an authorised NFC-e authorised, with its
// protocol, and a contingency NFC-e waiting to be sent (the authority knows
// none of it before it is), with the answer as its message.
TEST_F(NFCeDaVenda, AConsultationWithoutTheDocumentsStateKeepsTheAuthorisation) {
  struct Caso {
    const char* nome;
    bool online;
    std::string esperado;
  } casos[] = {{"authorised", true, "F:100:13526000000000001:"}, {"in contingency", false, "F:711::"}};
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    auto v = vendaComDescontoETroco();
    ASSERT_TRUE(v->preFinalizaVenda(caixa_));
    if (caso.online) {
      autorizarProximo();
      ASSERT_TRUE(v->enviarNFCe(nullptr, TFormaEnvio::NORMAL, false));
    } else {
      v->enviarNFCeOFF(nullptr);
    }
    const std::string chave = v->VEN_NFCE_CHAVE;
    autoridade_.fila("/sit", [&](const RequisicaoRecebida&) {
      return "<retConsSitNFe xmlns=\"" + kNs +
             "\" versao=\"4.00\"><tpAmb>1</tpAmb><verAplic>SP_NFCE_PL_009_V400</verAplic><cStat>217</cStat><xMotivo>"
             "Rejeicao: NF-e nao consta na base de dados da SEFAZ</xMotivo><cUF>35</cUF><dhRecbto>" +
             kDhRecbto + "</dhRecbto><chNFe>" + chave + "</chNFe></retConsSitNFe>";
    });
    TModelVenda doMonitor(v->VEN_ID);
    doMonitor.consultarNFCe(nullptr);
    EXPECT_EQ(coluna("VEN_STATUS || ':' || VEN_NFCE_STATUS || ':' || coalesce(VEN_NFCE_PROTOCOLO, '') || ':' || "
                     "VEN_NFCE_MSG || ':' || VEN_NFCE_CHAVE",
                     v->VEN_ID),
              caso.esperado + "Consulta: 217 - Rejeicao: NF-e nao consta na base de dados da SEFAZ:" + chave);
  }
}

}  // namespace
}  // namespace talvora::fiscal::teste
