// How a sale's NFC-e send ends, told once: only the document's own protocol
// (or a batch refused whole) refuses it. A batch the authority took whose
// polls never bring this document's answer, or a call the order's hold
// stopped, is never told as the authority's refusal nor sent to contingency:
// the sale stays open with its payments, awaiting, and the next step asks
// the authority first.
#include <optional>

#include "fiscal/common/modulo11.h"
#include "tests/fiscal/issue/nfce/nfce_venda_fixture.h"
#include "tests/fiscal/services/sem_conexao.h"

namespace talvora::fiscal::teste {
namespace {

// The synchronous send answered as a batch taken for processing (103).
std::string loteRecebido(const RequisicaoRecebida&) {
  return retEnviNFe(103, "<infRec><nRec>" + kRecibo + "</nRec><tMed>1</tMed></infRec>");
}

// Another key of the same issuer: a protocol that is not this document's.
std::string outraChave(const std::string& chave) {
  std::string c = chave.substr(0, 43);
  c[42] = c[42] == '9' ? '0' : static_cast<char>(c[42] + 1);
  return c + std::to_string(DigitoModulo11(c));
}

class DesfechoDoEnvio : public NFCeDaVenda {
 protected:
  void SetUp() override {
    NFCeDaVenda::SetUp();
    executar("update CONFIGURACOES set MODO_VENDA = 'F', FORMA_EMISSAO_NFCE = 'O'");
    executar("delete from FORMA_PAGTO where PGTO_ID not in (91, 92)");
    executar("insert into CAIXA (NOMECX, SERIE, NSU, IPCAIXA) values ('Balcão', 2, 0, 'PDV-DOIS')");
    outroCaixa_ = valor("select max(ID) from CAIXA");
  }
  void TearDown() override {
    SetAjusteOrva([this](TOrvaNFe& orva) { apontarParaOServidor(orva, true); });
    NFCeDaVenda::TearDown();
  }

  // The authority takes the next send (103) and answers each poll with `poll`;
  // `aoReceber` runs as the batch arrives.
  void receberSemResolver(Autoridade::Gerador poll, std::function<void()> aoReceber = {}) {
    autoridade_.fila("/aut", loteRecebido);
    servidor_.responderCom([this, poll, aoReceber](const RequisicaoRecebida& r) {
      alvos_.push_back(r.alvo);
      if (r.alvo == "/ret") return RespostaTeste{.corpo = envelopeResposta(poll(r))};
      if (r.alvo == "/aut") {
        chaveEnviada_ = chaveDoPedido(r);
        digestEnviado_ = digestDoPedido(r);
        if (aoReceber) aoReceber();
      }
      return autoridade_.responder(r);
    });
  }
  // Another station takes the order `pedido` (its hold, for a minute).
  void tomarPedido(int pedido) {
    executar("update CONSUMO set CON_CAIXA_FECHAMENTO = " + outroCaixa_ +
             ", CON_FECHAMENTO_ATE = dateadd(60 second to current_timestamp) where CON_ID = " +
             std::to_string(pedido));
  }
  // A retail sale of two SUCO (25,00), stored open.
  std::unique_ptr<TModelVenda> varejoAberto() {
    auto v = TModelVenda::abrirVenda(TTipoVenda::VAREJO, caixa_);
    v->venderItemVarejo(7, "SUCO", 2, 12.5);
    v->totalizarVenda();
    EXPECT_TRUE(v->preFinalizaVenda(caixa_));
    return v;
  }
  // A counter order's sale paid in full here, stored open; `pedido` its order.
  std::unique_ptr<TModelVenda> balcaoPago(std::unique_ptr<sales::TModelConsumo>& pedido) {
    pedido = pedidoSalvo(0);
    pedido->modoBALCAO = true;
    auto v = TModelVenda::abrirVendaConsumo(pedido->CON_ID, caixa_);
    v->CONSUMO = pedido.get();
    v->totalizarVenda();
    v->addPagamento({app::TModelFormaPagamento(91), v->VEN_TOTAL, ""});
    EXPECT_TRUE(v->preFinalizaVenda(caixa_));
    pagar(*v, v->VEN_TOTAL);
    return v;
  }
  std::string pagamentosDaVenda(const TModelVenda& v) {
    const std::string onde = v.VEN_TIPO == TTipoVenda::VAREJO ? "VEN_PG_VENDA = " + std::to_string(v.VEN_ID)
                                                               : "VEN_PG_CONSUMO = " + std::to_string(v.VEN_CONSUMO);
    return valor("select count(*) || ':' || cast(sum(VEN_PG_VALOR) as numeric(9, 2)) from VENDAS_PGTOS where " +
                 onde);
  }
  // Nothing said of the end is the authority's refusal or contingency.
  static void semRecusaNemContingencia(const std::vector<std::string>& textos) {
    for (const std::string& t : textos) {
      EXPECT_EQ(t.find("rejeitou"), std::string::npos) << t;
      EXPECT_EQ(t.find("Corrija"), std::string::npos) << t;
      EXPECT_EQ(t.find("será emitida em contingência"), std::string::npos) << t;
      EXPECT_EQ(t.find("Emitindo em contingência"), std::string::npos) << t;
    }
  }

