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

const TDateTime kMinuto = 1.0 / 1440.0;

// The check's text for an NFC-e changed by `ajuste`, with the clock `minutos`
// after its emission.
std::string regrasDe(const std::function<void(TNFe&)>& ajuste, double minutos = 1) {
  ComponenteDeTeste t;
  NotaFiscal& nota = novaNFCe(t);
  ajuste(nota.NFe());
  FixedClock relogio(nota.NFe().Ide.dEmi + minutos * kMinuto);
  nota.ValidarRegrasdeNegocios();
  return nota.ErroRegrasdeNegocios();
}

bool temLinha(const std::string& texto, const std::string& linha) {
  return texto.find("\r\n" + linha + "\r\n") != std::string::npos;
}

TEST(RegrasDeNegocio, VersaoAntigaAbreOTextoComONumeroE701) {
  const std::string t = regrasDe([](TNFe& n) { n.infNFe.SetVersao(3.0); });
  EXPECT_EQ(t.rfind("Erro(s) nas Regras de negócios da nota: 456\r\n701-Rejeição: Versão inválida\r\n", 0), 0u) << t;
}

TEST(RegrasDeNegocio, EmissaoAtrasadaDaNFCeSoEmEmissaoNormal) {
  const std::string m = "704-Rejeição: NFC-e com Data-Hora de emissão atrasada";
  EXPECT_TRUE(temLinha(regrasDe([](TNFe&) {}, 6), m));
  EXPECT_FALSE(temLinha(regrasDe([](TNFe&) {}, 4), m));
  EXPECT_FALSE(temLinha(regrasDe([](TNFe& n) { n.Ide.tpEmis = teOffLine; }, 180), m));
}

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
    return [cMun](TNFe& n) {
      n.Retirada.UF = "EX";
      n.Retirada.xMun = "EXTERIOR";
      n.Retirada.cMun = cMun;
    };
  };
  const std::string certo = regrasDe(exterior(9999999));
  EXPECT_FALSE(temLinha(certo, m513));
  EXPECT_EQ(certo.find("-Rejeição: Código Município do Local de Retirada"), std::string::npos) << certo;
  EXPECT_TRUE(temLinha(regrasDe(exterior(3550308)), m513));
}

TEST(RegrasDeNegocio, SeriesDoContribuinteEDaAvulsa) {
  const std::string m266 = "266-Rejeição: Série utilizada fora da faixa permitida no Web Service (0-889)";
  const std::string m451 = "451-Rejeição: Processo de emissão informado inválido";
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
  std::string erros = "antigo";
  EXPECT_FALSE(t.orva.NotasFiscais().ValidarRegrasdeNegocios(erros));
  EXPECT_EQ(erros, t.orva.NotasFiscais()[0].ErroRegrasdeNegocios() + "\r\n" +
                       t.orva.NotasFiscais()[1].ErroRegrasdeNegocios() + "\r\n");
}

}  // namespace
}  // namespace talvora::fiscal
