// The NFC-e of a sale: the document built from the sale and the shop's rows,
// checked against a golden file and the authority's schema, then the whole
// road through the real fiscal component to the HTTPS test authority: online
// authorisation, offline contingency and its resend, query and cancellation.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QPushButton>
#include <QLabel>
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
#include "sales/views/edit_calculadora.h"
#include "sales/views/view_caixa_varejo.h"
#include "sales/views/view_lista_vendas.h"
#include "sales/views/view_pagamento_pdv.h"
#include "sales/servidor_impressao.h"
#include "tests/escpos/fakes.h"
#include "tests/fiscal/document/nfe_teste.h"
#include "tests/fiscal/issue/layouts/raster_teste.h"
#include "tests/fiscal/services/autoridade_teste.h"
#include "tests/fiscal/services/mensagem_de.h"
#include "tests/fiscal/services/respostas_hostis.h"
#include "tests/fiscal/services/servidor_https_teste.h"
#include "tests/fiscal/services/test_certificates.h"
#include "tests/sales/venda_banco.h"
#include "tests/support/limites.h"
#include "tests/support/temp_dir.h"
#include "ui/avisos_telas.h"

#include "tests/fiscal/issue/nfce/nfce_venda_fixture.h"

namespace talvora::fiscal::teste {
namespace {

TEST_F(NFCeDaVenda, RetailSaleSpreadsTheDiscountInCentsAndDeclaresTheChange) {
  // The key's code is drawn at random: fixed here for the golden file.
  SetGeradorAleatorio([](long long) { return 70809010LL; });
  struct Restaurar {
    ~Restaurar() { SetGeradorAleatorio(nullptr); }
  } restaurar;
  auto venda = vendaComDescontoETroco();
  TControllerOrva c;
  ASSERT_TRUE(c.createNFCe(nullptr, *venda, TFormaEnvio::NORMAL));
  EXPECT_EQ(venda->VEN_NFCE_CNF, 70809010);
  NotaFiscal& nota = c.OrvaNFe1->NotasFiscais().Items(0);
  const std::string xml = nota.XML();
  std::vector<std::string> descontos;
  for (size_t p = xml.find("<vDesc>"); p != std::string::npos; p = xml.find("<vDesc>", p + 1))
    descontos.push_back(xml.substr(p + 7, xml.find('<', p + 7) - p - 7));
  // Three items, then the total.
  EXPECT_EQ(descontos, (std::vector<std::string>{"3.33", "3.33", "3.34", "10.00"}));
  EXPECT_EQ(textoEntre(xml, "vTroco"), "30.00");
  EXPECT_EQ(textoEntre(xml, "vNF"), "20.00");
  EXPECT_EQ(textoEntre(xml, "dhEmi"), "2026-03-04T10:20:30-03:00");
  EXPECT_EQ(textoEntre(xml, "tpAmb"), "1");
  EXPECT_EQ(venda->VEN_NFCE_NSU, 1);
  EXPECT_EQ(valor("select NSU from CAIXA where ID = " + std::to_string(caixa_)), "1");
  EXPECT_EQ(ImpressoraGravadora::impressos.size(), 0u);

  // Signed, the document is one the authority's schema accepts.
  c.OrvaNFe1->NotasFiscais().Assinar();
  talvora::testing::TempDir dir;
  const auto arquivo = dir.write("nfce.xml", nota.XMLAssinado());
  EXPECT_EQ(verificar("xmllint --noout --nonet --schema '" + std::string(TALVORA_SCHEMA_DIR) +
                      "/nfe_v4.00.xsd' '" + arquivo.string() + "'"),
            "");
  const std::string golden = std::string(TALVORA_TEST_DIR) + "/golden/varejo_desconto_troco.xml";
  if (std::getenv("TALVORA_UPDATE_GOLDEN")) std::ofstream(golden, std::ios::binary) << xml;
  EXPECT_EQ(xml, talvora::testing::readFile(golden));
}

TEST_F(NFCeDaVenda, RestaurantSaleNamesItsOrderAndTable) {
  executar("update EMPRESA set CRT = 2");
  auto pedido = pedidoSalvo(4);
  auto venda = restaurante(*pedido);
  venda->addPagamento({app::TModelFormaPagamento(91), venda->VEN_TOTAL, ""});
  TControllerOrva c;
  ASSERT_TRUE(c.createNFCe(nullptr, *venda, TFormaEnvio::NORMAL));
  const TNFe& nfe = c.OrvaNFe1->NotasFiscais().Items(0).NFe();
  EXPECT_EQ(nfe.InfAdic.infCpl, "Consumo nº" + std::to_string(pedido->CON_ID) + " / Mesa nº4");
  const std::string xml = c.OrvaNFe1->NotasFiscais().Items(0).XML();
  // Under the normal regime a restaurant item keeps the rule's origin and goes by CST.
  EXPECT_NE(xml.find("<ICMS00><orig>2</orig><CST>00</CST>"), std::string::npos) << xml;
  EXPECT_EQ(xml.find("CSOSN"), std::string::npos);
}

// With the schema folder setting empty the document is validated against the
// schemas the build puts beside the program; a folder without them is named,
// with the file that was looked for.
TEST_F(NFCeDaVenda, EmptySchemaFolderMeansTheSchemasBesideTheProgram) {
  auto venda = vendaComDescontoETroco();
  executar("update CONFIGNFE set PATHARQSCHEMAS = ''");
  TControllerOrva c;
  ASSERT_TRUE(c.createNFCe(nullptr, *venda, TFormaEnvio::NORMAL));
  c.OrvaNFe1->NotasFiscais().Assinar();
  EXPECT_EQ(c.OrvaNFe1->Configuracoes().Arquivos().PathSchemas(), (executableDir() / "Schemas/").string());
  EXPECT_NO_THROW(c.OrvaNFe1->NotasFiscais().Validar());

  const std::string semSchemas = (pasta_ / "sem-schemas").string();
  c.OrvaNFe1->Configuracoes().Arquivos().setPathSchemas(semSchemas);
  const std::string erro = talvora::testing::mensagemDe([&] { c.OrvaNFe1->NotasFiscais().Validar(); });
  EXPECT_NE(erro.find(semSchemas), std::string::npos) << erro;
  EXPECT_NE(asciiUpper(erro).find("NFE_V4.00.XSD"), std::string::npos) << erro;
}

struct CasoNFCe {
  const char* nome;
  const char* preparo;  // SQL run before the build, or ""
  int formaPagamento;
  const char* procurado;
  const char* ausente;
};

TEST_F(NFCeDaVenda, DocumentFieldsFollowTheShopsRows) {
  const CasoNFCe casos[] = {
      {"series 0 is homologation", "update CAIXA set SERIE = 0", 91, "<tpAmb>2</tpAmb>", "<tpAmb>1</tpAmb>"},
      {"12-character barcode", "update PRODUTO set PROD_BARRAS = '789123456789'", 91, "<cEAN>SEM GTIN</cEAN>",
       "<cEAN>789"},
      {"barcode of kind OUTROS", "update PRODUTO set PROD_TIPO_BARRAS = 3", 91, "<cEANTrib>SEM GTIN</cEANTrib>",
       "<cEAN>789"},
      {"Simples Nacional carries only CSOSN", "update TRIBUTACAO set TRIB_CST = 1", 91,
       "<ICMSSN102><orig>2</orig><CSOSN>102</CSOSN></ICMSSN102>", "<CST>"},
      {"retail under the normal regime is of national origin", "update EMPRESA set CRT = 2", 91,
       "<ICMS00><orig>0</orig>", "<orig>2</orig>"},
      {"cash carries no card group", "", 91, "<tPag>01</tPag>", "<card>"},
      {"credit card carries its operator", "", 92,
       "<card><tpIntegra>1</tpIntegra><CNPJ>11222333000181</CNPJ><tBand>01</tBand><cAut>AUT99</cAut></card>", ""},
  };
  for (const CasoNFCe& caso : casos) {
    SCOPED_TRACE(caso.nome);
    if (*caso.preparo) executar(caso.preparo);
    auto v = sucoPagoCom(caso.formaPagamento);
    TControllerOrva c;
    ASSERT_TRUE(c.createNFCe(nullptr, *v, TFormaEnvio::NORMAL));
    const std::string xml = c.OrvaNFe1->NotasFiscais().Items(0).XML();
    EXPECT_NE(xml.find(caso.procurado), std::string::npos) << xml;
    if (*caso.ausente) {
      EXPECT_EQ(xml.find(caso.ausente), std::string::npos) << xml;
    }
    if (caso.preparo == std::string("update CAIXA set SERIE = 0")) {
      EXPECT_EQ(c.OrvaNFe1->Configuracoes().WebServices().Ambiente(), taHomologacao);
    }
    v->cancelarVenda(nullptr);
    executar("update CAIXA set SERIE = 1");
    executar("update EMPRESA set CRT = 0");
    executar("update TRIBUTACAO set TRIB_CST = 0");
    executar("update PRODUTO set PROD_BARRAS = '7891234567895', PROD_TIPO_BARRAS = 0");
  }
}

// What each payment method's set-up puts in the document, as the authorities'
// rules ask: the card group of every card and dynamic PIX (tpIntegra 2 when the
// card machine stands alone), the brand by its own code, the description of a 99.
TEST_F(NFCeDaVenda, EachPaymentSetUpCarriesWhatTheAuthorityAsks) {
  struct Forma {
    int id;
    const char* nome;
    int especie, integrado;
    const char* cnpj;
    int bandeira;
  };
  const Forma formas[] = {
      {93, "Credito maquininha", fpCartaoCredito, 0, "", 0},
      {94, "Debito TEF", fpCartaoDebito, 1, "11222333000181", 2},
      {95, "Credito TEF", fpCartaoCredito, 1, "", 99},
      {96, "PIX na maquininha", fpPIXDinamico, 0, "", 0},
      {97, "PIX chave da loja", fpPIXEstatico, 0, "", 0},
      {98, "Vale da Casa", fpOutro, 0, "", 0},
      {99, "Credito Loja", fpCreditoEmLoja, 0, "", 0},
  };
  for (const Forma& f : formas)
    executar("insert into FORMA_PAGTO (PGTO_ID, PGTO_NOME, PGTO_ESPECIE_NFCE, PGTO_INTEGRADO, PGTO_CNPJ, PGTO_BANDEIRA) "
             "values (" + std::to_string(f.id) + ", '" + f.nome + "', " + std::to_string(f.especie) + ", " +
             std::to_string(f.integrado) + ", '" + f.cnpj + "', " + std::to_string(f.bandeira) + ")");
  struct Caso {
    const char* nome;
    int forma;
    const char* detPag;  // what follows <detPag>
  };
  const Caso casos[] = {
      {"a stand-alone card machine", 93, "<tPag>03</tPag><vPag>25.00</vPag><card><tpIntegra>2</tpIntegra></card>"},
      {"an integrated debit with its operator and brand", 94,
       "<tPag>04</tPag><vPag>25.00</vPag><card><tpIntegra>1</tpIntegra><CNPJ>11222333000181</CNPJ><tBand>02</tBand>"
       "<cAut>AUT99</cAut></card>"},
      {"an integrated credit naming no operator", 95,
       "<tPag>03</tPag><vPag>25.00</vPag><card><tpIntegra>1</tpIntegra><tBand>99</tBand><cAut>AUT99</cAut></card>"},
      {"a dynamic PIX", 96, "<tPag>17</tPag><vPag>25.00</vPag><card><tpIntegra>2</tpIntegra></card>"},
      {"a static PIX", 97, "<tPag>20</tPag><vPag>25.00</vPag></detPag>"},
      {"another means, by its name", 98, "<tPag>99</tPag><xPag>Vale da Casa</xPag><vPag>25.00</vPag></detPag>"},
      {"store credit", 99, "<tPag>21</tPag><vPag>25.00</vPag></detPag>"},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    auto v = sucoPagoCom(caso.forma);
    TControllerOrva c;
    ASSERT_TRUE(c.createNFCe(nullptr, *v, TFormaEnvio::NORMAL));
    const std::string xml = c.OrvaNFe1->NotasFiscais().Items(0).XML();
    EXPECT_NE(xml.find(std::string("<detPag>") + caso.detPag), std::string::npos) << xml;
    const RecusaDeRegra recusa = recusaPelasRegras(xml);
    EXPECT_EQ(recusa.cStat, 0) << recusa.motivo;
    v->cancelarVenda(nullptr);
  }

  // An integrated card payment without its code never makes a document.
  auto v = sucoPagoCom(94, "");
  ASSERT_TRUE(v->preFinalizaVenda(caixa_));
  EXPECT_FALSE(v->enviarNFCe(nullptr, TFormaEnvio::NORMAL, false));
  EXPECT_NE(v->VEN_NFCE_MSG.find("\"Debito TEF\" é de cartão autorizado pela administradora e não tem o código de "
                                 "autorização"),
            std::string::npos)
      << v->VEN_NFCE_MSG;
  EXPECT_TRUE(lotesEnviados_.empty());

  // A sale paid by card machine, PIX and another means goes to the authority,
  // which checks its rules on what it receives, and is authorised.
  auto paga = TModelVenda::abrirVenda(TTipoVenda::VAREJO, caixa_);
  paga->venderItemVarejo(7, "SUCO", 2, 12.5);
  paga->totalizarVenda();
  paga->addPagamento({app::TModelFormaPagamento(93), 10, ""});
  paga->addPagamento({app::TModelFormaPagamento(96), 10, ""});
  paga->addPagamento({app::TModelFormaPagamento(98), 5, ""});
  ASSERT_TRUE(paga->preFinalizaVenda(caixa_));
  autorizarProximo();
  ASSERT_TRUE(paga->enviarNFCe(nullptr, TFormaEnvio::NORMAL, false));
  EXPECT_EQ(coluna("VEN_NFCE_STATUS", paga->VEN_ID), "100");
  ASSERT_EQ(lotesEnviados_.size(), 1u);
  for (const char* pagamento : {"<tPag>03</tPag><vPag>10.00</vPag><card><tpIntegra>2</tpIntegra></card>",
                                "<tPag>17</tPag><vPag>10.00</vPag><card><tpIntegra>2</tpIntegra></card>",
                                "<tPag>99</tPag><xPag>Vale da Casa</xPag><vPag>5.00</vPag>"})
    EXPECT_NE(lotesEnviados_[0].find(pagamento), std::string::npos) << lotesEnviados_[0];
}

TEST_F(NFCeDaVenda, NumberIsTakenOnceAndAFailedBuildLeavesNoDocument) {
  auto venda = vendaComDescontoETroco();
  TControllerOrva c;
  ASSERT_TRUE(c.createNFCe(nullptr, *venda, TFormaEnvio::NORMAL));
  ASSERT_TRUE(c.createNFCe(nullptr, *venda, TFormaEnvio::NORMAL));
  EXPECT_EQ(venda->VEN_NFCE_NSU, 1);
  EXPECT_EQ(valor("select NSU from CAIXA where ID = " + std::to_string(caixa_)), "1");

  // A discount on a zero subtotal cannot be spread: false, the number spent.
  auto vazia = TModelVenda::abrirVenda(TTipoVenda::VAREJO, caixa_);
  vazia->VEN_DESC = 5;
  EXPECT_FALSE(c.createNFCe(nullptr, *vazia, TFormaEnvio::NORMAL));
  EXPECT_EQ(c.OrvaNFe1->NotasFiscais().Count(), 0);
  EXPECT_EQ(vazia->VEN_NFCE_NSU, 2);
  EXPECT_EQ(valor("select NSU from CAIXA where ID = " + std::to_string(caixa_)), "2");
}

// ---- the discount and the service charge shared over the items ----

long long centavos(double v) { return std::llround(v * 100); }

// One line of a basket: product, quantity, unit price.
struct LinhaCesta {
  int produto;
  double qtd, preco;
};

class NFCeDasCestas : public NFCeDaVenda {
 protected:
  void SetUp() override {
    NFCeDaVenda::SetUp();
    // A product per line of a tab (a tab holds each product once).
    for (int id = 300; id < 316; ++id) produto(id, "ITEM " + std::to_string(id), 1, 1);
    executar("update PRODUTO set PROD_UNID_PK = 1, PROD_IMP_EST_PK = 1, PROD_NCM = '21069090'");
  }

