// The NF-e services end to end: the component sends a signed NFC-e through the
// real container to the HTTPS test server, which checks each request and answers
// as a state authority would (documents valid against the answer schemas); the
// answers are read, protocols attached, files written, pauses recorded.
#include "fiscal/services/web_services.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <regex>

#include "fiscal/services/orva_nfe.h"
#include "platform/base64.h"
#include "platform/descompactar.h"
#include "platform/text.h"
#include "tests/fiscal/services/autoridade_teste.h"
#include "tests/fiscal/services/mensagem_de.h"
#include "tests/fiscal/services/orva_nfe_teste.h"
#include "tests/fiscal/services/respostas_hostis.h"
#include "tests/fiscal/services/servidor_https_teste.h"
#include "tests/fiscal/services/test_certificates.h"
#include "tests/support/limites.h"

namespace talvora::fiscal {
namespace {

// What the user reads of an answer that is not well-formed, or that its
// schema refuses.
const std::string kRespostaMalformada =
    "A SEFAZ não respondeu a este pedido: o servidor 127.0.0.1 devolveu uma resposta fora do padrão da SEFAZ, e "
    "nada dela foi aceito.";

using talvora::testing::RequisicaoRecebida;
using talvora::testing::RespostaTeste;
using teste::ComponenteDeTeste;
using namespace teste;

// The names of the files in a folder that match a pattern, in order.
std::vector<std::string> arquivosQueCasam(const std::filesystem::path& pasta, const std::string& padrao) {
  // The folder is read without descending into subfolders, and the result holds bare names, so a
  // caller that wants to open a file has to join the name to the folder again.
  std::vector<std::string> nomes;
  // regex_match must cover the whole file name, so a pattern that leaves one end open has to say
  // so with ".*", as "7-.*-env-lot\\.xml" does, and the dot before xml has to be escaped.
  const std::regex re(padrao);
  // With the error code a folder that does not exist gives an empty range instead of an exception.
  // The caller then sees zero names and fails on its own size check, which tells more than a
  // filesystem error would.
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(pasta, ec))
    if (std::regex_match(e.path().filename().string(), re)) nomes.push_back(e.path().filename().string());
  // The order in which a directory is listed is not specified; sorting makes indexes such as at(0)
  // and pedidos[1] mean the same on each run.
  std::sort(nomes.begin(), nomes.end());
  return nomes;
}

// The fixture joins three parts: the HTTPS test server, which it only refers to, the scripted
// authority that answers for it, and the component under test. A test queues answers per path on
// the authority, calls the component, then looks at the requests the server kept, the component's
// state and the files in its temporary folder. Authority, component and pauses are new for each
// test; the server is cleared before and after.
class EnvioNFCe : public ::testing::Test {
 protected:
  // The server is emptied and given its handler before the component is configured, so no request
  // of an earlier test is counted here. The handler and the sleep function both capture this
  // fixture and are of use only while it lives.
  void SetUp() override {
    servidor.limpar();
    servidor.responderCom([this](const RequisicaoRecebida& r) { return autoridade.responder(r); });
    TConfiguracoesNFe& c = t.orva.Configuracoes();
    c.Geral().setSSLHttpLib(httpWinHttp);
    c.WebServices().setArquivoCertificadosCA(talvora::testing::arquivoCAServidor().string());
    // The service addresses come from a parameter file whose "{servidor}" marks are replaced by
    // the test server's own address. That is why the tests know the services by short paths: /aut
    // for the authorisation, /ret for the receipt, /sit for the consultation.
    c.WebServices().setParams(
        replaceAll(talvora::testing::readFile(std::string(TALVORA_TEST_DIR) + "/fixtures/servicos-teste.ini"),
                   "{servidor}", servidor.url("")));
    // A limit that the tests are not meant to reach. The one case that needs a time-out to happen
    // sets a shorter value itself and puts this one back afterwards.
    c.WebServices().setTimeOut(talvora::testing::kFolgaMs);
    // In milliseconds, the wait before the first poll of a receipt: it shows up as the first entry
    // of pausas in the tests that poll.
    c.WebServices().AguardarConsultaRet = 2000;
    c.WebServices().setIntervaloTentativas(500);
    auto ws = std::make_unique<TWebServices>(t.orva);
    // The plain pointer is taken before the object is moved into the component, which owns it from
    // then on. It stays good as long as the component keeps this same object, so a test must not
    // set another TWebServices and go on using servicos.
    servicos = ws.get();
    // The wait is recorded and not slept, so a polling of several seconds costs no time and its
    // exact lengths can be compared.
    servicos->SetDormir([this](unsigned ms) { pausas.push_back(ms); });
    t.orva.SetWebServices(std::move(ws));
  }

  // Runs after each test, also one that stopped at a failed ASSERT. Clearing the server here keeps
  // requests of this test from being seen by the next one.
  void TearDown() override {
    servidor.limpar();
    // The authority notes what it found wrong in the requests and answers, and an unexpected note
    // fails the test here. A test that provokes such notes on purpose has to take them out with
    // retirarProblemas before it ends.
    EXPECT_EQ(autoridade.problemas(), std::vector<std::string>{});
  }

  // Gives the paths in the order in which the requests came, counted since the last limpar.
  // Comparing the whole list proves at once which calls were made, in what order, and that no
  // further call went out.
  std::vector<std::string> alvos() const {
    std::vector<std::string> v;
    for (const auto& r : servidor.requisicoes()) v.push_back(r.alvo);
    return v;
  }

