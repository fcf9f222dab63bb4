// Two copies of one sale issued in contingency, as two monitors hold it: what
// one station stores of the NFC-e (an authorisation and its protocol) is
// never written over by the other's stale copy, whether it sends or consults,
// and that station's cashier is told what the row holds now.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/sales/venda_banco.h"

namespace talvora::sales::teste::duas_copias {
namespace {

class DuasCopiasDaNFCe : public BancoVenda {};

TEST_F(DuasCopiasDaNFCe, UmaCopiaVelhaNaoGravaPorCimaDaNFCeQueOutroCaixaGravou) {
  struct Caso {
    const char* nome;
    bool duranteOEnvio;  // the other station stores while this one's send is out
    bool consulta;       // this station consults instead of sending
    std::vector<std::string> chamadas;
  };
  const Caso casos[] = {
      {"send after the other stored", false, false, {}},
      {"the other stores while this one sends", true, false, {"create CONTINGENCIA", "enviar"}},
      {"consultation after the other stored", false, true, {"consultar"}},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    auto v = varejo();
    v->addPagamento({app::TModelFormaPagamento(91), v->VEN_TOTAL, ""});
    ASSERT_TRUE(v->preFinalizaVenda(caixa_));
    v->enviarNFCeOFF(nullptr);
    ASSERT_EQ(coluna(*v, "VEN_STATUS || ':' || VEN_NFCE_STATUS"), "F:711");
    const std::string id = std::to_string(v->VEN_ID);

    // This station's monitor loaded the sale; the other one's send is authorised.
    TModelVenda aqui(v->VEN_ID);
    const auto outroCaixaGrava = [id] {
      executar("update VENDAS set VEN_NFCE_STATUS = 100, VEN_NFCE_PROTOCOLO = '135260000000777', VEN_NFCE_MSG = "
               "'Autorizado o uso da NF-e' where VEN_ID = " +
               id);
    };
    if (caso.duranteOEnvio)
      roteiro_.aoEnviar = outroCaixaGrava;
    else
      outroCaixaGrava();
    // This station's try fails (no answer), or its consultation answers.
    roteiro_.erroEnvio = "Tempo esgotado";
    roteiro_.chamadas.clear();
    avisosContados_.clear();
    if (caso.consulta) {
      aqui.consultarNFCe(nullptr);
    } else {
      EXPECT_FALSE(aqui.enviarNFCe(nullptr, TFormaEnvio::CONTINGENCIA, false));
    }
    roteiro_.aoEnviar = nullptr;
    roteiro_.erroEnvio.clear();

    EXPECT_EQ(roteiro_.chamadas, caso.chamadas);
    EXPECT_EQ(coluna(*v, "VEN_STATUS || ':' || VEN_NFCE_STATUS || ':' || VEN_NFCE_PROTOCOLO || ':' || VEN_NFCE_MSG"),
              "F:100:135260000000777:Autorizado o uso da NF-e");
    const std::string agora = textoNFCeMudou(v->VEN_ID, 100, OrvaFalso::kChave, "135260000000777");
    EXPECT_NE(agora.find("status 100, a chave " + std::string(OrvaFalso::kChave) + " e o protocolo 135260000000777"),
              std::string::npos)
        << agora;
    if (caso.consulta) {
      // Said once, with what the authority answered.
      EXPECT_TRUE(avisosContados_.empty());
      EXPECT_NE(aqui.textoDaResposta().find("\nA resposta não foi gravada: " + agora), std::string::npos)
          << aqui.textoDaResposta();
    } else {
      EXPECT_NE(aqui.falhaDoEnvio().find(agora), std::string::npos) << aqui.falhaDoEnvio();
      // Told on the screen when the caller shows it.
      avisosContados_.clear();
      EXPECT_FALSE(aqui.enviarNFCe(nullptr, TFormaEnvio::CONTINGENCIA, true));
      ASSERT_EQ(avisosContados_.size(), 1u);
      EXPECT_NE(avisosContados_[0].find(agora), std::string::npos) << avisosContados_[0];
    }
  }
}

}  // namespace
}  // namespace talvora::sales::teste::duas_copias