  // A tab (service charge on) or a retail sale of `linhas`.
  std::unique_ptr<TModelVenda> cesta(bool mesa, const std::vector<LinhaCesta>& linhas) {
    if (!mesa) {
      auto v = TModelVenda::abrirVenda(TTipoVenda::VAREJO, caixa_);
      for (const auto& l : linhas) v->venderItemVarejo(l.produto, "ITEM", l.qtd, l.preco);
      return v;
    }
    pedido_ = std::make_unique<sales::TModelConsumo>();
    pedido_->CON_MESA_FK = 3;
    for (const auto& l : linhas) {
      auto item = std::make_unique<sales::TModelItemConsumo>();
      item->ITE_PROD_FK = l.produto;
      item->ITE_PROD_NOME = "ITEM";
      item->ITE_CON_QTD = l.qtd;
      item->ITE_CON_PRECO = l.preco;
      pedido_->ITENS_CONSUMO.push_back(std::move(item));
    }
    auto v = TModelVenda::abrirVenda(TTipoVenda::CONSUMO, caixa_);
    v->CONSUMO = pedido_.get();
    v->totalizarVenda();
    return v;
  }

  // Pays the sale in cash with `troco` over, stores it, builds its NFC-e,
  // signs it and validates it against the schemas, then checks every item's
  // shares and the totals against the stored row. Empty when all holds.
  std::string conferir(TModelVenda& v, double troco) {
    v.totalizarVenda();
    v.addPagamento({app::TModelFormaPagamento(91), v.VEN_TOTAL + troco, ""});
    if (!v.preFinalizaVenda(caixa_)) return "sale not stored";
    TControllerOrva c;
    if (!c.createNFCe(nullptr, v, TFormaEnvio::NORMAL)) return "not built";
    NotaFiscal& nota = c.OrvaNFe1->NotasFiscais().Items(0);
    const std::string xml = nota.XML();
    try {
      c.OrvaNFe1->NotasFiscais().Assinar();
      c.OrvaNFe1->NotasFiscais().Validar();
    } catch (const std::exception& e) {
      return std::string("schema: ") + e.what();
    }
    std::string erros;
    long long somaProd = 0, somaDesc = 0, somaOutro = 0;
    for (size_t p = xml.find("<prod>"); p != std::string::npos; p = xml.find("<prod>", p + 1)) {
      const std::string prod = xml.substr(p, xml.find("</prod>", p) - p);
      const long long vProd = centavosXml(textoEntre(prod, "vProd")), vDesc = centavosXml(textoEntre(prod, "vDesc")),
                      vOutro = centavosXml(textoEntre(prod, "vOutro"));
      if (vDesc < 0 || vDesc > vProd || vOutro < 0 || vOutro > vProd)
        erros += " item " + textoEntre(prod, "cProd") + ": vProd " + std::to_string(vProd) + " vDesc " +
                 std::to_string(vDesc) + " vOutro " + std::to_string(vOutro) + ";";
      somaProd += vProd;
      somaDesc += vDesc;
      somaOutro += vOutro;
    }
    const std::string tot = textoEntre(xml, "ICMSTot");
    persistence::TResultORM r = persistence::consultarSQL(
        "select VEN_SUBTOTAL, VEN_DESC, VEN_ACRES, VEN_TOTAL from VENDAS where VEN_ID = " + std::to_string(v.VEN_ID));
    const auto campo = [&](const char* nome) { return centavos(r.qryReturn->fieldByName(nome).asFloat()); };
    const long long vProd = centavosXml(textoEntre(tot, "vProd")), vDesc = centavosXml(textoEntre(tot, "vDesc")),
                    vOutro = centavosXml(textoEntre(tot, "vOutro")), vNF = centavosXml(textoEntre(tot, "vNF"));
    if (vProd != campo("VEN_SUBTOTAL") || vDesc != campo("VEN_DESC") || vOutro != campo("VEN_ACRES") ||
        vNF != campo("VEN_TOTAL"))
      erros += " totals differ from the stored sale;";
    if (somaProd != vProd || somaDesc != vDesc || somaOutro != vOutro) erros += " items do not add up to the totals;";
    if (vNF != vProd - vDesc + vOutro) erros += " vNF is not vProd - vDesc + vOutro;";
    long long pago = 0;
    for (size_t p = xml.find("<vPag>"); p != std::string::npos; p = xml.find("<vPag>", p + 1))
      pago += centavosXml(xml.substr(p + 6, xml.find('<', p + 6) - p - 6));
    if (pago - centavosXml(textoEntre(xml, "vTroco")) != vNF) erros += " payments less change are not vNF;";
    return erros.empty() ? "" : erros + "\n" + xml;
  }

