// The NFC-e of a sale: the document built from the sale and the shop's rows,
// checked against a golden file and the authority's schema, its discount
// and addition spread in cents over random baskets, and the printers each
// sale links freed.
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
  EXPECT_EQ(verificar("xmllint --noout --nonet --schema '" + std::string(TALVORA_SCHEMA_DIR) + "/nfe_v4.00.xsd' '" +
                      arquivo.string() + "'"),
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
      {93, "Credito maquininha", fpCartaoCredito, 0, "", 0}, {94, "Debito TEF", fpCartaoDebito, 1, "11222333000181", 2},
      {95, "Credito TEF", fpCartaoCredito, 1, "", 99},       {96, "PIX na maquininha", fpPIXDinamico, 0, "", 0},
      {97, "PIX chave da loja", fpPIXEstatico, 0, "", 0},    {98, "Vale da Casa", fpOutro, 0, "", 0},
      {99, "Credito Loja", fpCreditoEmLoja, 0, "", 0},
  };
  for (const Forma& f : formas)
    executar(
        "insert into FORMA_PAGTO (PGTO_ID, PGTO_NOME, PGTO_ESPECIE_NFCE, PGTO_INTEGRADO, PGTO_CNPJ, PGTO_BANDEIRA) "
        "values (" +
        std::to_string(f.id) + ", '" + f.nome + "', " + std::to_string(f.especie) + ", " + std::to_string(f.integrado) +
        ", '" + f.cnpj + "', " + std::to_string(f.bandeira) + ")");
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
    if (teto > 0.02 && entre(0, 3) > 0)
      v->setDesconto(entre(1, static_cast<int>(std::llround(teto * 100)) - 1) / 100.0);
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
  EXPECT_EQ(produtos, "132=P132/UN 120=P120/UN 7=SUCO/UN 121=P121/UN 130=P130/UN 122=P122/UN 123=P123/UN 120=P120/UN ");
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

}  // namespace
}  // namespace talvora::fiscal::teste
