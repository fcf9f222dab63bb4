// The sale's tests: the complete-schema database with a cash-register station,
// a payment method and the service charge, and a scripted fiscal integration
// in place of the tax authority.
#pragma once

#include <gtest/gtest.h>
#include <ibase.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/datetime.h"
#include "platform/host_info.h"
#include "registry/aviso.h"
#include "registry/controller_brivel.h"
#include "sales/estado_nfce.h"
#include "sales/integracao_fiscal.h"
#include "sales/model_consumo.h"
#include "sales/model_venda.h"
#include "tests/sales/banco_vendas.h"

namespace talvora::sales::teste {

// What the fake integration answers and what it was asked.
struct RoteiroOrva {
  int statusOnline = 100;
  std::string msgOnline = "Autorizado o uso da NF-e";
  std::string erroEnvio;  // thrown by the send (after the record is filled) when not empty
  int statusOffline = 711;
  std::vector<std::string> pendencias;  // what the shop's set-up lacks
  int statusCancelamento = 135;
  std::string motivoCancelamento = "Evento registrado e vinculado a NF-e";
  int objetos = 0;
  std::vector<std::string> chamadas;
  std::function<void()> aoEnviar;    // what happens elsewhere while the authority answers
  std::function<void()> aoCancelar;  // the same while it answers a cancellation
  std::vector<int> danfces;          // the sales whose DANFCE was printed
  // The send's document leaves under this key (stored before it goes) and,
  // with `semResposta`, the authority takes the batch and never answers (105).
  std::string chaveDoEnvio;
  bool semResposta = false;
  std::string erroConsulta;          // thrown by the consultation when not empty
  TDocumentoNFCeGuardado documento;  // what the station kept of the send
};

class OrvaFalso : public TControllerOrva {
 public:
  static constexpr const char* kChave = "26260312345678000190650010000000011000000010";

  explicit OrvaFalso(RoteiroOrva& r) : r_(r) {}
  void imprimirNFCe(TComponent*, TModelVenda& venda) override { r_.danfces.push_back(venda.VEN_ID); }
  bool createNFCe(TComponent*, TModelVenda& venda, TFormaEnvio forma) override {
    r_.chamadas.push_back(forma == TFormaEnvio::NORMAL ? "create NORMAL" : "create CONTINGENCIA");
    if (venda.VEN_NFCE_NSU == 0) venda.VEN_NFCE_NSU = 1;
    return true;
  }
  std::vector<std::string> pendenciasNFCe(TModelVenda&) override {
    r_.chamadas.push_back("conferir");
    return r_.pendencias;
  }
  std::string chaveNFCe() const override { return r_.chaveDoEnvio; }
  TDocumentoNFCeGuardado documentoDaNFCeGuardada(const std::string&) override { return r_.documento; }
  TRetornoSEFAZ& enviarNFCe(TModelVenda&, TFormaEnvio, TRetornoSEFAZ& ret) override {
    r_.chamadas.push_back("enviar");
    if (r_.aoEnviar) r_.aoEnviar();
    if (r_.semResposta) {
      ret = {1, r_.chaveDoEnvio, "", "261000000000017", 105, "Lote em processamento", Now()};
      ret.desfecho.fim = TFimDoEnvio::SemResposta;
      ret.desfecho.codigo = 105;
      ret.desfecho.motivo = "Lote em processamento";
      return ret;
    }
    // A protocol only for a document authorised or denied, as the authority gives it.
    const bool protocolo = r_.statusOnline == 100 || r_.statusOnline == 150 || isStatusNFCeDenegada(r_.statusOnline);
    ret = {1, kChave, protocolo ? "12626000000000042" : "", "261000000000017", r_.statusOnline, r_.msgOnline, Now()};
    if (!r_.erroEnvio.empty()) throw std::runtime_error(r_.erroEnvio);
    return ret;
  }
  TRetornoSEFAZ& enviarNFCeOFFline(TModelVenda&, TRetornoSEFAZ& ret) override {
    r_.chamadas.push_back("offline");
    if (r_.statusOffline == 711) {
      ret = {1, kChave, "", "", 711, "NFCe emitida em contingência!", Now()};
    } else {
      ret = {};
      ret.status = 0;
      app::avisar("Falha ao assinar");
    }
    return ret;
  }
  bool consultarNFCe(TComponent*, TModelVenda& v) override {
    r_.chamadas.push_back("consultar");
    if (!r_.erroConsulta.empty()) throw std::runtime_error(r_.erroConsulta);
    v._atualizaRetornaSefaz(v.VEN_NFCE_CHAVE, "12626000000000042", v.VEN_NFCE_RECIBO, 100, "Autorizado", v.VEN_DATA);
    return true;
  }
  bool cancelamentoNFCe(TComponent*, TModelVenda& v) override {
    r_.chamadas.push_back("cancelar");
    if (r_.aoCancelar) std::exchange(r_.aoCancelar, nullptr)();
    v._atualizaRetornaSefaz(v.VEN_NFCE_CHAVE, v.VEN_NFCE_PROTOCOLO, v.VEN_NFCE_RECIBO, r_.statusCancelamento,
                            r_.motivoCancelamento, Now());
    return true;
  }
  void inutilizarNFCe(TComponent*, TModelVenda& v) override {
    r_.chamadas.push_back("inutilizar");
    v.FProtocoloCancelamento = "12626000000000043";
    v._atualizaRetornaSefaz(v.VEN_NFCE_CHAVE, "", v.VEN_NFCE_RECIBO, 102, "Número inutilizado", Now());
  }