  std::unique_ptr<sales::TModelConsumo> pedido_;
};

std::vector<LinhaCesta> linhas(int quantas, double preco, int primeiro = 300) {
  std::vector<LinhaCesta> l;
  for (int i = 0; i < quantas; ++i) l.push_back({primeiro + i, 1, preco});
  return l;
}

// Shares cut to the cent overshoot the sale's value: the last item's share
// must not take the overshoot and go below zero.
TEST_F(NFCeDasCestas, SharesAreNeverNegativeAndAddUpToTheSale) {
  struct Caso {
    const char* nome;
    bool mesa;
    std::vector<LinhaCesta> linhas;
    double desconto;
  };
  auto com = [](std::vector<LinhaCesta> l, LinhaCesta mais) {
    l.push_back(mais);
    return l;
  };
  const Caso casos[] = {
      {"ten tab lines of 7.25 and one of 0.40, 10 % charge", true, com(linhas(10, 7.25), {310, 1, 0.40}), 0},
      {"ten tab lines of 7.35 and one of 0.40, 10 % charge", true, com(linhas(10, 7.35), {310, 1, 0.40}), 0},
      {"0.02 off four items of 1.00", false, linhas(4, 1), 0.02},
      {"0.03 off four items of 1.00", false, linhas(4, 1), 0.03},
      {"0.01 off a 0.01 line after 9.99", false, {{300, 1, 9.99}, {301, 1, 0.01}}, 0.01},
      {"a tab of 7.35 lines with a discount too", true, com(linhas(10, 7.35), {310, 1, 0.40}), 1.11},
      {"weighed lines with a discount", false, {{300, 0.333, 10}, {301, 0.335, 10}, {302, 1.005, 3}}, 0.125},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    auto v = cesta(caso.mesa, caso.linhas);
    if (caso.desconto > 0) {
      ASSERT_TRUE(v->setDesconto(caso.desconto));
    }
    EXPECT_EQ(conferir(*v, 0.5), "");
  }
}

// Baskets as shops sell them: quantities of three decimals, prices of two or
// three, on tabs with a service charge of their own and a discount, and on
// retail sales with a discount and an addition; each document is validated
// and its totals set against the stored sale.
TEST_F(NFCeDasCestas, RandomBasketsGiveValidDocumentsThatAgreeWithTheSale) {
  std::mt19937 gerador(20261213);
  auto entre = [&](int a, int b) { return std::uniform_int_distribution<int>(a, b)(gerador); };
  for (int n = 0; n < 300; ++n) {
    if (n % 100 == 0) {
      // The shop's service charge: 10, then 12.5, then 7 %.
      executar(std::string("update CONFIGURACOES set TAXA_SERVICO = ") + (n == 0 ? "10" : n == 100 ? "12.5" : "7"));
      app::TControllerBrivel::DestroyInstance();
      app::TControllerBrivel::GetInstance(std::make_unique<FixedHostInfo>("PDV-VENDA", "10.9.9.7"));
    }
    const bool mesa = entre(0, 1) == 1;
    std::vector<LinhaCesta> l;
    const int quantas = entre(1, 16);
    for (int i = 0; i < quantas; ++i) {
      const double qtd = entre(0, 2) == 0 ? entre(1, 5) : entre(1, 5000) / 1000.0;
      const double preco = entre(0, 2) == 0 ? entre(1, 20000) / 1000.0 : entre(1, 15000) / 100.0;
      l.push_back({300 + i, qtd, preco});
    }
    auto v = cesta(mesa, l);
    SCOPED_TRACE("basket " + std::to_string(n) + " subtotal " + std::to_string(v->VEN_SUBTOTAL));
    // A discount below the items' value (a larger one, taken from the
    // service charge, leaves no item's value to take it from).
    const double teto = std::min(v->retornaTotalPagar(), v->VEN_SUBTOTAL);
    if (teto > 0.02 && entre(0, 3) > 0) v->setDesconto(entre(1, static_cast<int>(std::llround(teto * 100)) - 1) / 100.0);
    if (!mesa && entre(0, 2) == 0) v->setAcrescimo(entre(1, 500) / 100.0);
    const std::string erro = conferir(*v, entre(0, 2) == 0 ? entre(0, 2000) / 100.0 : 0);
    ASSERT_EQ(erro, "");
  }
}

// The products are read together: a run of neighbouring codes, codes apart,
// one sold twice; each item still carries its own product, in the sale's order.
TEST_F(NFCeDaVenda, EachItemCarriesItsOwnProduct) {
  for (int id : {120, 121, 122, 123, 130, 132}) produto(id, "P" + std::to_string(id), 5, 1);
  executar("update PRODUTO set PROD_UNID_PK = 1, PROD_IMP_EST_PK = 1, PROD_NCM = '21069090'");
  auto v = TModelVenda::abrirVenda(TTipoVenda::VAREJO, caixa_);
  for (int id : {132, 120, 7, 121, 130, 122, 123, 120}) v->venderItemVarejo(id, "ITEM", 1, 5);
  v->totalizarVenda();
  v->addPagamento({app::TModelFormaPagamento(91), 40, ""});
  TControllerOrva c;
  ASSERT_TRUE(c.createNFCe(nullptr, *v, TFormaEnvio::NORMAL));
  const std::string xml = c.OrvaNFe1->NotasFiscais().Items(0).XML();
  std::string produtos;
  for (size_t p = xml.find("<prod>"); p != std::string::npos; p = xml.find("<prod>", p + 1)) {
    const std::string prod = xml.substr(p, xml.find("</prod>", p) - p);
    produtos += textoEntre(prod, "cProd") + "=" + textoEntre(prod, "xProd") + "/" + textoEntre(prod, "uCom") + " ";
  }
  EXPECT_EQ(produtos,
            "132=P132/UN 120=P120/UN 7=SUCO/UN 121=P121/UN 130=P130/UN 122=P122/UN 123=P123/UN 120=P120/UN ");
}

// A checkout issues sale after sale on one controller: the printers of the
// documents before do not pile up, and the current one stays linked both ways.
TEST_F(NFCeDaVenda, PrintersOfEarlierSalesAreFreed) {
  auto venda = vendaComDescontoETroco();
  {
    TControllerOrva c;
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(c.createNFCe(nullptr, *venda, TFormaEnvio::NORMAL));
    EXPECT_EQ(ImpressoraGravadora::vivas, 1);
    ASSERT_NE(c.OrvaNFe1->DANFE(), nullptr);
    EXPECT_EQ(c.OrvaNFe1->DANFE()->OrvaNFe(), c.OrvaNFe1.get());
    c.OrvaNFe1.reset();
    ASSERT_TRUE(c.createNFCe(nullptr, *venda, TFormaEnvio::NORMAL));
    EXPECT_EQ(ImpressoraGravadora::vivas, 1);
  }
  EXPECT_EQ(ImpressoraGravadora::vivas, 0);
}

// The signed documents under PathNFe whose names end with `fim`.
std::vector<std::filesystem::path> arquivosNFe(const std::filesystem::path& pasta, const std::string& fim) {
  std::vector<std::filesystem::path> r;
  std::error_code ec;
  for (const auto& e : std::filesystem::recursive_directory_iterator(pasta, ec))
    if (e.is_regular_file() && endsWith(e.path().filename().string(), fim)) r.push_back(e.path());
  return r;
}

// The protocol of the one authorised file (nfeProc) of `chave` under PathNFe,
// its signature checked; what is wrong otherwise.
std::string documentoAutorizadoEm(const std::filesystem::path& pasta, const std::string& chave);

std::string assinaturaConfere(const std::filesystem::path& arquivo) {
  return verificar("xmlsec1 --verify --trusted-pem '" +
                   (talvora::testing::certificadosDeTeste() / "ca.pem").string() + "' --id-attr:Id '" + kNs +
                   ":infNFe' '" + arquivo.string() + "'");
}

std::string documentoAutorizadoEm(const std::filesystem::path& pasta, const std::string& chave) {
  const auto arquivos = arquivosNFe(pasta, chave + "-nfe.xml");
  if (arquivos.size() != 1) return std::to_string(arquivos.size()) + " arquivos autorizados da chave";
  const std::string xml = talvora::testing::readFile(arquivos[0]);
  if (xml.find("<nfeProc") == std::string::npos) return "sem nfeProc: " + arquivos[0].string();
  if (const std::string assinatura = assinaturaConfere(arquivos[0]); !assinatura.empty()) return assinatura;
  return textoEntre(xml, "nProt");
}

// The NFe element of a text, as it stands.
std::string elementoNFe(const std::string& texto) {
  const size_t a = texto.find("<NFe");
  const size_t b = texto.find("</NFe>");
  return a == std::string::npos || b == std::string::npos ? std::string() : texto.substr(a, b + 6 - a);
}

}  // namespace

std::string NFCeDaVenda::documentoAutorizado(const std::string& chave) const {
  return documentoAutorizadoEm(pasta_ / "nfe", chave);
}

namespace {

TEST_F(NFCeDaVenda, OnlineIssueIsAuthorisedStoredAndThenPrinted) {
  // The receipt goes to the station's roll printer through the real DANFCE.
  auto bobina = std::make_shared<BobinaEmPdf>();
  bobina->pasta = pasta_ / "bobina";
  std::filesystem::create_directories(bobina->pasta);
  SetFabricasDANFE({nullptr, [bobina] {
                      auto d = std::make_unique<TOrvaNFeDANFCeFortes>();
                      d->Spooler = bobina;
                      d->MostrarStatus = false;
                      return d;
                    }});
  executar("insert into IMPRESSORAS (IMP_ID, IMP_NOME, IMP_PORTA) values (5, 'Caixa', 'RAW:Bobina do Caixa')");
  executar("update CAIXA set IMPRESSORA = 5");

  auto v = vendaComDescontoETroco();
  ASSERT_TRUE(v->preFinalizaVenda(caixa_));
  autorizarProximo();
  ASSERT_TRUE(v->enviarNFCe(nullptr, TFormaEnvio::NORMAL, true));
  EXPECT_EQ(coluna("VEN_STATUS || ':' || VEN_NFCE_AMBIENTE || ':' || VEN_NFCE_STATUS || ':' || VEN_NFCE_CHAVE || ':' || "
                   "VEN_NFCE_PROTOCOLO || ':' || VEN_NFCE_RECIBO",
                   v->VEN_ID),
            "F:1:100:" + chaveEnviada_ + ":13526000000000001:");
  EXPECT_EQ(coluna("VEN_NFCE_MSG", v->VEN_ID), "Autorizado o uso da NF-e");
  ASSERT_EQ(lotesEnviados_.size(), 1u);
  // A batch of one asks for the synchronous answer, which settles it: no receipt, no poll.
  EXPECT_EQ(textoEntre(lotesEnviados_[0], "indSinc"), "1");
  const std::string primeiraChave = chaveEnviada_;
  const auto arquivos = arquivosNFe(pasta_ / "nfe", "-nfe.xml");
  ASSERT_EQ(arquivos.size(), 1u);
  EXPECT_EQ(assinaturaConfere(arquivos[0]), "");
  ASSERT_EQ(bobina->pdfs.size(), 1u);
  talvora::testing::TempDir texto;
  ASSERT_EQ(talvora::testing::executar("pdftotext -layout '" + bobina->pdfs[0].string() + "' '" +
                                       (texto / "danfce.txt").string() + "'"),
            0);
  const std::string danfce = talvora::testing::readFile(texto / "danfce.txt");
  // Beside the QR code the number wraps to the line under its caption.
  EXPECT_NE(danfce.find("Protocolo de Autorização:"), std::string::npos) << danfce;
  EXPECT_NE(danfce.find("13526000000000001"), std::string::npos) << danfce;

  // A printer that fails costs only the paper: the sale is authorised and
  // finished, sent once, and the user reads why nothing came out.
  bobina->recusar = true;
  auto outra = vendaComDescontoETroco();
  ASSERT_TRUE(outra->preFinalizaVenda(caixa_));
  autorizarProximo();
  EXPECT_TRUE(outra->enviarNFCe(nullptr, TFormaEnvio::NORMAL, true));
  EXPECT_EQ(coluna("VEN_STATUS || ':' || VEN_NFCE_STATUS", outra->VEN_ID), "F:100");
  ASSERT_EQ(lotesEnviados_.size(), 2u);
  // Each key's code was drawn at random with its number, stored with the
  // sale, and is neither the number nor the other sale's code.
  std::set<std::string> codigos;
  for (size_t i = 0; i < 2; ++i) {
    const std::string cNF = textoEntre(lotesEnviados_[i], "cNF"), nNF = textoEntre(lotesEnviados_[i], "nNF");
    EXPECT_NE(std::stoll(cNF), std::stoll(nNF)) << cNF;
    codigos.insert(cNF);
    const int venda = i == 0 ? v->VEN_ID : outra->VEN_ID;
    EXPECT_EQ(coluna("VEN_NFCE_CNF", venda), std::to_string(std::stoll(cNF)));
    EXPECT_EQ(coluna("VEN_NFCE_CHAVE", venda), i == 0 ? primeiraChave : chaveEnviada_);
  }
  EXPECT_EQ(codigos.size(), 2u);
  ASSERT_FALSE(avisosContados_.empty());
  EXPECT_NE(avisosContados_.back().find("Impressora desligada"), std::string::npos) << avisosContados_.back();

  // A plain-text printer on the network ("TCP:") gets its DANFCE from the
  // CUPS queue on that address; with none here, the cashier reads that
  // queue's address, never a queue named after the port.
  bobina->recusar = false;
  executar("update IMPRESSORAS set IMP_PORTA = 'TCP:127.0.0.1:9102' where IMP_ID = 5");
  auto naRede = vendaComDescontoETroco();
  ASSERT_TRUE(naRede->preFinalizaVenda(caixa_));
  autorizarProximo();
  EXPECT_TRUE(naRede->enviarNFCe(nullptr, TFormaEnvio::NORMAL, true));
  EXPECT_EQ(coluna("VEN_STATUS || ':' || VEN_NFCE_STATUS", naRede->VEN_ID), "F:100");
  EXPECT_EQ(bobina->pdfs.size(), 1u);
  ASSERT_FALSE(avisosContados_.empty());
  const std::string& aviso = avisosContados_.back();
  EXPECT_EQ(aviso.rfind("DANFCE da venda " + std::to_string(naRede->VEN_ID) + " não foi impresso na impressora \"Caixa\"",
                        0),
            0u)
      << aviso;
  EXPECT_NE(aviso.find("imprima o DANFCE de novo em \"Reimpressão de Venda\""), std::string::npos) << aviso;
  EXPECT_NE(aviso.find("socket://127.0.0.1:9102"), std::string::npos) << aviso;
  EXPECT_EQ(aviso.find("não encontrada no spooler"), std::string::npos) << aviso;
}

// A station whose printer speaks ESC/POS prints its DANFCE through the
// program's own driver, as its tickets, with no printer driver: the page as
// GS v 0 raster as wide as its paper prints, fed and cut as its coupons end,
// in one connection (a raw queue: one job named after the sale). Turned back
// into an image, the receipt reads: its QR code carries the sale's key. A
// printer that refuses or keeps silent costs the paper alone: the cashier
// reads which DANFCE, where and why, and prints it again from "Reimpressão
// de Venda".
TEST_F(NFCeDaVenda, DANFCeOnAThermalPrinterIsARasterPictureOfThePage) {
  SetFabricasDANFE({nullptr, [] {
                      auto d = std::make_unique<TOrvaNFeDANFCeFortes>();
                      d->MostrarStatus = false;
                      return d;
                    }});
  escpos::testing::TempoFalso tempo;
  tempo.esperaRealMs = escpos::testing::TempoFalso::kEsperaResposta;
  auto spooler = std::make_shared<escpos::testing::SpoolerFalso>();
  spooler->impressoras = {"Bobina"};
  sales::TControllerServidorImpressao::setFabricaPosPrinter([&] {
    auto p = std::make_unique<escpos::TOrvaPosPrinter>(spooler);
    p->Device().Tempo = tempo.relogio();
    return p;
  });
  auto impressora = std::make_unique<escpos::testing::ImpressoraTcpFalsa>();
  executar(
      "insert into IMPRESSORAS (IMP_ID, IMP_NOME, IMP_LINGUAGEM, IMP_PORTA, IMP_COLUNAS, IMP_ESPACO, IMP_CORTAPAPEL) "
      "values (5, 'Caixa', 1, '" +
      impressora->Porta() + "', 48, 3, 1)");
  executar("update CAIXA set IMPRESSORA = 5");
  talvora::testing::TempDir pasta;
  // The picture a printer got, saved and read as a shop would look at it.
  auto lerQRCode = [&](const raster_teste::RasterLido& lido, const std::string& nome) {
    return raster_teste::lerQRCode(lido.imagem, pasta / (nome + ".png"));
  };

  auto v = vendaComDescontoETroco();
  ASSERT_TRUE(v->preFinalizaVenda(caixa_));
  autorizarProximo();
  ASSERT_TRUE(v->enviarNFCe(nullptr, TFormaEnvio::NORMAL, true));
  EXPECT_EQ(coluna("VEN_STATUS || ':' || VEN_NFCE_STATUS", v->VEN_ID), "F:100");
  const raster_teste::RasterLido lido = raster_teste::lerRaster(impressora->RecebidoAposFechar(1));
  EXPECT_EQ(impressora->Conexoes(), 1);
  EXPECT_EQ(escpos::testing::hex(lido.antes), "1B 32 1B 74 02 1B 61 00");  // initialisation, left alignment
  EXPECT_EQ(lido.largura, 576);                                              // 80 mm paper at 203 dpi
  EXPECT_TRUE(lido.larguraUnica);
  EXPECT_GT(lido.comandos, 2);
  EXPECT_EQ(escpos::testing::hex(lido.depois), "20 0A 20 0A 20 0A 1D 56 00");  // three lines fed, full cut
  const std::string qr80 = lerQRCode(lido, "danfce-80mm");
  EXPECT_NE(qr80.find(chaveEnviada_), std::string::npos) << qr80;
  EXPECT_TRUE(spooler->trabalhos.empty());

  // A 58 mm printer (32 columns) of another ESC/POS family on a raw queue:
  // one job, named after the sale.
  executar("update IMPRESSORAS set IMP_PORTA = 'RAW:Bobina', IMP_COLUNAS = 32, IMP_LINGUAGEM = 2, IMP_ESPACO = 0 "
           "where IMP_ID = 5");
  auto fila = vendaComDescontoETroco();
  ASSERT_TRUE(fila->preFinalizaVenda(caixa_));
  autorizarProximo();
  ASSERT_TRUE(fila->enviarNFCe(nullptr, TFormaEnvio::NORMAL, true));
  ASSERT_EQ(spooler->trabalhos.size(), 1u);
  EXPECT_EQ(spooler->trabalhos[0].impressora, "Bobina");
  EXPECT_EQ(spooler->trabalhos[0].documento, "DANFCE da venda " + std::to_string(fila->VEN_ID));
  const raster_teste::RasterLido lido58 = raster_teste::lerRaster(spooler->trabalhos[0].dados);
  EXPECT_EQ(lido58.largura, 384);
  EXPECT_EQ(escpos::testing::hex(lido58.depois), "1B 77");  // the Bematech family's full cut
  const std::string qr58 = lerQRCode(lido58, "danfce-58mm");
  EXPECT_NE(qr58.find(chaveEnviada_), std::string::npos) << qr58;

  // A printer that refuses the connection: the sale stands authorised, the
  // cashier reads why and prints it again. One that takes the DANFCE whole
  // and never confirms it holds it: the cashier checks it before printing again.
  const int recusa = escpos::testing::portaSemImpressora();
  // It reads every byte and answers its status (all well), never closing its side.
  auto silenciosa = std::make_unique<escpos::testing::ImpressoraTcpFalsa>(
      escpos::testing::respostasEpson({{1, 0x16}, {2, 0x12}, {4, 0x12}}), false);
  struct Caso {
    std::string porta;
    int espera;
    bool retida;
  };
  std::vector<int> naoImpressas;
  // The wait the held printer is given to read the whole DANFCE is real.
  const int leitura = talvora::testing::kEsperaPenduradaMs;
  for (const Caso& c :
       {Caso{"TCP:127.0.0.1:" + std::to_string(recusa), 0, false}, Caso{silenciosa->Porta(), leitura, true}}) {
    SCOPED_TRACE(c.porta);
    tempo.esperaRealMs = c.espera;
    executar("update IMPRESSORAS set IMP_PORTA = '" + c.porta + "', IMP_COLUNAS = 48, IMP_LINGUAGEM = 1 where IMP_ID = 5");
    auto falha = vendaComDescontoETroco();
    ASSERT_TRUE(falha->preFinalizaVenda(caixa_));
    autorizarProximo();
    avisosContados_.clear();
    EXPECT_TRUE(falha->enviarNFCe(nullptr, TFormaEnvio::NORMAL, true));
    EXPECT_EQ(coluna("VEN_STATUS || ':' || VEN_NFCE_STATUS", falha->VEN_ID), "F:100");
    ASSERT_FALSE(avisosContados_.empty());
    const std::string& aviso = avisosContados_.back();
    const std::string venda = "DANFCE da venda " + std::to_string(falha->VEN_ID);
    if (c.retida) {
      EXPECT_EQ(aviso.rfind(venda + " ficou retido na impressora \"Caixa\": ", 0), 0u) << aviso;
      EXPECT_NE(aviso.find("recebeu o texto inteiro"), std::string::npos) << aviso;
      EXPECT_NE(aviso.find("confira se ele saiu antes de imprimi-lo de novo em \"Reimpressão de Venda\""),
                std::string::npos)
          << aviso;
      EXPECT_EQ(aviso.find("não foi impresso"), std::string::npos) << aviso;
      continue;
    }
    EXPECT_EQ(aviso.rfind(venda + " não foi impresso na impressora \"Caixa\": ", 0), 0u) << aviso;
    EXPECT_NE(aviso.find("A NFC-e está autorizada e guardada: imprima o DANFCE de novo em \"Reimpressão de Venda\""),
              std::string::npos)
        << aviso;
    naoImpressas.push_back(falha->VEN_ID);
  }

  // "Reimpressão de Venda" on a printer that answers: the DANFCE of the
  // document the station kept.
  impressora = std::make_unique<escpos::testing::ImpressoraTcpFalsa>();
  tempo.esperaRealMs = escpos::testing::TempoFalso::kEsperaResposta;
  executar("update IMPRESSORAS set IMP_PORTA = '" + impressora->Porta() + "' where IMP_ID = 5");
  app::avisosTelas().confirmacao = [](QWidget*, const QString&) { return true; };
  sales::TViewListaVendas lista(nullptr, sales::TOpcao::REIMPRESSAO);
  lista.show();
  auto* grade = lista.findChild<QTableView*>("gridVendas");
  for (int r = 0; r < grade->model()->rowCount(); ++r)
    if (grade->model()->index(r, 0).data().toInt() == naoImpressas.back()) grade->selectRow(r);
  QTest::keyClick(grade, Qt::Key_Return);
  const raster_teste::RasterLido danfce = raster_teste::lerRaster(impressora->RecebidoAposFechar(1));
  EXPECT_EQ(danfce.largura, 576);
  const std::string chave = coluna("VEN_NFCE_CHAVE", naoImpressas.back());
  const std::string qr = lerQRCode(danfce, "danfce-reimpresso");
  EXPECT_NE(qr.find(chave), std::string::npos) << qr;

  // Where the document is not kept, the cashier reads which station issued
  // the sale, and reprints it there.
  std::vector<std::filesystem::path> guardados;
  for (const auto& e : std::filesystem::recursive_directory_iterator(pasta_.path()))
    if (e.path().filename().string().find(chave) != std::string::npos) guardados.push_back(e.path());
  ASSERT_FALSE(guardados.empty());
  for (const auto& g : guardados) std::filesystem::remove(g);
  avisosContados_.clear();
  QTest::keyClick(grade, Qt::Key_Return);
  ASSERT_FALSE(avisosContados_.empty());
  const app::TModelCaixa emissor(std::stoi(coluna("VEN_CAIXA", naoImpressas.back())));
  ASSERT_FALSE(emissor.NOMECX.empty());
  EXPECT_NE(avisosContados_.back().find("este caixa não guardou o documento dela"), std::string::npos)
      << avisosContados_.back();
  EXPECT_NE(avisosContados_.back().find("Quem a emitiu foi o caixa \"" + emissor.NOMECX + "\""), std::string::npos)
      << avisosContados_.back();
  sales::TControllerServidorImpressao::setFabricaPosPrinter({});
}

// A sale that goes on at another station keeps the series and number of the
// station on its row, but its receipt comes out where the customer is paying:
// on the printer of the station finishing it, or as a preview when that
// station has none.
TEST_F(NFCeDaVenda, ReceiptOfASaleFinishedAtAnotherStationComesOutThere) {
  executar("insert into IMPRESSORAS (IMP_ID, IMP_NOME, IMP_PORTA) values (5, 'Frente', 'RAW:Bobina da Frente')");
  executar("insert into IMPRESSORAS (IMP_ID, IMP_NOME, IMP_PORTA) values (6, 'Balcao', 'RAW:Bobina do Balcao')");
  executar("update CAIXA set IMPRESSORA = 5 where ID = " + std::to_string(caixa_));
  executar("insert into CAIXA (NOMECX, SERIE, NSU, IPCAIXA, IMPRESSORA) values ('Balcão', 2, 0, 'PDV-DOIS', 6)");
  app::TControllerBrivel::DestroyInstance();
  app::TControllerBrivel::GetInstance(std::make_unique<FixedHostInfo>("PDV-DOIS", "10.9.9.8"));
  for (const bool comImpressora : {true, false}) {
    SCOPED_TRACE(comImpressora ? "printer" : "no printer");
    if (!comImpressora) executar("update CAIXA set IMPRESSORA = 0 where IPCAIXA = 'PDV-DOIS'");
    ImpressoraGravadora::impressos.clear();
    auto v = vendaComDescontoETroco();
    ASSERT_EQ(v->VEN_CAIXA, caixa_);
    ASSERT_TRUE(v->preFinalizaVenda(caixa_));
    autorizarProximo();
    ASSERT_TRUE(v->enviarNFCe(nullptr, TFormaEnvio::NORMAL, true));
    EXPECT_EQ(textoEntre(lotesEnviados_.back(), "serie"), "1");
    ASSERT_EQ(ImpressoraGravadora::impressos.size(), 1u);
    const std::string esperado = comImpressora ? "fila [Bobina do Balcao] preview nao" : "fila [] preview sim";
    EXPECT_NE(ImpressoraGravadora::impressos[0].find(esperado), std::string::npos) << ImpressoraGravadora::impressos[0];
  }
}

TEST_F(NFCeDaVenda, OfflineIssueIsArchivedAndLaterSentAsSigned) {
  auto v = vendaComDescontoETroco();
  ASSERT_TRUE(v->preFinalizaVenda(caixa_));
  v->enviarNFCeOFF(nullptr);
  EXPECT_EQ(coluna("VEN_STATUS || ':' || VEN_NFCE_STATUS || ':' || VEN_NFCE_MSG", v->VEN_ID),
            "F:711:NFCe emitida em contingência!");
  const std::string chave = v->VEN_NFCE_CHAVE;
  ASSERT_EQ(chave.size(), 44u);
  EXPECT_EQ(chave.substr(34, 1), "9") << "offline emission form in the key";
  const std::filesystem::path arquivo = pasta_ / "nfe" / ("NFe" + chave);
  ASSERT_TRUE(std::filesystem::exists(arquivo));
  EXPECT_EQ(assinaturaConfere(arquivo), "");
  EXPECT_EQ(ImpressoraGravadora::impressos.size(), 1u);
  EXPECT_EQ(servidor_.quantidade(), 0u);

  // The monitor sends it later: the archived bytes, not a document built anew,
  // no second receipt, and the station's counter stays where it was.
  TModelVenda daTela(v->VEN_ID);
  relogio_ = std::make_unique<FixedClock>(EncodeDateTime(2026, 3, 4, 11, 0, 0));
  autorizarProximo();
  EXPECT_TRUE(daTela.enviarNFCe(nullptr, TFormaEnvio::CONTINGENCIA, false)) << daTela.VEN_NFCE_MSG;
  ASSERT_EQ(lotesEnviados_.size(), 1u);
  EXPECT_EQ(elementoNFe(lotesEnviados_[0]), elementoNFe(talvora::testing::readFile(arquivo)));
  EXPECT_EQ(chaveEnviada_, chave);
  EXPECT_EQ(coluna("VEN_STATUS || ':' || VEN_NFCE_STATUS || ':' || VEN_NFCE_PROTOCOLO || ':' || VEN_NFCE_NSU",
                   v->VEN_ID),
            "F:100:13526000000000001:1");
  EXPECT_EQ(valor("select NSU from CAIXA where ID = " + std::to_string(caixa_)), "1");
  EXPECT_EQ(ImpressoraGravadora::impressos.size(), 1u);
  // Kept once, where every authorised NFC-e is; the archive stays as issued.
  EXPECT_EQ(documentoAutorizado(chave), "13526000000000001");
  EXPECT_EQ(talvora::testing::readFile(arquivo).find("<nfeProc"), std::string::npos);

  // An archive that is gone is reported, and the sale stays pending.
  auto outra = vendaComDescontoETroco();
  ASSERT_TRUE(outra->preFinalizaVenda(caixa_));
  outra->enviarNFCeOFF(nullptr);
  std::filesystem::remove(pasta_ / "nfe" / ("NFe" + outra->VEN_NFCE_CHAVE));
  TModelVenda semArquivo(outra->VEN_ID);
  EXPECT_FALSE(semArquivo.enviarNFCe(nullptr, TFormaEnvio::CONTINGENCIA, false));
  EXPECT_EQ(coluna("VEN_NFCE_STATUS", outra->VEN_ID), "711");
  EXPECT_NE(coluna("VEN_NFCE_MSG", outra->VEN_ID).find("não encontrado"), std::string::npos);
  EXPECT_EQ(lotesEnviados_.size(), 1u);
}

struct CasoCancelamento {
  int lote;
  int evento;
  const char* statusVenda;  // "" when the answer must reach the caller
  // After a duplicate (573): the event status a consultation of the key shows
  // (0: it shows none).
  int consultado = 0;
};

// The signed evento of an event request.
std::string eventoDoPedido(const RequisicaoRecebida& r) {
  return "<evento" + entre(documentoDoPedido(r.corpo), "<evento", "</evento>") + "</evento>";
}

// A refused cancellation leaves the NFC-e authorised: its status stays 100, so
// the monitor lists it under "Autorizadas" and never sends it again, and the
// refusal is what the sale's message keeps.
TEST_F(NFCeDaVenda, CancellationFollowsTheEventsOwnAnswer) {
  const CasoCancelamento casos[] = {{128, 135, "C"}, {128, 573, "C", 135}, {128, 573, "F", 0},
                                    {128, 155, "C"}, {128, 252, "F"},      {215, 0, ""}};
  for (const CasoCancelamento& caso : casos) {
    SCOPED_TRACE(std::to_string(caso.lote) + "/" + std::to_string(caso.evento) + "/" +
                 std::to_string(caso.consultado));
    auto v = vendaComDescontoETroco();
    ASSERT_TRUE(v->preFinalizaVenda(caixa_));
    autorizarProximo();
    ASSERT_TRUE(v->enviarNFCe(nullptr, TFormaEnvio::NORMAL, false));
    const std::string chave = v->VEN_NFCE_CHAVE, digest = digestEnviado_;
    const bool registrado = caso.evento == 135 || caso.evento == 155;
    const std::string motivo = registrado           ? "Evento registrado e vinculado a NF-e"
                               : caso.evento == 573 ? "Rejeicao: Duplicidade de Evento"
                                                    : "Rejeicao: Ambiente informado diverge do Ambiente de recebimento";
    std::string eventoEnviado;
    autoridade_.fila("/eve", [&](const RequisicaoRecebida& pedido) {
      eventoEnviado = eventoDoPedido(pedido);
      std::string r = "<retEnvEvento xmlns=\"" + kNs + "\" versao=\"1.00\"><idLote>1</idLote><tpAmb>1</tpAmb>"
                      "<verAplic>SP_EVENTOS_PL_100</verAplic><cOrgao>35</cOrgao><cStat>" +
                      std::to_string(caso.lote) + "</cStat><xMotivo>" +
                      (caso.lote == 128 ? "Lote de Evento Processado" : "Rejeicao: CNPJ do emitente invalido") +
                      "</xMotivo>";
      if (caso.lote == 128)
        r += "<retEvento versao=\"1.00\"><infEvento><tpAmb>1</tpAmb><verAplic>SP_EVENTOS_PL_100</verAplic>"
             "<cOrgao>35</cOrgao><cStat>" +
             std::to_string(caso.evento) + "</cStat><xMotivo>" + motivo + "</xMotivo><chNFe>" + chave +
             "</chNFe><tpEvento>110111</tpEvento><nSeqEvento>1</nSeqEvento>"
             "<dhRegEvento>" +
             kDhRecbto + "</dhRegEvento>" + (registrado ? "<nProt>135260000000007</nProt>" : "") +
             "</infEvento></retEvento>";
      return r + "</retEnvEvento>";
    });
    // A duplicate is asked about: the consultation shows the cancellation
    // registered before, or shows none.
    if (caso.evento == 573)
      autoridade_.fila("/sit", [&](const RequisicaoRecebida&) {
        return caso.consultado ? retConsSitNFe(101, chave, digest, eventoEnviado) : retConsSitNFe(100, chave, digest);
      });
    const std::string antes = coluna("VEN_STATUS || ':' || VEN_NFCE_STATUS || ':' || VEN_NFCE_MSG", v->VEN_ID);
    if (!*caso.statusVenda) {
      // A batch refused whole registered nothing: the cashier reads its code
      // and reason, never that the answer was lost.
      std::string erro;
      try {
        v->cancelarVenda(nullptr);
      } catch (const std::exception& e) {
        erro = e.what();
      }
      EXPECT_EQ(erro.rfind("A SEFAZ recusou o cancelamento da NFC-e nº " + std::to_string(v->VEN_NFCE_NSU), 0), 0u)
          << erro;
      EXPECT_NE(erro.find("sem registrá-lo: 215 - Rejeicao: CNPJ do emitente invalido\nA NFC-e continua autorizada"),
                std::string::npos)
          << erro;
      EXPECT_EQ(coluna("VEN_STATUS || ':' || VEN_NFCE_STATUS || ':' || VEN_NFCE_MSG", v->VEN_ID), antes);
      continue;
    }
    avisosContados_.clear();
    v->cancelarVenda(nullptr);
    const int status = caso.consultado ? caso.consultado : caso.evento;
    if (std::string(caso.statusVenda) == "C") {
      // The cancellation's own protocol reaches the message the cashier reads.
      if (registrado) {
        EXPECT_EQ(v->FProtocoloCancelamento, "135260000000007");
      }
      EXPECT_EQ(coluna("VEN_STATUS || ':' || VEN_NFCE_STATUS || ':' || VEN_NFCE_PROTOCOLO", v->VEN_ID),
                "C:" + std::to_string(status) + ":13526000000000001");
      EXPECT_EQ(coluna("VEN_NFCE_MSG", v->VEN_ID), "Evento registrado e vinculado a NF-e");
      continue;
    }
    const std::string recusa = "Cancelamento não homologado: " + std::to_string(caso.evento) + " - " + motivo;
    EXPECT_EQ(v->FProtocoloCancelamento, "");
    EXPECT_EQ(
        coluna("VEN_STATUS || ':' || VEN_NFCE_STATUS || ':' || VEN_NFCE_PROTOCOLO || ':' || VEN_NFCE_MSG", v->VEN_ID),
        "F:100:13526000000000001:" + recusa);
    EXPECT_EQ(v->VEN_NFCE_STATUS, 100);
    ASSERT_FALSE(avisosContados_.empty());
    EXPECT_EQ(avisosContados_.back().substr(0, recusa.size()), recusa);
    // The list the monitor shows: still authorised, not pending.
    const sales::TPeriodo hoje{DateOf(Now()), DateOf(Now())};
    EXPECT_EQ(vendasDaLista(hoje, sales::TFiltroNFCE::AUTORIZADAS).count(v->VEN_ID), 1u);
    EXPECT_EQ(vendasDaLista(hoje, sales::TFiltroNFCE::PENDENTES).count(v->VEN_ID), 0u);
  }
}

// Where the last request to a service went and the environment it named:
// "<host> tpAmb <tpAmb>".
std::string ondeFoi(const talvora::testing::ServidorHttpsTeste& servidor, const std::string& alvo) {
  std::string visto;
  for (const RequisicaoRecebida& r : servidor.requisicoes())
    if (r.alvo == alvo) visto = r.cabecalho("Host") + " tpAmb " + textoEntre(documentoDoPedido(r.corpo), "tpAmb");
  return visto;
}

// The NFC-e's environment follows its station's series, whatever the NF-e
// settings say: its consultation and its cancellation go in that environment,
// to that environment's address.
TEST_F(NFCeDaVenda, ConsultationAndCancellationGoInTheDocumentsOwnEnvironment) {
  struct Caso {
    int serie, ambienteDaConfiguracao;
    TfscTipoAmbiente daNota;
    const char* tpAmb;
  } casos[] = {{1, 1, taProducao, "1"}, {0, 0, taHomologacao, "2"}};
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.serie);
    executar("update CAIXA set SERIE = " + std::to_string(caso.serie) + " where ID = " + std::to_string(caixa_));
    executar("update CONFIGNFE set NFE_AMBIENTE = " + std::to_string(caso.ambienteDaConfiguracao));
    auto v = vendaComDescontoETroco();
    ASSERT_TRUE(v->preFinalizaVenda(caixa_));
    autorizarProximo();
    ASSERT_TRUE(v->enviarNFCe(nullptr, TFormaEnvio::NORMAL, false)) << v->VEN_NFCE_MSG;
    const std::string esperado = hostDoAmbiente(caso.daNota) + " tpAmb " + caso.tpAmb;
    EXPECT_EQ(ondeFoi(servidor_, "/aut"), esperado);
    const std::string chave = v->VEN_NFCE_CHAVE, digest = digestEnviado_;

