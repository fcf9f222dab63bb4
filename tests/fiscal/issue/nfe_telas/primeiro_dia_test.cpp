// A shop's first day through the program's own screens, as the README walks
// it, from an empty Talvora folder: the program's own first start (the
// settings file it writes, "Criar banco de dados."), the login, the rights,
// the station, the company and its fiscal settings, a product with its tax
// rule, NCM code and group made from the product form's menu, the cash
// register opened, a retail sale paid by card and in cash with change, its
// NFC-e authorised by the HTTPS test authority in homologation, the sale list
// and the cash closing with its report.
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QtTest/QTest>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/controller_views.h"
#include "app/inicializacao.h"
#include "app/proposta_pdf.h"
#include "app/sessao_programa.h"
#include "app/view_login.h"
#include "app/view_manutencao_db.h"
#include "fiscal/issue/views/view_config_nfe.h"
#include "tests/app/servidor_http_teste.h"
#include "registry/controller_brivel.h"
#include "registry/model_usuario.h"
#include "app/view_principal.h"
#include "fiscal/issue/controller_orva.h"
#include "fiscal/services/orva_nfe.h"
#include "fiscal/services/web_services.h"
#include "platform/datetime.h"
#include "platform/host_info.h"
#include "platform/report/report_output.h"
#include "sales/tickets_40col.h"
#include "sales/views/relatorios_estoque_caixa.h"
#include "sales/views/edit_calculadora.h"
#include "sales/views/view_caixa_varejo.h"
#include "sales/views/view_controle_caixa.h"
#include "sales/views/view_pagamento_pdv.h"
#include "tests/app/assistente/banco_assistente.h"
#include "tests/app/inicio/inicio_teste.h"
#include "tests/fiscal/document/nfe_teste.h"
#include "tests/fiscal/services/autoridade_teste.h"
#include "tests/fiscal/services/servidor_https_teste.h"
#include "tests/fiscal/services/test_certificates.h"
#include "tests/platform/report/report_fixtures.h"