 private:
  RoteiroOrva& r_;
};

class BancoVenda : public BancoVendas {
 protected:
  void SetUp() override {
    BancoVendas::SetUp();
    escritaSemEspera(fb_.file());
    executar("delete from CONFIGURACOES");
    executar("insert into CONFIGURACOES (MODO_VENDA, RAMO_ATUACAO, TAXA_SERVICO) values ('N', 'R', 10)");
    executar("insert into CAIXA (NOMECX, SERIE, NSU, IPCAIXA) values ('Frente', 1, 0, 'PDV-VENDA')");
    caixa_ = std::stoi(valor("select max(ID) from CAIXA"));
    executar("insert into FORMA_PAGTO (PGTO_ID, PGTO_NOME, PGTO_ESPECIE_NFCE) values (91, 'Dinheiro', 0)");
    // The shop sells with its cash register open: a sale finished with none
    // would be counted by no closing, and is refused.
    executar(
        "insert into CONTROLE_CAIXA (CONT_STATUS, CONT_VLOR_REFORCO, CONT_VLOR_SANGRIA, CONT_DT_ABERTURA, "
        "CONT_HR_ABERTURA) values ('A', 0, 0, current_date, current_time)");
    produto(20, "RODIZIO", 80, 2);
    app::TControllerBrivel::DestroyInstance();
    app::TControllerBrivel::GetInstance(std::make_unique<FixedHostInfo>("PDV-VENDA", "10.9.9.7"));
    avisoAnterior_ = app::SetAvisoHandler(
        [this](const std::string& t, int segundos) { avisosContados_.push_back(t + "|" + std::to_string(segundos)); });
    orvaAnterior_ = SetFabricaControllerOrva([this] {
      ++roteiro_.objetos;
      return std::make_unique<OrvaFalso>(roteiro_);
    });
  }
  void TearDown() override {
    SetFabricaControllerOrva(orvaAnterior_);
    app::SetAvisoHandler(avisoAnterior_);
    app::TControllerBrivel::DestroyInstance();
    BancoVendas::TearDown();
  }

  // Commits of these tests need not wait for the disk: a killed process
  // loses nothing the system already holds, and a test run is no power cut.
  static void escritaSemEspera(const std::filesystem::path& arquivo) {
    ISC_STATUS_ARRAY st;
    isc_db_handle db = 0;
    const std::string caminho = arquivo.string();
    const char dpb[] = {
        isc_dpb_version1, isc_dpb_user_name, 6, 'S', 'Y', 'S', 'D', 'B', 'A', isc_dpb_force_write, 1, 0};
    isc_attach_database(st, 0, caminho.c_str(), &db, sizeof dpb, dpb);
    ASSERT_FALSE(st[0] == 1 && st[1]) << "attach";
    isc_detach_database(st, &db);
  }

