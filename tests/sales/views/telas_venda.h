// The sale screens' tests: the sale's database (station, cash method, scripted
// fiscal integration) with a retail shop's settings, a card method, the
// station's printer listening on loopback, the user "USER" logged in, and
// every dialog, question and error box of the screens recorded in one log.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "escpos/pos_printer.h"
#include "platform/show_message.h"
#include "registry/controller_brivel.h"
#include "registry/model_usuario.h"
#include "sales/model_controle_caixa.h"
#include "sales/servidor_impressao.h"
#include "sales/tickets_40col.h"
#include "tests/escpos/fakes.h"
#include "tests/sales/venda_banco.h"
#include "ui/avisos_telas.h"

namespace talvora::sales::teste {

class TelasVenda : public BancoVenda {
 protected:
  void SetUp() override {
    BancoVenda::SetUp();
    executar("update CONFIGURACOES set RAMO_ATUACAO = 'V', TAXA_SERVICO = 0");
    // The methods of the first data would come before the test's own.
    executar("delete from FORMA_PAGTO where PGTO_ID <> 91");
    executar(
        "insert into FORMA_PAGTO (PGTO_ID, PGTO_NOME, PGTO_ESPECIE_NFCE, PGTO_INTEGRADO, PGTO_CNPJ, PGTO_BANDEIRA) "
        "values (92, 'Cartão', 2, 1, '01425787000104', 1)");
    executar("insert into FORMA_PAGTO (PGTO_ID, PGTO_NOME, PGTO_ESPECIE_NFCE) values (93, 'Débito', 3)");
    executar(
        "insert into IMPRESSORAS (IMP_ID, IMP_NOME, IMP_LINGUAGEM, IMP_PORTA, IMP_COLUNAS, IMP_ABREGAVETA) values "
        "(61, 'Caixa', 1, '" +
        impressora_.Porta() + "', 40, 1)");
    executar("update CAIXA set IMPRESSORA = 61");
    tempo_.esperaRealMs = escpos::testing::TempoFalso::kEsperaResposta;  // the fake printer confirms from its thread
    TControllerServidorImpressao::setFabricaPosPrinter([this] {
      auto p = std::make_unique<escpos::TOrvaPosPrinter>();
      p->Device().Tempo = tempo_.relogio();
      return p;
    });
    reciboAnterior_ = setFabricaPrinterVendaNaoFiscal([this] {
      struct Gravador : TPrinter40col_VendaNaoFiscal {
        explicit Gravador(TelasVenda& t) : t_(t) {}
        bool impressaoVendaNaoFiscal(const TModelVenda& v, int imp) override {
          t_.log_.push_back("recibo:" + std::to_string(v.VEN_ID) + ":" + std::to_string(imp));
          return t_.reciboReal_ ? TPrinter40col_VendaNaoFiscal::impressaoVendaNaoFiscal(v, imp) : false;
        }
        TelasVenda& t_;
      };
      return std::make_unique<Gravador>(*this);
    });
    executar("update PERFIL_ACESSO set CANCELAR_VENDA = '1111', REFORCO_CAIXA = '1111', SANGRIA_CAIXA = '1111'");
    app::TControllerBrivel::GetInstance().setUsuario(std::make_shared<app::TModelUsuario>(1));
    auto& d = app::avisosTelas();
    dialogosAnteriores_ = d;
    d.mensagem = [this](QWidget*, const QString& t) { log_.push_back("msg:" + t.toStdString()); };
    d.confirmacao = [this](QWidget*, const QString& t) {
      log_.push_back("?" + t.toStdString());
      if (respostas_.empty()) return true;
      const bool r = respostas_.front();
      respostas_.pop_front();
      return r;
    };
    caixaAnterior_ = SetShowMessageHandler([this](const std::string& t) { log_.push_back("box:" + t); });
  }
  void TearDown() override {
    SetShowMessageHandler(caixaAnterior_);
    app::avisosTelas() = dialogosAnteriores_;
    setFabricaPrinterVendaNaoFiscal(reciboAnterior_);
    TControllerServidorImpressao::setFabricaPosPrinter({});
    BancoVenda::TearDown();
  }

  static void configurar(const std::string& atribuicoes) { executar("update CONFIGURACOES set " + atribuicoes); }
  static void produtoVarejo(int id, const std::string& nome, double preco, const std::string& barras = "") {
    produto(id, nome, preco, 1);
    executar("update PRODUTO set PROD_COMPLEMENTO = 'N' where PROD_ID = " + std::to_string(id));
    if (!barras.empty())
      executar("update PRODUTO set PROD_BARRAS = '" + barras + "' where PROD_ID = " + std::to_string(id));
  }
  // A session opened through the program, in place of the one the fixture opened.
  static int abrirSessao() {
    executar("delete from CONTROLE_CAIXA");
    TModelControleCaixa cx;
    EXPECT_TRUE(cx.abrirCaixa(0));
    return cx.getControleCaixaID();
  }
  // Runs `acao` on the next modal window of type T once it is shown; any
  // other modal window that turns up instead is closed and counts as a failure.
  template <class T>
  static void quandoAbrir(std::function<void(T&)> acao, int tentativas = 50) {
    QTimer::singleShot(0, [acao, tentativas] {
      QWidget* modal = QApplication::activeModalWidget();
      if (auto* tela = qobject_cast<T*>(modal)) {
        acao(*tela);
        return;
      }
      if (auto* outra = qobject_cast<QDialog*>(modal)) {
        ADD_FAILURE() << "unexpected modal window " << outra->objectName().toStdString();
        outra->reject();
        return;
      }
      if (tentativas > 0)
        quandoAbrir<T>(acao, tentativas - 1);
      else
        ADD_FAILURE() << "no modal window of the expected kind";
    });
  }
  static std::string pagamentos() {
    return valor(
        "select coalesce(list(VEN_PG_VENDA || ':' || VEN_PG_FORMA || ':' || cast(VEN_PG_VALOR * 100 as integer) || "
        "':' || coalesce(VEN_PG_AUTORIZACAO, ''), ';'), '') from (select * from VENDAS_PGTOS order by VEN_PG_ID)");
  }
  static std::string vendas() {
    return valor(
        "select coalesce(list(VEN_ID || ':' || VEN_STATUS || ':' || VEN_NFCE_AMBIENTE, ';'), '') from (select * "
        "from VENDAS order by VEN_ID)");
  }

  std::vector<std::string> log_;
  std::deque<bool> respostas_;
  bool reciboReal_ = false;
  escpos::testing::TempoFalso tempo_;
  escpos::testing::ImpressoraTcpFalsa impressora_;

 private:
  app::AvisosTelas dialogosAnteriores_;
  TFabricaPrinterVendaNaoFiscal reciboAnterior_;
  ShowMessageHandler caixaAnterior_;
};

}  // namespace talvora::sales::teste