namespace talvora::fiscal::teste_telas {
namespace {

using talvora::testing::quandoModal;
using namespace talvora::fiscal::teste;

constexpr const char* kCSCPrimeiroDia = "0123456789ABCDEF0123456789ABCDEF0123";

// The DANFCE of the day, as the receipt printer would get it.
class DanfceDoDia : public TOrvaNFeDANFEClass {
 public:
  static inline std::vector<std::string> impressos;
  std::string ClassName() const override { return "DanfceDoDia"; }
  void ImprimirDANFE(const TNFe* NFE = nullptr) override {
    const TNFe& nfe = NFE ? *NFE : OrvaNFe()->NotasFiscais().Items(0).NFe();
    impressos.push_back(std::to_string(nfe.Ide.nNF) + " protocolo " + nfe.procNFe.nProt);
  }
};

// With TALVORA_CAPTURAS naming a folder, each step's screen is saved there
// (scripts/screenshots.sh) as <size>-dia-<step>.png.
void capturar(const char* passo) { talvora::testing::capturarJanelas(std::string("dia-") + passo); }

// The certificate file the shop picks with "..." on the fiscal settings.
struct CertificadoDaLoja : ISeletorArquivos {
  QString pasta(QWidget*, const QString&) override { return {}; }
  QString arquivo(QWidget*, const QString&) override {
    return QString::fromStdString((talvora::testing::certificadosDeTeste() / "empresa.pfx").string());
  }
};

class PrimeiroDia : public app::teste::BancoAssistente {
 protected:
  void SetUp() override {
    // An empty Talvora folder: the program's first start readies it.
    oldMsg_ = SetShowMessageHandler([this](const std::string& m) { mensagens_.push_back(m); });
    oldAviso_ = app::SetAvisoHandler([this](const std::string& m) { avisos_.push_back(m); });
    relogio_ = std::make_unique<FixedClock>(EncodeDateTime(2026, 3, 4, 10, 20, 30));
    seletorAnterior_ = SetSeletorArquivos(std::make_shared<CertificadoDaLoja>());
    // What the program installs after its start-up.
    app::registrarAbridores();
    app::instalarPropostaPdf();
    sales::instalarTicketsControleCaixa();
    sales::instalarRelatorioFechamentoCX();
    instalarControllerOrva();
    fabricasAnteriores_ = SetFabricasDANFE({nullptr, [] { return std::make_unique<DanfceDoDia>(); }});
    DanfceDoDia::impressos.clear();
    saidaAnterior_ = sales::setSaidaRelatorios(
        [this] { return std::make_unique<report::PdfOutput>(pasta_ / ("relatorio-" + std::to_string(++relatorios_) + ".pdf")); });

    // The authority of the shop's state, on the HTTPS test server, with its CA.
    servidor_.limpar();
    servidor_.responderCom([this](const RequisicaoRecebida& r) {
      if (r.alvo == "/aut") {
        chaveEnviada_ = chaveDoPedido(r);
        digestEnviado_ = digestDoPedido(r);
        corpoEnviado_ = r.corpo;
      }
      return autoridade_.responder(r);
    });
    ajusteAnterior_ = SetAjusteOrva([this](TOrvaNFe& orva) {
      TConfiguracoesNFe& c = orva.Configuracoes();
      c.WebServices().setArquivoCertificadosCA(talvora::testing::arquivoCAServidor().string());
      c.WebServices().setParams("[NFCe_SP_H]\nNfeAutorizacao_4.00=" + servidor_.url("/aut") +
                                "\nNfeRetAutorizacao_4.00=" + servidor_.url("/ret") +
                                "\nNfeConsultaProtocolo_4.00=" + servidor_.url("/sit") +
                                "\nRecepcaoEvento_1.00=" + servidor_.url("/eve") +
                                "\nURL-QRCode=https://nfce.sp.example/qrcode"
                                "\nURL-ConsultaNFCe=https://nfce.sp.example/consulta\n");
      c.WebServices().setTimeOut(5000);
      auto ws = std::make_unique<TWebServices>(orva);
      ws->SetDormir([](unsigned) {});
      orva.SetWebServices(std::move(ws));
    });
    autoridade_.fila("/aut", [](const RequisicaoRecebida& r) {
      return retEnviNFe(104, protocolo(chaveDoPedido(r), digestDoPedido(r)));
    });
  }
  void TearDown() override {
    EXPECT_EQ(autoridade_.problemas(), std::vector<std::string>{});
    SetAjusteOrva(ajusteAnterior_);
    SetSeletorArquivos(seletorAnterior_);
    report::SetPropostaPdf(nullptr);
    sales::setSaidaRelatorios(saidaAnterior_);
    SetFabricasDANFE(fabricasAnteriores_);
    app::TControllerBrivel::DestroyInstance();
    relogio_.reset();
    BancoAssistente::TearDown();
  }

  // The program as it starts: this computer's name and address fixed, no
  // published version to fetch.
  bool iniciar(app::TviewPrincipal& principal) {
    app::reiniciarEstadoLogin();
    app::ServicosInicio s = app::servicosDoPrograma();
    s.criarSessao = [] { app::TControllerBrivel::GetInstance(std::make_unique<FixedHostInfo>("CAIXA-LOJA", "10.1.1.9")); };
    s.host = std::make_shared<FixedHostInfo>("CAIXA-LOJA", "10.1.1.9");
    s.suporte.servidorVersao = talvora::testing::enderecoSemServidor();
    s.arquivoVersaoLocal = home_.path() / "configs.json";
    app::TelasInicioQt telas(&principal, app::novoAssistentePrograma, app::definirUsuarioSessao);
    return principal.iniciar(telas, s);
  }