    autoridade_.fila("/sit", [&](const RequisicaoRecebida&) { return retConsSitNFe(100, chave, digest); });
    TModelVenda doMonitor(v->VEN_ID);
    doMonitor.consultarNFCe(nullptr);
    EXPECT_EQ(ondeFoi(servidor_, "/sit"), esperado);
    EXPECT_EQ(coluna("VEN_NFCE_STATUS", v->VEN_ID), "100");

    autoridade_.fila("/eve", [&](const RequisicaoRecebida& r) {
      const std::string tpAmb = textoEntre(documentoDoPedido(r.corpo), "tpAmb");
      return "<retEnvEvento xmlns=\"" + kNs + "\" versao=\"1.00\"><idLote>1</idLote><tpAmb>" + tpAmb +
             "</tpAmb><verAplic>SP_EVENTOS_PL_100</verAplic><cOrgao>35</cOrgao><cStat>128</cStat><xMotivo>Lote de "
             "Evento Processado</xMotivo><retEvento versao=\"1.00\"><infEvento><tpAmb>" +
             tpAmb +
             "</tpAmb><verAplic>SP_EVENTOS_PL_100</verAplic><cOrgao>35</cOrgao><cStat>135</cStat><xMotivo>Evento "
             "registrado e vinculado a NF-e</xMotivo><chNFe>" +
             chave + "</chNFe><tpEvento>110111</tpEvento><nSeqEvento>1</nSeqEvento><dhRegEvento>" + kDhRecbto +
             "</dhRegEvento><nProt>135260000000007</nProt></infEvento></retEvento></retEnvEvento>";
    });
    TModelVenda daLista(v->VEN_ID);
    daLista.cancelarVenda(nullptr);
    EXPECT_EQ(ondeFoi(servidor_, "/eve"), esperado);
    EXPECT_EQ(coluna("VEN_STATUS || ':' || VEN_NFCE_STATUS", v->VEN_ID), "C:135");
  }
}