  // A reference, not an object of the fixture: the server is obtained from a shared function, so
  // whatever a test leaves on it would be met by later tests if it were not cleared.
  talvora::testing::ServidorHttpsTeste& servidor = talvora::testing::servidorHttps();
  Autoridade autoridade;
  ComponenteDeTeste t;
  // Not owned; points into the component and gives the tests the state of each service after a
  // call.
  TWebServices* servicos = nullptr;
  // The waits asked for, in milliseconds and in order. An empty list proves that nothing was
  // polled with a pause.
  std::vector<unsigned> pausas;
};

// A synchronous request that an authority still takes as a batch (103 with a
// receipt) is polled: the pauses, the polls, the protocol attached, the files.
TEST_F(EnvioNFCe, SincronoRecebidoComoLoteEmProcessamentoEAutorizado) {
  // The returned reference is to the document held by the component, so what the send does to it,
  // its status, protocol and XML, can be read from here afterwards.
  NotaFiscal& nota = teste::novaNFCe(t);
  std::vector<std::string> log;
  t.orva.OnGerarLog = [&](const std::string& linha, bool&) { log.push_back(linha); };
  autoridade.fila("/aut", [](const RequisicaoRecebida&) {
    return retEnviNFe(103, "<infRec><nRec>" + kRecibo + "</nRec><tMed>1</tMed></infRec>");
  });
  // Answers queued for one path are handed out in the order they were queued: the first poll hears
  // 105, still in processing, and the second hears 104 with the protocol.
  autoridade.fila("/ret", [](const RequisicaoRecebida&) { return retConsReciNFe(105); });
  // Both are empty now and are filled when the batch arrives. The answer queued for the second
  // poll captures them by reference and reads them when it runs, which is after the batch, so it
  // protocols the document really sent.
  std::string chave, digest;
  autoridade.fila("/ret", [&](const RequisicaoRecebida&) { return retConsReciNFe(104, protocolo(chave, digest)); });
  // The key and digest the authority protocols are those it received.
  servidor.responderCom([&](const RequisicaoRecebida& r) {
    // The key and digest can be taken only from the batch: a poll carries the receipt number and
    // nothing of the document.
    if (r.alvo == "/aut") {
      chave = chaveDoPedido(r);
      digest = digestDoPedido(r);
    }
    return autoridade.responder(r);
  });

  // The first argument is the batch number and the third asks for a synchronous answer; they come
  // back below as idLote 1 and indSinc 1.
  ASSERT_TRUE(t.orva.Enviar(1, false, true));

  EXPECT_EQ(alvos(), (std::vector<std::string>{"/aut", "/ret", "/ret"}));
  // Two waits for two polls. The first is the 2000 of AguardarConsultaRet set in SetUp; the
  // second, after the 105, is 1000 and not a repeat of the first.
  EXPECT_EQ(pausas, (std::vector<unsigned>{2000, 1000}));
  const auto reqs = servidor.requisicoes();
  const std::string lote = documentoDoPedido(reqs[0].corpo);
  EXPECT_EQ(reqs[0].corpo.find("nfeCabecMsg"), std::string::npos) << "4.00 sends no SOAP header";
  EXPECT_NE(reqs[0].corpo.find("<nfeDadosMsg xmlns=\"" + kNs + "/wsdl/NFeAutorizacao4\">"), std::string::npos);
  // The action is compared with its quotation marks, which are part of the header's value.
  EXPECT_EQ(reqs[0].cabecalho("SOAPAction"), "\"" + kNs + "/wsdl/NFeAutorizacao4/nfeAutorizacaoLote\"");
  EXPECT_EQ(conformeSchema(lote, "enviNFe_v4.00.xsd"), "");
  EXPECT_NE(lote.find("<idLote>1</idLote><indSinc>1</indSinc>"), std::string::npos);
  // An empty text means that the signature over infNFe checks; otherwise the text tells what was
  // wrong and the failed comparison prints it. conformeSchema follows the same convention.
  EXPECT_EQ(assinaturaConfere(lote, "infNFe"), "");
  const std::string consulta = documentoDoPedido(reqs[1].corpo);
  EXPECT_EQ(conformeSchema(consulta, "consReciNFe_v4.00.xsd"), "");
  EXPECT_NE(consulta.find("<nRec>" + kRecibo + "</nRec>"), std::string::npos);

  TNFeRetRecepcao& ret = servicos->Retorno();
  EXPECT_EQ(ret.ChaveNFe, chave);
  EXPECT_EQ(ret.Protocolo, "13526000000000001");
  EXPECT_EQ(ret.cStat(), 100);
  EXPECT_EQ(servicos->Enviar().Recibo(), kRecibo);
  EXPECT_EQ(nota.cStat(), 100);
  EXPECT_TRUE(nota.Confirmada());
  EXPECT_EQ(nota.NFe().procNFe.nProt, "13526000000000001");
  // nfeProc is the element that holds the signed document together with its protocol, so finding
  // it shows that the protocol was attached and not merely read. The same text must be found valid
  // in memory and in the saved file.
  EXPECT_NE(nota.XMLOriginal().find("<nfeProc"), std::string::npos);
  EXPECT_EQ(conformeSchema(nota.XMLOriginal(), "procNFe_v4.00.xsd"), "");
  ASSERT_FALSE(nota.NomeArq.empty());
  EXPECT_EQ(conformeSchema(talvora::testing::readFile(nota.NomeArq), "procNFe_v4.00.xsd"), "");
  EXPECT_EQ(t.orva.Status(), stIdle);

  // The batch's request carries its number, its first key and a mark of its
  // own; the answers, the receipt the authority gave.
  const std::filesystem::path docs = t.pasta / "docs";
  EXPECT_EQ(arquivosQueCasam(docs, "1-" + chave + "-\\d{14}-\\d+-env-lot\\.xml").size(), 1u);
  EXPECT_TRUE(std::filesystem::exists(docs / (kRecibo + "-pro-rec.xml")));

  // Two entries for each of the three calls, one at its start and one with its answer, compared
  // whole. Spaces and line ends count: an empty xMsg still leaves two spaces before its line end,
  // so any change to a log template has to be repeated here.
  const std::vector<std::string> esperado = {
      "Inicio TNFeRecepcao",
      "Versão Layout: 4.00 \r\nAmbiente: 2 \r\nVersão Aplicativo: SP_NFCE_PL_009_V400 \r\nStatus Código: 103 \r\n"
      "Status Descrição: Lote recebido com sucesso \r\nUF: SP \r\nRecibo: " +
          kRecibo + " \r\nRecebimento: 04/03/2026 05:06:07 \r\nTempo Médio: 1 \r\n",
      "Inicio TNFeRetRecepcao",
      "Versão Layout: 4.00 \r\nAmbiente: 2 \r\nVersão Aplicativo: SP_NFCE_PL_009_V400 \r\nRecibo: " + kRecibo +
          " \r\nStatus Código: 105 \r\nStatus Descrição: Lote em processamento \r\nUF: SP \r\ncMsg: 0 \r\nxMsg:  \r\n",
      "Inicio TNFeRetRecepcao",
      "Versão Layout: 4.00 \r\nAmbiente: 2 \r\nVersão Aplicativo: SP_NFCE_PL_009_V400 \r\nRecibo: " + kRecibo +
          " \r\nStatus Código: 104 \r\nStatus Descrição: Lote processado \r\nUF: SP \r\ncMsg: 0 \r\nxMsg:  \r\n",
  };
  EXPECT_EQ(log, esperado);
}

// The short road of a synchronous send: the batch answer 104 already carries the protocol, so
// there is no receipt, no poll and no wait. The service then reports the document's own result,
// 100 with its reason, and not the 104 of the batch around it.
TEST_F(EnvioNFCe, SincronoAutorizadoNaoConsultaRecibo) {
  NotaFiscal& nota = teste::novaNFCe(t);
  autoridade.fila("/aut", [](const RequisicaoRecebida& r) {
    return retEnviNFe(104, protocolo(chaveDoPedido(r), digestDoPedido(r)));
  });

  ASSERT_TRUE(t.orva.Enviar(7, false, true));

  EXPECT_EQ(alvos(), (std::vector<std::string>{"/aut"}));
  EXPECT_TRUE(pausas.empty());
  EXPECT_NE(documentoDoPedido(servidor.requisicoes()[0].corpo).find("<indSinc>1</indSinc>"), std::string::npos);
  EXPECT_EQ(nota.cStat(), 100);
  EXPECT_EQ(servicos->Enviar().cStat(), 100);
  EXPECT_EQ(servicos->Enviar().xMotivo(), "Autorizado o uso da NF-e");
  EXPECT_EQ(conformeSchema(nota.XMLOriginal(), "procNFe_v4.00.xsd"), "");
  ASSERT_FALSE(nota.NomeArq.empty());
  EXPECT_EQ(conformeSchema(talvora::testing::readFile(nota.NomeArq), "procNFe_v4.00.xsd"), "");
  // The answer's file, like the request's, begins with the batch number and the key. The digits
  // after them keep two sends of the same number apart, which the second half of the test relies
  // on.
  EXPECT_EQ(arquivosQueCasam(t.pasta / "docs", "7-" + nota.NumID() + "-\\d{14}-\\d+-pro-lot\\.xml").size(), 1u);

  // A second batch under the same number keeps its own request and answer:
  // the record of the first send stays as it was.
  const std::string primeiro = talvora::testing::readFile(
      t.pasta / "docs" / arquivosQueCasam(t.pasta / "docs", "7-.*-env-lot\\.xml").at(0));
  // The list gives up the first document here, so the reference nota must not be used from this
  // point on.
  t.orva.NotasFiscais().Clear();
  teste::novaNFCe(t);
  autoridade.fila("/aut", [](const RequisicaoRecebida& r) {
    return retEnviNFe(104, protocolo(chaveDoPedido(r), digestDoPedido(r)));
  });
  ASSERT_TRUE(t.orva.Enviar(7, false, true));
  const auto pedidos = arquivosQueCasam(t.pasta / "docs", "7-.*-env-lot\\.xml");
  ASSERT_EQ(pedidos.size(), 2u);
  EXPECT_EQ(arquivosQueCasam(t.pasta / "docs", "7-.*-pro-lot\\.xml").size(), 2u);
  // The names are sorted as text, which does not say which of the two files belongs to the first
  // send. It is enough that one of them still holds exactly what was read before the second send.
  EXPECT_TRUE(talvora::testing::readFile(t.pasta / "docs" / pedidos[0]) == primeiro ||
              talvora::testing::readFile(t.pasta / "docs" / pedidos[1]) == primeiro);
}

// The receipt names the polling's files; one that is not a receipt writes none
// (no way out of the folder) and the log says why.
TEST_F(EnvioNFCe, ReciboQueNaoEReciboNaoNomeiaArquivo) {
  teste::novaNFCe(t);
  std::vector<std::string> log;
  t.orva.OnGerarLog = [&](const std::string& linha, bool&) { log.push_back(linha); };
  autoridade.fila("/aut", [](const RequisicaoRecebida&) {
    return retEnviNFe(103, "<infRec><nRec>../x</nRec><tMed>1</tMed></infRec>");
  });
  // Answers ready for a polling that should not begin. They let a component that did accept the
  // receipt go on as far as naming its files, which the checks below would then find.
  autoridade.fila("/ret", [](const RequisicaoRecebida&) { return retConsReciNFe(105); });
  t.orva.Configuracoes().WebServices().setTentativas(1);
  autoridade.fila("/ret", [](const RequisicaoRecebida&) { return retConsReciNFe(105); });

  // Its schema refuses such a receipt: the answer is no answer, and the log
  // says why.
  EXPECT_EQ(talvora::testing::mensagemDe([&] { t.orva.Enviar(1, false, true); }), kRespostaMalformada);

  // The bad receipt is expected to leave notes with the authority. Taking them out both proves
  // that and empties the list that TearDown requires to be empty.
  EXPECT_FALSE(autoridade.retirarProblemas().empty());
  for (const auto& f : std::filesystem::recursive_directory_iterator(t.pasta.path()))
    EXPECT_EQ(f.path().filename().string().find("x-"), std::string::npos) << f.path();
  // Where the receipt would lead if it were used as a name: "docs/../x-ped-rec.xml" is the file
  // x-ped-rec.xml one level above docs, directly in the temporary folder.
  EXPECT_FALSE(std::filesystem::exists(t.pasta.path() / "x-ped-rec.xml"));
  // One single log line has to carry all three facts, the address that answered, the kind of
  // answer and the value refused; spread over several lines they would not count.
  bool explicado = false;
  for (const std::string& l : log)
    explicado = explicado || (l.find("Resposta recusada de " + servidor.url("/aut")) != std::string::npos &&
                              l.find("retEnviNFe") != std::string::npos && l.find("../x") != std::string::npos);
  EXPECT_TRUE(explicado);
}

// A synchronous request that the authority takes as a batch is a success to poll,
// not a failure carrying the 103 reason.
TEST_F(EnvioNFCe, SincronoRespondido103EConsultadoComoLote) {
  // The protocol is made for the key and digest seen in the batch. A fixed pair would be refused
  // as the answer of another document, and the test would fail for a reason it is not about.
  NotaFiscal& nota = teste::novaNFCe(t);
  std::string chave, digest;
  autoridade.fila("/aut", [&](const RequisicaoRecebida& r) {
    chave = chaveDoPedido(r);
    digest = digestDoPedido(r);
    return retEnviNFe(103, "<infRec><nRec>" + kRecibo + "</nRec><tMed>1</tMed></infRec>");
  });
  autoridade.fila("/ret", [&](const RequisicaoRecebida&) { return retConsReciNFe(104, protocolo(chave, digest)); });

  ASSERT_TRUE(t.orva.Enviar(1, false, true));

  EXPECT_EQ(alvos(), (std::vector<std::string>{"/aut", "/ret"}));
  EXPECT_EQ(nota.cStat(), 100);
}

// Each way a send can fail reaches the caller as an exception whose text holds the given fragment,
// and leaves the component idle. The cases differ in what the authority answers; the call is the
// same for all of them.
TEST_F(EnvioNFCe, FalhasChegamComoExcecaoDoComponente) {
  // preparar receives the authority as an argument and queues the answers of its case. The message
  // is a fragment searched for in the text raised, because the rest of that text can hold details
  // of the single send.
  struct Caso {
    const char* nome;
    std::function<void(Autoridade&)> preparar;
    std::string mensagem;
  } casos[] = {
      {"lote recusado",
       [](Autoridade& a) { a.fila("/aut", [](const RequisicaoRecebida&) { return retEnviNFe(225, ""); }); },
       "Rejeicao: lote recusado"},
      {"sempre em processamento",
       [](Autoridade& a) {
         a.fila("/aut", [](const RequisicaoRecebida&) {
           return retEnviNFe(103, "<infRec><nRec>" + kRecibo + "</nRec><tMed>1</tMed></infRec>");
         });
         // The receipt is accepted, but no poll ever brings a result. When the polling gives up,
         // the text raised is the authority's last reason, that of status 105.
         for (int i = 0; i < 6; ++i) a.fila("/ret", [](const RequisicaoRecebida&) { return retConsReciNFe(105); });
       },
       "Lote em processamento"},
      {"digest diferente",
       [](Autoridade& a) {
         // The key is right and only the digest is not that of the copy sent. A matching key alone
         // is therefore not enough for a protocol to be taken.
         a.fila("/aut", [](const RequisicaoRecebida& r) {
           return retEnviNFe(104, protocolo(chaveDoPedido(r), "AAAAAAAAAAAAAAAAAAAAAAAAAAA="));
         });
       },
       "devolveu a resposta de outro documento"},
      {"nota rejeitada",
       [](Autoridade& a) {
         // preparar returns before the send begins, so a local string captured by reference would
         // be gone when the answers are made. The shared pointer keeps it alive, and lets the
         // batch answer write the key that the poll's answer reads.
         auto chave = std::make_shared<std::string>();
         a.fila("/aut", [chave](const RequisicaoRecebida& r) {
           *chave = chaveDoPedido(r);
           return retEnviNFe(103, "<infRec><nRec>" + kRecibo + "</nRec><tMed>1</tMed></infRec>");
         });
         a.fila("/ret", [chave](const RequisicaoRecebida&) {
           // A refusal for the right key, here without a digest, does belong to the document. It
           // ends as a document not confirmed, unlike the next case, where a refusal for another
           // key is no answer at all.
           return retConsReciNFe(104, protocoloDeRecusa(*chave, "", {539, "Rejeicao: Duplicidade de NF-e"}));
         });
       },
       "Nota(s) não confirmadas:"},
      {"protocolo de outra nota",
       [](Autoridade& a) {
         a.fila("/aut", [](const RequisicaoRecebida&) {
           return retEnviNFe(103, "<infRec><nRec>" + kRecibo + "</nRec><tMed>1</tMed></infRec>");
         });
         a.fila("/ret", [](const RequisicaoRecebida&) {
           // A key of the right length, 44 digits, that was never sent. Although the protocol is
           // only a refusal, it must not be put down to the loaded document.
           return retConsReciNFe(104, protocolo(std::string(44, '3'), "AAAAAAAAAAAAAAAAAAAAAAAAAAA=", 539));
         });
       },
       "devolveu a resposta de outro documento"},
      {"lote processado sem o protocolo do documento",
       [](Autoridade& a) {
         a.fila("/aut", [](const RequisicaoRecebida&) {
           return retEnviNFe(103, "<infRec><nRec>" + kRecibo + "</nRec><tMed>1</tMed></infRec>");
         });
         // Status 104 claims that the batch was processed, but no protocol comes with it. Without
         // one nothing is known about the document, so the answer is refused as a whole.
         a.fila("/ret", [](const RequisicaoRecebida&) { return retConsReciNFe(104); });
       },
       "devolveu uma resposta fora do padrão da SEFAZ"},
  };
  // Six cases take the numbers 456 to 461, and the document's number is part of what makes its
  // key, so no case meets a key left pending by another.
  int numero = 456;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    // The server keeps its requests from case to case, so it is cleared and given its handler
    // again at the start of each one.
    servidor.limpar();
    servidor.responderCom([this](const RequisicaoRecebida& r) { return autoridade.responder(r); });
    pausas.clear();
    t.orva.NotasFiscais().Clear();
    // A number of its own: a batch left in processing keeps its key pending.
    teste::novaNFCe(t, numero++);
    c.preparar(autoridade);
    const std::string msg = talvora::testing::mensagemDe([&] { t.orva.Enviar(1, false, true); });
    EXPECT_NE(msg.find(c.mensagem), std::string::npos) << msg;
    EXPECT_EQ(t.orva.Status(), stIdle);
  }
}

// An answer that is not one well-formed XML document without a DTD is no
// answer: the authorisation it carries is not read, nothing of it is stored,
// and the message names the address that sent it.
TEST_F(EnvioNFCe, RespostaQueNaoEXmlBemFormadoERecusadaENadaGuardado) {
  // One number for each hostile answer, counting up from 610, so a send that is left without an
  // answer does not make the next case ask about the same key first.
  int numero = 610;
  for (const RespostaHostil& c : respostasHostis()) {
    SCOPED_TRACE(c.nome);
    t.orva.NotasFiscais().Clear();
    NotaFiscal& nota = teste::novaNFCe(t, numero++);
    autoridade.fila("/aut", [](const RequisicaoRecebida& r) {
      return retEnviNFe(104, protocolo(chaveDoPedido(r), digestDoPedido(r)));
    });
    // The authority first builds a complete answer that would authorise this very document, and
    // the alteration is applied only afterwards. The refusal can then be due to nothing but the
    // altered form.
    servidor.responderCom([&](const RequisicaoRecebida& r) {
      RespostaTeste resposta = autoridade.responder(r);
      resposta.corpo = c.alterar(resposta.corpo);
      return resposta;
    });
    const std::string msg = talvora::testing::mensagemDe([&] { t.orva.Enviar(1, false, true); });
    EXPECT_EQ(msg, kRespostaMalformada);
    EXPECT_EQ(alvos(), std::vector<std::string>{"/aut"});
    EXPECT_FALSE(nota.Confirmada());
    EXPECT_NE(nota.cStat(), 100);
    // Zero is the status of a service that has taken no answer. Checking it shows that the refusal
    // came before the fields were read, and that no status of the previous case was left standing.
    EXPECT_EQ(servicos->Enviar().cStat(), 0);
    EXPECT_EQ(nota.XMLOriginal().find("<nfeProc"), std::string::npos);
    EXPECT_TRUE(nota.NomeArq.empty() || !std::filesystem::exists(nota.NomeArq)) << nota.NomeArq;
    // The whole temporary folder is searched, not just the place where the document would be
    // saved: neither the protocol nor the document type declaration may survive in a log, an
    // answer file or a pending copy.
    for (const auto& f : std::filesystem::recursive_directory_iterator(t.pasta.path())) {
      if (!f.is_regular_file()) continue;
      const std::string conteudo = talvora::testing::readFile(f.path());
      EXPECT_EQ(conteudo.find("<protNFe"), std::string::npos) << f.path();
      EXPECT_EQ(conteudo.find("<!DOCTYPE"), std::string::npos) << f.path();
    }
    EXPECT_EQ(t.orva.Status(), stIdle);
    // Clears the requests before the next case, whose check of alvos expects a single /aut.
    servidor.limpar();
  }
}