  template <class T = QWidget>
  static T* filho(QWidget* tela, const char* nome) {
    T* w = tela->findChild<T*>(nome);
    EXPECT_NE(w, nullptr) << nome;
    return w;
  }
  static void clicar(QWidget* tela, const char* botao) {
    QTest::mouseClick(filho<QAbstractButton>(tela, botao), Qt::LeftButton);
  }
  static void escrever(QWidget* tela, const char* campo, const QString& texto) { escrever(filho<QLineEdit>(tela, campo), texto); }
  static void escrever(QLineEdit* e, const QString& texto) { talvora::testing::digitar(e, texto); }
  static void escolher(QWidget* tela, const char* lista, const QString& texto) {
    auto* c = filho<QComboBox>(tela, lista);
    const int i = c->findText(texto);
    EXPECT_GE(i, 0) << lista << ": " << texto.toStdString();
    c->setCurrentIndex(i);
  }
  // A registry screen of the product form's menu: a new row with `campos`.
  static void cadastroDoMenu(QWidget* produto, const char* entrada, const char* classe,
                             std::function<void(QWidget*)> preencher) {
    bool aberta = false;
    quandoModal(classe, [&](QWidget* t) {
      aberta = true;
      clicar(t, "btnInserir");
      preencher(t);
      clicar(t, "btnGravar");
      t->close();
    });
    clicar(produto, entrada);
    EXPECT_TRUE(aberta) << entrada;
  }
  // The key goes where the focus is, as a user's would.
  static void tecla(QWidget* janela, Qt::Key k) {
    if (!QApplication::focusWidget()) {
      QApplication::setActiveWindow(janela);
      QApplication::processEvents();
    }
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : janela, k);
  }
  // The row of the grid whose first column reads `texto` (-1 when none).
  static int linhaDe(QTableView* grade, const QString& texto) {
    for (int r = 0; r < grade->model()->rowCount(); ++r)
      if (grade->model()->index(r, 0).data().toString() == texto) return r;
    return -1;
  }