// A sale whose NFC-e holds an authorisation is never sent again, online or
// offline: the send hands back the sale's own answer, so an authorised sale
// finishes, also one whose status was overwritten (a refused cancellation
// stored by an older version), which keeps its key, protocol and the reason it
// held, with why nothing went.
TEST_F(NFCeDaVenda, AnAuthorisedNFCeIsNeverSentAgain) {
  auto v = vendaComDescontoETroco();
  ASSERT_TRUE(v->preFinalizaVenda(caixa_));
  autorizarProximo();
  ASSERT_TRUE(v->enviarNFCe(nullptr, TFormaEnvio::NORMAL, false));
  const std::string autorizada =
      coluna("VEN_NFCE_CHAVE || ':' || VEN_NFCE_PROTOCOLO || ':' || VEN_NFCE_NSU", v->VEN_ID);
  const std::string recusa =
      "Cancelamento não homologado: 252 - Rejeicao: Ambiente informado diverge do Ambiente de recebimento";
  const std::string aviso = "A NFC-e da venda " + std::to_string(v->VEN_ID) +
                            " já foi autorizada (protocolo 13526000000000001): não é enviada de novo.";
  const size_t pedidos = servidor_.quantidade();
  const struct {
    const char* status;
    bool aceita;
    std::string mensagem;
  } casos[] = {{"100", true, recusa}, {"252", true, aviso + "\n" + recusa}};
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.status);
    executar("update VENDAS set VEN_STATUS = 'A', VEN_NFCE_STATUS = " + std::string(caso.status) +
             ", VEN_NFCE_MSG = '" + recusa + "' where VEN_ID = " + std::to_string(v->VEN_ID));
    for (const TFormaEnvio forma : {TFormaEnvio::NORMAL, TFormaEnvio::CONTINGENCIA}) {
      TModelVenda doMonitor(v->VEN_ID);
      EXPECT_EQ(doMonitor.enviarNFCe(nullptr, forma, false), caso.aceita);
      EXPECT_EQ(coluna("VEN_STATUS || ':' || VEN_NFCE_STATUS", v->VEN_ID),
                std::string(caso.aceita ? "F:" : "A:") + caso.status);
      EXPECT_EQ(coluna("VEN_NFCE_MSG", v->VEN_ID), caso.mensagem);
    }
    TModelVenda offline(v->VEN_ID);
    offline.enviarNFCeOFF(nullptr);
    EXPECT_EQ(coluna("VEN_NFCE_STATUS || ':' || VEN_NFCE_MSG", v->VEN_ID), caso.status + (":" + caso.mensagem));
    EXPECT_EQ(coluna("VEN_NFCE_CHAVE || ':' || VEN_NFCE_PROTOCOLO || ':' || VEN_NFCE_NSU", v->VEN_ID), autorizada);
  }
  EXPECT_EQ(servidor_.quantidade(), pedidos);
  EXPECT_EQ(valor("select NSU from CAIXA where ID = " + std::to_string(caixa_)), "1");
}

// Two stations' payment screens on one tab: the first takes 5,00 in cash and
// leaves the tab, the second then takes the whole total and finishes. The
// NFC-e declares both payments and the change they leave, the same change the
// screen announces and the closing counts.
TEST_F(NFCeDaVenda, AnOrderPaidAtTwoScreensDeclaresEveryPaymentAndOneChange) {
  executar("update CONFIGURACOES set MODO_VENDA = 'F', FORMA_EMISSAO_NFCE = 'O'");
  executar("delete from FORMA_PAGTO where PGTO_ID not in (91, 92)");
  executar("insert into CAIXA (NOMECX, SERIE, NSU, IPCAIXA) values ('Balcão', 2, 0, 'PDV-DOIS')");
  const int caixaB = std::stoi(valor("select max(ID) from CAIXA"));
  auto pedido = pedidoSalvo(4);
  const auto vendaNoCaixa = [&](int caixa, sales::TModelConsumo& dele) {
    auto v = TModelVenda::abrirVendaConsumo(pedido->CON_ID, caixa);
    v->CONSUMO = &dele;
    v->totalizarVenda();
    return v;
  };
  const auto pagar = [](sales::TviewPagamentoPDV& tela, const QString& valor) { pagarEmDinheiroNaTela(tela, valor); };
  sales::TModelConsumo pedidoA(pedido->CON_ID), pedidoB(pedido->CON_ID);
  auto vendaA = vendaNoCaixa(caixa_, pedidoA);
  auto telaA = std::make_unique<sales::TviewPagamentoPDV>(nullptr, *vendaA);
  telaA->show();
  QApplication::processEvents();
  pagar(*telaA, "5");
  EXPECT_TRUE(telaA->isVisible());
  telaA.reset();
  vendaA.reset();

  auto vendaB = vendaNoCaixa(caixaB, pedidoB);
  const double total = vendaB->VEN_TOTAL;
  sales::TviewPagamentoPDV telaB(nullptr, *vendaB);
  telaB.show();
  QApplication::processEvents();
  autorizarProximo();
  avisosContados_.clear();
  pagar(telaB, QString::fromStdString(FormatFloat("0.00", total)));
  EXPECT_FALSE(telaB.isVisible());
  ASSERT_EQ(lotesEnviados_.size(), 1u);
  const std::string enviado = lotesEnviados_[0], pag = textoEntre(enviado, "pag");
  std::vector<std::string> pagos;
  for (size_t p = pag.find("<vPag>"); p != std::string::npos; p = pag.find("<vPag>", p + 1))
    pagos.push_back(pag.substr(p + 6, pag.find('<', p + 6) - p - 6));
  EXPECT_EQ(pagos, (std::vector<std::string>{"5.00", replaceAll(FormatFloat("0.00", total), ",", ".")})) << pag;
  EXPECT_EQ(textoEntre(pag, "vTroco"), "5.00") << pag;
  EXPECT_EQ(coluna("VEN_STATUS || ':' || VEN_NFCE_STATUS", vendaB->VEN_ID), "F:100");
  EXPECT_NE(std::find(avisosContados_.begin(), avisosContados_.end(), "TROCO  R$ 5,00|5"), avisosContados_.end())
      << ::testing::PrintToString(avisosContados_);
  // The closing counts the cash the sale leaves: its total, the change handed back.
  sales::TModelControleCaixa sessao;
  ASSERT_TRUE(sessao.isCaixaAberto());
  const auto formas = sessao.getFormasFechamento(sessao.CONT_ID);
  ASSERT_EQ(formas.size(), 1u);
  EXPECT_EQ(formas[0].valor, total);
}