// Sends the cancellation of `chave` (the event of sequence 1 of lot 5).
void enviarCancelamento(TOrvaNFe& orva, const std::string& chave) {
  // The tests call this once per case on the same component. Without emptying the list, the event
  // of the previous call would go out again in the same lot.
  orva.EventoNFe().Evento.Clear();
  TInfEvento& ev = orva.EventoNFe().Evento.Add().InfEvento;
  ev.chNFe = chave;
  ev.CNPJ = "11222333000181";
  ev.dhEvento = EncodeDateTime(2026, 3, 4, 5, 6, 7);
  ev.tpEvento = teCancelamento;
  ev.nSeqEvento = 1;
  ev.versaoEvento = "1.00";
  ev.detEvento.nProt = "13526000000000001";
  ev.detEvento.xJust = "Cliente desistiu da compra";
  // Errors are not caught here: the callers wrap this function in mensagemDe or falhaDe to see
  // what the send raised.
  orva.EnviarEvento(5);
}

// Every service reads its answer through the same parser: a consultation, an
// event, a voiding and a status whose answer refers to an undeclared entity
// are refused before anything of them is read or stored.
TEST_F(EnvioNFCe, CadaServicoRecusaARespostaMalformada) {
  const std::string chave = "35190211222333000181650010000000011000045671";
  // alvo does two jobs: it names the service's path and is the key under which the case finds its
  // answer in the map below. cStat is a function because the status has to be read after the call,
  // not when the table is built.
  struct Caso {
    const char* nome;
    const char* alvo;
    std::function<void()> chamar;
    std::function<int()> cStat;
  } casos[] = {
      {"consulta", "/sit", [&] { t.orva.Consultar(chave); }, [&] { return servicos->Consulta().cStat(); }},
      {"evento", "/eve",
       [&] { enviarCancelamento(t.orva, chave); },
       [&] { return servicos->EnvEvento().cStat(); }},
      {"inutilização", "/inu",
       [&] { t.orva.Inutilizar("11.222.333/0001-81", "Numeracao pulada por falha no sistema", 26, 1, 10, 12); },
       [&] { return servicos->Inutilizacao().cStat(); }},
      {"status", "/sta", [&] { servicos->StatusServico().Executar(); },
       [&] { return servicos->StatusServico().cStat(); }},
  };
  // Before they are altered these are successful answers: 100 for the consultation, 128 for the
  // event lot, 102 for the voiding and 107 for the status. A service that read the altered text
  // anyway would therefore show a status other than zero.
  const std::map<std::string, std::string> respostas = {
      {"/sit", retConsSitNFe(100, chave, "AAAAAAAAAAAAAAAAAAAAAAAAAAA=")},
      {"/eve", "<retEnvEvento xmlns=\"" + kNs +
                   "\" versao=\"1.00\"><idLote>5</idLote><tpAmb>2</tpAmb><verAplic>SP_EVENTOS_PL_100</verAplic>"
                   "<cOrgao>35</cOrgao><cStat>128</cStat><xMotivo>Lote de Evento Processado</xMotivo></retEnvEvento>"},
      {"/inu", "<retInutNFe xmlns=\"" + kNs +
                   "\" versao=\"4.00\"><infInut><tpAmb>2</tpAmb><verAplic>SP</verAplic><cStat>102</cStat>"
                   "<xMotivo>Inutilizacao de numero homologado</xMotivo><cUF>35</cUF></infInut></retInutNFe>"},
      {"/sta", "<retConsStatServ xmlns=\"" + kNs +
                   "\" versao=\"4.00\"><tpAmb>2</tpAmb><verAplic>SP</verAplic><cStat>107</cStat>"
                   "<xMotivo>Servico em Operacao</xMotivo><cUF>35</cUF><dhRecbto>" +
                   kDhRecbto + "</dhRecbto></retConsStatServ>"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    servidor.limpar();
    // No DTD comes with the answer, so nothing declares the entity, and the bare reference in the
    // reason text is enough to make the document not well-formed. The case's answer is given for
    // whichever path is asked.
    servidor.responderCom([&](const RequisicaoRecebida&) {
      return RespostaTeste{.corpo = envelopeResposta(noMotivo(respostas.at(c.alvo), " &xxe;"))};
    });
    const std::string msg = talvora::testing::mensagemDe(c.chamar);
    EXPECT_EQ(msg, kRespostaMalformada);
    EXPECT_EQ(c.cStat(), 0);
    for (const auto& f : std::filesystem::recursive_directory_iterator(t.pasta.path())) {
      if (!f.is_regular_file()) continue;
      EXPECT_EQ(talvora::testing::readFile(f.path()).find("&xxe;"), std::string::npos) << f.path();
    }
    EXPECT_EQ(t.orva.Status(), stIdle);
  }
}

// The cancellation of a key, signed as the issuer would.
std::string cancelamentoAssinado(TOrvaNFe& orva, const std::string& chave) {
  // The Id is made of "ID", the event type, the key and the sequence in two digits: with a key of
  // 44 digits, ID110111, the key and 01, 54 characters in all. The type, key and sequence inside
  // the event have to agree with it.
  const std::string evento =
      "<evento xmlns=\"" + kNs + "\" versao=\"1.00\"><infEvento Id=\"ID110111" + chave +
      "01\"><cOrgao>35</cOrgao><tpAmb>2</tpAmb><CNPJ>11222333000181</CNPJ><chNFe>" + chave + "</chNFe><dhEvento>" +
      kDhRecbto +
      "</dhEvento><tpEvento>110111</tpEvento><nSeqEvento>1</nSeqEvento><verEvento>1.00</verEvento>"
      "<detEvento versao=\"1.00\"><descEvento>Cancelamento</descEvento><nProt>13526000000000001</nProt>"
      "<xJust>Cliente desistiu da compra</xJust></detEvento></infEvento></evento>";
  // The event is signed while it still declares its own namespace, because the namespace in force
  // is part of what the signature covers.
  const std::string assinado = orva.SSL()->Assinar(evento, "evento", "infEvento");
  // Takes the namespace declaration off the opening tag after signing. The result is a fragment
  // and not a document: it has to be put inside an element that declares the same namespace, which
  // gives infEvento back the form that was signed.
  return "<evento versao=\"1.00\"" + entre(assinado, "<evento xmlns=\"" + kNs + "\" versao=\"1.00\"", "</evento>") +
         "</evento>";
}

// The situation of a loaded document: authorised, or cancelled by an event, with
// the cancelled document updated only when the setting asks for it.
TEST_F(EnvioNFCe, ConsultaAtualizaANotaCarregada) {
  // cStat is what the consultation answers, cStatNota and nProtNota what the document must hold
  // afterwards. They part in the second case: the answer says 101, but without the setting the
  // document keeps 100 and the protocol ending in 1; with it, the third case takes 101 and the one
  // ending in 2.
  struct {
    const char* nome;
    int cStat;
    bool cancelamento, atualizarCancelado;
    int cStatNota;
    std::string nProtNota;
  } casos[] = {
      {"autorizada", 100, false, false, 100, "13526000000000001"},
      {"cancelada sem atualizar", 101, true, false, 100, "13526000000000001"},
      {"cancelada atualizando", 101, true, true, 101, "13526000000000002"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    servidor.limpar();
    servidor.responderCom([this](const RequisicaoRecebida& r) { return autoridade.responder(r); });
    t.orva.NotasFiscais().Clear();
    NotaFiscal& nota = teste::novaNFCe(t);
    // Signing comes before the digest is read, because the digest is a product of the signature,
    // and the answer below has to carry the digest of this copy to be accepted.
    t.orva.NotasFiscais().Assinar();
    t.orva.Configuracoes().Geral().AtualizarXMLCancelado = c.atualizarCancelado;
    const std::string chave = nota.NumID();
    const std::string digest = nota.NFe().signature.DigestValue;
    const std::string cancelamento = c.cancelamento ? cancelamentoAssinado(t.orva, chave) : "";
    autoridade.fila("/sit",
                    [&](const RequisicaoRecebida&) { return retConsSitNFe(c.cStat, chave, digest, cancelamento); });

    ASSERT_TRUE(t.orva.Consultar());

    const auto reqs = servidor.requisicoes();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(conformeSchema(documentoDoPedido(reqs[0].corpo), "consSitNFe_v4.00.xsd"), "");
    const TNFeConsulta& consulta = servicos->Consulta();
    EXPECT_EQ(consulta.cStat(), c.cStat);
    // The service itself reports the cancellation's protocol in both cancelled cases. The setting
    // decides only about the loaded document, not about what the consultation says.
    EXPECT_EQ(consulta.Protocolo(), c.cancelamento ? "13526000000000002" : "13526000000000001");
    EXPECT_EQ(nota.NFe().procNFe.cStat, c.cStatNota);
    EXPECT_EQ(nota.NFe().procNFe.nProt, c.nProtNota);
    EXPECT_NE(nota.XMLOriginal().find("<nfeProc"), std::string::npos);
    EXPECT_EQ(consulta.RetNFeDFe().empty(), !c.cancelamento);
    if (!c.atualizarCancelado) {
      EXPECT_EQ(conformeSchema(nota.XMLOriginal(), "procNFe_v4.00.xsd"), "");
    }
    // The cancellation is also kept as a file of its own, named by the key. The folder is not
    // emptied between cases, so the case that must find no such file stands first in the table.
    bool nfedfe = false;
    for (const auto& f : std::filesystem::recursive_directory_iterator(t.pasta.path()))
      nfedfe = nfedfe || f.path().filename() == chave + "-NFeDFe.xml";
    EXPECT_EQ(nfedfe, c.cancelamento);
  }
}

// A protocol is the loaded copy's only when its digest is that copy's, byte
// for byte: Base64 tells the case of its letters apart, so a digest that
// differs only in case is another copy's. Such a consultation is no answer,
// told in the shop's words, and nothing of it reaches the loaded document.
TEST_F(EnvioNFCe, ConsultaComProtocoloDeOutraCopiaNaoETomada) {
  // Two ways of being another copy's digest: one that differs from the right one in the case of a
  // single letter, and one that is different altogether.
  for (const bool trocarCaixa : {true, false}) {
    SCOPED_TRACE(trocarCaixa ? "só a caixa das letras" : "outro digest");
    servidor.limpar();
    servidor.responderCom([this](const RequisicaoRecebida& r) { return autoridade.responder(r); });
    t.orva.NotasFiscais().Clear();
    NotaFiscal& nota = teste::novaNFCe(t);
    t.orva.NotasFiscais().Assinar();
    const std::string chave = nota.NumID();
    std::string outro = nota.NFe().signature.DigestValue;
    if (trocarCaixa) {
      // Finds the first letter and turns its case round, so "3xY=" would become "3XY=". Length and
      // characters stay valid Base64; only an exact comparison notices the change.
      const auto letra = std::find_if(outro.begin(), outro.end(), [](char ch) { return std::isalpha(ch) != 0; });
      // A digest made of digits and signs alone would have no letter to turn, and the end of the
      // string must not be written to, so the test stops here in that case.
      ASSERT_NE(letra, outro.end());
      *letra = std::islower(*letra) ? static_cast<char>(std::toupper(*letra)) : static_cast<char>(std::tolower(*letra));
    } else {
      outro = "AAAAAAAAAAAAAAAAAAAAAAAAAAA=";
    }
    autoridade.fila("/sit", [&](const RequisicaoRecebida&) { return retConsSitNFe(100, chave, outro); });

    const auto f = talvora::testing::falhaDe([&] { t.orva.Consultar(); });

    // The class is checked along with the text, because a caller tells an answer refused by the
    // component from no answer at all by its type.
    EXPECT_EQ(f.classe, "RespostaRecusada");
    EXPECT_EQ(f.texto,
              "A SEFAZ não respondeu a este pedido: o servidor 127.0.0.1 devolveu a resposta de outro documento, e "
              "nada dela foi aceito.");
    // The answer was well-formed, and its status 100 was there to be read. Zero shows that the
    // digest is compared before the service takes anything over.
    EXPECT_EQ(servicos->Consulta().cStat(), 0);
    EXPECT_FALSE(nota.Confirmada());
    EXPECT_EQ(nota.NFe().procNFe.nProt, "");
    EXPECT_EQ(nota.XMLOriginal().find("<nfeProc"), std::string::npos);
  }
}

// The key is checked before anything is sent: the message repeats it as it was typed, dots
// included, and the server has counted no request.
TEST_F(EnvioNFCe, ConsultaDeChaveInvalidaNaoSai) {
  EXPECT_EQ(talvora::testing::mensagemDe([&] { t.orva.Consultar("3519.0211"); }), "Chave \"3519.0211\" inválida.");
  EXPECT_EQ(servidor.quantidade(), 0u);
}

// Events of one batch: a cancellation and two correction letters of one key.
// Each takes the registration of its own type and sequence; only registered
// ones get a procEventoNFe, named by the digits of their Id.
TEST_F(EnvioNFCe, EventosDeUmaChaveTomamCadaUmSeuRegistro) {
  const std::string chave = "35190211222333000181650010000000011000045671";
  struct Ev {
    TfscTpEvento tipo;
    // The tables below rely on this order: items 0, 1 and 2 of the lot are the cancellation, the
    // first letter and the second letter. Two of them share sequence 1 and two share the type, so
    // neither field alone tells them apart.
    int seq;
  } evs[] = {{teCancelamento, 1}, {teCCe, 1}, {teCCe, 2}};
  for (const Ev& e : evs) {
    TInfEvento& ev = t.orva.EventoNFe().Evento.Add().InfEvento;
    ev.chNFe = chave;
    ev.CNPJ = "11222333000181";
    ev.dhEvento = EncodeDateTime(2026, 3, 4, 5, 6, 7);
    ev.tpEvento = e.tipo;
    ev.nSeqEvento = e.seq;
    ev.versaoEvento = "1.00";
    // A cancellation needs the protocol it cancels and a justification, a correction letter its
    // text. The sequence number inside that text makes the two letters differ in content too.
    if (e.tipo == teCancelamento) {
      ev.detEvento.nProt = "13526000000000001";
      ev.detEvento.xJust = "Cliente desistiu da compra";
    } else {
      ev.detEvento.xCorrecao = "Correcao numero " + std::to_string(e.seq) + " do endereco";
    }
  }
  // Builds one registration. Only status 135 gets a protocol, and it ends in the sequence:
  // sequence 1 gives 135260000000101 and sequence 2 gives 135260000000102, which the checks below
  // use to see whose registration was taken.
  auto registro = [&](const std::string& tipo, int seq, int cStat) {
    return "<retEvento versao=\"1.00\"><infEvento><tpAmb>2</tpAmb><verAplic>SP_EVENTOS_PL_100</verAplic>"
           "<cOrgao>35</cOrgao><cStat>" +
           std::to_string(cStat) + "</cStat><xMotivo>" +
           (cStat == 135 ? "Evento registrado e vinculado a NF-e" : "Rejeicao: Duplicidade de evento") +
           "</xMotivo><chNFe>" + chave + "</chNFe><tpEvento>" + tipo + "</tpEvento><nSeqEvento>" + std::to_string(seq) +
           "</nSeqEvento><dhRegEvento>" + kDhRecbto + "</dhRegEvento>" +
           (cStat == 135 ? "<nProt>13526000000010" + std::to_string(seq) + "</nProt>" : std::string()) +
           "</infEvento></retEvento>";
  };
  // The registrations come back in the reverse of the order sent, second letter, first letter,
  // cancellation. Matching them by position would give the cancellation the protocol of the second
  // letter.
  autoridade.fila("/eve", [&](const RequisicaoRecebida&) {
    return "<retEnvEvento xmlns=\"" + kNs +
           "\" versao=\"1.00\"><idLote>5</idLote><tpAmb>2</tpAmb>"
           "<verAplic>SP_EVENTOS_PL_100</verAplic><cOrgao>35</cOrgao><cStat>128</cStat>"
           "<xMotivo>Lote de Evento Processado</xMotivo>" +
           registro("110110", 2, 135) + registro("110110", 1, 573) + registro("110111", 1, 135) + "</retEnvEvento>";
  });

  // The duplicate is asked about: the consultation shows no such letter.
  autoridade.fila("/sit", [&](const RequisicaoRecebida&) { return retConsSitNFe(100, chave, "AAAAAAAAAAAAAAAAAAAAAAAAAAA="); });

  // The send succeeds although one of its events is refused as a duplicate: the refusal stays with
  // that event, in its own result.
  ASSERT_TRUE(t.orva.EnviarEvento(5));

  // One consultation for the whole lot: the single duplicate causes it, the two registered events
  // do not.
  EXPECT_EQ(alvos(), (std::vector<std::string>{"/eve", "/sit"}));
  const auto reqs = servidor.requisicoes();
  EXPECT_EQ(conformeSchema(documentoDoPedido(reqs[0].corpo), "envEvento_v1.00.xsd"), "");
  const TInfEventoCollection& eventos = t.orva.EventoNFe().Evento;
  const TRetInfEvento& cancelamento = eventos.Items(0).RetInfEvento;
  const TRetInfEvento& cce1 = eventos.Items(1).RetInfEvento;
  const TRetInfEvento& cce2 = eventos.Items(2).RetInfEvento;
  EXPECT_EQ(cancelamento.cStat, 135);
  EXPECT_EQ(cancelamento.nProt, "135260000000101");
  EXPECT_EQ(cce1.cStat, 573);
  EXPECT_TRUE(cce1.XML.empty());
  EXPECT_TRUE(cce1.NomeArquivo.empty());
  EXPECT_EQ(cce2.cStat, 135);
  EXPECT_EQ(cce2.nProt, "135260000000102");

  ASSERT_FALSE(cancelamento.NomeArquivo.empty());
  // The name is the event's Id without its leading "ID": type 110111, the key, and sequence 01.
  EXPECT_EQ(std::filesystem::path(cancelamento.NomeArquivo).filename().string(),
            "110111" + chave + "01-procEventoNFe.xml");
  const std::string arquivo = talvora::testing::readFile(cancelamento.NomeArquivo);
  EXPECT_EQ(conformeSchema(arquivo, "procEventoCancNFe_v1.00.xsd"), "");
  EXPECT_EQ(assinaturaConfere(arquivo, "infEvento"), "");
  EXPECT_NE(cce2.XML.find("<nSeqEvento>2</nSeqEvento>"), std::string::npos);
}

// Voided (102) and already voided (563): both keep ProcInutNFe and its file;
// only the first succeeds.
TEST_F(EnvioNFCe, InutilizacaoGuardaProcInutNFe) {
  // 102 is the voiding done now, 563 the answer that it had been done before. Both run the same
  // checks on what is kept; they differ only in what is raised.
  for (int cStat : {102, 563}) {
    SCOPED_TRACE(cStat);
    servidor.limpar();
    servidor.responderCom([this](const RequisicaoRecebida& r) { return autoridade.responder(r); });
    autoridade.fila("/inu", [cStat](const RequisicaoRecebida&) {
      return "<retInutNFe xmlns=\"" + kNs +
             "\" versao=\"4.00\"><infInut><tpAmb>2</tpAmb>"
             "<verAplic>SP_NFCE_PL_009_V400</verAplic><cStat>" +
             std::to_string(cStat) + "</cStat><xMotivo>" +
             (cStat == 102 ? "Inutilizacao de numero homologado" : "Rejeicao: Ja existe pedido de inutilizacao") +
             "</xMotivo><cUF>35</cUF><ano>26</ano><CNPJ>11222333000181</CNPJ><mod>65</mod><serie>1</serie>"
             "<nNFIni>10</nNFIni><nNFFin>12</nNFFin><dhRecbto>" +
             kDhRecbto + "</dhRecbto><nProt>135260000000003</nProt></infInut></retInutNFe>";
    });
    const std::string msg = talvora::testing::mensagemDe(
        [&] { t.orva.Inutilizar("11.222.333/0001-81", "Numeracao pulada por falha no sistema", 26, 1, 10, 12); });
    // mensagemDe gives "(nada levantado)" when the call raises nothing. With 563 the caller does
    // get the authority's reason, yet the checks after it still find the protocol, the XML and the
    // file.
    EXPECT_EQ(msg, cStat == 102 ? "(nada levantado)" : "Rejeicao: Ja existe pedido de inutilizacao");

    const auto reqs = servidor.requisicoes();
    ASSERT_EQ(reqs.size(), 1u);
    const std::string pedido = documentoDoPedido(reqs[0].corpo);
    EXPECT_EQ(conformeSchema(pedido, "inutNFe_v4.00.xsd"), "");
    EXPECT_EQ(assinaturaConfere(pedido, "infInut"), "");
    TNFeInutilizacao& inu = servicos->Inutilizacao();
    EXPECT_EQ(inu.cStat(), cStat);
    EXPECT_EQ(inu.Protocolo, "135260000000003");
    EXPECT_EQ(conformeSchema(inu.XML_ProcInutNFe(), "procInutNFe_v4.00.xsd"), "");
    ASSERT_FALSE(inu.NomeArquivo.empty());
    EXPECT_EQ(talvora::testing::readFile(inu.NomeArquivo), inu.XML_ProcInutNFe());
  }
  // Only the check digits differ from the valid number, 00 in place of 81. The message shows the
  // number without its punctuation, as it was checked.
  EXPECT_EQ(talvora::testing::mensagemDe(
                [&] { t.orva.Inutilizar("11.222.333/0001-00", "Numeracao pulada por falha", 26, 1, 10, 12); }),
            "CNPJ: 11222333000100, inválido.");
  // The one request still counted is that of the last round of the loop, so the voiding with the
  // wrong CNPJ sent nothing.
  EXPECT_EQ(servidor.quantidade(), 1u);
}

// The consultation, the event and the voiding take an answer only when it is
// their own: of the key asked about, of the event sent (key, type and
// sequence), of the range asked for; in the NF-e namespace, each field once
// and within its length. Anything else raises as no answer, with nothing of
// it read (no status, no protocol) and the event's copy kept; the control,
// the answer as it came, is read.
TEST_F(EnvioNFCe, ConsultaEventoEInutilizacaoSoTomamARespostaPropria) {
  const std::string chave = "35190211222333000181650010000000011000045671";
  const std::string inutilizada =
      "<retInutNFe xmlns=\"" + kNs + "\" versao=\"4.00\"><infInut><tpAmb>2</tpAmb><verAplic>SP_NFCE_PL_009_V400"
      "</verAplic><cStat>102</cStat><xMotivo>Inutilizacao de numero homologado</xMotivo><cUF>35</cUF><ano>26</ano>"
      "<CNPJ>11222333000181</CNPJ><mod>65</mod><serie>1</serie><nNFIni>10</nNFIni><nNFFin>12</nNFFin><dhRecbto>" +
      kDhRecbto + "</dhRecbto><nProt>135260000000003</nProt></infInut></retInutNFe>";
  // The position in this table matters: the handler below takes the first entry as the
  // consultation's answer, so /sit has to stay first.
  struct Servico {
    const char* alvo;
    std::string resposta;
    std::function<void()> chamar;
    std::function<int()> cStat;
  } servicosChamados[] = {
      {"/sit", retConsSitNFe(100, chave, "AAAAAAAAAAAAAAAAAAAAAAAAAAA="), [&] { t.orva.Consultar(chave); },
       [&] { return servicos->Consulta().cStat(); }},
      {"/eve", retEnvEventoCancelamento(chave),
       [&] { enviarCancelamento(t.orva, chave); },
       [&] { return servicos->EnvEvento().cStat(); }},
      {"/inu", inutilizada,
       [&] { t.orva.Inutilizar("11.222.333/0001-81", "Numeracao pulada por falha no sistema", 26, 1, 10, 12); },
       [&] { return servicos->Inutilizacao().cStat(); }},
  };
  // The copy is named by the key, the event type and the sequence, 110111 and 1 for the
  // cancellation sent here. It may lie in any subfolder, so the whole tree is searched.
  const auto copiaDoEventoGuardada = [&] {
    for (const auto& f : std::filesystem::recursive_directory_iterator(t.pasta.path()))
      if (f.path().filename() == chave + "-110111-1-eve.xml") return true;
    return false;
  };
  for (const Servico& servico : servicosChamados) {
    for (const RespostaHostil& caso : respostasAlheias()) {
      SCOPED_TRACE(std::string(servico.alvo) + " " + caso.nome);
      servidor.limpar();
      // An event kept from a send without an answer is asked about first:
      // the consultation shows it not registered.
      servidor.responderCom([&](const RequisicaoRecebida& r) {
        // Requests to another path than the one under test get the plain consultation answer,
        // unaltered. It lists no event, so the pending cancellation is sent again and meets the
        // altered answer of this case.
        if (r.alvo != servico.alvo) return RespostaTeste{.corpo = envelopeResposta(servicosChamados[0].resposta)};
        return RespostaTeste{.corpo = envelopeResposta(caso.alterar(servico.resposta))};
      });
      const std::string msg = talvora::testing::mensagemDe(servico.chamar);
      // The control leaves the answer as it is and must be accepted. Without it the refusals could
      // come from a fault in the base answer, and the other cases would prove nothing.
      if (std::string(caso.nome) == "controle") {
        EXPECT_EQ(msg, "(nada levantado)");
        EXPECT_GT(servico.cStat(), 0);
        continue;
      }
      // rfind with position 0 looks only at the start of the text, so this asks whether the
      // message begins with these words. What follows them depends on the case.
      EXPECT_EQ(msg.rfind("A SEFAZ não respondeu a este pedido: o servidor 127.0.0.1 devolveu ", 0), 0u) << msg;
      EXPECT_EQ(servico.cStat(), 0);
      // Unlike a consultation, an event may have been registered although its answer could not be
      // used, so the copy sent has to remain for the next attempt to ask about.
      if (std::string(servico.alvo) == "/eve") {
        EXPECT_TRUE(copiaDoEventoGuardada());
      }
    }
  }
}

// Answers well-formed and valid that are still no answer to the request, on
// every road that settles a document: the authorisation (synchronous), the
// receipt's poll, the consultation, the event and the voiding. A result of the other
// environment (in the result, or in the whole answer), the answer inside a
// SOAP Fault, and two results in the SOAP body (a refusal first, the
// authorisation second) each end the call with its class, and nothing of the
// answer is taken: no status, no protocol, no document stored as processed.
TEST_F(EnvioNFCe, RespostasQueNaoSaoDestePedidoNaoSaoTomadas) {
  const std::string chaveConsultada = "35190211222333000181650010000000011000045671";
  // classe is the name of the exception class expected, or the text that falhaDe gives when
  // nothing was raised, which marks the control.
  struct Alteracao {
    const char* nome;
    std::function<std::string(const std::string&)> alterar;  // of the SOAP envelope
    const char* classe;
  };
  // Changes the environment only where it stands directly after the opening of a result group:
  // "<infProt><tpAmb>2" becomes 1, while the tpAmb of the answer around it stays 2. This tests
  // that the result's own environment is compared and not just the outer one.
  const auto somenteNoResultado = [](const std::string& e) {
    std::string r = e;
    for (const std::string grupo : {"<infProt>", "<infEvento>", "<infInut>"})
      r = replaceAll(r, grupo + "<tpAmb>2</tpAmb>", grupo + "<tpAmb>1</tpAmb>");
    return r;
  };
  const Alteracao alteracoes[] = {
      {"resultado de produção", somenteNoResultado, "RespostaRecusada"},
      {"resposta inteira de produção",
       [](const std::string& e) { return replaceAll(e, "<tpAmb>2</tpAmb>", "<tpAmb>1</tpAmb>"); }, "RespostaRecusada"},
      {"dentro de um SOAP Fault",
       [](const std::string& e) {
         // The good answer is moved whole into the detail of a Fault, where a search by element
         // name would still find it. The Fault decides: it counts as no answer, hence the other
         // class.
         return replaceAll(
             replaceAll(e, "<soap:Body>",
                        "<soap:Body><soap:Fault><soap:Code><soap:Value>soap:Receiver</soap:Value></soap:Code>"
                        "<soap:Reason><soap:Text xml:lang=\"pt-BR\">Erro</soap:Text></soap:Reason><soap:Detail>"),
             "</soap:Body>", "</soap:Detail></soap:Fault></soap:Body>");
       },
       "SemResposta"},
      {"dois resultados no corpo, a recusa primeiro",
       [](const std::string& e) {
         const std::string corpo = entre(e, "<soap:Body>", "</soap:Body>");
         // The last cStat in the body is the one of the result itself. In an authorisation the
         // batch's 104 before it stays, and only the document's 100 becomes 539, so the copy
         // placed first reads as a refusal of the same document.
         const size_t c = corpo.rfind("<cStat>");
         const std::string recusa = corpo.substr(0, c) + "<cStat>539" + corpo.substr(corpo.find("</cStat>", c));
         return replaceAll(e, "<soap:Body>" + corpo, "<soap:Body>" + recusa + corpo);
       },
       "RespostaRecusada"},
      {"dois resultados no documento", [](const std::string& e) { return grupoDuplicado(e); }, "RespostaRecusada"},
      {"controle", [](const std::string& e) { return e; }, "(nada levantado)"},
  };
  // One road is one way for a document to be settled. chamar queues what the authority will answer
  // and makes the call, and cStat reads the service that would have taken the answer.
  struct Estrada {
    const char* nome;
    const char* alvo;  // the call whose answer is altered
    std::function<void(int numero)> chamar;
    std::function<int()> cStat;
  };
  // The answers of the authorisation and the poll are made for the key and
  // digest the batch carried; the consultation and the event ask about a key.
  const Estrada estradas[] = {
      {"autorização", "/aut",
       [&](int numero) {
         teste::novaNFCe(t, numero);
         autoridade.fila("/aut", [](const RequisicaoRecebida& r) {
           return retEnviNFe(104, protocolo(chaveDoPedido(r), digestDoPedido(r)));
         });
         t.orva.Enviar(1, false, true);
       },
       [&] { return servicos->Enviar().cStat(); }},
      {"consulta do recibo", "/ret",
       [&](int numero) {
         teste::novaNFCe(t, numero);
         // Filled by the batch's answer and read by the poll's. Both queued functions share it, so
         // it lives as long as either of them, even if the poll's answer is never asked for.
         auto pedido = std::make_shared<std::pair<std::string, std::string>>();
         autoridade.fila("/aut", [pedido](const RequisicaoRecebida& r) {
           *pedido = {chaveDoPedido(r), digestDoPedido(r)};
           return retEnviNFe(103, "<infRec><nRec>" + kRecibo + "</nRec><tMed>1</tMed></infRec>");
         });
         autoridade.fila("/ret", [pedido](const RequisicaoRecebida&) {
           return retConsReciNFe(104, protocolo(pedido->first, pedido->second));
         });
         t.orva.Enviar(1, false, true);
       },
       [&] { return servicos->Retorno().cStat(); }},
      {"consulta", "/sit",
       [&](int) {
         autoridade.fila("/sit", [&](const RequisicaoRecebida&) {
           return retConsSitNFe(100, chaveConsultada, "AAAAAAAAAAAAAAAAAAAAAAAAAAA=");
         });
         t.orva.Consultar(chaveConsultada);
       },
       [&] { return servicos->Consulta().cStat(); }},
      {"evento", "/eve",
       [&](int) {
         autoridade.fila("/eve", [&](const RequisicaoRecebida&) { return retEnvEventoCancelamento(chaveConsultada); });
         enviarCancelamento(t.orva, chaveConsultada);
       },
       [&] { return servicos->EnvEvento().cStat(); }},
      {"inutilização", "/inu",
       [&](int) {
         autoridade.fila("/inu", [&](const RequisicaoRecebida&) {
           return "<retInutNFe xmlns=\"" + kNs +
                  "\" versao=\"4.00\"><infInut><tpAmb>2</tpAmb><verAplic>SP_NFCE_PL_009_V400</verAplic><cStat>102"
                  "</cStat><xMotivo>Inutilizacao de numero homologado</xMotivo><cUF>35</cUF><ano>26</ano><CNPJ>"
                  "11222333000181</CNPJ><mod>65</mod><serie>1</serie><nNFIni>10</nNFIni><nNFFin>12</nNFFin>"
                  "<dhRecbto>" +
                  kDhRecbto + "</dhRecbto><nProt>135260000000003</nProt></infInut></retInutNFe>";
         });
         t.orva.Inutilizar("11.222.333/0001-81", "Numeracao pulada por falha no sistema", 26, 1, 10, 12);
       },
       [&] { return servicos->Inutilizacao().cStat(); }},
  };
  // Five roads with six alterations use the numbers 700 to 729. The roads that send no document
  // use up a number as well and ignore it.
  int numero = 700;
  for (const Estrada& estrada : estradas) {
    for (const Alteracao& a : alteracoes) {
      SCOPED_TRACE(std::string(estrada.nome) + ": " + a.nome);
      servidor.limpar();
      t.orva.NotasFiscais().Clear();
      // Removes what the previous round stored, including any copy kept as pending under docs,
      // which would make the next send ask about it first and change the calls this round expects.
      std::filesystem::remove_all(t.pasta / "docs");
      servidor.responderCom([&](const RequisicaoRecebida& r) {
        RespostaTeste resposta = autoridade.responder(r);
        // Only the answer of the road's own path is altered. For the receipt's poll this means
        // that the batch is accepted normally and the trouble begins at /ret.
        if (r.alvo == estrada.alvo) resposta.corpo = a.alterar(resposta.corpo);
        return resposta;
      });
      const int n = numero++;
      const auto f = talvora::testing::falhaDe([&] { estrada.chamar(n); });
      EXPECT_EQ(f.classe, a.classe) << f.texto;
      // The text is for the user of the shop, so the transport's terms must not show through,
      // whichever alteration caused it.
      EXPECT_EQ(f.texto.find("HTTP"), std::string::npos) << f.texto;
      if (std::string(a.nome) == "controle") {
        EXPECT_GT(estrada.cStat(), 0);
        continue;
      }
      EXPECT_EQ(estrada.cStat(), 0);
      // The consultation, event and voiding roads load no document, so for them the list is empty
      // and this loop does nothing; what they must not leave behind is checked by the status and
      // the files.
      for (int i = 0; i < t.orva.NotasFiscais().Count(); ++i) {
        const NotaFiscal& nota = t.orva.NotasFiscais().Items(i);
        EXPECT_FALSE(nota.Confirmada());
        EXPECT_EQ(nota.NFe().procNFe.nProt, "");
        EXPECT_EQ(nota.XMLOriginal().find("<nfeProc"), std::string::npos);
      }
      // The folder was removed before the call and is there only if the call wrote something.
      // Walking a folder that does not exist would throw.
      if (std::filesystem::exists(t.pasta / "docs"))
        for (const auto& arquivo : std::filesystem::recursive_directory_iterator(t.pasta / "docs")) {
          if (!arquivo.is_regular_file()) continue;
          const std::string conteudo = talvora::testing::readFile(arquivo.path());
          EXPECT_EQ(conteudo.find("<nfeProc"), std::string::npos) << arquivo.path();
          EXPECT_EQ(conteudo.find("<procEventoNFe"), std::string::npos) << arquivo.path();
        }
      EXPECT_EQ(t.orva.Status(), stIdle);
    }
  }
}

// The authority's average time becomes the first wait of the next polling.
TEST_F(EnvioNFCe, StatusEmOperacaoAjustaAEsperaDoRecibo) {
  autoridade.fila("/sta", [](const RequisicaoRecebida&) {
    return "<retConsStatServ xmlns=\"" + kNs +
           "\" versao=\"4.00\"><tpAmb>2</tpAmb><verAplic>SP_NFCE_PL_009_V400"
           "</verAplic><cStat>107</cStat><xMotivo>Servico em Operacao</xMotivo><cUF>35</cUF><dhRecbto>" +
           kDhRecbto + "</dhRecbto><tMed>3</tMed></retConsStatServ>";
  });
  // The setting that lets the status answer change the waiting time. The value given in SetUp is
  // 2000, so the 3000 found below can only come from the answer.
  t.orva.Configuracoes().WebServices().AjustaAguardaConsultaRet = true;

  ASSERT_TRUE(servicos->StatusServico().Executar());

  EXPECT_EQ(conformeSchema(documentoDoPedido(servidor.requisicoes().at(0).corpo), "consStatServ_v4.00.xsd"), "");
  EXPECT_EQ(servicos->StatusServico().cStat(), 107);
  EXPECT_EQ(servicos->StatusServico().TMed(), 3);
  // The authority gives its average time in seconds and the setting is in milliseconds: tMed 3
  // becomes 3000.
  EXPECT_EQ(t.orva.Configuracoes().WebServices().AguardarConsultaRet, 3000u);
  EXPECT_EQ(t.orva.Status(), stIdle);
}

// ---------------------------------------------------------------- unknown outcome

std::string retConsSitNaoConsta(const std::string& chave) {
  // Status 217 is the authority's definite word that it does not hold the key. It is the answer
  // that allows a pending copy to be sent again, unlike a consultation that fails and leaves the
  // question open.
  return "<retConsSitNFe xmlns=\"" + kNs +
         "\" versao=\"4.00\"><tpAmb>2</tpAmb><verAplic>SP_NFCE_PL_009_V400"
         "</verAplic><cStat>217</cStat><xMotivo>Rejeicao: NF-e nao consta na base de dados da SEFAZ</xMotivo>"
         "<cUF>35</cUF><dhRecbto>" +
         kDhRecbto + "</dhRecbto><chNFe>" + chave + "</chNFe></retConsSitNFe>";
}

// The NFe element of a batch, as it went out.
std::string nfeDoPedido(const RequisicaoRecebida& r) { return "<NFe" + entre(r.corpo, "<NFe", "</NFe>") + "</NFe>"; }

// True when no send is waiting to be cleared up. A folder that was never created counts the same
// as an empty one, and its existence is tested first because is_empty would throw without it.
bool semEnvioPendente(const teste::ComponenteDeTeste& t) {
  const auto pasta = t.pasta / "docs" / "EnvioPendente";
  return !std::filesystem::exists(pasta) || std::filesystem::is_empty(pasta);
}

// The first authorisation meets `falha`; everything else goes to the authority.
// The key and digest of that first copy are kept for the answers.
struct PrimeiraAutorizacaoFalha {
  // What the server does in place of answering the first authorisation: a status, a Fault, or a
  // connection held, dropped or slowed.
  RespostaTeste falha;
  std::string chave{}, digest{};
  // Set when the failure has been given, so that a second authorisation reaches the authority
  // normally.
  bool falhou = false;
};

// After an authorisation whose answer never came (a hang, a drop, a server
// error, an answer that drips past the call's limit or is cut after its
// status line, a SOAP Fault) the authority may hold the document: the call
// ends as one without an answer, told in the shop's words (never as the
// server refusing the request with its HTTP 200, never the transport's
// codes), the next send asks first, and finding it authorised sends nothing,
// even though the program has rebuilt and signed the document again in
// between.
TEST_F(EnvioNFCe, SemRespostaOProximoEnvioConsultaAntes) {
  // A Fault without any detail, sent as the whole envelope. Its reason text must not appear in
  // what the user reads.
  const std::string falhaSoap =
      "<soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\"><soap:Body><soap:Fault><soap:Code>"
      "<soap:Value>soap:Receiver</soap:Value></soap:Code><soap:Reason><soap:Text xml:lang=\"pt-BR\">Erro</soap:Text>"
      "</soap:Reason></soap:Fault></soap:Body></soap:Envelope>";
  struct {
    const char* nome;
    RespostaTeste falha;
    const char* texto;
  } casos[] = {
      {"pendurado", {.modo = RespostaTeste::Pendurar}, "A SEFAZ não respondeu a tempo."},
      {"derrubado", {.modo = RespostaTeste::Derrubar}, "A SEFAZ não respondeu: a conexão caiu antes da resposta."},
      {"503", {.status = 503, .corpo = "<erro>indisponivel</erro>"},
       "A SEFAZ não respondeu: o servidor devolveu um erro no lugar da resposta."},
      {"gotejando além do limite da chamada",
       {.modo = RespostaTeste::Gotejar, .corpo = std::string(400, 'x'), .tamanhoPedaco = 1,
        .pausa = std::chrono::milliseconds(200)},
       "A SEFAZ não respondeu a tempo."},
      {"cortado no corpo", {.modo = RespostaTeste::DerrubarNoCorpo, .corpo = std::string(4000, 'a')},
       "A SEFAZ não respondeu: a conexão caiu antes da resposta."},
      {"falha SOAP", {.corpo = falhaSoap}, "A SEFAZ não respondeu: o servidor devolveu uma falha no lugar da resposta."},
  };
  TWebServicesConf& ws = t.orva.Configuracoes().WebServices();
  // The six cases take 600 to 605. Each leaves a copy pending halfway through, and a key of its
  // own keeps the cases from asking about one another's documents.
  int numero = 600;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    // Only the send the authority leaves unanswered has a limit that runs out.
    ws.setTimeOut(c.falha.modo == RespostaTeste::Pendurar ? talvora::testing::kEsperaPenduradaMs
                                                          : talvora::testing::kFolgaMs);
    servidor.limpar();
    t.orva.NotasFiscais().Clear();
    NotaFiscal& nota = teste::novaNFCe(t, numero++);
    PrimeiraAutorizacaoFalha p{c.falha};
    servidor.responderCom([&](const RequisicaoRecebida& r) {
      if (r.alvo != "/aut" || p.falhou) return autoridade.responder(r);
      // This branch does not go through the authority's answer, so the request is handed to its
      // check explicitly; a faulty batch would otherwise pass unnoticed.
      autoridade.conferir(r);
      p.falhou = true;
      p.chave = chaveDoPedido(r);
      p.digest = digestDoPedido(r);
      return p.falha;
    });
    // The dripping answer meets a limit of the whole call made short here:
    // each piece comes well within the silence allowed.
    const bool gotejando = c.falha.modo == RespostaTeste::Gotejar;
    // The dripping answer is 400 characters, one every 200 milliseconds, 80 seconds in all. With a
    // total of 1500 milliseconds the call ends after about seven pieces, though no single silence
    // was longer than 200.
    t.orva.SSL()->TempoTotal = gotejando ? 1500 : kTempoTotalDaChamadaMs;
    const auto f = talvora::testing::falhaDe([&] { t.orva.Enviar(1, false, true); });
    EXPECT_EQ(f.classe, "SemResposta");
    EXPECT_EQ(f.texto, c.texto);
    EXPECT_EQ(f.texto.find("HTTP"), std::string::npos);
    EXPECT_EQ(f.texto.find("Erro Interno"), std::string::npos);
    EXPECT_EQ(servicos->Enviar().cStat(), 0);
    // The copy that went out has been kept. The second send depends on it, since the program is
    // about to change the document.
    EXPECT_FALSE(semEnvioPendente(t));
    // Both limits go back to their usual values before the second send; the consultation it makes
    // would otherwise run under the short ones.
    t.orva.SSL()->TempoTotal = kTempoTotalDaChamadaMs;
    ws.setTimeOut(talvora::testing::kFolgaMs);

    // Dates count in days, so this moves the issue time on by one minute. Signed again, the
    // document would have another digest, which is what lets the check below tell the copy sent
    // from the one rebuilt.
    nota.NFe().Ide.dEmi += 1.0 / (24 * 60);
    // The authority answers for the copy it received, with that copy's digest. A component that
    // compared it with the rebuilt document would refuse it.
    autoridade.fila("/sit", [&](const RequisicaoRecebida&) { return retConsSitNFe(100, p.chave, p.digest); });
    ASSERT_TRUE(t.orva.Enviar(2, false, true));

    // The second send made a consultation and no new authorisation: the document was settled
    // without going out twice.
    EXPECT_EQ(alvos(), (std::vector<std::string>{"/aut", "/sit"}));
    EXPECT_TRUE(nota.Confirmada());
    EXPECT_EQ(nota.NFe().signature.DigestValue, p.digest) << "the document is the copy that went out";
    EXPECT_EQ(conformeSchema(nota.XMLOriginal(), "procNFe_v4.00.xsd"), "");
    // No receipt was polled, yet the result is found where a program looks after any successful
    // send.
    EXPECT_EQ(servicos->Retorno().Protocolo, "13526000000000001");
    EXPECT_EQ(servicos->Retorno().cStat(), 100);
    EXPECT_TRUE(semEnvioPendente(t));
  }
}

// Not found: the copy that went out goes out again byte for byte, never the
// document signed again.
TEST_F(EnvioNFCe, NaoEncontradaReenviaACopiaQueSaiu) {
  NotaFiscal& nota = teste::novaNFCe(t);
  PrimeiraAutorizacaoFalha p{{.status = 503, .corpo = "<erro>indisponivel</erro>"}};
  servidor.responderCom([&](const RequisicaoRecebida& r) {
    if (r.alvo != "/aut" || p.falhou) return autoridade.responder(r);
    autoridade.conferir(r);
    p.falhou = true;
    p.chave = chaveDoPedido(r);
    return p.falha;
  });
  EXPECT_NE(talvora::testing::mensagemDe([&] { t.orva.Enviar(1, false, true); }), "(nada levantado)");
  // One minute later, as a program that rebuilds the document would have it; if this version were
  // the one sent again, the comparison with the first request would fail.
  nota.NFe().Ide.dEmi += 1.0 / (24 * 60);

  // While the authority cannot say, nothing goes out.
  EXPECT_NE(talvora::testing::mensagemDe([&] { t.orva.Enviar(2, false, true); }), "(nada levantado)");
  // No consultation answer was queued for the second send, so it ended at /sit. Not knowing is
  // treated differently from the 217 below: the document stays where it is.
  EXPECT_EQ(alvos(), (std::vector<std::string>{"/aut", "/sit"}));

  autoridade.fila("/sit", [&](const RequisicaoRecebida&) { return retConsSitNaoConsta(p.chave); });
  autoridade.fila("/aut", [](const RequisicaoRecebida& r) {
    return retEnviNFe(104, protocolo(chaveDoPedido(r), digestDoPedido(r)));
  });
  ASSERT_TRUE(t.orva.Enviar(3, false, true));

  ASSERT_EQ(alvos(), (std::vector<std::string>{"/aut", "/sit", "/sit", "/aut"}));
  const auto reqs = servidor.requisicoes();
  // Only the NFe elements are compared. The batches around them differ rightly, since the first
  // send was number 1 and this one is number 3.
  EXPECT_EQ(nfeDoPedido(reqs[3]), nfeDoPedido(reqs[0]));
  EXPECT_TRUE(nota.Confirmada());
  EXPECT_TRUE(semEnvioPendente(t));
}

// A duplicate refusal says the key is authorised already, perhaps by a copy
// sent before: it is asked about instead of failing.
TEST_F(EnvioNFCe, DuplicidadeConsultaEmVezDeFalhar) {
  // The refusal 204 can come in two places, inside the batch's own answer or in the answer to the
  // receipt's poll, and both have to lead to the consultation.
  for (const bool sincrono : {true, false}) {
    SCOPED_TRACE(sincrono ? "respondido" : "respondido com recibo");
    servidor.limpar();
    servidor.responderCom([this](const RequisicaoRecebida& r) { return autoridade.responder(r); });
    t.orva.NotasFiscais().Clear();
    NotaFiscal& nota = teste::novaNFCe(t, sincrono ? 700 : 701);
    std::string chave, digest;
    autoridade.fila("/aut", [&](const RequisicaoRecebida& r) {
      chave = chaveDoPedido(r);
      digest = digestDoPedido(r);
      return sincrono ? retEnviNFe(104, protocolo(chave, digest, 204))
                      : retEnviNFe(103, "<infRec><nRec>" + kRecibo + "</nRec><tMed>1</tMed></infRec>");
    });
    if (!sincrono)
      autoridade.fila("/ret",
                      [&](const RequisicaoRecebida&) { return retConsReciNFe(104, protocolo(chave, digest, 204)); });
    autoridade.fila("/sit", [&](const RequisicaoRecebida&) { return retConsSitNFe(100, chave, digest); });

    ASSERT_TRUE(t.orva.Enviar(1, false, true));

    // The last call is compared and not the whole list, because the road with a receipt has one
    // call more: /aut, /ret, /sit against /aut, /sit.
    EXPECT_EQ(alvos().back(), "/sit");
    EXPECT_EQ(nota.cStat(), 100);
    EXPECT_TRUE(semEnvioPendente(t));
  }
}

// The authorities refuse a batch of one document asked asynchronously (452) as
// a whole: nothing was processed, so the document carries no refusal of its
// own, nothing is polled and no copy stays pending.
TEST_F(EnvioNFCe, LoteDeUmAssincronoRecusadoInteiro) {
  // No answer is queued here: the test authority itself refuses a batch of one that asks for
  // asynchronous processing, and notes it as a problem.
  NotaFiscal& nota = teste::novaNFCe(t);
  bool recusado = false;
  std::string msg;
  // Caught by its own type, because a program has to tell this refusal, after which the document
  // may be sent again, from a refusal of the document. Another exception would leave the test body
  // and fail it.
  try {
    t.orva.Enviar(1, false, false);
  } catch (const EOrvaNFeLoteRecusado& e) {
    recusado = true;
    msg = e.what();
  }
  EXPECT_TRUE(recusado);
  EXPECT_EQ(msg,
            "A SEFAZ recusou o lote sem processar o documento (452 - Rejeição: Solicitada resposta assíncrona para "
            "Lote com somente 1 (uma) NFC-e): nada foi autorizado nem rejeitado, e o documento pode ser enviado de "
            "novo.");
  // This note is the expected one. Taking it out leaves the list empty for TearDown.
  EXPECT_EQ(autoridade.retirarProblemas(), (std::vector<std::string>{"/aut: lote assíncrono de um só documento (452)"}));
  EXPECT_EQ(alvos(), (std::vector<std::string>{"/aut"}));
  // The status 452 belongs to the batch. Had it been copied to the document, the document would
  // look rejected although nothing was decided about it.
  EXPECT_EQ(nota.cStat(), 0);
  EXPECT_FALSE(nota.Confirmada());
  EXPECT_EQ(servicos->Retorno().cStat(), 0);
  EXPECT_TRUE(servicos->Retorno().Protocolo.empty());
  EXPECT_TRUE(semEnvioPendente(t));
  EXPECT_EQ(t.orva.Status(), stIdle);
}

// ---------------------------------------------------------------- batch form

// A compressed batch goes in its own body element and action, as one gzip
// member the authority opens (the check unpacks it and validates what is inside).
TEST_F(EnvioNFCe, LoteCompactadoVaiEmGzip) {
  NotaFiscal& nota = teste::novaNFCe(t);
  autoridade.fila("/aut", [](const RequisicaoRecebida& r) {
    // The batch arrives packed, so the key and digest are read from the unpacked document: the key
    // is what follows "NFe" in the Id, up to the closing quotation mark.
    const std::string doc = documentoDoPedido(r.corpo);
    return retEnviNFe(104, protocolo(entre(doc, "Id=\"NFe", "\""), entre(doc, "<DigestValue>", "</DigestValue>")));
  });

  // The fourth argument asks for the compressed form; the rest is the same as in a plain
  // synchronous send.
  ASSERT_TRUE(t.orva.Enviar(3, false, true, true));

  const RequisicaoRecebida r = servidor.requisicoes().at(0);
  EXPECT_EQ(r.cabecalho("SOAPAction"), "\"" + kNs + "/wsdl/NFeAutorizacao4/nfeAutorizacaoLoteZIP\"");
  EXPECT_EQ(elementoSeguinte(r.corpo, "<soap12:Body>").first, "nfeDadosMsgZip");
  talvora::testing::TempDir dir;
  // The cut starts inside the opening tag, so its attributes come first; everything up to the
  // first ">" is dropped before the Base64 text is decoded.
  const std::string corpo = entre(r.corpo, "<nfeDadosMsgZip", "</nfeDadosMsgZip>");
  const auto gz = dir.write("lote.gz", Base64ParaBytes(corpo.substr(corpo.find('>') + 1)));
  // The gzip program judges the file, so the packing is not checked with the project's own code.
  // It has to be installed where the tests run.
  EXPECT_EQ(veredito("gzip -t '" + gz.string() + "'"), "");
  EXPECT_EQ(nota.cStat(), 100);
}

// The documents' version decides the SOAP header: a 3.10 batch carries cUF and
// versaoDados even when the settings say 4.00.
TEST_F(EnvioNFCe, LoteDe310LevaCabecalho) {
  TNFe& nfe = teste::novaNFCe(t).NFe();
  // Only the document is set to 3.10; the settings are left alone, so the header can come from
  // nowhere but the document's version.
  nfe.infNFe.SetVersao(3.10);
  // Layout 3.10 knows no "SEM GTIN": an item without a barcode leaves it empty.
  nfe.Det.Items(0).Prod.cEAN.clear();
  nfe.Det.Items(0).Prod.cEANTrib.clear();
  autoridade.fila("/aut", [](const RequisicaoRecebida&) {
    // The answer is given the version of the request. It is a plain refusal, since the test is
    // about the request that had already gone out.
    return replaceAll(retEnviNFe(225, ""), "versao=\"4.00\"", "versao=\"3.10\"");
  });

  EXPECT_NE(talvora::testing::mensagemDe([&] { t.orva.Enviar(1, false, true); }).find("Rejeicao: lote recusado"),
            std::string::npos);

  // The service name in this namespace is NfeAutorizacao, without the 4 and with a small f, unlike
  // the one used for 4.00.
  EXPECT_NE(servidor.requisicoes().at(0).corpo.find(
                "<soap12:Header><nfeCabecMsg xmlns=\"" + kNs +
                "/wsdl/NfeAutorizacao\"><cUF>35</cUF><versaoDados>3.10</versaoDados></nfeCabecMsg></soap12:Header>"),
            std::string::npos)
      << servidor.requisicoes().at(0).corpo.substr(0, 700);
}

// 512,000 characters of batch go out; one more is refused before anything is
// sent, in whole Kbytes.
TEST_F(EnvioNFCe, LoteDeAte512000Caracteres) {
  teste::novaNFCe(t);
  std::vector<size_t> enviados;
  // This handler takes the place of the transport: it sees the envelope and supplies the answer
  // itself. Since it is reached only when a batch is let out, counting its calls tells how many
  // were.
  t.orva.OnTransmit = [&](const std::string& dados, const std::string&, const std::string&, const std::string&,
                          std::string& resposta, int&, int&) {
    enviados.push_back(entre(dados, "<nfeDadosMsg", "</nfeDadosMsg>").size());
    resposta = envelopeResposta(retEnviNFe(225, ""));
  };
  const std::string recusado =
      "A SEFAZ recusou o lote sem processar o documento (225 - Rejeicao: lote recusado): nada foi autorizado nem "
      "rejeitado, e o documento pode ser enviado de novo.";
  EXPECT_EQ(talvora::testing::mensagemDe([&] { t.orva.Enviar("1", false, true); }), recusado);
  // The length of the message with the one-character batch number "1". What else is in the message
  // stays the same in the next sends, so each blank added to the number makes it exactly one
  // character longer.
  const size_t base = servicos->Enviar().DadosMsg().size();

  // Fills the message up to the limit: if base were 5000, 507000 blanks would be added to make
  // 512000. One more blank below makes 512001.
  const std::string preenchido = "1" + std::string(512000 - base, ' ');
  EXPECT_EQ(talvora::testing::mensagemDe([&] { t.orva.Enviar(preenchido, false, true); }), recusado);
  EXPECT_EQ(servicos->Enviar().DadosMsg().size(), 512000u);
  // 512001 divided by 1024 is just over 500 and is told in whole units, so the message names 500
  // as both the limit and the size.
  EXPECT_EQ(talvora::testing::mensagemDe([&] { t.orva.Enviar(preenchido + " ", false, true); }),
            "Tamanho do XML de Dados superior a 500 Kbytes. Tamanho atual: 500 Kbytes");
  // The first send and the one of exactly 512000 went out; the third was stopped before the
  // transport.
  EXPECT_EQ(enviados.size(), 2u);
}

// ---------------------------------------------------------------- registry

TEST_F(EnvioNFCe, CadastroDeMatoGrossoUsaOCorpoProprio) {
  // "mt" is in small letters on purpose: the state's own body form must be chosen whatever the
  // case of the letters. SP stands for the states that use the common form, with nfeDadosMsg
  // directly in the body.
  struct {
    const char* uf;
    std::string corpo;
  } casos[] = {
      {"mt", "<soap12:Body><consultaCadastro xmlns=\"" + kNs + "/wsdl/CadConsultaCadastro4\"><nfeDadosMsg><ConsCad"},
      {"SP", "<soap12:Body><nfeDadosMsg xmlns=\"" + kNs + "/wsdl/CadConsultaCadastro4\"><ConsCad"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.uf);
    servidor.limpar();
    servidor.responderCom([this](const RequisicaoRecebida& r) { return autoridade.responder(r); });
    // The answer names the state in capitals, as an authority does, and the code in cUF is derived
    // from the same letters so that the two agree.
    const std::string uf = asciiUpper(c.uf);
    autoridade.fila("/cad", [uf](const RequisicaoRecebida&) {
      return "<retConsCad xmlns=\"" + kNs +
             "\" versao=\"2.00\"><infCons><verAplic>CAD_2.00</verAplic><cStat>111"
             "</cStat><xMotivo>Consulta cadastro com uma ocorrencia</xMotivo><UF>" +
             uf +
             "</UF><CNPJ>11222333000181"
             "</CNPJ><dhCons>" +
             kDhRecbto + "</dhCons><cUF>" + std::to_string(SiglaUFToCodigoUF(uf)) +
             "</cUF><infCad><IE>131234567</IE><CNPJ>11222333000181</CNPJ><UF>" + uf +
             "</UF><cSit>1</cSit>"
             "<indCredNFe>1</indCredNFe><indCredCTe>1</indCredCTe><xNome>RESTAURANTE EXEMPLO LTDA</xNome></infCad>"
             "</infCons></retConsCad>";
    });
    TNFeConsultaCadastro& cad = servicos->ConsultaCadastro();
    cad.UF = c.uf;
    cad.SetCNPJ("11222333000181");

    ASSERT_TRUE(cad.Executar());

    EXPECT_NE(servidor.requisicoes().at(0).corpo.find(c.corpo), std::string::npos);
    EXPECT_EQ(cad.cStat(), 111);
    EXPECT_EQ(cad.RetConsCad().InfCad.Items(0).xNome, "RESTAURANTE EXEMPLO LTDA");
    // For Mato Grosso the body element is another one during the call. If it were left changed,
    // the next query of the same object for another state would go out in the wrong form.
    EXPECT_EQ(cad.BodyElement(), "nfeDadosMsg") << "the body element comes back after the call";
  }
}

// ---------------------------------------------------------------- national environment

const std::string kChaveTerceiro = "35190299888777000166550010000012341000012345";

// Packs a document as the distribution delivers it, compressed with gzip and then written in
// Base64. The schema attribute is the caller's to choose, because the component names the file by
// it.
std::string docZip(const std::string& nsu, const std::string& schema, const std::string& documento) {
  return "<docZip NSU=\"" + nsu + "\" schema=\"" + schema + "\">" + BytesParaBase64(CompactarEmGzip(documento)) +
         "</docZip>";
}

// The key and the CNPJ are put in as given, unchecked, so that a test can also pass values that
// must not end up in a file name.
std::string resNFe(const std::string& chave, const std::string& cnpj) {
  return "<resNFe xmlns=\"" + kNs + "\" versao=\"1.01\"><chNFe>" + chave + "</chNFe><CNPJ>" + cnpj +
         "</CNPJ><xNome>FORNECEDOR EXEMPLO LTDA</xNome><IE>111222333444</IE><dhEmi>" + kDhRecbto +
         "</dhEmi><tpNF>1</tpNF><vNF>25.50</vNF><digVal>AAAAAAAAAAAAAAAAAAAAAAAAAAA=</digVal><dhRecbto>" + kDhRecbto +
         "</dhRecbto><nProt>135260000000009</nProt><cSitNFe>1</cSitNFe></resNFe>";
}

std::string resEvento(const std::string& chave) {
  return "<resEvento xmlns=\"" + kNs + "\" versao=\"1.01\"><cOrgao>35</cOrgao><CNPJ>99888777000166</CNPJ><chNFe>" +
         chave + "</chNFe><dhEvento>" + kDhRecbto +
         "</dhEvento><tpEvento>110111</tpEvento><nSeqEvento>1</nSeqEvento>"
         "<xEvento>Cancelamento</xEvento><dhRecbto>" +
         kDhRecbto +
         "</dhRecbto><nProt>135260000000010</nProt>"
         "</resEvento>";
}

// The Id is passed apart from the key, so that the two can disagree: a bad Id can be tried with a
// key that is in order.
std::string procEventoNFe(const std::string& id, const std::string& chave) {
  return "<procEventoNFe xmlns=\"" + kNs + "\" versao=\"1.00\"><evento versao=\"1.00\"><infEvento Id=\"" + id +
         "\"><cOrgao>35</cOrgao><tpAmb>2</tpAmb><CNPJ>99888777000166</CNPJ><chNFe>" + chave + "</chNFe><dhEvento>" +
         kDhRecbto +
         "</dhEvento><tpEvento>110111</tpEvento><nSeqEvento>1</nSeqEvento><verEvento>1.00</verEvento>"
         "</infEvento></evento></procEventoNFe>";
}

// The last number delivered equals the highest one available, so the answer says that nothing
// remains to be fetched after these three documents.
std::string retDistDFeInt(const std::string& documentos) {
  return "<retDistDFeInt xmlns=\"" + kNs +
         "\" versao=\"1.01\"><tpAmb>2</tpAmb><verAplic>AN_1.5.0</verAplic>"
         "<cStat>138</cStat><xMotivo>Documento localizado</xMotivo><dhResp>" +
         kDhRecbto +
         "</dhResp>"
         "<ultNSU>000000000000003</ultNSU><maxNSU>000000000000003</maxNSU><loteDistDFeInt>" +
         documentos + "</loteDistDFeInt></retDistDFeInt>";
}

std::string retDownloadNFe(const std::string& documentos) {
  return "<retDownloadNFe xmlns=\"" + kNs +
         "\" versao=\"1.00\"><tpAmb>2</tpAmb><verAplic>AN_1.0</verAplic>"
         "<cStat>139</cStat><xMotivo>Pedido de Download processado</xMotivo><dhResp>" +
         kDhRecbto + "</dhResp>" + documentos + "</retDownloadNFe>";
}

// Status 140 hands a document over and any other status refuses it. With nfeProc left empty there
// is no procNFe element at all, as in a refusal.
std::string retNFe(const std::string& chave, int cStat, const std::string& nfeProc = "") {
  return "<retNFe><chNFe>" + chave + "</chNFe><cStat>" + std::to_string(cStat) + "</cStat><xMotivo>" +
         (cStat == 140 ? "Download disponibilizado" : "Rejeicao: Download nao disponivel") + "</xMotivo>" +
         (nfeProc.empty() ? "" : "<procNFe schema=\"procNFe_v4.00.xsd\">" + nfeProc + "</procNFe>") + "</retNFe>";
}

// Every file written under a folder, by name.
std::vector<std::string> arquivosEm(const std::filesystem::path& pasta) {
  // Without an error code, a folder that does not exist makes this throw, unlike arquivosQueCasam,
  // so it suits folders the test knows to be there. Two files of the same name in different
  // subfolders are both listed.
  std::vector<std::string> nomes;
  for (const auto& f : std::filesystem::recursive_directory_iterator(pasta))
    if (f.is_regular_file()) nomes.push_back(f.path().filename().string());
  std::sort(nomes.begin(), nomes.end());
  return nomes;
}

// Only the name counts, wherever below the folder the file lies, so a test does not depend on how
// the component arranges its subfolders.
bool temArquivo(const std::filesystem::path& pasta, const std::string& nome) {
  const auto nomes = arquivosEm(pasta);
  return std::find(nomes.begin(), nomes.end(), nome) != nomes.end();
}

// The documents addressed to a CNPJ, from the national environment.
TEST_F(EnvioNFCe, NotasDestinadas) {
  autoridade.fila("/dest", [](const RequisicaoRecebida&) {
    return "<retConsNFeDest xmlns=\"" + kNs + "\" versao=\"1.01\"><tpAmb>2</tpAmb><verAplic>AN_1.0</verAplic>"
           "<cStat>138</cStat><xMotivo>Documento localizado para o destinatario</xMotivo><dhResp>" + kDhRecbto +
           "</dhResp><indCont>1</indCont><ultNSU>000000000000001</ultNSU><ret><resNFe NSU=\"000000000000001\">"
           "<chNFe>" + kChaveTerceiro + "</chNFe><CNPJ>99888777000166</CNPJ><xNome>FORNECEDOR EXEMPLO LTDA</xNome>"
           "<IE>111222333444</IE><dEmi>2026-03-04</dEmi><tpNF>1</tpNF><vNF>25.50</vNF>"
           "<digVal>AAAAAAAAAAAAAAAAAAAAAAAAAAA=</digVal><dhRecbto>" + kDhRecbto + "</dhRecbto><cSitNFe>1</cSitNFe>"
           "<cSitConf>0</cSitConf></resNFe></ret></retConsNFeDest>";
  });
  TNFeConsNFeDest& dest = servicos->ConsNFeDest();
  dest.CNPJ = "11222333000181";
  dest.ultNSU = "0";

  ASSERT_TRUE(dest.Executar());

  EXPECT_EQ(dest.retConsNFeDest().cStat, 138);
  // indCont 1 in the answer means that more documents wait, and the caller has to ask again from
  // ultNSU to get them.
  EXPECT_EQ(dest.retConsNFeDest().indCont, icPossuiMaisDocumentos);
  EXPECT_EQ(dest.retConsNFeDest().ret.Items(0).resNFe.chNFe, kChaveTerceiro);
  EXPECT_EQ(dest.Msg(), "Documento localizado para o destinatario");
}

// Of two documents only the one handed over (140) is saved, under its key.
TEST_F(EnvioNFCe, DownloadSalvaSoODocumentoEntregue) {
  NotaFiscal& nota = teste::novaNFCe(t);
  // The handed-over document is built from one signed here, because the saved file is checked
  // against the schema and needs a real signature and a protocol with its digest.
  t.orva.NotasFiscais().Assinar();
  const std::string chave = nota.NumID();
  const std::string& assinado = nota.XMLAssinado();
  // Starts at "<NFe", so that anything standing before the root element is not carried into the
  // middle of the new document.
  const std::string nfeProc = "<nfeProc xmlns=\"" + kNs + "\" versao=\"4.00\">" +
                              assinado.substr(assinado.find("<NFe")) +
                              protocolo(chave, nota.NFe().signature.DigestValue) + "</nfeProc>";
  autoridade.fila("/down", [&](const RequisicaoRecebida&) {
    return retDownloadNFe(retNFe(chave, 140, nfeProc) + retNFe(kChaveTerceiro, 632));
  });
  // A reference to the request the component holds, so filling it in is enough; the service finds
  // the CNPJ and the keys there when it runs.
  TDownloadNFe& pedido = t.orva.DownloadNFe().Download;
  pedido.CNPJ = "11222333000181";
  pedido.Chaves.Add().chNFe = chave;
  pedido.Chaves.Add().chNFe = kChaveTerceiro;

  ASSERT_TRUE(servicos->DownloadNFe().Executar());

  // Both results are listed, also the refused one, whose status tells the program why that
  // document was not handed over.
  EXPECT_EQ(servicos->DownloadNFe().retDownloadNFe().retNFe.Count(), 2);
  EXPECT_FALSE(temArquivo(t.pasta / "docs", kChaveTerceiro + "-nfe.xml"));
  ASSERT_TRUE(temArquivo(t.pasta / "docs", chave + "-nfe.xml"));
  // The subfolder is not assumed, so the file is searched for by name. The ASSERT before it makes
  // sure that the loop finds one and that the schema check really takes place.
  for (const auto& f : std::filesystem::recursive_directory_iterator(t.pasta / "docs"))
    if (f.path().filename() == chave + "-nfe.xml") {
      EXPECT_EQ(conformeSchema(talvora::testing::readFile(f.path()), "procNFe_v4.00.xsd"), "");
    }
}

// Each document is named by its schema; with the events' switch off an event
// is listed but not written; no SOAP header goes with the request.
TEST_F(EnvioNFCe, DistribuicaoNomeiaCadaDocumento) {
  const std::string idEvento = "ID110111" + kChaveTerceiro + "01";
  autoridade.fila("/dist", [&](const RequisicaoRecebida&) {
    return retDistDFeInt(docZip("000000000000001", "resNFe_v1.01.xsd", resNFe(kChaveTerceiro, "99888777000166")) +
                         docZip("000000000000002", "resEvento_v1.01.xsd", resEvento(kChaveTerceiro)) +
                         docZip("000000000000003", "procEventoNFe_v1.00.xsd", procEventoNFe(idEvento, kChaveTerceiro)));
  });
  // Switches off the writing of events only; the summary of the document in the same answer must
  // still be saved.
  t.orva.Configuracoes().Arquivos().SalvarEvento = false;

  ASSERT_TRUE(t.orva.DistribuicaoDFePorUltNSU(35, "11222333000181", "0"));

  EXPECT_EQ(servidor.requisicoes().at(0).corpo.find("Header"), std::string::npos);
  // The list keeps the order of the answer. Both event names have type 110111, the key and
  // sequence 01: for the full event these are its Id without "ID", while the summary has no Id and
  // carries them in separate fields.
  EXPECT_EQ(servicos->DistribuicaoDFe().ListaArqs(),
            (std::vector<std::string>{kChaveTerceiro + "-resNFe.xml", "110111" + kChaveTerceiro + "01-resEventoNFe.xml",
                                      "110111" + kChaveTerceiro + "01-procEventoNFe.xml"}));
  EXPECT_EQ(servicos->DistribuicaoDFe().retDistDFeInt().cStat, 138);
  EXPECT_TRUE(temArquivo(t.pasta / "docs", kChaveTerceiro + "-resNFe.xml"));
  EXPECT_FALSE(temArquivo(t.pasta / "docs", "110111" + kChaveTerceiro + "01-resEventoNFe.xml"));
}

// A key, an event Id or a CNPJ from the server that is not all digits of its
// length names no file (no way out of the folder), and the log says why.
TEST_F(EnvioNFCe, NomesDoServidorSoComDigitos) {
  std::vector<std::string> log;
  t.orva.OnGerarLog = [&](const std::string& linha, bool&) { log.push_back(linha); };
  autoridade.fila("/down", [](const RequisicaoRecebida&) {
    return retDownloadNFe(retNFe(
        "../../x", 140, "<nfeProc><NFe><infNFe><ide><dhEmi>" + kDhRecbto + "</dhEmi></ide></infNFe></NFe></nfeProc>"));
  });
  // Three bad values in three places: a bad key with a good CNPJ, a good key with a bad CNPJ, and
  // an event whose Id is bad although its key is good.
  autoridade.fila("/dist", [](const RequisicaoRecebida&) {
    return retDistDFeInt(
        docZip("000000000000001", "resNFe_v1.01.xsd", resNFe("../x", "99888777000166")) +
        docZip("000000000000002", "resNFe_v1.01.xsd", resNFe(kChaveTerceiro, "../../etc")) +
        docZip("000000000000003", "procEventoNFe_v1.00.xsd", procEventoNFe("ID../../y", kChaveTerceiro)));
  });
  t.orva.DownloadNFe().Download.CNPJ = "11222333000181";
  t.orva.DownloadNFe().Download.Chaves.Add().chNFe = kChaveTerceiro;

  // The results of the two calls are not checked: the subject is what they leave on disk and in
  // the log, whether or not the calls succeed.
  servicos->DownloadNFe().Executar();
  t.orva.DistribuicaoDFePorUltNSU(35, "11222333000181", "0");
  // The answers break the rules on purpose, so what the authority noted about them is dropped
  // before TearDown asks for an empty list.
  autoridade.retirarProblemas();

  for (const std::string& nome : arquivosEm(t.pasta.path()))
    EXPECT_TRUE(nome.find("resNFe") == std::string::npos && nome.find("procEvento") == std::string::npos &&
                nome.find("x-") == std::string::npos)
        << nome;
  // The summary with the good key and the bad CNPJ can be named and is listed, but it is not
  // written either, as the search above shows.
  EXPECT_EQ(servicos->DistribuicaoDFe().ListaArqs(), std::vector<std::string>{kChaveTerceiro + "-resNFe.xml"});
  int explicados = 0;
  for (const std::string& l : log) explicados += l.find("nenhum arquivo gravado") != std::string::npos ? 1 : 0;
  // One line for each thing not written: the download's key, the summary's key, the summary's CNPJ
  // and the event's Id.
  EXPECT_EQ(explicados, 4);
}

// ---------------------------------------------------------------- single calls

// One receipt query: no wait, no polling, true on 104.
TEST_F(EnvioNFCe, ReciboConsultadoUmaVez) {
  autoridade.fila("/ret", [](const RequisicaoRecebida&) { return retConsReciNFe(104); });
  TNFeRecibo& recibo = servicos->Recibo();
  // The receipt is given directly, with no batch sent before; this service does not depend on an
  // earlier send.
  recibo.SetRecibo(kRecibo);

  ASSERT_TRUE(recibo.Executar());

  EXPECT_TRUE(pausas.empty());
  EXPECT_NE(documentoDoPedido(servidor.requisicoes().at(0).corpo).find("<nRec>" + kRecibo + "</nRec>"),
            std::string::npos);
  // The status is the batch's own, 104. This answer has no protocol inside, and the single query
  // takes it all the same, whereas the polling after a send refuses it.
  EXPECT_EQ(recibo.cStat(), 104);
  EXPECT_EQ(recibo.xMotivo(), "Lote processado");
  EXPECT_EQ(t.orva.Status(), stIdle);
}

// A query of the taxpayer's security codes. It goes by the first eight digits of the CNPJ, the
// part its branches share, and gives neither an id nor a code, since those are what it asks for.
TEST_F(EnvioNFCe, AdministracaoDoCSC) {
  autoridade.fila("/csc", [](const RequisicaoRecebida&) {
    return "<retAdmCscNFCe xmlns=\"" + kNs +
           "\" versao=\"1.00\"><tpAmb>2</tpAmb><indOp>1</indOp><cStat>150</cStat>"
           "<xMotivo>Consulta Realizada com Sucesso</xMotivo><dadosCsc><idCsc>000001</idCsc>"
           "<codigoCsc>0123456789ABCDEF</codigoCsc></dadosCsc></retAdmCscNFCe>";
  });

  ASSERT_TRUE(t.orva.AdministrarCSC("11222333", ioConsultaCSC, 0, ""));

  EXPECT_NE(servidor.requisicoes().at(0).corpo.find("<raizCNPJ>11222333</raizCNPJ>"), std::string::npos);
  EXPECT_EQ(servicos->AdministrarCSCNFCe().retAdmCSCNFCe().dadosCsc.Items(0).codigoCsc, "0123456789ABCDEF");
}

// The free call: the namespace is the action up to its last "/", the action
// goes whole, the answer is the SOAP body as it came, and no file is written.
TEST_F(EnvioNFCe, ChamadaLivre) {
  const std::string status = "<retConsStatServ xmlns=\"" + kNs +
                             "\" versao=\"4.00\"><tpAmb>2</tpAmb><verAplic>SP"
                             "</verAplic><cStat>107</cStat><xMotivo>Servico em Operacao</xMotivo><cUF>35</cUF>"
                             "<dhRecbto>" +
                             kDhRecbto + "</dhRecbto><tMed>1</tMed></retConsStatServ>";
  autoridade.fila("/sta", [&](const RequisicaoRecebida&) { return status; });
  TNFeEnvioWebService& livre = servicos->EnvioWebService();
  // The address is given on the call itself and not looked up among the configured services, and
  // the same holds for the action and the XML.
  livre.URLEnvio = servidor.url("/sta");
  // The namespace drawn from this action ends in NFeStatusServico4; what follows the last "/" is
  // the operation.
  livre.SoapActionEnvio = kNs + "/wsdl/NFeStatusServico4/nfeStatusServicoNF";
  livre.XMLEnvio = "<consStatServ xmlns=\"" + kNs +
                   "\" versao=\"4.00\"><tpAmb>2</tpAmb><cUF>35</cUF>"
                   "<xServ>STATUS</xServ></consStatServ>";

  ASSERT_TRUE(livre.Executar());

  const RequisicaoRecebida r = servidor.requisicoes().at(0);
  EXPECT_EQ(r.cabecalho("SOAPAction"), "\"" + livre.SoapActionEnvio + "\"");
  EXPECT_EQ(livre.Versao(), "4.00");
  // The wrapper element is still there, with the namespace the test's envelope gives it: the free
  // call hands the body over and leaves the reading to its caller.
  EXPECT_EQ(livre.RetWS(), "<nfeResultMsg xmlns=\"" + kNs + "/wsdl/x\">" + status + "</nfeResultMsg>");
  // The folder was not even created, which proves more than an empty one would.
  EXPECT_FALSE(std::filesystem::exists(t.pasta / "docs"));
}

}  // namespace
}  // namespace talvora::fiscal
