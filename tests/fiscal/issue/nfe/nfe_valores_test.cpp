// An NF-e's money as the authority adds it up: each item's value is its
// quantity times its unit price in whole cents, the products' total is the sum
// of the items written, vNF the sum of its parts, and the contingency key
// carries the vNF written; for records saved through the NF-e controller and
// for records stored before, whose items hold the unrounded product.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "fiscal/issue/controller_nota_fiscal_eletronica.h"
#include "tests/fiscal/issue/nfe/nfe_banco.h"

namespace talvora::fiscal::teste {
namespace {

struct Linha {
  double qtd, preco;
};

std::string exato(double v) {
  char b[40];
  std::snprintf(b, sizeof b, "%.17g", v);
  return b;
}

class ValoresNFe : public BancoNFe {
 protected:
  void SetUp() override {
    BancoNFe::SetUp();
    // Saved records take keys and numbers from 1000 on, those stored as
    // before from 101 (numbers 601) on.
    executar("update CONFIGNFE set NFE_NSU = 1000");
    executar("alter sequence GEN_NOTAFISCAL restart with 1000");
  }

  // A record of `linhas` saved as the NF-e form saves it; its ID.
  static int pelaFicha(const std::vector<Linha>& linhas) {
    TControllerNotaFiscalEletronica c(nullptr, nullptr);
    c.NovaNFe();
    int produto = 7;
    for (const Linha& l : linhas) {
      TRecordItemNFe i;
      i.recItemPROD_FK = produto;
      i.recItemNOME = "ITEM";
      i.recItemQTD = l.qtd;
      i.recItemPRECO = l.preco;
      i.recItemTOTAL = l.qtd * l.preco;  // what the form handed over before
      i.recItemCFOP = "5102";
      i.recItemCSOSN = "102";
      i.recItemNCM = "21069090";
      i.recItemUND = "UN";
      c.addItem(i);
      produto = produto == 9 ? 7 : produto + 1;
    }
    TRecordNFe r;
    r.recCodigoCliente = 5;
    r.recDescricaoCliente = "MERCADO DO BAIRRO LTDA";
    r.recCFOP = "5102";
    r.recXCFOP = "VENDA DE MERCADORIA";
    r.recConsumidorFinal = 1;
    r.recDataEmissao = EncodeDate(2026, 3, 4);
    c.create_updateNFe(r);
    return c.modelo().ID;
  }

  // A record of `linhas` as records were stored before: each item's total the
  // unrounded product, the record's totals the unrounded sum; its ID.
  int comoAntes(const std::vector<Linha>& linhas) {
    const int id = ++ultimoAntigo_, numero = 500 + id;
    double soma = 0;
    for (const Linha& l : linhas) soma += l.qtd * l.preco;
    executar(
        "insert into NOTAFISCAL (ID, NUM_NFE, CLIENTE_ID, XCLIENTE, CFOP, XCFOP, IND_FORMAPAGTO, MODELO, SERIE, "
        "DTEMISSAO, CONSUMIDOR_FINAL, NFE_STATUS, TOTAIS_PRODUTOS, TOTAIS_NOTA) values (" +
        std::to_string(id) + ", " + std::to_string(numero) +
        ", 5, 'MERCADO DO BAIRRO LTDA', '5102', 'VENDA DE MERCADORIA', 0, 55, 1, '2026-03-04', 1, 0, " + exato(soma) +
        ", " + exato(soma) + ")");
    for (const Linha& l : linhas)
      executar(
          "insert into ITEM_NOTA (ITE_NOTA_FK, ITE_PROD_FK, ITE_PROD_NOME, ITE_NOTA_QTD, ITE_NOTA_PRECO, "
          "ITE_NOTA_TOTAL, ITE_NOTA_CFOP, ITE_NOTA_CSOSN, ITE_NOTA_NCM, ITE_NOTA_UND) values (" +
          std::to_string(numero) + ", 8, 'ITEM', " + exato(l.qtd) + ", " + exato(l.preco) + ", " +
          exato(l.qtd * l.preco) + ", '5102', '102', '21069090', 'UN')");
    return id;
  }