  std::string outroCaixa_;
  std::vector<std::string> alvos_;
};

// The retail sale paid on the payment screen (30,00 for 25,00) whose batch
// the authority took: every poll in processing (105), or processed without
// this key's protocol (none, or another key's), or never reaching the
// authority (its connection refused, its server's name not found: a network
// drop between the two calls). The cashier reads that the
// authority received the NFC-e and has not said, once; the sale stays open,
// awaiting, its payment stored and not removable; nothing goes offline.
// Finished again, the key is asked for first and the sale finished with it.
TEST_F(DesfechoDoEnvio, ABatchTakenWithoutThisDocumentsAnswerIsNoAnswerNeverARefusal) {
  using talvora::testing::SemConexao;
  struct Caso {
    const char* nome;
    Autoridade::Gerador poll;
    std::optional<SemConexao> semConexao{};
  };
  const auto processado = [](const RequisicaoRecebida&) { return retConsReciNFe(104); };
  const Caso casos[] = {
      {"105 on every poll", [](const RequisicaoRecebida&) { return retConsReciNFe(105); }},
      {"104 without any protocol", processado},
      {"104 with another key's protocol",
       [this](const RequisicaoRecebida&) {
         return retConsReciNFe(104, protocolo(outraChave(chaveEnviada_), digestEnviado_, 100, "135260000000077"));
       }},
      {"the poll's connection refused", processado, SemConexao::Recusada},
      {"the poll's server not found", processado, SemConexao::NomeNaoEncontrado},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    SetAjusteOrva([this, &caso](TOrvaNFe& orva) {
      apontarParaOServidor(orva, true);
      if (caso.semConexao) talvora::testing::semConexaoEm(orva, "/ret", *caso.semConexao);
    });
    auto v = varejoAberto();
    receberSemResolver(caso.poll);
    ImpressoraGravadora::impressos.clear();
    TelasGravadas telas;
    avisosContados_.clear();
    alvos_.clear();
    // The screen stays: finishing again asks the authority first.
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(pagarNaTelaDePagamento(*v, "30"));
    ::testing::internal::GetCapturedStderr();
    SetAjusteOrva([this](TOrvaNFe& orva) { apontarParaOServidor(orva, true); });
    ASSERT_FALSE(alvos_.empty());
    EXPECT_EQ(alvos_.front(), "/aut");
    if (caso.semConexao) {
      EXPECT_EQ(alvos_.size(), 1u) << "no poll reached the authority";
    }
    EXPECT_TRUE(v->desfechoDoEnvio().semResposta());
    ASSERT_EQ(telas.mensagens.size(), 1u) << ::testing::PrintToString(telas.mensagens);
    const std::string& lido = telas.mensagens[0];
    EXPECT_EQ(lido.rfind("A SEFAZ recebeu a NFC-e desta venda e ainda não disse se a autorizou (10", 0), 0u) << lido;
    EXPECT_NE(lido.find("a venda continua aberta, com os pagamentos recebidos"), std::string::npos) << lido;
    EXPECT_NE(lido.find("consultada na SEFAZ antes de qualquer outro passo"), std::string::npos) << lido;
    EXPECT_EQ(lido.find("nada foi enviado"), std::string::npos) << lido;
    semRecusaNemContingencia(telas.mensagens);
    semRecusaNemContingencia(avisosContados_);
    // Awaiting its answer (never "awaiting correction"), its payment kept.
    EXPECT_EQ(coluna("VEN_STATUS || ':' || VEN_NFCE_STATUS || ':' || VEN_NFCE_CHAVE", v->VEN_ID),
              "A:1:" + chaveEnviada_);
    EXPECT_EQ(pagamentosDaVenda(*v), "1:30.00");
    std::vector<sales::TFormaPagto> devolvidos;
    EXPECT_NE(v->removerPagamentos(91, devolvidos), "");
    EXPECT_TRUE(devolvidos.empty());
    EXPECT_EQ(pagamentosDaVenda(*v), "1:30.00");
    // The offline road refuses it too, and says why.
    avisosContados_.clear();
    v->enviarNFCeOFF(nullptr);
    EXPECT_EQ(coluna("VEN_NFCE_STATUS", v->VEN_ID), "1");
    semRecusaNemContingencia(avisosContados_);
    EXPECT_EQ(ImpressoraGravadora::impressos, std::vector<std::string>{}) << "no offline DANFCE";

    // The next finish asks for the key first: authorised, the sale is
    // finished with the document the authority holds, nothing sent again.
    const std::string chave = chaveEnviada_;
    consultaAutorizada(chave, digestEnviado_);
    alvos_.clear();
    telas.mensagens.clear();
    EXPECT_FALSE(finalizarNaTela(*v, "FISCAL"));
    EXPECT_EQ(alvos_, std::vector<std::string>{"/sit"});
    EXPECT_EQ(coluna("VEN_STATUS || ':' || VEN_NFCE_STATUS || ':' || VEN_NFCE_CHAVE", v->VEN_ID), "F:100:" + chave);
  }
}

// The order's hold stops a call of the send: before the first one nothing
// left (the hold's own words, nothing sent, nothing offline); before a
// receipt's poll the batch is at the authority (the hold's words and that
// the answer is asked for first; never the authority's refusal). Either way
// the sale stays open with the order's payments.
TEST_F(DesfechoDoEnvio, AHoldLostInsideASendIsTheHoldsNeverTheAuthoritys) {
  struct Caso {
    const char* nome;
    bool naPrimeiraChamada;
    const char* estado;  // VEN_STATUS and VEN_NFCE_STATUS after it
    // The hold's renewal fails in the database instead (its engine's words
    // to the log): the batch is at the authority all the same.
    bool bancoDeDados = false;
  };
  // Set, the next write of an order fails once in the database.
  executar("create exception E_POSSE_RECUSADA 'posse recusada'");
  executar("create sequence G_POSSE_RECUSADA");
  executar(
      "create trigger T_POSSE_RECUSADA for CONSUMO active before update position 0 as begin if (gen_id("
      "G_POSSE_RECUSADA, 0) > 0) then begin if (gen_id(G_POSSE_RECUSADA, -1) >= 0) then exception "
      "E_POSSE_RECUSADA; end end");
  for (const Caso& caso : {Caso{"before the first call", true, "A:0"}, Caso{"before a poll", false, "A:1"},
                           Caso{"the database before a poll", false, "A:1", true}}) {
    SCOPED_TRACE(caso.nome);
    std::unique_ptr<sales::TModelConsumo> pedido;
    auto v = balcaoPago(pedido);
    const int conId = pedido->CON_ID;
    alvos_.clear();
    if (caso.naPrimeiraChamada) {
      // Taken between the number drawn and the first call.
      receberSemResolver([](const RequisicaoRecebida&) { return retConsReciNFe(105); });
      SetAjusteOrva([this, conId](TOrvaNFe& orva) {
        apontarParaOServidor(orva, true);
        orva.AntesDeCadaChamada = [this, conId, antes = orva.AntesDeCadaChamada] {
          tomarPedido(conId);
          antes();
        };
      });
    } else {
      receberSemResolver([](const RequisicaoRecebida&) { return retConsReciNFe(105); },
                         [this, conId, &caso] {
                           if (caso.bancoDeDados)
                             valor("select gen_id(G_POSSE_RECUSADA, 1) from RDB$DATABASE");
                           else
                             tomarPedido(conId);
                         });
    }
    TelasGravadas telas;
    avisosContados_.clear();
    EXPECT_TRUE(finalizarNaTela(*v, "FISCAL"));
    SetAjusteOrva([this](TOrvaNFe& orva) { apontarParaOServidor(orva, true); });
    EXPECT_EQ(alvos_, caso.naPrimeiraChamada ? std::vector<std::string>{} : std::vector<std::string>{"/aut"});
    ASSERT_EQ(telas.mensagens.size(), 1u) << ::testing::PrintToString(telas.mensagens);
    const std::string& lido = telas.mensagens[0];
    EXPECT_NE(lido.find(caso.bancoDeDados ? "banco de dados" : "Balcão"), std::string::npos) << lido;
    EXPECT_NE(lido.find(caso.naPrimeiraChamada ? "Nada foi enviado à SEFAZ nem emitido em contingência"
                                               : "já tinha sido enviada à SEFAZ, e a resposta dela não chegou"),
              std::string::npos)
        << lido;
    semRecusaNemContingencia(telas.mensagens);
    semRecusaNemContingencia(avisosContados_);
    EXPECT_EQ(v->desfechoDoEnvio().causa,
              caso.bancoDeDados ? sales::TCausaNaoEnvio::BancoDeDados : sales::TCausaNaoEnvio::PosseDoPedido);
    EXPECT_EQ(coluna("VEN_STATUS || ':' || coalesce(VEN_NFCE_STATUS, 0)", v->VEN_ID), caso.estado);
    EXPECT_EQ(pagamentosDaVenda(*v), "1:" + replaceAll(FormatFloat("0.00", v->VEN_TOTAL), ",", "."));
    executar("update CONSUMO set CON_CAIXA_FECHAMENTO = null, CON_FECHAMENTO_ATE = null where CON_ID = " +
             std::to_string(conId));
  }
}

// A consultation of a sale awaiting its answer that gets none: the
// authority silent past the limit, or a protocol of another digest. The
// cashier reads that the authority did not answer, in the shop's words; the
// transport's codes and the digest go to the log, and the sale stays
// awaiting. A time-out beside an HTTP status of success is no refusal.
TEST_F(DesfechoDoEnvio, AConsultationWithoutAnswerIsToldInTheShopsWords) {
  auto v = varejoAberto();
  pagar(*v, 25);
  v->carregarPagamentos();
  envioSemResposta(*v);
  const std::string chave = chaveEnviada_;
  ASSERT_EQ(coluna("VEN_NFCE_STATUS", v->VEN_ID), "1");
  struct Caso {
    const char* nome;
    std::function<void()> autoridade;
  };
  const Caso casos[] = {
      {"a time-out",
       [this] {
         tempoLimite_ = kTempoDoQueNaoResponde;
         servidor_.responderCom([this](const RequisicaoRecebida& r) {
           if (r.alvo == "/sit") return RespostaTeste{.modo = RespostaTeste::Pendurar};
           return autoridade_.responder(r);
         });
       }},
      {"another digest",
       [this, chave] {
         servidor_.responderCom([this](const RequisicaoRecebida& r) { return autoridade_.responder(r); });
         autoridade_.fila("/sit", [chave](const RequisicaoRecebida&) {
           return retConsSitNFe(100, chave, "AAAAAAAAAAAAAAAAAAAAAAAAAAA=");
         });
       }},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    caso.autoridade();
    std::string lido;
    ::testing::internal::CaptureStderr();
    try {
      v->consultarNFCe(nullptr);
      lido = v->textoDaResposta();
    } catch (const std::exception& e) {
      lido = e.what();
    }
    ::testing::internal::GetCapturedStderr();
    tempoLimite_ = kTempoLimite;
    EXPECT_NE(lido.find("não respondeu"), std::string::npos) << lido;
    for (const char* interno : {"Erro Interno", "HTTP 200", "DigestValue", "TimeOut", "aceito..", "recusou o pedido"})
      EXPECT_EQ(lido.find(interno), std::string::npos) << interno << "\n" << lido;
    EXPECT_EQ(coluna("VEN_STATUS || ':' || VEN_NFCE_STATUS", v->VEN_ID), "A:1");
  }
}

// A consultation answering "authorised" (100) without the protocol of this
// key is no authorisation: the sale is not finished with an empty protocol,
// stays open awaiting its answer with its payment, and the cashier never
// reads that it was authorised. The next consultation, with the protocol,
// finishes it.
TEST_F(DesfechoDoEnvio, AnAuthorisationWithoutTheDocumentsProtocolFinishesNothing) {
  auto v = varejoAberto();
  pagar(*v, 25);
  v->carregarPagamentos();
  envioSemResposta(*v);
  const std::string chave = chaveEnviada_;
  autoridade_.fila("/sit", [chave, this](const RequisicaoRecebida&) {
    std::string r = retConsSitNFe(100, chave, digestEnviado_);
    return r.substr(0, r.find("<protNFe")) + r.substr(r.find("</protNFe>") + 10);
  });
  TelasGravadas telas;
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(finalizarNaTela(*v, "FISCAL"));
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(coluna("VEN_STATUS || ':' || VEN_NFCE_STATUS || ':' || coalesce(VEN_NFCE_PROTOCOLO, '')", v->VEN_ID),
            "A:1:");
  EXPECT_EQ(pagamentosDaVenda(*v), "1:25.00");
  ASSERT_EQ(telas.mensagens.size(), 1u) << ::testing::PrintToString(telas.mensagens);
  EXPECT_EQ(telas.mensagens[0].find("autorizada"), std::string::npos) << telas.mensagens[0];
  EXPECT_NE(telas.mensagens[0].find("ainda não tem a resposta dela"), std::string::npos) << telas.mensagens[0];

  consultaAutorizada(chave, digestEnviado_);
  EXPECT_FALSE(finalizarNaTela(*v, "FISCAL"));
  EXPECT_EQ(coluna("VEN_STATUS || ':' || VEN_NFCE_STATUS", v->VEN_ID), "F:100");
  EXPECT_FALSE(trim(coluna("VEN_NFCE_PROTOCOLO", v->VEN_ID)).empty());
}

// "Enviar NFCe" on the first NFC-e the monitor lists under "Contingência"
// that day, the log kept out of the output.
void enviarAPrimeiraPeloMonitor() {
  ::testing::internal::CaptureStderr();
  {
    TviewMonitorNFCe monitor;
    filtrarContingenciaDoDia(monitor);
    monitor.grade()->selectRow(0);
    monitor.enviarNFCe();
  }
  ::testing::internal::GetCapturedStderr();
}

// The monitor sends a contingency NFC-e whose online copy is asked for
// first, and the authority answers that consultation with an HTTP error:
// the cashier reads it in the shop's words, never the transport's lines; sent
// again into a time-out, the cashier reads what becomes of the NFC-e.
TEST_F(DesfechoDoEnvio, TheMonitorTellsAnUnansweredConsultationInTheShopsWords) {
  auto v = varejoAberto();
  pagar(*v, 25);
  v->carregarPagamentos();
  contingenciaAposEnvioSemResposta(*v);
  ASSERT_EQ(coluna("VEN_NFCE_STATUS", v->VEN_ID), "711");
  servidor_.responderCom([](const RequisicaoRecebida&) { return RespostaTeste{.status = 500, .corpo = "erro"}; });
  TelasGravadas telas;
  enviarAPrimeiraPeloMonitor();
  ASSERT_EQ(telas.mensagens.size(), 1u) << ::testing::PrintToString(telas.mensagens);
  EXPECT_NE(telas.mensagens[0].find("A SEFAZ não respondeu: o servidor devolveu um erro no lugar da resposta."),
            std::string::npos)
      << telas.mensagens[0];
  for (const char* interno : {"Erro Interno", "Erro HTTP", "URL:"})
    EXPECT_EQ(telas.mensagens[0].find(interno), std::string::npos) << interno << "\n" << telas.mensagens[0];
  EXPECT_EQ(coluna("VEN_STATUS || ':' || VEN_NFCE_STATUS", v->VEN_ID), "F:711");

  // The online copy unknown there, the offline one goes and the authority
  // stays silent past the limit: the cashier reads what becomes of it.
  servidor_.responderCom([this](const RequisicaoRecebida& r) {
    if (r.alvo == "/aut") return RespostaTeste{.modo = RespostaTeste::Pendurar};
    if (r.alvo == "/sit")
      return RespostaTeste{.corpo = envelopeResposta(retConsSitNaoConsta(entre(r.corpo, "<chNFe>", "</chNFe>")))};
    return autoridade_.responder(r);
  });
  tempoLimite_ = kTempoDoQueNaoResponde;
  telas.mensagens.clear();
  enviarAPrimeiraPeloMonitor();
  tempoLimite_ = kTempoLimite;
  ASSERT_EQ(telas.mensagens.size(), 1u) << ::testing::PrintToString(telas.mensagens);
  EXPECT_NE(telas.mensagens[0].find("A SEFAZ não respondeu a tempo.\nA NFC-e continua aguardando a resposta: envie-a "
                                    "de novo mais tarde, e a SEFAZ é consultada antes de qualquer novo envio."),
            std::string::npos)
      << telas.mensagens[0];
  EXPECT_EQ(coluna("VEN_STATUS", v->VEN_ID), "F");
}

// "Enviar todas NFCe" counts only what the authority authorised from its
// own send. A retail sale and a counter order whose NFC-e left online without
// an answer are found authorised by the consultation each send asks first:
// nothing is sent, and the cashier reads them named apart, never counted as
// sent.
TEST_F(DesfechoDoEnvio, SendAllCountsOnlyWhatItSentNotWhatTheConsultationSettled) {
  auto varejo = varejoAberto();
  pagar(*varejo, 25);
  varejo->carregarPagamentos();
  envioSemResposta(*varejo);
  const std::pair<std::string, std::string> doVarejo{chaveEnviada_, digestEnviado_};
  int balcao = 0;
  auto pedido = balcaoEnviadoSemResposta(balcao);
  const std::pair<std::string, std::string> doBalcao{chaveEnviada_, digestEnviado_};
  ASSERT_EQ(coluna("VEN_NFCE_STATUS", varejo->VEN_ID) + coluna("VEN_NFCE_STATUS", balcao), "11");
  const auto nsu = [this](int venda) { return coluna("VEN_NFCE_NSU", venda); };
  lotesEnviados_.clear();
  // Each key asked for is authorised, with the digest of the copy sent.
  servidor_.responderCom([&](const RequisicaoRecebida& r) {
    if (r.alvo == "/aut") lotesEnviados_.push_back(documentoDoPedido(r.corpo));
    if (r.alvo == "/sit")
      for (const auto& [chave, digest] : {doVarejo, doBalcao})
        if (r.corpo.find("<chNFe>" + chave + "</chNFe>") != std::string::npos) consultaAutorizada(chave, digest);
    return autoridade_.responder(r);
  });
  TelasGravadas telas;
  {
    TviewMonitorNFCe monitor;
    filtrarContingenciaDoDia(monitor);
    ASSERT_EQ(monitor.grade()->model()->rowCount(), 2);
    monitor.enviarTodasNFCe();
  }
  EXPECT_TRUE(lotesEnviados_.empty()) << "nothing is sent";
  ASSERT_EQ(telas.mensagens.size(), 1u) << ::testing::PrintToString(telas.mensagens);
  const std::string& lido = telas.mensagens[0];
  EXPECT_EQ(lido.rfind("Quantidade de cupons enviados: 0\n", 0), 0u) << lido;
  for (int venda : {varejo->VEN_ID, balcao})
    EXPECT_NE(lido.find("NFC-e nº " + nsu(venda) + " (venda " + std::to_string(venda) + ")"), std::string::npos)
        << lido;
  EXPECT_NE(lido.find("Já estavam autorizadas na SEFAZ pelo envio anterior, cuja resposta se perdeu"),
            std::string::npos)
      << lido;
  for (int venda : {varejo->VEN_ID, balcao})
    EXPECT_EQ(coluna("VEN_STATUS || ':' || VEN_NFCE_STATUS", venda), "F:100");
}

// The company's CNPJ is not the certificate's: the cashier reads it once,
// before anything is built, naming both registries, both CNPJs and what to
// do; nothing is sent nor issued offline, and the retail sale waits open
// with its payment for the correction, so the retail screen may be left.
TEST_F(DesfechoDoEnvio, ACertificateOfAnotherCompanyIsNamedOnceWithBothRegistries) {
  executar("update EMPRESA set CNPJCPF = '11444777000161' where ID = 1");
  auto v = varejoAberto();
  TelasGravadas telas;
  avisosContados_.clear();
  pagarNaTelaDePagamento(*v, "30");
  EXPECT_EQ(servidor_.quantidade(), 0u) << "nothing sent";
  std::vector<std::string> lidos = telas.mensagens;
  lidos.insert(lidos.end(), avisosContados_.begin(), avisosContados_.end());
  ASSERT_EQ(lidos.size(), 1u) << ::testing::PrintToString(lidos);
  for (const char* parte : {"11.444.777/0001-61 (Cadastros > Empresa)", "11.222.333/0001-81",
                            "(Configurações > Config NFe/NFCe)", "Corrija o CNPJ da empresa ou informe o certificado"})
    EXPECT_NE(lidos[0].find(parte), std::string::npos) << parte << "\n" << lidos[0];
  EXPECT_EQ(lidos[0].find("CNPJ do Documento"), std::string::npos) << lidos[0];
  EXPECT_EQ(lidos[0].find("contingência"), std::string::npos) << lidos[0];
  EXPECT_EQ(coluna("VEN_STATUS || ':' || VEN_NFCE_STATUS", v->VEN_ID), "A:3");
  EXPECT_EQ(pagamentosDaVenda(*v), "1:30.00");
  // The retail screen's way out: the sale stays for the correction and comes back.
  EXPECT_TRUE(v->nfceAguardandoCorrecao());
  EXPECT_EQ(sales::textoVendaDeixadaParaCorrecao(*v).find("número"), std::string::npos);
  auto retomada = TModelVenda::vendaAguardandoCorrecao(caixa_);
  ASSERT_TRUE(retomada);
  EXPECT_EQ(retomada->VEN_ID, v->VEN_ID);
  EXPECT_NE(sales::textoVendaRetomada(*retomada).find("a NFC-e dela não pôde ser emitida"), std::string::npos)
      << sales::textoVendaRetomada(*retomada);
}

// F6 on a sale finished in the open session, while another station closes
// that session (and a new one opens) as the cancellation event is out: the
// cancellation decides the hand-back inside its own transaction, as the next
// sale's clean-up does, and the new session counts it among its cancellations.
TEST_F(DesfechoDoEnvio, F6DecidesTheHandBackInsideItsTransaction) {
  auto v = vendaComDescontoETroco();
  ASSERT_TRUE(v->preFinalizaVenda(caixa_));
  autorizarProximo();
  ASSERT_TRUE(v->enviarNFCe(nullptr, TFormaEnvio::NORMAL, false));
  ASSERT_EQ(coluna("VEN_STATUS || ':' || VEN_NFCE_STATUS", v->VEN_ID), "F:100");
  const std::string chave = v->VEN_NFCE_CHAVE;
  std::string nova;
  autoridade_.fila("/eve", [&](const RequisicaoRecebida&) {
    executar("update CONTROLE_CAIXA set CONT_STATUS = 'F'");
    executar(
        "insert into CONTROLE_CAIXA (CONT_STATUS, CONT_VLOR_REFORCO, CONT_VLOR_SANGRIA, CONT_DT_ABERTURA, "
        "CONT_HR_ABERTURA) values ('A', 0, 0, current_date, current_time)");
    nova = valor("select max(CONT_ID) from CONTROLE_CAIXA where CONT_STATUS = 'A'");
    return replaceAll(retEnvEventoCancelamento(chave), "<tpAmb>2</tpAmb>", "<tpAmb>1</tpAmb>");
  });
  v->cancelarVenda(nullptr);
  ASSERT_FALSE(nova.empty());
  EXPECT_EQ(coluna("VEN_STATUS || ':' || VEN_NFCE_STATUS", v->VEN_ID), "C:135");
  EXPECT_EQ(std::to_string(v->FCaixaDaDevolucao), nova);
  EXPECT_EQ(valor("select CONT_VLOR_CANCELADO from CONTROLE_CAIXA where CONT_ID = " + nova), "20");
  EXPECT_NE(sales::mensagemVendaCancelada(*v).find("sessão " + nova), std::string::npos)
      << sales::mensagemVendaCancelada(*v);
}

// F6 on a retail sale the authority refused voids its number and says so.
// A voiding whose answer the database does not take keeps the sale as it
// was, its number kept, and says so in the shop's words (never the engine's,
// never an empty key); the next F6 voids and stores it.
TEST_F(DesfechoDoEnvio, F6OnARefusedSaleSaysItsNumberWasVoidedAndNeverLosesIt) {
  auto v = varejoAberto();
  pagar(*v, 25);
  v->carregarPagamentos();
  recusarProximo(autoridade_, 391, "Rejeicao: Nao informados os dados do cartao");
  EXPECT_FALSE(v->enviarNFCe(nullptr, TFormaEnvio::NORMAL, false));
  ASSERT_TRUE(v->desfechoDoEnvio().recusada()) << v->falhaDoEnvio();
  const std::string nsu = std::to_string(v->VEN_NFCE_NSU), id = std::to_string(v->VEN_ID);
  const std::string inutilizado =
      "O número " + nsu + " da NFC-e da venda " + id + " foi inutilizado na SEFAZ (protocolo 135260000000003)";
  executar("create exception E_INUTILIZACAO_RECUSADA 'gravacao recusada'");
  executar(
      "create trigger T_RECUSA_INUTILIZACAO for VENDAS active before update position 0 as begin if "
      "(new.VEN_NFCE_STATUS = 102) then exception E_INUTILIZACAO_RECUSADA; end");
  autoridade_.fila("/inu", retInutNFe);
  avisosContados_.clear();
  std::string lido;
  ::testing::internal::CaptureStderr();
  try {
    v->cancelarVenda(nullptr);
  } catch (const std::exception& e) {
    lido = e.what();
  }
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(lido.rfind(inutilizado + ", mas o banco de dados não gravou a inutilização", 0), 0u) << lido;
  std::vector<std::string> lidos = avisosContados_;
  lidos.push_back(lido);
  for (const std::string& t : lidos) {
    EXPECT_EQ(t.find("gravacao recusada"), std::string::npos) << "the engine's words go to the log: " << t;
    EXPECT_EQ(t.find("chave :"), std::string::npos) << t;
  }
  EXPECT_NE(log.find("gravacao recusada"), std::string::npos) << log;
  EXPECT_EQ(coluna("VEN_STATUS || ':' || VEN_NFCE_STATUS || ':' || VEN_NFCE_NSU", v->VEN_ID), "A:3:" + nsu);
  EXPECT_EQ(v->VEN_STATUS, "A");

  executar("drop trigger T_RECUSA_INUTILIZACAO");
  autoridade_.fila("/inu", retInutNFe);
  v->cancelarVenda(nullptr);
  EXPECT_EQ(coluna("VEN_STATUS || ':' || VEN_NFCE_STATUS || ':' || VEN_NFCE_NSU", v->VEN_ID), "C:102:" + nsu);
  EXPECT_EQ(v->textoDaResposta(), inutilizado + ".");
}

// The authority did not answer and the database did not store it either:
// the cashier reads both, and nothing is issued offline (a document on no
// row), nor is contingency announced.
TEST_F(DesfechoDoEnvio, NoAnswerTheDatabaseDidNotStoreIsNoRoadToContingency) {
  auto v = varejoAberto();
  servidor_.responderCom([this](const RequisicaoRecebida& r) {
    if (r.alvo == "/aut") return RespostaTeste{.status = 503, .corpo = "indisponível"};
    return autoridade_.responder(r);
  });
  executar("create exception E_SEM_RESPOSTA_RECUSADA 'gravacao recusada'");
  executar(
      "create trigger T_RECUSA_SEM_RESPOSTA for VENDAS active before update position 0 as begin if "
      "(new.VEN_NFCE_MSG containing 'erro no lugar da resposta') then exception E_SEM_RESPOSTA_RECUSADA; end");
  TelasGravadas telas;
  avisosContados_.clear();
  EXPECT_TRUE(pagarNaTelaDePagamento(*v, "30"));
  executar("drop trigger T_RECUSA_SEM_RESPOSTA");
  EXPECT_FALSE(v->desfechoDoEnvio().gravado);
  ASSERT_EQ(telas.mensagens.size(), 1u) << ::testing::PrintToString(telas.mensagens);
  EXPECT_NE(telas.mensagens[0].find("A SEFAZ não respondeu"), std::string::npos) << telas.mensagens[0];
  std::vector<std::string> lidos = telas.mensagens;
  lidos.insert(lidos.end(), avisosContados_.begin(), avisosContados_.end());
  semRecusaNemContingencia(lidos);
  EXPECT_EQ(coluna("VEN_STATUS || ':' || VEN_NFCE_STATUS", v->VEN_ID), "A:1");
}

// The one wording of each end, as every screen shows it, built from the end
// alone: a refusal names the authority's code; no answer names what happened
// and, only when it may, the contingency; a send that did not leave says
// nothing left, and a setting to correct that the sale waits for it; the end
// of a finished sale's offline NFC-e never says the sale is open.
TEST(TextoDoDesfecho, EachEndIsToldInTheShopsWords) {
  using sales::TCausaNaoEnvio;
  using sales::TDesfechoEnvio;
  using sales::TFimDoEnvio;
  using sales::TSeguimento;
  struct Caso {
    const char* nome;
    TDesfechoEnvio desfecho;
    TSeguimento seguimento;
    bool contingenciaCabe;
    std::vector<const char*> lido;
    std::vector<const char*> nunca;
  };
  const Caso casos[] = {
      {"a document refused",
       {.fim = TFimDoEnvio::Recusada, .codigo = 391, .motivo = "Rejeicao: cartao"},
       TSeguimento::Aberta,
       false,
       {"A SEFAZ rejeitou a NFC-e desta venda: 391 - Rejeicao: cartao", "Remover Pagamento"},
       {"contingência e"}},
      {"a time-out",
       {.fim = TFimDoEnvio::SemResposta, .texto = "A SEFAZ não respondeu: o servidor x não respondeu a tempo."},
       TSeguimento::Contingencia,
       true,
       {"não respondeu a tempo.\nA NFC-e desta venda será emitida em contingência"},
       {"rejeitou"}},
      {"a batch taken, still in processing",
       {.fim = TFimDoEnvio::SemResposta, .codigo = 105, .motivo = "Lote em processamento"},
       TSeguimento::Contingencia,
       false,
       {"A SEFAZ recebeu a NFC-e desta venda e ainda não disse se a autorizou (105 - Lote em processamento)",
        "Nada foi emitido em contingência"},
       {"rejeitou", "será emitida", "não foi gravada"}},
      {"the hold lost at a poll",
       {.fim = TFimDoEnvio::SemResposta,
        .causa = TCausaNaoEnvio::PosseDoPedido,
        .texto = "O pedido 1 está sendo finalizado no caixa Balcão."},
       TSeguimento::Contingencia,
       false,
       {"O pedido 1 está sendo finalizado no caixa Balcão.\nA NFC-e desta venda já tinha sido enviada"},
       {"rejeitou", "será emitida"}},
      {"the hold lost before the first call",
       {.fim = TFimDoEnvio::NaoEnviada,
        .causa = TCausaNaoEnvio::PosseDoPedido,
        .texto = "O pedido 1 está sendo finalizado no caixa Balcão."},
       TSeguimento::Contingencia,
       false,
       {"Balcão.\nNada foi enviado à SEFAZ nem emitido em contingência"},
       {"rejeitou", "será emitida"}},
      {"the database",
       {.fim = TFimDoEnvio::NaoEnviada,
        .causa = TCausaNaoEnvio::BancoDeDados,
        .texto = "O servidor de banco de dados não responde."},
       TSeguimento::Contingencia,
       false,
       {"Nada foi enviado à SEFAZ nem emitido em contingência"},
       {"será emitida"}},
      {"a card that could not sign, its text saying nothing left",
       {.fim = TFimDoEnvio::NaoEnviada,
        .causa = TCausaNaoEnvio::Conexao,
        .texto = "O cartão do certificado está bloqueado. Nada foi enviado."},
       TSeguimento::Contingencia,
       true,
       {"bloqueado. Nada foi enviado.\nA NFC-e desta venda será emitida em contingência"},
       {}},
      {"the authority unreached, the sale staying open",
       {.fim = TFimDoEnvio::NaoEnviada,
        .causa = TCausaNaoEnvio::Conexao,
        .texto = "O servidor da SEFAZ x não atendeu: nada foi enviado."},
       TSeguimento::Aberta,
       true,
       {"nada foi enviado.\nA venda continua aberta, com os pagamentos recebidos."},
       {"será emitida"}},
      {"a setting to correct",
       {.fim = TFimDoEnvio::NaoEnviada,
        .causa = TCausaNaoEnvio::Configuracao,
        .texto = "Endereço \"http://x/aut\" do serviço \"NfeAutorizacao\" recusado. Corrija o arquivo."},
       TSeguimento::Contingencia,
       false,
       {"Corrija o arquivo.\nNada foi enviado à SEFAZ nem emitido em contingência", "até que isso seja corrigido"},
       {"será emitida", "não respondeu"}},
      {"a finished sale's offline NFC-e without answer",
       {.fim = TFimDoEnvio::SemResposta, .texto = "A SEFAZ não respondeu a tempo."},
       TSeguimento::Finalizada,
       true,
       {"A SEFAZ não respondeu a tempo.\nA NFC-e continua aguardando a resposta"},
       {"venda continua aberta", "será emitida"}},
      {"a finished sale's offline NFC-e taken",
       {.fim = TFimDoEnvio::SemResposta, .codigo = 103, .motivo = "Lote recebido com sucesso"},
       TSeguimento::Finalizada,
       false,
       {"A SEFAZ recebeu a NFC-e desta venda e ainda não disse se a autorizou (103 - Lote recebido com sucesso)"},
       {"venda continua aberta", "será emitida"}},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    const std::string texto = sales::textoDoDesfecho(caso.desfecho, caso.seguimento);
    for (const char* parte : caso.lido) EXPECT_NE(texto.find(parte), std::string::npos) << parte << "\n" << texto;
    for (const char* parte : caso.nunca) EXPECT_EQ(texto.find(parte), std::string::npos) << parte << "\n" << texto;
    EXPECT_EQ(caso.desfecho.contingenciaCabe(), caso.contingenciaCabe);
  }
}

}  // namespace
}  // namespace talvora::fiscal::teste