  talvora::testing::TempDir pasta_;
  FusoDeBrasilia fuso_;
  std::unique_ptr<FixedClock> relogio_;
  talvora::testing::AvisosGravados dialogos_;
  talvora::testing::TimersImediatos timers_;  // the counting-down notices close at once
  talvora::testing::ServidorHttpsTeste& servidor_ = talvora::testing::servidorHttps();
  Autoridade autoridade_;
  std::string chaveEnviada_, digestEnviado_, corpoEnviado_;
  int relatorios_ = 0;
  TAjusteOrva ajusteAnterior_;
  TFabricasDANFE fabricasAnteriores_;
  sales::TFabricaSaidaRelatorio saidaAnterior_;
  std::shared_ptr<ISeletorArquivos> seletorAnterior_;
};

TEST_F(PrimeiroDia, RightsStationProductSaleWithChangeNFCeInHomologationAndClosing) {
  // The program started by itself on an empty Talvora folder: no database yet,
  // so the assistant opens; "Criar banco de dados." → "SIM", and the program ends.
  ASSERT_TRUE(std::filesystem::is_empty(home_.path()));
  {
    app::TviewPrincipal primeira;
    quandoModal("talvora::app::TviewAtualizaBanco", [&](QWidget* w) {
      capturar("00-assistente");
      clicar(w, "btnAcao");
    });
    EXPECT_FALSE(iniciar(primeira));
  }
  ASSERT_EQ(dialogos_.mensagens.size(), 2) << dialogos_.mensagens.join("; ").toStdString();
  EXPECT_EQ(dialogos_.mensagens[0].section('\n', 0, 0), app::kErroConexao);
  EXPECT_EQ(dialogos_.mensagens[1], app::kProcessoConcluido);
  app::TControllerBrivel::DestroyInstance();
  persistence::fecharConexao();
  dialogos_.mensagens.clear();

  // Started again: the login, "USER" with "947".
  app::TviewPrincipal principal;
  quandoModal("talvora::app::TviewLogin", [&](QWidget* login) {
    escolher(login, "cxLookupComboBox1", "USER");
    QTest::keyClicks(filho<QLineEdit>(login, "cxTextEdit1"), "947");
    clicar(login, "cxButton1");
  });
  ASSERT_TRUE(iniciar(principal));
  principal.mostrarMaximizada();
  QApplication::processEvents();
  capturar("01-principal");
  EXPECT_EQ(valor("select list(DESCRICAO) from PERFIL_ACESSO"), "Admin");

  // Before the rights, only the profile editor opens.
  principal.acao("Cadastro de Caixa")->trigger();
  EXPECT_EQ(dialogos_.mensagens, QStringList{"Acesso não permitido!"});
  dialogos_.mensagens.clear();

  // "Configurações" → "Perfil de Acesso" → "Admin" → "Alterar[F3]" → "Autorizar todos" → "Gravar[F5]".
  quandoModal("talvora::app::TviewPerfilAcesso", [&](QWidget* t) {
    clicar(t, "btnAlterar");
    EXPECT_EQ(filho<QLineEdit>(t, "cxTextEdit1")->text(), "Admin");
    clicar(t, "lblAutorizarTodos");
    capturar("02-perfil-autorizar-todos");
    clicar(t, "btnGravar");
    t->close();
  });
  principal.acao("Perfil de Acesso")->trigger();
  EXPECT_EQ(valor("select DESCRICAO || ':' || CAIXA || ':' || PRODUTO || ':' || VENDA_VAREJO from PERFIL_ACESSO"),
            "Admin:1111:1111:1111");

  // "Cadastros" → "Cadastro de Caixa": this computer, series 0 (homologation).
  quandoModal("talvora::app::TviewCaixa", [&](QWidget* t) {
    clicar(t, "btnInserir");
    escrever(t, "NOMECX", "CAIXA 1");
    escrever(t, "SERIE", "0");
    escrever(t, "NSU", "0");
    escrever(t, "IPCAIXA", "CAIXA-LOJA");
    capturar("03-caixa");
    clicar(t, "btnGravar");
    t->close();
  });
  principal.acao("Cadastro de Caixa")->trigger();
  EXPECT_EQ(valor("select NOMECX || ':' || SERIE || ':' || NSU || ':' || IPCAIXA from CAIXA"), "CAIXA 1:0:0:CAIXA-LOJA");
  EXPECT_TRUE(app::TControllerBrivel::GetInstance().isCaixa());

  // "Cadastros" → "Empresa": a new database has no company row, so "Inserir[F2]".
  quandoModal("talvora::app::TviewEmpresa", [&](QWidget* t) {
    clicar(t, "btnAlterar");
    EXPECT_EQ(dialogos_.mensagens, QStringList{app::kNadaParaAlterar});
    dialogos_.mensagens.clear();
    clicar(t, "btnInserir");
    const std::pair<const char*, const char*> campos[] = {
        {"CNPJCPF", "11222333000181"}, {"IE", "111111111111"},       {"RAZAO", "MERCADINHO EXEMPLO LTDA"},
        {"FANTASIA", "MERCADINHO"},    {"FONE", "1133334444"},       {"CEP", "01001000"},
        {"LOGRADOURO", "RUA DAS FLORES"}, {"NUMERO", "7"},           {"BAIRRO", "CENTRO"},
        {"CSCID", "000001"},           {"TOKEN", kCSCPrimeiroDia}};
    for (const auto& [campo, texto] : campos) escrever(t, campo, texto);
    escolher(t, "cbEstado", "SP");
    escolher(t, "cbMunicipio", "SÃO PAULO");
    filho<QComboBox>(t, "CRT")->setCurrentIndex(0);
    capturar("03b-empresa");
    clicar(t, "btnGravar");
    t->close();
  });
  principal.acao("Empresa")->trigger();
  EXPECT_EQ(valor("select CNPJCPF || ':' || UF || ':' || CODMUNICIPIO || ':' || CSCID from EMPRESA"),
            "11222333000181:SP:3550308:000001");

  // "Configurações" → "Config NFe/NFCe": "Inserir[F2]" → "SIM", the certificate, its password, "Certificado A1".
  quandoModal("talvora::fiscal::TviewConfigNFE", [&](QWidget* t) {
    clicar(t, "btnInserir");
    clicar(t, "btCertificado");
    escrever(t, "CERTSENHA", "1234");
    EXPECT_EQ(filho<QComboBox>(t, "TIPO_CERTIFICADO")->currentText(), "Certificado A1");
    EXPECT_EQ(filho<QComboBox>(t, "VERSAOLAYOUT")->currentText(), "Versão 4.0");
    EXPECT_EQ(filho<QComboBox>(t, "NFE_AMBIENTE")->currentText(), "Homologação");
    capturar("03c-config-nfe");
    clicar(t, "btnGravar");
    t->close();
  });
  principal.acao("Config NFe/NFCe")->trigger();
  EXPECT_EQ(valor("select TIPO_CERTIFICADO || ':' || VERSAOLAYOUT || ':' || NFE_AMBIENTE || ':' || "
                  "coalesce(PATHARQSCHEMAS, '') || ':' || PATHARQNFE from CONFIGNFE"),
            "0:3:1::" + (home_.path() / "ArquivosXML" / "NFe").string());
  EXPECT_TRUE(dialogos_.mensagens.isEmpty()) << dialogos_.mensagens.join("; ").toStdString();

  // "Cadastros" → "Cadastro de Produto": the tax rule, NCM code and group from its ☰ menu, then the product.
  quandoModal("talvora::app::TviewProduto", [&](QWidget* t) {
    clicar(t, "btnMenu");
    capturar("04-produto-menu");
    cadastroDoMenu(t, "mnTributacao", "talvora::app::TviewTributacao", [&](QWidget* c) {
      escrever(c, "TRIB_NOME", "SIMPLES 102");
      escrever(c, "TRIB_CFOP", "5102");
      filho<QComboBox>(c, "TRIB_CST_ORIG")->setCurrentIndex(0);
      filho<QComboBox>(c, "TRIB_CST")->setCurrentIndex(0);
      filho<QComboBox>(c, "TRIB_CSOSN")->setCurrentIndex(2);
      capturar("05-tributacao");
    });
    cadastroDoMenu(t, "mnNCM", "talvora::app::TviewNCM", [&](QWidget* c) {
      escrever(c, "NCM_CODIGO", "21069090");
      escrever(c, "NCM_DESCRICAO", "PREPARACOES ALIMENTICIAS");
    });
    cadastroDoMenu(t, "mnGrupos", "talvora::app::TviewGrupos",
                   [&](QWidget* c) { escrever(c, "GRP_NOME", "MERCEARIA"); });
    clicar(t, "btnInserir");
    escrever(t, "PROD_NOME", "BISCOITO");
    escrever(t, "PROD_BARRAS", "7891234567895");
    escrever(t, "PROD_CUSTO", "8,00");
    escrever(t, "PROD_PRECO", "12,50");
    escolher(t, "cbUnidade", "UNIDADE");
    escolher(t, "cbGrupo", "MERCEARIA");
    escolher(t, "cbICMS", "SIMPLES 102");
    escolher(t, "cbPIS", "PIS ISENTO");
    escolher(t, "cbCOFINS", "COFINS ISENTO");
    escolher(t, "cbNCM", "21069090 - PREPARACOES ALIMENTICIAS");
    capturar("06-produto");
    clicar(t, "btnGravar");
    t->close();
  });
  principal.acao("Cadastro de Produto")->trigger();
  const std::string produto = valor("select PROD_ID from PRODUTO where PROD_NOME = 'BISCOITO'");
  EXPECT_EQ(valor("select PROD_NCM || ':' || cast(PROD_PRECO as numeric(15, 2)) || ':' || PROD_STATUS || ':' || T.TRIB_CFOP || ':' || "
                  "G.GRP_NOME from PRODUTO join TRIBUTACAO T on T.TRIB_ID = PROD_IMP_EST_PK join GRUPOS G on "
                  "G.GRP_ID = PROD_GRUPO_PK where PROD_ID = " + produto),
            "21069090:12.50:1:5102:MERCEARIA");
  EXPECT_TRUE(dialogos_.mensagens.isEmpty()) << dialogos_.mensagens.join("; ").toStdString();

  // "Vendas" → "Venda Varejo": the opening asks the cash in the drawer, then the checkout.
  std::string falta, listaVendas;
  const auto checkout = [&](QWidget* w) {
    auto* t = static_cast<sales::TviewCaixaVarejo*>(w);
    QApplication::setActiveWindow(t);
    t->campoCodigo()->setFocus();
    QTest::keyClicks(t->campoCodigo(), QString("2*") + QString::fromStdString(produto));
    tecla(t, Qt::Key_Return);
    ASSERT_NE(t->venda(), nullptr);
    capturar("08-venda");

    // F5: the payment screen opens non-fiscal; F1 turns it fiscal. Card 10,00, then 20,00 in cash.
    quandoModal("talvora::sales::TviewPagamentoPDV", [&](QWidget* w2) {
      auto* p = static_cast<sales::TviewPagamentoPDV*>(w2);
      EXPECT_EQ(p->windowTitle(), "Fechamento PDV - Não Fiscal");
      capturar("09-pagamento-nao-fiscal");
      QTest::keyClick(p->campoValor(), Qt::Key_F1);
      EXPECT_EQ(p->windowTitle(), "Fechamento PDV");
      auto* formas = filho<QTableView>(p, "gridFormas");
      auto pagar = [&](const char* forma, const char* valorPago) {
        const int linha = linhaDe(formas, forma);
        ASSERT_GE(linha, 0) << forma;
        p->selecionarForma(linha);
        p->campoValor()->setFocus();
        p->campoValor()->selectAll();
        QTest::keyClicks(p->campoValor(), valorPago);
        QTest::mouseClick(filho<QPushButton>(p, "btnAdicionarPagamento"), Qt::LeftButton);
      };
      // The first data's card method is a stand-alone card machine: no code is asked.
      pagar("CARTAO CREDITO", "10");
      falta = filho<QLabel>(p, "lblFaltaPagar")->text().toStdString();
      capturar("11-pagamento-cartao");
      pagar("DINHEIRO", "20");
    });
    tecla(t, Qt::Key_F5);
    EXPECT_EQ(t->venda(), nullptr) << "the sale is finished";
    capturar("12-venda-concluida");

    // F12: the sale list shows the sale.
    quandoModal("talvora::sales::TViewListaVendas", [&](QWidget* l) {
      auto* grade = filho<QTableView>(l, "gridVendas");
      listaVendas = std::to_string(grade->model()->rowCount()) + ":" +
                    grade->model()->index(0, 0).data().toString().toStdString();
      capturar("13-lista-vendas");
      l->close();
    });
    tecla(t, Qt::Key_F12);

    // F11: the closing with the amount counted; the checkout closes with the session.
    quandoModal("talvora::sales::TviewControleCaixa", [&](QWidget* c) {
      escrever(static_cast<sales::TviewControleCaixa*>(c)->campoValor(), "120");
      capturar("14-fechamento-caixa");
      clicar(c, "btnFecharCaixa");
    });
    tecla(t, Qt::Key_F11);
  };
  quandoModal("talvora::sales::TviewControleCaixa", [&](QWidget* t) {
    escrever(static_cast<sales::TviewControleCaixa*>(t)->campoValor(), "100");
    capturar("07-abertura-caixa");
    quandoModal("talvora::sales::TviewCaixaVarejo", checkout);  // once the cash register is open
    clicar(t, "btnAbrirCaixa");
  });
  principal.acao("Venda Varejo")->trigger();

  ASSERT_EQ(contar("VENDAS"), 1) << dialogos_.mensagens.join("; ").toStdString();
  const std::string v = valor("select VEN_ID from VENDAS");
  EXPECT_EQ(falta, "15,00");
  // The sale: two at 12,50, fiscal, its NFC-e number 1 of series 0 authorised in homologation.
  EXPECT_EQ(valor("select VEN_STATUS || ':' || cast(VEN_TOTAL as numeric(15, 2)) || ':' || VEN_NFCE_STATUS || ':' || VEN_NFCE_NSU || ':' || "
                  "VEN_NFCE_AMBIENTE || ':' || VEN_NFCE_PROTOCOLO from VENDAS where VEN_ID = " + v),
            "F:25.00:100:1:1:13526000000000001");
  EXPECT_EQ(valor("select VEN_NFCE_CHAVE from VENDAS where VEN_ID = " + v), chaveEnviada_);
  EXPECT_NE(corpoEnviado_.find("<tpAmb>2</tpAmb>"), std::string::npos) << "sent in homologation";
  // The document declares the card's 10,00, the 20,00 of cash handed over and
  // the 5,00 of change, as the stored payments hold them.
  // The card goes as not integrated, which the authorities accept.
  for (const char* pago : {"<tPag>03</tPag><vPag>10.00</vPag><card><tpIntegra>2</tpIntegra></card>",
                           "<tPag>01</tPag><vPag>20.00</vPag>", "<vTroco>5.00</vTroco>", "<vNF>25.00</vNF>"})
    EXPECT_NE(corpoEnviado_.find(pago), std::string::npos) << pago;
  EXPECT_EQ(valor("select NSU from CAIXA"), "1");
  EXPECT_EQ(DanfceDoDia::impressos, std::vector<std::string>{"1 protocolo 13526000000000001"});
  // Its payments and the change.
  EXPECT_EQ(valor("select list(F.PGTO_NOME || '=' || cast(P.VEN_PG_VALOR as numeric(15, 2)) || '/' || coalesce(P.VEN_PG_AUTORIZACAO, ''), "
                  "';') from (select * from VENDAS_PGTOS order by VEN_PG_ID) P join FORMA_PAGTO F on "
                  "F.PGTO_ID = P.VEN_PG_FORMA where P.VEN_PG_VENDA = " + v),
            "CARTAO CREDITO=10.00/;DINHEIRO=20.00/");
  EXPECT_TRUE(dialogos_.mensagens.contains("TROCO  R$ 5,00") ||
              std::find(avisos_.begin(), avisos_.end(), "TROCO  R$ 5,00") != avisos_.end())
      << dialogos_.mensagens.join("; ").toStdString();
  // The stock went down by the two sold.
  EXPECT_EQ(valor("select sum(QTD_MOV) from MOVIMENTACAO_ESTOQUE where PRODUTO = " + produto), "-2");
  EXPECT_EQ(listaVendas, "1:" + v);
  // The closing: 100,00 at the opening and 25,00 sold make 125,00 calculated; 120,00 declared is 5,00 short.
  EXPECT_EQ(valor("select CONT_STATUS || ':' || cast(CONT_VLOR_REFORCO as numeric(15, 2)) || ':' || "
                  "cast(CONT_VLOR_BRUTO as numeric(15, 2)) || ':' || cast(CONT_VLOR_CALCULADO as numeric(15, 2)) || "
                  "':' || cast(CONT_VLOR_DECLARADO as numeric(15, 2)) || ':' || "
                  "cast(CONT_VLOR_DIFERENCA as numeric(15, 2)) from CONTROLE_CAIXA"),
            "F:100.00:25.00:125.00:120.00:5.00");
  ASSERT_EQ(relatorios_, 1) << "the closing report";
  const std::string relatorio = report::testing::pdfText(pasta_ / "relatorio-1.pdf");
  EXPECT_NE(relatorio.find("CARTAO CREDITO"), std::string::npos) << relatorio;
  EXPECT_NE(relatorio.find("DINHEIRO"), std::string::npos) << relatorio;
}

}  // namespace
}  // namespace talvora::fiscal::teste_telas
