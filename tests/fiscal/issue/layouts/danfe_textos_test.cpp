// The DANFE's own texts: wrapping of the additional information, discount,
// document captions, and the item descriptions with their details.
#include <gtest/gtest.h>

#include "fiscal/document/fiscal_util.h"
#include "fiscal/issue/layouts/frl_danfe_rl_retrato.h"
#include "fiscal/issue/layouts/orva_nfe_danfe_rl.h"
#include "platform/datetime.h"
#include "platform/unicode.h"
#include "tests/fiscal/issue/layouts/danfe_teste.h"

namespace talvora::fiscal {
namespace {

// Counts characters rather than bytes, for texts where only the width of each line matters.
std::vector<size_t> comprimentos(const std::vector<std::string>& linhas) {
  std::vector<size_t> r;
  for (const std::string& l : linhas) r.push_back(utf8Length(l));
  return r;
}

// Checks how a text is cut into lines: at each semicolon, which stays at the end of its line, and
// otherwise at the last blank that fits, which stays too. With limit 10, "AAAA BBBB CCCC" gives
// "AAAA BBBB " and "CCCC". "ÇÃO " fits a limit of 4 although it takes six bytes. CR, CR LF and LF
// each count as one semicolon.
TEST(DANFeTextos, InsereLinhas) {
  struct Caso {
    const char* nome;
    std::string texto;
    int limite;
    std::vector<std::string> linhas;
  };
  std::string quarenta;
  std::vector<std::string> esperadas;
  for (int i = 1; i <= 40; ++i) {
    // The text ends with a semicolon, and no empty forty-first line may follow it.
    quarenta += "L" + PreencherZeros(i, 2) + ";";
    esperadas.push_back("L" + PreencherZeros(i, 2) + ";");
  }
  const Caso casos[] = {
      {"tres palavras", "UM;DOIS;TRES", 81, {"UM;", "DOIS;", "TRES"}},
      {"quebra no branco", "AAAA BBBB CCCC", 10, {"AAAA BBBB ", "CCCC"}},
      {"branco no fim do pedaco", "AAAA BBBB CCCC DDDD", 5, {"AAAA ", "BBBB ", "CCCC ", "DDDD"}},
      {"acentos contam um", "ÇÃO ÇÃO", 4, {"ÇÃO ", "ÇÃO"}},
      {"quarenta linhas curtas", quarenta, 81, esperadas},
      {"vazio", "", 81, {}},
      {"quebras CR, CR LF e LF", "UM\rDOIS\r\nTRES\nQUATRO", 81, {"UM;", "DOIS;", "TRES;", "QUATRO"}},
  };
  for (const Caso& c : casos) {
    std::vector<std::string> memo;
    TfrlDANFeRL::InsereLinhas(c.texto, c.limite, memo);
    EXPECT_EQ(memo, c.linhas) << c.nome;
  }
  std::vector<std::string> memo;
  // With no blank to break at, the text is cut at the limit itself: 81 + 81 + 38 = 200.
  TfrlDANFeRL::InsereLinhas(std::string(200, 'X'), 81, memo);
  EXPECT_EQ(comprimentos(memo), (std::vector<size_t>{81, 81, 38}));
  // The position is that of the last match, counted from 1, which leaves 0 free to mean not found.
  EXPECT_EQ(TfrlDANFeRL::BuscaDireita(";", "a;b;c"), 4);
  EXPECT_EQ(TfrlDANFeRL::BuscaDireita(";", "abc"), 0);
  // The number of digits picks the caption, 11 for a CPF and 14 for a CNPJ. An empty document
  // gives no caption at all.
  EXPECT_EQ(TfrlDANFeRL::TrataDocumento("12345678909"), " CPF: 123.456.789-09");
  EXPECT_EQ(TfrlDANFeRL::TrataDocumento("11444777000161"), " CNPJ: 11.444.777/0001-61");
  EXPECT_EQ(TfrlDANFeRL::TrataDocumento(""), "");
}

// A portrait form prepared for a document, to read its texts.
struct Formulario {
  TOrvaNFeDANFeRL danfe;
  TfrlDANFeRLRetrato form;
  TNFe nfe = danfe_teste::notaAtacado(1);
  // Call it after changing the printer's options or the note, and again after any later change,
  // before reading texts from the form.
  void preparar() { form.Preparar(&danfe, nfe, danfe.Parametros(), false); }
};

TEST(DANFeTextos, DescontoEDadosAdicionais) {
  Formulario f;
  f.nfe.InfAdic.infAdFisco = "FISCO";
  f.nfe.InfAdic.infCpl = "COMPLEMENTO";
  f.nfe.InfAdic.obsFisco.Add() = {"CAMPO", "TEXTO"};
  f.nfe.InfAdic.obsCont.Add() = {"PEDIDO", "77"};
  f.nfe.InfAdic.obsCont.Add() = {"MESA", "3"};
  f.nfe.InfAdic.procRef.Add() = {"1", ipSEFAZ};
  f.nfe.InfAdic.procRef.Add() = {"2", ipOutros};
  f.preparar();
  // By default the discount is shown as its value, so the 50 plays no part.
  EXPECT_DOUBLE_EQ(f.form.ManterDesPro(5, 50), 5);
  // Each of these texts closes with "; " so that they can be strung together, while entries of the
  // same kind are parted by ";" alone.
  EXPECT_EQ(f.form.ManterInfAdFisco(), "FISCO; ");
  EXPECT_EQ(f.form.ManterObsFisco(), "CAMPO: TEXTO; ");
  EXPECT_EQ(f.form.ManterInfContr(), "PEDIDO: 77;MESA: 3; ");
  EXPECT_EQ(f.form.ManterProcreferenciado(),
            "PROCESSO OU ATO CONCESSÓRIO Nº: 1 - ORIGEM: SEFAZ;PROCESSO OU ATO CONCESSÓRIO Nº: 2 - ORIGEM: OUTROS; ");
  // The order is fixed by the kind of information, not by the order it was filled in: the tax
  // authority's text and notes, the referenced processes, the taxpayer's notes and last the
  // complement. The separators become line breaks and are not printed.
  EXPECT_EQ(f.form.DadosAdicionais(),
            (std::vector<std::string>{"FISCO", "CAMPO: TEXTO", "PROCESSO OU ATO CONCESSÓRIO Nº: 1 - ORIGEM: SEFAZ",
                                      "PROCESSO OU ATO CONCESSÓRIO Nº: 2 - ORIGEM: OUTROS", "PEDIDO: 77", "MESA: 3",
                                      "COMPLEMENTO"}));

  f.danfe.ImprimirDescPorc = true;
  f.nfe.InfAdic = {};
  f.preparar();
  // As a percentage, 5 of 50 is 10. A base of zero gives 0 instead of a division.
  EXPECT_DOUBLE_EQ(f.form.ManterDesPro(5, 50), 10);
  EXPECT_DOUBLE_EQ(f.form.ManterDesPro(5, 0), 0);
  EXPECT_EQ(f.form.ManterInfAdFisco(), "");
  EXPECT_EQ(f.form.ManterObsFisco(), "");
  EXPECT_TRUE(f.form.DadosAdicionais().empty());

  // 14 lines: 10 in the first page's box, the rest joined and wrapped again at 129.
  std::string linhas;
  // The separator goes before every line but the first, so the text does not end in one.
  for (int i = 1; i <= 14; ++i) linhas += std::string(i > 1 ? ";" : "") + "LINHA " + PreencherZeros(i, 2);
  f.nfe.InfAdic.infCpl = linhas;
  f.preparar();
  // An ASSERT, because the next check reads the tenth line by its index.
  ASSERT_EQ(f.form.DadosAdicionais().size(), 10u);
  EXPECT_EQ(f.form.DadosAdicionais()[9], "LINHA 10");
  // Joined, the four lines would fit in one of 129 characters, but their semicolons still break
  // them apart.
  EXPECT_EQ(f.form.ContinuacaoDadosAdicionais(),
            (std::vector<std::string>{"LINHA 11", "LINHA 12", "LINHA 13", "LINHA 14"}));

  // Contingency with a protocol and a SUFRAMA registration come first.
  f.nfe.InfAdic = {};
  // The additional information was emptied above, so both lines come from the note's other fields:
  // the protocol set by notaAtacado and the registration set here.
  f.nfe.Ide.tpEmis = teContingencia;
  f.nfe.Dest.ISUF = "200100500";
  f.preparar();
  EXPECT_EQ(f.form.DadosAdicionais(),
            (std::vector<std::string>{"PROTOCOLO DE AUTORIZAÇÃO DE USO: 135190000054321 01/03/2019 10:05:30",
                                      "INSCRIÇÃO SUFRAMA: 200100500"}));
}

// Checks the description built for an item from its name, its additional information and the
// details of medicines, fuels and vehicles. With line breaks off each detail is followed by " - ";
// with them on, as in the case with a nozzle, by CR LF.
TEST(DANFeTextos, DescricaoDoItem) {
  struct Caso {
    const char* nome;
    std::function<void(Formulario&)> preparar;
    std::string descricao;
    // Empty by default, so cases that are not about the item's information also check that none
    // appears.
    std::string infAd = "";
  };
  const Caso casos[] = {
      {"infAdProd na descricao",
       [](Formulario& f) {
         f.danfe.QuebraLinhaEmDetalhamentoEspecifico = false;
         // The outer blanks are dropped and the semicolon turns into " - ", both in the
         // description and in the text read on its own.
         f.nfe.Det.Items(0).infAdProd = " LOTE A;LOTE B ";
       },
       "PRODUTO DE TESTE NUMERO 1 - LOTE A - LOTE B", "LOTE A - LOTE B"},
      {"infAdProd na banda propria",
       [](Formulario& f) {
         f.danfe.QuebraLinhaEmDetalhamentoEspecifico = false;
         // With a band of its own the information leaves the description but can still be read
         // through InfAdProdDoItem.
         f.danfe.ExibirBandInforAdicProduto = true;
         f.nfe.Det.Items(0).infAdProd = "LOTE A;LOTE B";
       },
       "PRODUTO DE TESTE NUMERO 1", "LOTE A - LOTE B"},
      {"medicamento 4.00",
       [](Formulario& f) {
         f.danfe.QuebraLinhaEmDetalhamentoEspecifico = false;
         // No medicine detail is selected, and the ANVISA code must be printed all the same.
         f.danfe.DetMedicamentos = {};
         f.nfe.Det.Items(0).Prod.med.Add().cProdANVISA = "1234567890123";
       },
       "PRODUTO DE TESTE NUMERO 1 - C.P. ANVISA 1234567890123 - "},
      {"medicamento 3.10",
       [](Formulario& f) {
         f.danfe.QuebraLinhaEmDetalhamentoEspecifico = false;
         // The layout version decides what is printed: at 3.10 the lot, quantity, dates and price
         // take the place of the ANVISA code. The quantity has three decimals, 2,500, and the
         // price two.
         f.nfe.infNFe.SetVersao(3.10);
         auto& m = f.nfe.Det.Items(0).Prod.med.Add();
         m.nLote = "L9";
         m.qLote = 2.5;
         m.dFab = EncodeDate(2019, 1, 2);
         m.dVal = EncodeDate(2020, 1, 2);
         m.vPMC = 12.3;
       },
       "PRODUTO DE TESTE NUMERO 1 - LOTE: L9 - QTD: 2,500 - FAB: 02/01/2019 - VAL: 02/01/2020 - PMC: R$12,30 - "},
      {"combustivel sem bico",
       [](Formulario& f) {
         f.danfe.QuebraLinhaEmDetalhamentoEspecifico = false;
         auto& c = *f.nfe.Det.Items(0).Prod.comb;
         c.cProdANP = 320102001;
         // No nozzle is given, so the meter lines are left out; the expected text keeps the empty
         // piece in their place, seen as a second " - ".
         c.UFcons = "SP";
       },
       "PRODUTO DE TESTE NUMERO 1 - CÓD. PRODUTO ANP: 320102001 - UF DE CONSUMO: SP -  - "},
      {"combustivel com bico",
       [](Formulario& f) {
         auto& c = *f.nfe.Det.Items(0).Prod.comb;
         c.cProdANP = 320102001;
         c.UFcons = "SP";
         // A nozzle number brings in the whole meter block, with readings printed to three
         // decimals.
         c.encerrante.nBico = 3;
         c.encerrante.nTanque = 1;
         c.encerrante.vEncIni = 100;
         c.encerrante.vEncFin = 150.5;
       },
       "PRODUTO DE TESTE NUMERO 1\r\nCÓD. PRODUTO ANP: 320102001\r\nUF DE CONSUMO: SP\r\nENCERRANTE\r\nBICO: 3\r\n"
       "TANQUE: 1\r\nNO INÍCIO: 100,000\r\nNO FINAL: 150,500\r\n"},
      {"sem detalhamento",
       [](Formulario& f) {
         f.danfe.ImprimirDetalhamentoEspecifico = false;
         f.nfe.Det.Items(0).Prod.med.Add().cProdANVISA = "1";
       },
       "PRODUTO DE TESTE NUMERO 1"},
      {"veiculo",
       [](Formulario& f) {
         f.danfe.QuebraLinhaEmDetalhamentoEspecifico = false;
         // Only the details listed here are printed, each with its caption.
         f.danfe.DetVeiculos = {dv_chassi, dv_anoMod};
         auto& v = *f.nfe.Det.Items(0).Prod.veicProd;
         v.chassi = "9BWZZZ377VT004251";
         v.anoMod = 2019;
       },
       "PRODUTO DE TESTE NUMERO 1 - CHASSI: 9BWZZZ377VT004251 - ANO DO MODELO: 2019 - "},
  };
  for (const Caso& c : casos) {
    Formulario f;
    // The case changes options and note first and the form is prepared afterwards, so that it sees
    // them. A new Formulario per case keeps one case's options out of the next.
    c.preparar(f);
    f.preparar();
    EXPECT_EQ(f.form.DescricaoDoItem(0), c.descricao) << c.nome;
    EXPECT_EQ(f.form.InfAdProdDoItem(0), c.infAd) << c.nome;
  }
}

}  // namespace
}  // namespace talvora::fiscal