// A denied NFC-e (110, 301, 302) is no authorised one: the lists keep it
// among the pending, and a send, online, from the monitor or offline, names
// the denial and sends nothing; its number is spent and its row stays.
TEST_F(NFCeDaVenda, ADeniedNFCeIsNamedSoAndNeverSentAgain) {
  const sales::TPeriodo hoje{DateOf(Now()), DateOf(Now())};
  for (const int status : {110, 301, 302}) {
    SCOPED_TRACE(status);
    auto v = vendaComDescontoETroco();
    ASSERT_TRUE(v->preFinalizaVenda(caixa_));
    v->enviarNFCeOFF(nullptr);
    ASSERT_EQ(v->VEN_NFCE_STATUS, 711);
    const std::string motivo = "Uso Denegado : Irregularidade fiscal do emitente";
    executar("update VENDAS set VEN_NFCE_STATUS = " + std::to_string(status) +
             ", VEN_NFCE_PROTOCOLO = '135260000000009', VEN_NFCE_MSG = '" + motivo +
             "' where VEN_ID = " + std::to_string(v->VEN_ID));
    const std::string linha = coluna("VEN_STATUS || ':' || VEN_NFCE_CHAVE || ':' || VEN_NFCE_NSU", v->VEN_ID);
    EXPECT_EQ(vendasDaLista(hoje, sales::TFiltroNFCE::AUTORIZADAS).count(v->VEN_ID), 0u);
    EXPECT_EQ(vendasDaLista(hoje, sales::TFiltroNFCE::PENDENTES).count(v->VEN_ID), 1u);
    const std::string esperada = "A NFC-e da venda " + std::to_string(v->VEN_ID) +
                                 " teve o uso denegado pela SEFAZ (status " + std::to_string(status) +
                                 ", protocolo 135260000000009): não é enviada de novo.\n" + motivo;
    const size_t pedidos = servidor_.quantidade();
    for (const TFormaEnvio forma : {TFormaEnvio::CONTINGENCIA, TFormaEnvio::NORMAL}) {
      TModelVenda doMonitor(v->VEN_ID);
      EXPECT_FALSE(doMonitor.nfceAutorizada());
      EXPECT_FALSE(doMonitor.enviarNFCe(nullptr, forma, false));
      EXPECT_EQ(coluna("VEN_NFCE_STATUS || ':' || VEN_NFCE_PROTOCOLO", v->VEN_ID),
                std::to_string(status) + ":135260000000009");
      EXPECT_EQ(coluna("VEN_NFCE_MSG", v->VEN_ID), esperada);
    }
    TModelVenda offline(v->VEN_ID);
    offline.enviarNFCeOFF(nullptr);
    EXPECT_EQ(coluna("VEN_NFCE_STATUS || ':' || VEN_NFCE_MSG", v->VEN_ID), std::to_string(status) + ":" + esperada);
    EXPECT_EQ(coluna("VEN_STATUS || ':' || VEN_NFCE_CHAVE || ':' || VEN_NFCE_NSU", v->VEN_ID), linha);
    EXPECT_EQ(servidor_.quantidade(), pedidos);
  }
}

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
    const char* lido;  // what the cashier reads of the authority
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
  EXPECT_EQ(erro.rfind("A NFC-e da venda " + std::to_string(outra->VEN_ID) + " não está autorizada pela SEFAZ (711 - ", 0),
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
    EXPECT_EQ(std::string(e.what()), "O cancelamento da NFC-e nº 1 da venda " + std::to_string(v->VEN_ID) +
                                         " (chave " + chave +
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
        EXPECT_NE(log.find("NFC-e " + chave + " cancelada na SEFAZ (101): o procEventoNFe do cancelamento não foi "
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
  autoridade_.fila("/sit", [&](const RequisicaoRecebida&) { return retConsSitNFe(100, chave, "AAAAAAAAAAAAAAAAAAAAAAAAAAA="); });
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
    EXPECT_NE(texto.find("A SEFAZ não respondeu: o servidor devolveu um erro no lugar da resposta."),
              std::string::npos)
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

TEST_F(NFCeDaVenda, ASendWithNoAnswerIsSettledByConsultationNotSentTwice) {
  auto v = vendaComDescontoETroco();
  ASSERT_TRUE(v->preFinalizaVenda(caixa_));
  envioSemResposta(*v);
  EXPECT_EQ(coluna("VEN_STATUS", v->VEN_ID), "A");
  ASSERT_EQ(lotesEnviados_.size(), 1u);

  // It had authorised it: the next try asks first, and sends nothing.
  autoridade_.fila("/sit", [this](const RequisicaoRecebida&) {
    return retConsSitNFe(100, chaveEnviada_, digestEnviado_);
  });
  EXPECT_TRUE(v->enviarNFCe(nullptr, TFormaEnvio::NORMAL, false)) << v->VEN_NFCE_MSG;
  EXPECT_EQ(lotesEnviados_.size(), 1u);
  EXPECT_EQ(coluna("VEN_STATUS || ':' || VEN_NFCE_STATUS || ':' || VEN_NFCE_PROTOCOLO || ':' || VEN_NFCE_CHAVE",
                   v->VEN_ID),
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
    EXPECT_EQ(v->falhaDoEnvio(), "A SEFAZ não respondeu a este pedido: o servidor 127.0.0.1 devolveu uma resposta "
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
    if (!controle) autoridade_.fila("/sit", [chave, digest](const RequisicaoRecebida&) {
      return retConsSitNFe(100, chave, digest);
    });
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

  const std::string restante = "select datediff(second from current_timestamp to CON_FECHAMENTO_ATE) || ':' || "
                               "CON_CAIXA_FECHAMENTO from CONSUMO where CON_ID = " + std::to_string(pedido->CON_ID);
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
          naSaida = coluna("VEN_STATUS || ':' || VEN_NFCE_STATUS || ':' || VEN_NFCE_NSU || ':' || VEN_NFCE_CHAVE", venda);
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
      EXPECT_EQ(coluna("VEN_STATUS || ':' || VEN_NFCE_STATUS || ':' || coalesce(VEN_NFCE_CHAVE, '')", venda),
                "C:102:");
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
    EXPECT_EQ(coluna("VEN_STATUS || ':' || coalesce(VEN_NFCE_STATUS, 0) || ':' || coalesce(VEN_NFCE_CHAVE, '')",
                     deOutro),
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
      EXPECT_NE(outraVez->falhaDoEnvio().find("foi enviada à SEFAZ e a resposta não foi gravada; a consulta não "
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
    for (const char* parte : {"remova-o (Remover Pagamento)", "(Cadastros > Cadastro de Caixa > ☰ > Formas de Pagamento)",
                              "volta quando a Venda Varejo for aberta de novo neste caixa"})
      EXPECT_NE(texto.find(parte), std::string::npos) << parte << "\n" << texto;
    return v;
  };
  const auto estado = [&](int venda) {
    return coluna("VEN_STATUS || ':' || VEN_NFCE_STATUS || ':' || VEN_NFCE_NSU", venda) + " " +
           valor("select list(ITE_PROD_FK || 'x' || cast(ITE_VEN_QTD as integer) || ':' || ITE_VEN_STATUS) from "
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
    EXPECT_EQ(telas.mensagens[0].rfind("A venda " + std::to_string(venda) +
                                           " continua aberta, com os pagamentos recebidos (R$ 25,00 (Credito)), porque a "
                                           "SEFAZ rejeitou a NFC-e nº " + nsu + " dela: ",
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
  EXPECT_EQ(valor("select count(*) || ':' || cast(sum(QTD_MOV) as integer) from MOVIMENTACAO_ESTOQUE where PRODUTO = 7"),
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
  EXPECT_EQ(telas.mensagens, std::vector<std::string>{"O número " + nsu + " da NFC-e da venda " +
                                                      std::to_string(venda) +
                                                      " foi inutilizado na SEFAZ (protocolo 135260000000003)."});
  monitor.filtrar();
  EXPECT_EQ(monitor.grade()->model()->rowCount(), 0);
}

// A send that only hung is processed by the authority after its consultation
// said it held nothing (217), and the voiding of the number the sale then
// gives up is answered "already used" (241). The sale's own document is asked
// for under the key it carried: authorised, an open sale given up (by the next
// sale's clean-up, by F6, or finished without NFC-e on the payment screen) is
// finished with it, its nfeProc kept and nothing cancelled nor handed back; a sale the clean-up had cancelled and refunded,
// whose number the monitor voids, has that document cancelled at the
// authority (a cancelled sale never comes back). When the number is another
// document's, the sale's stays listed to void, and the cashier reads why.
TEST_F(NFCeDaVenda, ANumberTheAuthoritySaysWasUsedLeadsToTheSalesOwnDocument) {
  enum class Estrada { limpeza, f6, naoFiscal, monitor };
  struct Caso {
    const char* nome;
    Estrada estrada;
    bool daVenda;  // the document the authority holds under the number is the sale's
  };
  const std::string sessao = valor("select max(CONT_ID) from CONTROLE_CAIXA where CONT_STATUS = 'A'");
  for (const Caso& caso : {Caso{"the next sale's clean-up", Estrada::limpeza, true},
                           Caso{"F6", Estrada::f6, true},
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
      EXPECT_NE(telas.mensagens[0].find(usado + ", mas nenhuma NFC-e desta venda foi encontrada com ele (chaves "
                                                "consultadas: " +
                                        chave + "): ele continua no Monitor de NFCe como número a inutilizar."),
                std::string::npos)
          << telas.mensagens[0];
    }
  }
}

// The next sale's clean-up never cancels, refunds or voids the number of an
// open sale whose row holds an authorised NFC-e (its finish not stored: the
// register closed meanwhile, say), whatever status the authorisation is kept
// under.
TEST_F(NFCeDaVenda, TheNextSalesCleanUpNeverCancelsASaleHoldingAnAuthorisedNFCe) {
  struct Caso {
    int status;
    const char* protocolo;
  };
  for (const Caso& caso : {Caso{100, "13526000000000001"}, Caso{150, "13526000000000001"},
                           Caso{218, "13526000000000001"}}) {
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
  EXPECT_EQ(coluna("VEN_STATUS || ':' || coalesce(VEN_NFCE_STATUS, 0) || ':' || coalesce(VEN_NFCE_CHAVE, '')",
                   v->VEN_ID),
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
  EXPECT_NE(v->falhaDoEnvio().find("(chave " + chave + ", protocolo 13526000000000001) foi autorizada pela SEFAZ, mas "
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
  EXPECT_EQ(ImpressoraGravadora::impressos[0].rfind("DANFCE " + coluna("VEN_NFCE_NSU", v->VEN_ID) +
                                                        " protocolo [13526000000000001]",
                                                    0),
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
  EXPECT_EQ(coluna("VEN_STATUS || ':' || VEN_NFCE_STATUS || ':' || VEN_NFCE_CHAVE", daMesa->VEN_ID), "F:100:" + chaveMesa);
  EXPECT_EQ(coluna("VEN_STATUS || ':' || VEN_NFCE_STATUS || ':' || VEN_NFCE_CHAVE", doBalcao->VEN_ID),
            "F:100:" + chaveOnline);
}

struct CasoConfiguracao {
  const char* nome;
  const char* preparo;
  TModeloNF modelo;
  const char* csc;
  const char* pfx;  // "" when no file is set
  const char* serie;
  TfscTipoAmbiente ambiente;
  const char* senha;   // the PFX's password, or the card's PIN
  const char* modulo;  // the PKCS#11 module of an A3
};

TEST_F(NFCeDaVenda, ComponentIsConfiguredFromTheShopsRows) {
  const std::string pfx = (talvora::testing::certificadosDeTeste() / "empresa.pfx").string();
  executar("update CONFIGNFE set CERTNUMSERIE = '0A1B2C'");
  const CasoConfiguracao casos[] = {
      {"NF-e leaves the CSC alone", "", TModeloNF::NFE, "", "pfx", "", taHomologacao, "1234", ""},
      {"NFC-e takes the company's CSC", "", TModeloNF::NFCE, kCSCDoTeste, "pfx", "", taHomologacao, "1234", ""},
      {"a certificate of the store or a token by serial, with the card's PIN and module",
       "update CONFIGNFE set TIPO_CERTIFICADO = 1, MODULOPKCS11 = '/opt/token/libtoken.so'", TModeloNF::NFE, "", "",
       "0A1B2C", taHomologacao, "1234", "/opt/token/libtoken.so"},
      {"no certificate", "update CONFIGNFE set TIPO_CERTIFICADO = 2", TModeloNF::NFE, "", "", "", taHomologacao, "",
       ""},
      {"production", "update CONFIGNFE set NFE_AMBIENTE = 0", TModeloNF::NFE, "", "", "", taProducao, "", ""},
  };
  for (const CasoConfiguracao& caso : casos) {
    SCOPED_TRACE(caso.nome);
    if (*caso.preparo) executar(caso.preparo);
    TControllerOrva c;
    auto orva = c.getOrva(nullptr, caso.modelo);
    const TConfiguracoesNFe& conf = orva->Configuracoes();
    EXPECT_EQ(conf.Geral().ModeloDF(), caso.modelo == TModeloNF::NFE ? moNFe : moNFCe);
    EXPECT_EQ(conf.Geral().CSC(), caso.csc);
    EXPECT_EQ(conf.Certificados().ArquivoPFX(), *caso.pfx ? pfx : "");
    EXPECT_EQ(conf.Certificados().NumeroSerie(), caso.serie);
    EXPECT_EQ(conf.Certificados().Senha(), caso.senha);
    EXPECT_EQ(orva->SSL()->ModuloPKCS11, caso.modulo);
    EXPECT_EQ(conf.WebServices().Ambiente(), caso.ambiente);
    EXPECT_EQ(conf.WebServices().UF(), "SP");
    EXPECT_EQ(conf.Geral().VersaoDF, ve400);
    EXPECT_EQ(conf.Arquivos().PathNFe, (pasta_ / "nfe").string());
    EXPECT_TRUE(conf.Arquivos().SalvarApenasNFeProcessadas);
  }
}

// Before anything is built, each thing the shop has not set up is named
// with where to fill it; the station's number is not spent on such a sale.
TEST_F(NFCeDaVenda, MissingSetUpIsNamedBeforeTheDocumentIsBuilt) {
  struct Caso {
    const char* preparo;
    std::vector<std::string> faltas;
  };
  const std::string empresa = " (Cadastros > Empresa)", config = " (Configurações > Config NFe/NFCe)";
  const Caso casos[] = {
      {"update EMPRESA set CNPJCPF = '', IE = ''",
       {"CNPJ da empresa" + empresa, "Inscrição estadual da empresa" + empresa}},
      {"update EMPRESA set CNPJCPF = '11222333000100'",
       {"CNPJ da empresa válido: \"11222333000100\" não confere" + empresa}},
      {"update EMPRESA set UF = '', CODMUNICIPIO = 0",
       {"Estado (UF) da empresa" + empresa, "Município da empresa" + empresa}},
      {"update EMPRESA set CODMUNICIPIO = 3304557",
       {"Município da empresa: o código 3304557 não é de SP" + empresa}},
      {"update EMPRESA set TOKEN = '', CSCID = ''",
       {"CSC (TOKEN NFCe) da empresa" + empresa, "Identificador do CSC (COD. NFCe) da empresa" + empresa}},
      {"update CAIXA set SERIE = 1000",
       {"Série do caixa (de 0 a 999; 0 emite em homologação) (Cadastros > Cadastro de Caixa)"}},
      {"update CONFIGNFE set NFE_AMBIENTE = 5", {"Ambiente (Produção ou Homologação)" + config}},
      {"update CONFIGNFE set CERTIFICADO = '', CERTSENHA = ''",
       {"Arquivo do certificado digital A1" + config, "Senha do certificado digital" + config}},
      {"update CONFIGNFE set CERTIFICADO = '/nao/existe.pfx'",
       {"Arquivo do certificado digital A1: \"/nao/existe.pfx\" não encontrado" + config}},
      {"update CONFIGNFE set TIPO_CERTIFICADO = 1, CERTNUMSERIE = ''",
       {"Número de série do certificado digital A3" + config}},
      {"update CONFIGNFE set PATHARQSCHEMAS = '/nao/existe'",
       {"Pasta dos schemas com nfe_v4.00.xsd (não está em \"/nao/existe/\"; Configurações > Config NFe/NFCe > "
        "Pastas > Path Schemas)"}},
      // No settings row: an empty schema setting is the folder the build puts
      // beside the program, which holds them.
      {"delete from CONFIGNFE",
       {"Ambiente (Produção ou Homologação)" + config, "Arquivo do certificado digital A1" + config,
        "Senha do certificado digital" + config}},
  };
  auto venda = vendaComDescontoETroco();
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.preparo);
    TControllerOrva completo;
    ASSERT_EQ(completo.pendenciasNFCe(*venda), std::vector<std::string>{});
    executar(caso.preparo);
    TControllerOrva c;
    EXPECT_EQ(c.pendenciasNFCe(*venda), caso.faltas);
    EXPECT_FALSE(c.createNFCe(nullptr, *venda, TFormaEnvio::NORMAL));
    sales::TRetornoSEFAZ r;
    EXPECT_EQ(talvora::testing::mensagemDe([&] { c.enviarNFCe(*venda, TFormaEnvio::NORMAL, r); }),
              sales::textoPendenciasNFCe(caso.faltas));
    configurarLoja();
  }
  EXPECT_EQ(venda->VEN_NFCE_NSU, 0);
  EXPECT_EQ(valor("select NSU from CAIXA where ID = " + std::to_string(caixa_)), "0");

  // The certificate must open with its password and be within its dates.
  executar("update CONFIGNFE set CERTSENHA = 'errada'");
  TControllerOrva c;
  const std::vector<std::string> senha = c.pendenciasNFCe(*venda);
  ASSERT_EQ(senha.size(), 1u);
  EXPECT_TRUE(startsWith(senha[0], "Certificado digital que abra com a senha informada (")) << senha[0];
  executar("update CONFIGNFE set CERTSENHA = '" + std::string(talvora::testing::kSenhaPFX) + "'");
  relogio_.reset();
  relogio_ = std::make_unique<FixedClock>(EncodeDateTime(2199, 1, 1, 0, 0, 0));
  const std::vector<std::string> vencido = c.pendenciasNFCe(*venda);
  ASSERT_EQ(vencido.size(), 1u);
  EXPECT_TRUE(startsWith(vencido[0], "Certificado digital válido: o informado venceu em ")) << vencido[0];
}

// The shop's chain of the authority's certificates, a file or a folder, is
// what the TLS check trusts beside the system's roots; without it the user is
// told which server refused and which setting takes the chain.
TEST_F(NFCeDaVenda, TheAuthoritysChainComesFromTheSettingsAndItsAbsenceIsNamed) {
  SetAjusteOrva([this](TOrvaNFe& orva) { apontarParaOServidor(orva, false); });
  auto v = vendaComDescontoETroco();
  ASSERT_TRUE(v->preFinalizaVenda(caixa_));
  EXPECT_FALSE(v->enviarNFCe(nullptr, TFormaEnvio::NORMAL, true));
  ASSERT_EQ(avisosContados_.size(), 1u);
  const std::string msg = avisosContados_[0];
  EXPECT_TRUE(startsWith(msg, "O servidor da SEFAZ 127.0.0.1 apresentou um certificado de uma autoridade que este "
                              "computador não reconhece: nada foi enviado.\nInforme a cadeia de certificados da SEFAZ "
                              "(ICP-Brasil) em \"Cadeia de certificados da SEFAZ (CA)\" (Configurações > Config "
                              "NFe/NFCe > Pastas).\nA NFC-e desta venda será emitida em contingência"))
      << msg;
  EXPECT_EQ(msg.find("SSL"), std::string::npos) << msg;
  EXPECT_TRUE(lotesEnviados_.empty());

  talvora::testing::TempDir cadeia;
  std::filesystem::copy_file(talvora::testing::arquivoCAServidor(), cadeia / "raiz.crt");
  cadeia.write("LEIA-ME.txt", "Cadeia da SEFAZ");
  for (const std::filesystem::path& ca : {talvora::testing::arquivoCAServidor(), cadeia.path()}) {
    SCOPED_TRACE(ca.string());
    executar("update CONFIGNFE set PATHARQCA = '" + ca.string() + "'");
    auto outra = vendaComDescontoETroco();
    ASSERT_TRUE(outra->preFinalizaVenda(caixa_));
    autorizarProximo();
    EXPECT_TRUE(outra->enviarNFCe(nullptr, TFormaEnvio::NORMAL, false)) << outra->VEN_NFCE_MSG;
  }
}

// A batch the authority refuses as a whole (452 and the like) processed
// nothing: the sale keeps no refusal, key or protocol of it, the cashier reads
// that nothing was processed, and the next send goes out under the same number
// without a consultation first.
TEST_F(NFCeDaVenda, ABatchRefusedWholeLeavesTheSaleAsItWas) {
  auto v = vendaComDescontoETroco();
  ASSERT_TRUE(v->preFinalizaVenda(caixa_));
  const std::string estado =
      "VEN_STATUS || ':' || coalesce(VEN_NFCE_STATUS, 0) || ':' || coalesce(VEN_NFCE_CHAVE, '') || ':' || "
      "coalesce(VEN_NFCE_PROTOCOLO, '')";
  const std::string antes = coluna(estado, v->VEN_ID);
  autoridade_.fila("/aut", [](const RequisicaoRecebida&) {
    return replaceAll(retEnviNFe(452, ""), "Rejeicao: lote recusado",
                      "Rejeição: Solicitada resposta assíncrona para Lote com somente 1 (uma) NFC-e");
  });
  autorizarProximo();

  EXPECT_FALSE(v->enviarNFCe(nullptr, TFormaEnvio::NORMAL, true));
  EXPECT_EQ(coluna(estado, v->VEN_ID), antes);
  EXPECT_EQ(v->VEN_NFCE_STATUS, 0);
  EXPECT_TRUE(v->VEN_NFCE_CHAVE.empty());
  ASSERT_FALSE(avisosContados_.empty());
  EXPECT_NE(avisosContados_.back().find("452 - Rejeição: Solicitada resposta assíncrona"), std::string::npos)
      << avisosContados_.back();
  EXPECT_NE(avisosContados_.back().find("nada foi autorizado nem rejeitado"), std::string::npos);
  const int numero = v->VEN_NFCE_NSU;

  ASSERT_TRUE(v->enviarNFCe(nullptr, TFormaEnvio::NORMAL, true));
  EXPECT_EQ(v->VEN_NFCE_NSU, numero);
  EXPECT_EQ(coluna("VEN_STATUS || ':' || VEN_NFCE_STATUS", v->VEN_ID), "F:100");
  std::vector<std::string> alvos;
  for (const auto& r : servidor_.requisicoes()) alvos.push_back(r.alvo);
  EXPECT_EQ(alvos, (std::vector<std::string>{"/aut", "/aut"}));
}

// An authority that does not answer: the cashier reads that, and that the
// sale goes out in contingency, not the transport's codes.
TEST_F(NFCeDaVenda, AnAuthorityThatDoesNotAnswerIsSaidSo) {
  servidor_.responderCom([](const RequisicaoRecebida&) { return RespostaTeste{.status = 503, .corpo = "indisponível"}; });
  auto v = vendaComDescontoETroco();
  ASSERT_TRUE(v->preFinalizaVenda(caixa_));
  EXPECT_FALSE(v->enviarNFCe(nullptr, TFormaEnvio::NORMAL, true));
  const std::string esperado =
      "A SEFAZ não respondeu: o servidor devolveu um erro no lugar da resposta.\nA NFC-e desta venda será emitida "
      "em contingência e enviada quando a SEFAZ voltar.";
  EXPECT_EQ(coluna("VEN_NFCE_MSG", v->VEN_ID), esperado);
  EXPECT_EQ(avisosContados_, std::vector<std::string>{esperado + "|0"});
  // Texts that are no transport failure pass as they are.
  EXPECT_EQ(explicarFalhaDeEnvio("Rejeição: CNPJ inválido", true), "Rejeição: CNPJ inválido");
  // Each way a call fails on its way, as the transport reports it: the
  // cashier reads what happened to the request in the shop's words, never the
  // code or the TLS library's English, which go to the log.
  const struct {
    int interno, http;
    const char* url;
    const char* causa;
    const char* esperado;
  } falhas[] = {
      {12029, 0, "https://nfce.sefaz.example:443/ws", "Falha ao conectar no Host. Erro:Erro: 12029 - Conexão com o Servidor falhou",
       "A SEFAZ não respondeu: o servidor nfce.sefaz.example não atendeu."},
      {12002, 0, "https://nfce.sefaz.example/ws", "Falha Recebendo Dados. Erro:Erro: 12002 - TimeOut de Requisição",
       "A SEFAZ não respondeu: o servidor nfce.sefaz.example não respondeu a tempo."},
      {12030, 0, "https://nfce.sefaz.example/ws", "Falha Recebendo Dados. Erro:Erro: 12030 - A conexão com o servidor foi redefinida",
       "A SEFAZ não respondeu: o servidor nfce.sefaz.example encerrou a conexão sem responder."},
      {12007, 0, "https://nfce.sefaz.example/ws", "Falha ao conectar no Host. Erro:Erro: 12007 - O nome do servidor não pode ser resolvido",
       "A SEFAZ não respondeu: o servidor nfce.sefaz.example não foi encontrado (confira a internet deste computador)."},
      {12175, 0, "https://nfce.sefaz.example/ws",
       "Falha no Envio da Requisição.\r\nErro: 12175\r\nCertificado do servidor nfce.sefaz.example recusado: SSL certificate problem: certificate has expired",
       "O servidor da SEFAZ nfce.sefaz.example apresentou um certificado que não vale para ele (vencido ou de outro "
       "endereço): este computador não confia nele, e nada foi enviado."},
      {12157, 0, "https://nfce.sefaz.example/ws", "Falha no Envio da Requisição.\r\nErro: 12157\r\nerror:0A000102:SSL routines::unsupported protocol",
       "O servidor da SEFAZ nfce.sefaz.example não aceitou uma conexão segura atual (TLS 1.2 ou mais nova): este "
       "computador não confia nele, e nada foi enviado."},
      {12004, 0, "http://nfce.sefaz.example/ws", "Falha no Envio da Requisição.\r\nErro: 12004\r\nProtocol \"http\" not supported",
       "O endereço do serviço da SEFAZ (http://nfce.sefaz.example/ws) não é seguro (https): nada foi enviado."},
      {0, 301, "https://nfce.sefaz.example/ws", "",
       "A SEFAZ não respondeu: o servidor nfce.sefaz.example mandou o pedido para outro endereço, que não foi seguido."},
      {0, 404, "https://nfce.sefaz.example/ws", "",
       "A SEFAZ não respondeu: o servidor nfce.sefaz.example recusou o pedido (HTTP 404)."},
  };
  for (const auto& f : falhas) {
    SCOPED_TRACE(f.causa);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(explicarFalhaDeEnvio(TextoErroInterno(f.interno, f.http, f.url, f.causa), false), f.esperado);
    const std::string log = ::testing::internal::GetCapturedStderr();
    if (*f.causa) {
      EXPECT_NE(log.find(replaceAll(f.causa, "\r\n", " | ")), std::string::npos) << log;
    }
  }
}

// The authority refuses the next voiding (252): nothing is voided.
std::string retInutRecusada(const RequisicaoRecebida& r) {
  const std::string doc = documentoDoPedido(r.corpo);
  return "<retInutNFe xmlns=\"" + kNs + "\" versao=\"4.00\"><infInut><tpAmb>" + textoEntre(doc, "tpAmb") +
         "</tpAmb><verAplic>SP_NFCE_PL_009_V400</verAplic><cStat>252</cStat><xMotivo>Rejeicao: Ambiente informado "
         "diverge do Ambiente de recebimento</xMotivo><cUF>35</cUF><dhRecbto>" +
         kDhRecbto + "</dhRecbto></infInut></retInutNFe>";
}

// A station on series 1 (production) with "Config NFe/NFCe" at
// "Homologação", as the first day leaves it: the number a lost send gives up
// after a 217 is voided in production, where it was drawn, by the next sale
// and by F6 alike. F6 says what happened to the number (voided, or left
// listed in the monitor when the voiding gets no answer or is refused),
// never that a cancellation was registered, and names the money to hand back.
TEST_F(NFCeDaVenda, ANumberALostSendGivesUpIsVoidedWhereItWasDrawnAndSaidSo) {
  enum class Voiding { voided, unanswered, refused };
  const struct {
    bool f6;
    Voiding voiding;
  } casos[] = {{false, Voiding::voided}, {true, Voiding::voided}, {true, Voiding::unanswered}, {true, Voiding::refused}};
  ASSERT_EQ(valor("select NFE_AMBIENTE from CONFIGNFE"), "1") << "the settings say homologation";
  for (const auto& [f6, voiding] : casos) {
    SCOPED_TRACE(std::string(f6 ? "F6" : "next sale") + " " + std::to_string(static_cast<int>(voiding)));
    auto v = vendaComDescontoETroco();
    ASSERT_TRUE(v->preFinalizaVenda(caixa_));
    pagar(*v, 50);
    envioSemResposta(*v);
    const std::string chave = chaveEnviada_, id = std::to_string(v->VEN_ID), nsu = std::to_string(v->VEN_NFCE_NSU);
    v.reset();
    servidor_.responderCom([this, voiding](const RequisicaoRecebida& r) {
      if (r.alvo == "/inu" && voiding == Voiding::unanswered) return RespostaTeste{.modo = RespostaTeste::Pendurar};
      return autoridade_.responder(r);
    });
    autoridade_.fila("/sit", [chave](const RequisicaoRecebida&) { return retConsSitNaoConsta(chave); });
    if (voiding == Voiding::voided) autoridade_.fila("/inu", retInutNFe);
    if (voiding == Voiding::refused) autoridade_.fila("/inu", retInutRecusada);
    if (voiding == Voiding::unanswered) tempoLimite_ = kTempoDoQueNaoResponde;
    avisosContados_.clear();
    std::string texto;
    if (f6) {
      TModelVenda daLista(std::stoi(id));
      daLista.cancelarVenda(nullptr);
      texto = sales::mensagemVendaCancelada(daLista);
    } else {
      TModelVenda::abrirVenda(TTipoVenda::VAREJO, caixa_);
      ASSERT_FALSE(avisosContados_.empty());
      texto = avisosContados_.back();
    }
    tempoLimite_ = kTempoLimite;
    servidor_.responderCom([this](const RequisicaoRecebida& r) { return autoridade_.responder(r); });
    EXPECT_EQ(ondeFoi(servidor_, "/inu"), hostDoAmbiente(taProducao) + " tpAmb 1");
    EXPECT_EQ(coluna("VEN_STATUS || ':' || VEN_NFCE_STATUS || ':' || VEN_NFCE_NSU", std::stoi(id)),
              "C:" + std::string(voiding == Voiding::voided ? "102" : "2") + ":" + nsu);
    EXPECT_EQ(texto.find("foi registrado"), std::string::npos) << texto;
    EXPECT_NE(texto.find("devolva ao cliente R$ 50,00 (Dinheiro)."), std::string::npos) << texto;
    if (voiding == Voiding::voided) {
      EXPECT_NE(texto.find("inutilizado"), std::string::npos) << texto;
      EXPECT_NE(texto.find("135260000000003"), std::string::npos) << texto;
    } else {
      EXPECT_NE(texto.find("fica no Monitor de NFCe"), std::string::npos) << texto;
      // F6 first says, as the voiding ends, that the number stays listed.
      ASSERT_FALSE(avisosContados_.empty());
      EXPECT_NE(avisosContados_.front().find("O número " + nsu + " da NFC-e da venda " + id +
                                             " não foi inutilizado na SEFAZ agora"),
                std::string::npos)
          << avisosContados_.front();
    }
  }
}

// The voiding of a number given up gets no answer and the database does not
// take that the number waits to be voided either: the next sale's clean-up
// keeps the sale open (cancelled, its number would be on no row), and says
// so; once the database takes writes again, the next clean-up voids it.
TEST_F(NFCeDaVenda, ANumberToVoidIsNeverLostWithAFailedWrite) {
  auto v = vendaComDescontoETroco();
  ASSERT_TRUE(v->preFinalizaVenda(caixa_));
  pagar(*v, 50);
  envioSemResposta(*v);
  const std::string chave = chaveEnviada_, id = std::to_string(v->VEN_ID), nsu = std::to_string(v->VEN_NFCE_NSU);
  v.reset();
  executar("create exception E_NUMERO_RECUSADO 'gravacao recusada'");
  executar(
      "create trigger T_RECUSA_NUMERO for VENDAS active before update position 0 as begin if (new.VEN_NFCE_STATUS = "
      "2) then exception E_NUMERO_RECUSADO; end");
  servidor_.responderCom([this](const RequisicaoRecebida& r) {
    if (r.alvo == "/inu") return RespostaTeste{.modo = RespostaTeste::Pendurar};
    return autoridade_.responder(r);
  });
  autoridade_.fila("/sit", [chave](const RequisicaoRecebida&) { return retConsSitNaoConsta(chave); });
  tempoLimite_ = kTempoDoQueNaoResponde;
  avisosContados_.clear();
  ::testing::internal::CaptureStderr();
  TModelVenda::abrirVenda(TTipoVenda::VAREJO, caixa_);
  const std::string log = ::testing::internal::GetCapturedStderr();
  tempoLimite_ = kTempoLimite;
  servidor_.responderCom([this](const RequisicaoRecebida& r) { return autoridade_.responder(r); });
  EXPECT_EQ(coluna("VEN_STATUS || ':' || VEN_NFCE_STATUS || ':' || VEN_NFCE_NSU", std::stoi(id)), "A:0:" + nsu);
  ASSERT_FALSE(avisosContados_.empty());
  const std::string aviso = avisosContados_.back();
  EXPECT_NE(aviso.find("e o banco de dados não gravou que ele fica a inutilizar."), std::string::npos) << aviso;
  EXPECT_NE(aviso.find("A venda " + id + " continua aberta, com os pagamentos, para que esse número não se perca"),
            std::string::npos)
      << aviso;
  EXPECT_EQ(aviso.find("Venda Pendente foi cancelada!"), std::string::npos) << aviso;
  EXPECT_EQ(aviso.find("gravacao recusada"), std::string::npos) << "the engine's words go to the log";
  EXPECT_NE(log.find("gravacao recusada"), std::string::npos) << log;

  executar("drop trigger T_RECUSA_NUMERO");
  autoridade_.fila("/inu", retInutNFe);
  avisosContados_.clear();
  TModelVenda::abrirVenda(TTipoVenda::VAREJO, caixa_);
  EXPECT_EQ(coluna("VEN_STATUS || ':' || VEN_NFCE_STATUS", std::stoi(id)), "C:102");
  ASSERT_FALSE(avisosContados_.empty());
  EXPECT_NE(avisosContados_.back().find("devolva ao cliente R$ 50,00 (Dinheiro)."), std::string::npos);
}

// "Enviar NFCe" in the monitor after a send whose answer was lost and that
// the authority never got (217). An open retail sale has no lines here: no
// document is built from it; it is settled as the next sale would (number
// voided, sale cancelled, money named). An order's sale goes online again
// under the key it first left with: nothing was issued offline.
TEST_F(NFCeDaVenda, TheMonitorSettlesARetailSaleWithoutLinesAndSendsAnOrdersSaleOnline) {
  for (const bool pedido : {true, false}) {
    SCOPED_TRACE(pedido ? "order" : "retail");
    lotesEnviados_.clear();
    int venda = 0;
    std::unique_ptr<sales::TModelConsumo> balcao;
    if (pedido) {
      balcao = balcaoEnviadoSemResposta(venda);
    } else {
      auto v = vendaComDescontoETroco();
      ASSERT_TRUE(v->preFinalizaVenda(caixa_));
      pagar(*v, 50);
      envioSemResposta(*v);
      venda = v->VEN_ID;
    }
    const std::string chave = chaveEnviada_, nsu = coluna("VEN_NFCE_NSU", venda);
    const std::string total = coluna("VEN_TOTAL", venda);
    servidor_.responderCom([this](const RequisicaoRecebida& r) { return autoridade_.responder(r); });
    autoridade_.fila("/sit", [chave](const RequisicaoRecebida&) { return retConsSitNaoConsta(chave); });
    if (pedido)
      autorizarProximo();
    else
      autoridade_.fila("/inu", retInutNFe);
    TviewMonitorNFCe monitor;
    filtrarContingenciaDoDia(monitor);
    ASSERT_EQ(monitor.grade()->model()->rowCount(), 1) << "the sale awaiting its answer is listed";
    monitor.grade()->selectRow(0);
    TelasGravadas telas;
    monitor.enviarNFCe();
    ASSERT_EQ(telas.mensagens.size(), 1u) << ::testing::PrintToString(telas.mensagens);
    const std::string& texto = telas.mensagens[0];
    if (!pedido) {
      EXPECT_EQ(lotesEnviados_.size(), 1u) << "no document built";
      EXPECT_EQ(coluna("VEN_STATUS || ':' || VEN_NFCE_STATUS", venda), "C:102");
      EXPECT_EQ(coluna("VEN_TOTAL", venda), total) << "the sale's total kept";
      EXPECT_NE(texto.find("não foi emitida, e os itens desta venda não estão neste caixa"), std::string::npos) << texto;
      EXPECT_NE(texto.find("foi inutilizado na SEFAZ (protocolo 135260000000003)"), std::string::npos) << texto;
      EXPECT_NE(texto.find("devolva ao cliente R$ 50,00 (Dinheiro)."), std::string::npos) << texto;
      EXPECT_EQ(ondeFoi(servidor_, "/inu"), hostDoAmbiente(taProducao) + " tpAmb 1");
      continue;
    }
    ASSERT_EQ(lotesEnviados_.size(), 2u);
    EXPECT_EQ(chaveEnviada_, chave) << "the same key";
    EXPECT_EQ(textoEntre(lotesEnviados_.back(), "tpEmis"), "1");
    EXPECT_EQ(lotesEnviados_.back().find("<dhCont>"), std::string::npos);
    EXPECT_EQ(lotesEnviados_.back().find("<xJust>"), std::string::npos);
    EXPECT_EQ(coluna("VEN_NFCE_STATUS || ':' || VEN_NFCE_NSU || ':' || VEN_NFCE_CHAVE", venda), "100:" + nsu + ":" + chave);
    EXPECT_EQ(texto.rfind("Cupom enviado com sucesso!", 0), 0u) << texto;
  }
}

// Two stations in one series (homologation, series 0): the other voided the
// number this sale took (206). As with 539, the number is no longer the
// sale's: it goes out at once under the station's next number, never sent or
// voided again under the first, and the cashier reads why.
TEST_F(NFCeDaVenda, ANumberAnotherStationVoidedIsLeftAndTheSaleGoesUnderTheNext) {
  executar("update CAIXA set SERIE = 0 where ID = " + std::to_string(caixa_));
  auto v = vendaComDescontoETroco();
  ASSERT_TRUE(v->preFinalizaVenda(caixa_));
  recusarProximo(autoridade_, 206, "Rejeicao: NF-e ja esta inutilizada na Base de dados da SEFAZ");
  autorizarProximo();
  avisosContados_.clear();
  ASSERT_TRUE(v->enviarNFCe(nullptr, TFormaEnvio::NORMAL, false)) << v->falhaDoEnvio();
  ASSERT_EQ(lotesEnviados_.size(), 2u);
  EXPECT_EQ(textoEntre(lotesEnviados_[0], "nNF") + ":" + textoEntre(lotesEnviados_[1], "nNF"), "1:2");
  EXPECT_EQ(textoEntre(lotesEnviados_[1], "tpAmb"), "2");
  EXPECT_EQ(coluna("VEN_STATUS || ':' || VEN_NFCE_STATUS || ':' || VEN_NFCE_NSU", v->VEN_ID), "F:100:2");
  ASSERT_FALSE(avisosContados_.empty());
  EXPECT_EQ(avisosContados_.back(),
            "A NFC-e nº 1 da série 0 já foi inutilizada na SEFAZ (206): outro caixa emite na mesma série. Em "
            "homologação todos os caixas usam a série 0; em produção, cada caixa precisa da sua própria série "
            "(Cadastro de Caixa).\nA NFC-e desta venda foi autorizada com o nº 2 deste caixa.|0");
  for (const RequisicaoRecebida& r : servidor_.requisicoes()) EXPECT_NE(r.alvo, "/inu") << "nothing voided";
}

// A cancellation whose event could not leave (the certificate does not
// open) says that nothing was sent and why, never that an answer was lost;
// nothing reaches the authority and the sale stays as it was.
TEST_F(NFCeDaVenda, ACancellationThatCouldNotLeaveSaysSo) {
  auto v = vendaComDescontoETroco();
  ASSERT_TRUE(v->preFinalizaVenda(caixa_));
  autorizarProximo();
  ASSERT_TRUE(v->enviarNFCe(nullptr, TFormaEnvio::NORMAL, false));
  executar("update CONFIGNFE set CERTSENHA = 'errada'");
  const size_t pedidos = servidor_.quantidade();
  std::string erro;
  try {
    v->cancelarVenda(nullptr);
  } catch (const std::exception& e) {
    erro = e.what();
  }
  EXPECT_EQ(servidor_.quantidade(), pedidos) << "nothing sent, nothing consulted";
  EXPECT_EQ(erro.rfind("O cancelamento da NFC-e nº " + std::to_string(v->VEN_NFCE_NSU), 0), 0u) << erro;
  EXPECT_NE(erro.find(") não foi enviado à SEFAZ: "), std::string::npos) << erro;
  EXPECT_NE(erro.find("\nNada chegou à SEFAZ: a NFC-e continua autorizada"), std::string::npos) << erro;
  EXPECT_EQ(erro.find("resposta"), std::string::npos) << erro;
  EXPECT_EQ(coluna("VEN_STATUS || ':' || VEN_NFCE_STATUS", v->VEN_ID), "F:100");
}

// Another station took the order while this one was finishing it: the send
// stops before anything is built, and the payment screen says why, issues
// nothing offline and never says that it issues in contingency.
TEST_F(NFCeDaVenda, ASendStoppedBeforeAnythingIsBuiltIsNeverSaidToGoOffline) {
  executar("update CONFIGURACOES set MODO_VENDA = 'F', FORMA_EMISSAO_NFCE = 'O'");
  executar("insert into CAIXA (NOMECX, SERIE, NSU, IPCAIXA) values ('Balcão', 2, 0, 'PDV-DOIS')");
  const std::string outro = valor("select max(ID) from CAIXA");
  auto balcao = pedidoSalvo(0);
  balcao->modoBALCAO = true;
  auto v = TModelVenda::abrirVendaConsumo(balcao->CON_ID, caixa_);
  v->CONSUMO = balcao.get();
  v->totalizarVenda();
  v->addPagamento({app::TModelFormaPagamento(91), v->VEN_TOTAL, ""});
  ASSERT_TRUE(v->preFinalizaVenda(caixa_));
  pagar(*v, v->VEN_TOTAL);
  executar("update CONSUMO set CON_CAIXA_FECHAMENTO = " + outro +
           ", CON_FECHAMENTO_ATE = dateadd(60 second to current_timestamp) where CON_ID = " +
           std::to_string(balcao->CON_ID));
  TelasGravadas telas;
  avisosContados_.clear();
  EXPECT_TRUE(finalizarNaTela(*v, "FISCAL"));
  EXPECT_EQ(servidor_.quantidade(), 0u) << "nothing sent";
  EXPECT_TRUE(arquivosNFe(pasta_ / "nfe", "").empty()) << "nothing issued offline";
  for (const std::string& aviso : avisosContados_) EXPECT_EQ(aviso.find("contingência"), std::string::npos) << aviso;
  ASSERT_EQ(telas.mensagens.size(), 1u) << ::testing::PrintToString(telas.mensagens);
  EXPECT_EQ(telas.mensagens[0].rfind("A NFC-e não foi emitida: ", 0), 0u) << telas.mensagens[0];
  EXPECT_NE(telas.mensagens[0].find("Balcão"), std::string::npos) << telas.mensagens[0];
  EXPECT_EQ(coluna("VEN_STATUS || ':' || coalesce(VEN_NFCE_NSU, 0)", v->VEN_ID), "A:0");
}

// The status display as the program's window would show it.
class StatusGravado : public IStatusNF {
 public:
  std::vector<std::string> passos;
  void esconder() override { passos.push_back("escondido"); }
  void mostrar(const std::string& texto) override { passos.push_back(texto); }
  void processarEventos() override { passos.push_back("eventos"); }
};

TEST_F(NFCeDaVenda, StatusWindowFollowsTheComponent) {
  StatusGravado status;
  IStatusNF* anterior = SetStatusNF(&status);
  TControllerOrva c;
  c.OrvaNFe1 = c.getOrva(nullptr, TModeloNF::NFCE);
  for (TStatusOrvaNFe s : {stNFeRecepcao, stNFeRetRecepcao, static_cast<TStatusOrvaNFe>(12), stIdle}) {
    c.OrvaNFe1->SetStatus(s);
    c.MenuClick(*c.OrvaNFe1);
  }
  SetStatusNF(anterior);
  // 12 leaves the window as it was, but still lets it paint.
  EXPECT_EQ(status.passos, (std::vector<std::string>{"Enviando dados da NFe...", "eventos", "Recebendo dados da NFe...",
                                                     "eventos", "eventos", "escondido", "eventos"}));
  EXPECT_STREQ(textoStatusNF(stNFeInutilizacao), "Enviando pedido de Inutilização...");
  EXPECT_STREQ(textoStatusNF(stNFeEvento), "Enviando Evento...");
}

}  // namespace
}  // namespace talvora::fiscal::teste