  // A retail sale of 2 SUCO at 12.50 and 1 AGUA at 4.90 (29.90).
  std::unique_ptr<TModelVenda> varejo() const {
    auto v = TModelVenda::abrirVenda(TTipoVenda::VAREJO, caixa_);
    v->venderItemVarejo(7, "SUCO", 2, 12.5);
    v->venderItemVarejo(8, "AGUA", 1, 4.9);
    return v;
  }
  // A saved tab of table `mesa` with 2 SUCO and 1 PRATO DO DIA, loaded again.
  static std::unique_ptr<TModelConsumo> pedidoSalvo(int mesa) {
    TModelConsumo novo;
    novo.CON_MESA_FK = mesa;
    novo.addItensConsumo(7, 2);
    novo.addItensConsumo(9, 1);
    EXPECT_TRUE(novo.saveConsumo());
    return std::make_unique<TModelConsumo>(novo.CON_ID);
  }
  std::unique_ptr<TModelVenda> restaurante(TModelConsumo& pedido) const {
    auto v = TModelVenda::abrirVenda(TTipoVenda::CONSUMO, caixa_);
    v->CONSUMO = &pedido;
    v->totalizarVenda();
    return v;
  }
  // The order's sale as the payment screen of station `caixa` holds it.
  static std::unique_ptr<TModelVenda> abrir(TModelConsumo& pedido, int caixa) {
    auto v = TModelVenda::abrirVendaConsumo(pedido.CON_ID, caixa);
    v->CONSUMO = &pedido;
    v->totalizarVenda();
    return v;
  }
  // A cash payment of `valor` taken by the payment screen ("" when stored).
  static std::string registrar(TModelVenda& v, double valor) {
    TModelVendasPagamento p = pagamentoEmDinheiro(v, valor);
    return v.registrarPagamento(p);
  }
  // A payment row in cash as the payment screen builds it, and stores it.
  static TModelVendasPagamento pagamentoEmDinheiro(const TModelVenda& v, double valor) {
    TModelVendasPagamento p;
    p.VEN_PG_FORMA = 91;
    p.VEN_PG_VALOR = valor;
    if (v.VEN_TIPO == TTipoVenda::VAREJO)
      p.VEN_PG_VENDA = v.VEN_ID;
    else
      p.VEN_PG_CONSUMO = v.CONSUMO ? v.CONSUMO->CON_ID : v.VEN_CONSUMO;
    return p;
  }
  static void pagar(const TModelVenda& v, double valor) { EXPECT_TRUE(pagamentoEmDinheiro(v, valor)._insert()); }
  static std::string coluna(const TModelVenda& v, const std::string& c) {
    return valor("select " + c + " from VENDAS where VEN_ID = " + std::to_string(v.VEN_ID));
  }
  // Lines of ITEM_VENDA as "sale:product:quantity:status" in key order.
  static std::string linhasVenda() {
    return valor(
        "select coalesce(list(ITE_VEN_FK || ':' || ITE_PROD_FK || ':' || cast(ITE_VEN_QTD as integer) || ':' || "
        "ITE_VEN_STATUS, ';'), '') from (select * from ITEM_VENDA order by ITE_VEN_ID)");
  }
  // Everything a sale's writes touch, to compare before and after.
  static std::string estadoBanco() {
    return valor(
               "select coalesce(list(VEN_ID || ':' || VEN_STATUS || ':' || VEN_NFCE_AMBIENTE || ':' || "
               "coalesce(VEN_NFCE_STATUS, '') || ':' || coalesce(VEN_NFCE_CHAVE, ''), ';'), '') from (select * from "
               "VENDAS order by VEN_ID)") +
           " | " + linhasVenda() + " | " + movimentos() + " | " + pedidos() + " | " +
           valor("select coalesce(list(ITE_CON_FK || ':' || ITE_CON_STATUS, ';'), '') from ITEM_CONSUMO") + " | " +
           valor("select count(*) from PRODUTO where PROD_DT_ULT_VENDA is not null") + " | " +
           valor("select coalesce(sum(VEN_PG_VALOR), 0) from VENDAS_PGTOS");
  }

  int caixa_ = 0;
  RoteiroOrva roteiro_;
  std::vector<std::string> avisosContados_;
  app::AvisoHandler avisoAnterior_;
  TFabricaControllerOrva orvaAnterior_;
};

}  // namespace talvora::sales::teste