  // Builds record `id`'s NF-e, signs it and validates it against the schemas,
  // then checks its money on the XML written. Empty when all holds; `vNF`
  // receives the document's total in cents.
  std::string conferir(int id, long long& vNF) {
    TModelNotaFiscalEletonica nota(id);
    TControllerOrva c;
    c.createNFe(nullptr, nota);
    NotaFiscal& nf = c.OrvaNFe1->NotasFiscais().Items(0);
    try {
      c.OrvaNFe1->NotasFiscais().Assinar();
      nf.Validar();
    } catch (const std::exception& e) {
      return std::string("schema: ") + e.what();
    }
    const std::string xml = nf.XMLAssinado();
    std::string erros;
    long long somaItens = 0;
    for (size_t p = xml.find("<prod>"); p != std::string::npos; p = xml.find("<prod>", p + 1)) {
      const std::string prod = xml.substr(p, xml.find("</prod>", p) - p);
      const double qCom = std::stod(textoEntre(prod, "qCom")), vUnCom = std::stod(textoEntre(prod, "vUnCom"));
      const long long vProd = centavosXml(textoEntre(prod, "vProd"));
      if (std::fabs(vProd / 100.0 - qCom * vUnCom) > 0.005 + 1e-9)
        erros += " item " + textoEntre(prod, "qCom") + " x " + textoEntre(prod, "vUnCom") + " = " +
                 textoEntre(prod, "vProd") + ";";
      somaItens += vProd;
    }
    const std::string tot = textoEntre(xml, "ICMSTot");
    const auto t = [&](const char* campo) { return centavosXml(textoEntre(tot, campo)); };
    vNF = t("vNF");
    if (somaItens != t("vProd")) erros += " the items add up to " + std::to_string(somaItens) + ";";
    if (vNF != t("vProd") - t("vDesc") + t("vST") + t("vFrete") + t("vSeg") + t("vOutro") + t("vII") + t("vIPI"))
      erros += " vNF is not the sum of its parts;";
    if (centavosXml(textoEntre(xml, "vPag")) != vNF) erros += " vPag is not vNF;";
    char digitos[20];
    std::snprintf(digitos, sizeof digitos, "%014lld", vNF);
    if (c.OrvaNFe1->GerarChaveContingencia(nf.NFe()).substr(17, 14) != digitos)
      erros += " the contingency key's value is not vNF;";
    return erros.empty() ? "" : erros + "\n" + xml;
  }

  int ultimoAntigo_ = 100;
};

TEST_F(ValoresNFe, ItemsAreRoundedOnceAndTheTotalIsTheirSum) {
  const struct {
    const char* nome;
    std::vector<Linha> linhas;
    long long vNF;
  } casos[] = {
      {"two lines of 2,5 x 3,99 are 9,98 each", {{2.5, 3.99}, {2.5, 3.99}}, 1996},
      {"thirds of 10,00", {{0.333, 10}, {0.333, 10}, {0.334, 10}}, 1000},
      {"a tie goes to the even cent", {{1, 0.125}, {1, 10.135}}, 1026},
      {"weighed lines of four-decimal prices", {{0.335, 12.3456}, {1.005, 3.3333}, {2.999, 0.0199}}, 755},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    long long vNF = 0;
    const int salvo = pelaFicha(caso.linhas);
    EXPECT_EQ(conferir(salvo, vNF), "");
    EXPECT_EQ(vNF, caso.vNF);
    // The list shows what the document writes.
    EXPECT_EQ(valor("select cast(TOTAIS_NOTA * 100 as bigint) from NOTAFISCAL where ID = " + std::to_string(salvo)),
              std::to_string(caso.vNF));
    EXPECT_EQ(conferir(comoAntes(caso.linhas), vNF), "");
    EXPECT_EQ(vNF, caso.vNF);
  }
}

// Records of random items, quantities of three decimals and unit prices of up
// to four, saved by the controller or stored before: every document is valid
// and its money adds up.
TEST_F(ValoresNFe, RandomItemsGiveValidDocumentsThatAddUp) {
  std::mt19937 gerador(20261213);
  auto entre = [&](int a, int b) { return std::uniform_int_distribution<int>(a, b)(gerador); };
  for (int n = 0; n < 300; ++n) {
    std::vector<Linha> l;
    const int quantas = entre(1, 12);
    for (int i = 0; i < quantas; ++i) {
      const double qtd = entre(0, 3) == 0 ? entre(1, 20) : entre(1, 99999) / 1000.0;
      const double preco = entre(0, 2) == 0 ? entre(1, 50000) / 100.0 : entre(1, 999999) / 10000.0;
      l.push_back({qtd, preco});
    }
    SCOPED_TRACE("record " + std::to_string(n));
    long long vNF = 0;
    const int id = n % 2 == 0 ? pelaFicha(l) : comoAntes(l);
    ASSERT_EQ(conferir(id, vNF), "");
  }
}

}  // namespace
}  // namespace talvora::fiscal::teste
