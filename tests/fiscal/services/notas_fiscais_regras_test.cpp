// The local business-rule check: each case asserts the exact line the authority's
// rule adds, and that a sound document gets no such line.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "fiscal/services/notas_fiscais.h"
#include "fiscal/services/orva_nfe.h"
#include "platform/datetime.h"
#include "tests/fiscal/services/orva_nfe_teste.h"

namespace talvora::fiscal {
namespace {

using teste::ComponenteDeTeste;
using teste::novaNFCe;

// TDateTime counts in days, so a minute is 1/1440 of one: the 6 minutes used below are 6/1440,
// about 0.00417 of a day.
const TDateTime kMinuto = 1.0 / 1440.0;

// The check's text for an NFC-e changed by `ajuste`, with the clock `minutos`
// after its emission.
std::string regrasDe(const std::function<void(TNFe&)>& ajuste, double minutos = 1) {
  // The component owns the document and dies at the end of the call, so the text is returned by
  // value. The verdict of the check is dropped here, since the callers look at the lines alone.
  ComponenteDeTeste t;
  NotaFiscal& nota = novaNFCe(t);
  ajuste(nota.NFe());
  // Read after the adjustment has run, so an adjustment that moves dEmi moves the clock with it.
  // The clock has to stay in scope until the check is done.
  FixedClock relogio(nota.NFe().Ide.dEmi + minutos * kMinuto);
  nota.ValidarRegrasdeNegocios();
  return nota.ErroRegrasdeNegocios();
}

// Matches a whole line, not a fragment: the break before it comes from the heading or the
// preceding rule, the one after it from the rule itself. A line that carries an unexpected suffix
// such as " [nItem: 1]" is therefore not found.
bool temLinha(const std::string& texto, const std::string& linha) {
  return texto.find("\r\n" + linha + "\r\n") != std::string::npos;
}

TEST(RegrasDeNegocio, VersaoAntigaAbreOTextoComONumeroE701) {
  const std::string t = regrasDe([](TNFe& n) { n.infNFe.SetVersao(3.0); });
  // rfind with position 0 can match at the very start or not at all, so this is a prefix test. It
  // fixes the heading, the document number and 701 as the first rule line, and leaves free what
  // other rules add after it.
  EXPECT_EQ(t.rfind("Erro(s) nas Regras de negócios da nota: 456\r\n701-Rejeição: Versão inválida\r\n", 0), 0u) << t;
}

// Six minutes late is refused and four is not, so the limit lies between the two. The off-line
// document is three hours late and still gets no such line, because its emission type exempts it.
TEST(RegrasDeNegocio, EmissaoAtrasadaDaNFCeSoEmEmissaoNormal) {
  const std::string m = "704-Rejeição: NFC-e com Data-Hora de emissão atrasada";
  EXPECT_TRUE(temLinha(regrasDe([](TNFe&) {}, 6), m));
  EXPECT_FALSE(temLinha(regrasDe([](TNFe&) {}, 4), m));
  EXPECT_FALSE(temLinha(regrasDe([](TNFe& n) { n.Ide.tpEmis = teOffLine; }, 180), m));
}

// The two documents differ in the issuer's state alone, so a 712 that ignored the state would fail
// the second expectation.
TEST(RegrasDeNegocio, ContingenciaOffLineRecusadaSoParaSP) {
  const std::string m = "712-Rejeição: NF-e com contingência off-line";
  EXPECT_TRUE(temLinha(regrasDe([](TNFe& n) { n.Ide.tpEmis = teOffLine; }), m));
  EXPECT_FALSE(temLinha(regrasDe([](TNFe& n) {
                          n.Ide.tpEmis = teOffLine;
                          n.Emit.EnderEmit.UF = "MG";
                        }),
                        m));
}

TEST(RegrasDeNegocio, LocalDeRetiradaNoExterior) {
  const std::string m513 =
      "513-Rejeição: Código Município do Local de Retirada deve ser 9999999 para UF retirada = \"EX\"";
  const auto exterior = [](int cMun) {
    // The code is captured by value because the returned closure outlives the parameter.
    return [cMun](TNFe& n) {
      n.Retirada.UF = "EX";
      n.Retirada.xMun = "EXTERIOR";
      n.Retirada.cMun = cMun;
    };
  };
  const std::string certo = regrasDe(exterior(9999999));
  EXPECT_FALSE(temLinha(certo, m513));
  // Searches the wording without a rule number, so that no other rule about the same municipality
  // code may refuse the correct 9999999 either.
  EXPECT_EQ(certo.find("-Rejeição: Código Município do Local de Retirada"), std::string::npos) << certo;
  EXPECT_TRUE(temLinha(regrasDe(exterior(3550308)), m513));
}

TEST(RegrasDeNegocio, SeriesDoContribuinteEDaAvulsa) {
  const std::string m266 = "266-Rejeição: Série utilizada fora da faixa permitida no Web Service (0-889)";
  const std::string m451 = "451-Rejeição: Processo de emissão informado inválido";
  // 890 is the first number past the 0-889 range. The two cases after it pair the series with the
  // issuing process: 891 goes with peAvulsaFisco, while 10 does not go with peAvulsaContribuinte.
  EXPECT_TRUE(temLinha(regrasDe([](TNFe& n) { n.Ide.serie = 890; }), m266));
  EXPECT_FALSE(temLinha(regrasDe([](TNFe& n) {
                          n.Ide.serie = 891;
                          n.Ide.procEmi = peAvulsaFisco;
                        }),
                        m451));
  EXPECT_TRUE(temLinha(regrasDe([](TNFe& n) {
                         n.Ide.serie = 10;
                         n.Ide.procEmi = peAvulsaContribuinte;
                       }),
                       m451));
}

TEST(RegrasDeNegocio, CFOPDaNFCeSoUmCodigoInteiroDaLista) {
  // "510" and "0" are pieces of the listed 5102, and an empty string is found in any text, so a
  // plain substring search over the list would accept all three. They must fail as 5949 does.
  const struct {
    const char* nome;
    const char* cfop;
    bool falha;
  } casos[] = {{"listado", "5102", false}, {"fora da lista", "5949", true}, {"vazio", "", true},
               {"parte de um codigo", "510", true}, {"um digito", "0", true}};
  for (const auto& caso : casos) {
    const std::string t = regrasDe([&](TNFe& n) { n.Det[0].Prod.CFOP = caso.cfop; });
    EXPECT_EQ(temLinha(t, "725-Rejeição: NFC-e com CFOP inválido [nItem: 1]"), caso.falha) << caso.nome;
  }
}

// 100 at 18% gives 18.00, which passes. A value of 18.05 is five cents away and must be refused;
// where between the two the tolerance ends is not fixed here.
TEST(RegrasDeNegocio, ICMSConfereComBaseEAliquota) {
  const std::string m = "528-Rejeição: Valor do ICMS difere do produto BC e Alíquota [nItem: 1]";
  const auto icms = [](double valor) {
    return [valor](TNFe& n) {
      TICMS& i = n.Det[0].Imposto.ICMS;
      i.CST = cst00;
      i.vBC = 100;
      i.pICMS = 18;
      i.vICMS = valor;
    };
  };
  EXPECT_FALSE(temLinha(regrasDe(icms(18.00)), m));
  EXPECT_TRUE(temLinha(regrasDe(icms(18.05)), m));
}

TEST(RegrasDeNegocio, ListaJuntaOsTextosDasNotasRecusadas) {
  ComponenteDeTeste t;
  novaNFCe(t, 456).NFe().infNFe.SetVersao(3.0);
  novaNFCe(t, 457).NFe().infNFe.SetVersao(3.0);
  FixedClock relogio(t.orva.NotasFiscais()[0].NFe().Ide.dEmi);
  // Starts with old text to show that the list replaces the caller's string instead of appending
  // to it.
  std::string erros = "antigo";
  EXPECT_FALSE(t.orva.NotasFiscais().ValidarRegrasdeNegocios(erros));
  EXPECT_EQ(erros, t.orva.NotasFiscais()[0].ErroRegrasdeNegocios() + "\r\n" +
                       t.orva.NotasFiscais()[1].ErroRegrasdeNegocios() + "\r\n");
}

// Asks for the complete verdict, unlike the cases that look for one line: the check returns true
// and leaves the text empty, without even the heading. Any rule that refuses this document
// therefore breaks the test.
TEST(RegrasDeNegocio, NotaSemFalhaDoLayout310) {
  ComponenteDeTeste t(moNFCe, ve310);
  NotaFiscal& nota = novaNFCe(t);
  nota.NFe().infNFe.SetVersao(3.1);
  nota.NFe().Dest.indIEDest = inNaoContribuinte;
  nota.GerarXML();
  FixedClock relogio(nota.NFe().Ide.dEmi + kMinuto);
  EXPECT_TRUE(nota.ValidarRegrasdeNegocios()) << nota.ErroRegrasdeNegocios();
  EXPECT_EQ(nota.ErroRegrasdeNegocios(), "");
}

TEST(RegrasDeNegocio, ParcelasForaDeOrdemFalhamUmaVez) {
  const std::string m =
      "867-Rejeição: Data de vencimento da parcela não informada ou menor que a Data de vencimento da parcela anterior";
  const auto parcelas = [](std::initializer_list<int> dias) {
    // The captured initializer_list is a view of an array that lives until the end of the full
    // expression. The closure must go straight into regrasDe, as below, and not be kept in a
    // variable.
    return [dias](TNFe& n) {
      n.Ide.modelo = 55;
      for (int d : dias) {
        TDupCollectionItem& dup = n.Cobr.Dup.Add();
        dup.nDup = "00" + std::to_string(d);
        // DateOf drops the time of day, so due dates are whole days counted from the emission
        // date.
        dup.dVenc = DateOf(n.Ide.dEmi) + d;
      }
    };
  };
  const std::string ordem = regrasDe(parcelas({10, 20, 30}));
  EXPECT_EQ(ordem.find("867-"), std::string::npos) << ordem;
  const std::string fora = regrasDe(parcelas({20, 10, 30}));
  EXPECT_TRUE(temLinha(fora, m)) << fora;
  // In 20, 10, 30 the second instalment alone falls before its predecessor, so one line is
  // expected. Equal first and last positions prove that, given that the line was found just above.
  EXPECT_EQ(fora.find("867-"), fora.rfind("867-"));
}

TEST(RegrasDeNegocio, DevolucaoComDoisCartoesFalhaDuasVezes) {
  const std::string t = regrasDe([](TNFe& n) {
    n.Ide.finNFe = fnDevolucao;
    n.pag.Clear();
    for (int k = 0; k < 2; ++k) {
      TpagCollectionItem& p = n.pag.Add();
      p.tPag = fpCartaoCredito;
      // Two payments of 12.75 add up to 25.50.
      p.vPag = 12.75;
    }
  });
  const std::string m = "\r\n871-Rejeição: O campo Meio de Pagamento deve ser preenchido com a opção Sem Pagamento\r\n";
  // Neighbouring lines share one line break, so the second copy drops its leading two characters.
  // The joined text demands two 871 lines in a row, one for each card.
  EXPECT_NE(t.find(m + m.substr(2)), std::string::npos) << t;
}

TEST(RegrasDeNegocio, TotalDaNotaAceitaOICMSDesonerado) {
  const std::string m = "610-Rejeição: Total da NF difere do somatório dos Valores compõe o valor Total da NF.";
  const auto desonerado = [](double vNF) {
    return [vNF](TNFe& n) {
      n.Det[0].Imposto.ICMS.vICMSDeson = 5;
      n.Total.ICMSTot.vICMSDeson = 5;
      n.Total.ICMSTot.vNF = vNF;
    };
  };
  // The fixture's total is 25.50 and the relieved tax is 5. The rule accepts the total with the
  // tax taken off (20.50) or left in (25.50), and refuses 30, which is neither.
  EXPECT_FALSE(temLinha(regrasDe(desonerado(20.5)), m));
  EXPECT_FALSE(temLinha(regrasDe(desonerado(25.5)), m));
  EXPECT_TRUE(temLinha(regrasDe(desonerado(30)), m));
}

// Sums over no items are zero and must match freshly built totals. The first search covers the
// wording shared by the sum rules, whatever their number.
TEST(RegrasDeNegocio, SemItensOsTotaisZeradosConferem) {
  const std::string t = regrasDe([](TNFe& n) {
    n.Det.Clear();
    n.Total.ICMSTot = TICMSTot();
  });
  EXPECT_EQ(t.find("difere do somatório"), std::string::npos) << t;
  EXPECT_EQ(t.find("610-"), std::string::npos) << t;
}

TEST(RegrasDeNegocio, PercentuaisDoGLPSomamExatamenteCem) {
  const std::string m =
      "855-Rejeição: Somatório percentuais de GLP derivado do petróleo, GLGNn e GLGNi diferente de 100 [nItem: 1]";
  const auto glp = [](double ultimo) {
    return [ultimo](TNFe& n) {
      TComb& k = *n.Det[0].Prod.comb;
      k.cProdANP = 210203001;
      k.pGLP = 33.3333;
      k.pGNn = 33.3333;
      k.pGNi = ultimo;
    };
  };
  // 33.3333 + 33.3333 + 33.3334 is 100, while three times 33.3333 is 99.9999. The comparison must
  // catch a gap of 0.0001 without tripping over binary rounding.
  EXPECT_FALSE(temLinha(regrasDe(glp(33.3334)), m));
  EXPECT_TRUE(temLinha(regrasDe(glp(33.3333)), m));
}

// The document writer's golden documents are sound: each passes every rule with
// the clock at its emission and the component set for its environment.
TEST(RegrasDeNegocio, DocumentosDeReferenciaPassam) {
  for (const char* nome : {"nfce_restaurante_dois_itens_dinheiro_troco", "nfce_varejo_cartao_credito",
                           "nfe_icms_st_transporte_cobranca"}) {
    ComponenteDeTeste t;
    const std::string arquivo =
        std::string(TALVORA_SOURCE_DIR) + "/tests/fiscal/document/fixtures/golden/" + nome + ".xml";
    ASSERT_TRUE(t.orva.NotasFiscais().LoadFromFile(arquivo)) << nome;
    NotaFiscal& nota = t.orva.NotasFiscais()[0];
    t.orva.Configuracoes().WebServices().setAmbiente(nota.NFe().Ide.tpAmb);
    // Set after loading, because the emission time comes from the file just read.
    FixedClock relogio(nota.NFe().Ide.dEmi);
    EXPECT_TRUE(nota.ValidarRegrasdeNegocios()) << nome << "\n" << nota.ErroRegrasdeNegocios();
  }
}

}  // namespace
}  // namespace talvora::fiscal
