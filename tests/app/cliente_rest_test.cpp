/*
 * Runs ClienteREST and httpGet against local test servers, so each reply is scripted and each
 * request can be read back. A test first registers the reply for a path, then makes the call, then
 * checks the returned value or the requests the server recorded. The last two tests cover the
 * failing side: a redirect that leaves https, and an address where no server answers.
 */
#include "app/cliente_rest.h"

#include <gtest/gtest.h>

#include "app/http_cliente.h"
#include "platform/errors.h"
#include "tests/app/servidor_http_teste.h"
#include "tests/fiscal/services/servidor_https_teste.h"

namespace talvora::app {
namespace {

using testing::camposDoFormulario;
using testing::ServidorHttpTeste;

class ChamadoSuporte : public ::testing::Test {
 protected:
  ServidorHttpTeste servidor_;
  // Declared after servidor_ because members are initialised in declaration order and this
  // initialiser reads the server's address. Both configured addresses point at the one server, so
  // the tests tell calls apart by path.
  ClienteREST cliente_{ConfigSuporte{servidor_.endereco(), servidor_.endereco()}};
};

// The code must match as a whole: "1000" begins with "100" yet gives the failure text. An empty
// body and a 500 status also end in that text, not in an exception.
TEST_F(ChamadoSuporte, AnswerBecomesTheMessageForTheUser) {
  struct Caso {
    ServidorHttpTeste::Resposta resposta;
    const char* mensagem;
  };
  const Caso casos[] = {
      {{200, "100"}, "Atendimento Aberto com sucesso! Breve um de nossos técnicos irá entrar em contato contigo."},
      {{200, "101"}, "Já existe um atendimento em aberto!"},
      {{200, "102"}, "Falha ao abrir o atendimento, favor ligar no suporte técnico."},
      {{200, ""}, "Falha ao abrir o atendimento, favor ligar no suporte técnico."},
      {{200, "1000"}, "Falha ao abrir o atendimento, favor ligar no suporte técnico."},
      {{500, "erro interno"}, "Falha ao abrir o atendimento, favor ligar no suporte técnico."},
  };
  for (const auto& c : casos) {
    servidor_.responder("/api/qemo/abrirChamado", c.resposta);
    EXPECT_EQ(cliente_.abrirChamado(kCnpjChamado, "Impressora não imprime"), c.mensagem) << c.resposta.corpo;
  }
}

TEST_F(ChamadoSuporte, PostsTheFieldsAsAForm) {
  servidor_.responder("/api/qemo/abrirChamado", {200, "100"});
  // Holds the characters that have a meaning in a form body. Sent unescaped, "&" would start
  // another field, and "+" would be read back as a space.
  const std::string problema = "Não abre o caixa & a gaveta=travada\nlinha 2 + 50%";
  cliente_.abrirChamado(kCnpjChamado, problema);
  const auto pedidos = servidor_.pedidos();
  ASSERT_EQ(pedidos.size(), 1u);
  EXPECT_EQ(pedidos[0].metodo, "POST");
  EXPECT_EQ(pedidos[0].caminho, "/api/qemo/abrirChamado");
  EXPECT_NE(pedidos[0].cabecalhos.find("Content-Type: application/x-www-form-urlencoded\r\n"), std::string::npos);
  EXPECT_NE(pedidos[0].cabecalhos.find("Accept-Charset: UTF-8, *;q=0.8\r\n"), std::string::npos);
  // Comparing the whole map also catches an extra or missing field.
  EXPECT_EQ(camposDoFormulario(pedidos[0].corpo),
            (std::map<std::string, std::string>{{"cnpj", "27712"}, {"problema", problema}}));
}

TEST_F(ChamadoSuporte, OtherCallsAndRedirects) {
  // The codes are read per endpoint: here "100" means a call is open, while abrirChamado reports
  // an already open one with "101".
  servidor_.responder("/api/qemo/verificaChamado", {200, "100"});
  EXPECT_TRUE(cliente_.temChamadoAberto("27712"));
  servidor_.responder("/api/qemo/verificaChamado", {200, "101"});
  EXPECT_FALSE(cliente_.temChamadoAberto("27712"));
  servidor_.responder("/api/qemo/comandoSQL", {200, "UPDATE X SET Y = 1;\n"});
  EXPECT_EQ(cliente_.comandoREST_SQL("27712"), "UPDATE X SET Y = 1;\n");
  EXPECT_EQ(camposDoFormulario(servidor_.pedidos().back().corpo),
            (std::map<std::string, std::string>{{"cnpj", "27712"}}));

  // The Location has no host, so the client must resolve it against the address it asked.
  servidor_.responder("/update.json", {302, "", "Location: /v2/update.json\r\n"});
  servidor_.responder("/v2/update.json", {200, R"({"Versao":"1.0.0.2"})"});
  EXPECT_EQ(cliente_.lerJsonVersaoONLINE(), R"({"Versao":"1.0.0.2"})");
}

// The version file asked over https: a redirect to another https address is
// followed, one to plain http is refused before anything is asked there.
TEST(VersaoPorHttps, RedirecionamentoQueSaiDoHttpsERecusado) {
  testing::ServidorHttpsTeste& https = testing::servidorHttps({.certificadoCliente = false});
  ServidorHttpTeste http;
  // A valid answer waits here, so a client that followed the redirect would succeed and reach
  // ADD_FAILURE.
  http.responder("/update.json", {200, R"({"Versao":"9.9.9.9"})"});
  https.responderCom([&](const testing::RequisicaoRecebida& r) -> testing::RespostaTeste {
    if (r.alvo == "/update.json") return {.status = 302, .cabecalhos = {"Location: " + https.url("/v2/update.json")}};
    if (r.alvo == "/v2/update.json")
      return {.status = 302, .cabecalhos = {"Location: " + http.endereco() + "/update.json"}};
    return {.status = 404};
  });
  OpcoesHttp opcoes;
  opcoes.arquivoCA = testing::arquivoCAServidor().string();
  try {
    httpGet(https.url("/update.json"), opcoes);
    ADD_FAILURE() << "the redirect to http was followed";
  } catch (const EHttpFalha& e) {
    EXPECT_NE(std::string(e.what()).find(https.url("/update.json")), std::string::npos) << e.what();
  }
  const auto pedidos = https.requisicoes();
  // Two requests show that the first redirect was followed; a failed connection could also throw
  // EHttpFalha, but would leave fewer.
  ASSERT_EQ(pedidos.size(), 2u);
  EXPECT_EQ(pedidos[1].alvo, "/v2/update.json");
  EXPECT_TRUE(http.pedidos().empty());
  https.limpar();
}

// With no server, the three support calls throw EAbort, while the version read throws EHttpFalha,
// so callers must handle the two differently.
TEST(ChamadoSemServidor, EndsSilentlyWhileTheVersionFileReportsTheFailure) {
  const std::string nada = testing::enderecoSemServidor();
  const ClienteREST cliente(ConfigSuporte{nada, nada});
  EXPECT_THROW(cliente.abrirChamado(kCnpjChamado, "x"), EAbort);
  EXPECT_THROW(cliente.temChamadoAberto(kCnpjChamado), EAbort);
  EXPECT_THROW(cliente.comandoREST_SQL(kCnpjChamado), EAbort);
  EXPECT_THROW(cliente.lerJsonVersaoONLINE(), EHttpFalha);
}

}  // namespace
}  // namespace talvora::app
