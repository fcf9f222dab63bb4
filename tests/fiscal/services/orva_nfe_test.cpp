// The NF-e component against a stand-in web-service container: batch and event
// sending with their limits and completion, cancellation and consultation, the
// status, the printer link, and the tables of answer codes, schemas, services
// sections and contingency keys.
#include "fiscal/services/orva_nfe.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/text.h"
#include "tests/fiscal/services/mensagem_de.h"
#include "tests/fiscal/services/orva_nfe_teste.h"

namespace talvora::fiscal {
namespace {

using talvora::testing::mensagemDe;
using teste::ComponenteDeTeste;
using teste::novaNFCe;
using Linhas = std::vector<std::string>;

// A printer that records what it was asked to print.
class ImpressoraDeTeste : public TOrvaNFeDANFEClass {
 public:
  // The default handlers of the base printer name the class in their messages, so
  // ImprimirInutilizacao further down is expected to end in exactly this text.
  std::string ClassName() const override { return "ImpressoraDeTeste"; }
  // A call without a document is recorded as -1, so it cannot be mistaken for a document number.
  void ImprimirDANFE(const TNFe* NFE) override { impressas.push_back(NFE ? NFE->Ide.nNF : -1); }
  std::vector<int> impressas;
};

// Records the component's log lines.
struct Log {
  Linhas linhas;
  explicit Log(TOrvaNFe& orva) {
    // The callback keeps this Log's address, so the Log must not be copied or moved while the
    // component can still log.
    orva.OnGerarLog = [this](const std::string& linha, bool&) { linhas.push_back(linha); };
  }
};

// Sets only the type and key. The CNPJ, sequence number, environment and protocol stay unset, so
// the tests can see which of them EnviarEvento completes. The reference is to the item in the
// component's own list, so what a send fills in is visible through it afterwards.
TInfEvento& novoEvento(TOrvaNFe& orva, TfscTpEvento tipo, const std::string& chave = "") {
  TInfEvento& e = orva.EventoNFe().Evento.Add().InfEvento;
  e.tpEvento = tipo;
  e.chNFe = chave;
  return e;
}

// ---------------------------------------------------------------- Enviar

TEST(Enviar, LimitesDoLote) {
  ComponenteDeTeste t;
  Log log(t.orva);
  EXPECT_EQ(mensagemDe([&] { t.orva.Enviar(1); }), "ERRO: Nenhuma NF-e adicionada ao Lote");
  // The documents are blank and could not pass validation. Getting the limit message instead shows
  // that the count is checked first.
  for (int i = 0; i < 51; ++i) t.orva.NotasFiscais().Add();
  const std::string excesso = "ERRO: Conjunto de NF-e transmitidas (máximo de 50 NF-e) excedido. Quantidade atual: 51";
  EXPECT_EQ(mensagemDe([&] { t.orva.Enviar(1); }), excesso);
  // The log puts its own "ERRO: " before the exception's text, which already starts with one,
  // hence the doubled prefix.
  EXPECT_EQ(log.linhas, (Linhas{"ERRO: ERRO: Nenhuma NF-e adicionada ao Lote", "ERRO: " + excesso}));
  // Nothing was signed or sent.
  EXPECT_EQ(t.ws->chamadas, (Linhas{"LimparEnvio", "LimparEnvio"}));
  EXPECT_TRUE(t.orva.NotasFiscais().Items(0).XMLOriginal().empty());
}

// Fifty is the inclusive limit. Printing is asked for as well with no printer linked, and the send
// must still succeed.
TEST(Enviar, CinquentaNotasSaoAceitas) {
  ComponenteDeTeste t;
  t.orva.Configuracoes().Arquivos().Salvar = false;
  for (int i = 1; i <= 50; ++i) novaNFCe(t, i);
  EXPECT_TRUE(t.orva.Enviar(7, true, true));
  EXPECT_EQ(t.ws->chamadas, (Linhas{"LimparEnvio", "Envia 7 sincrono"}));
  EXPECT_FALSE(t.orva.NotasFiscais().Items(49).XMLAssinado().empty());
}

// Left out, the answer asked for follows the batch: the synchronous one for
// a batch of one document (the authorities refuse it asynchronous), the
// asynchronous one for more. Given, it is what the caller asked.
TEST(Enviar, LoteDeUmaNotaPedeARespostaSincronaQuandoNaoSeDiz) {
  ComponenteDeTeste t;
  t.orva.Configuracoes().Arquivos().Salvar = false;
  novaNFCe(t, 1);
  EXPECT_TRUE(t.orva.Enviar(3));
  // Still one document, but the explicit false wins over the synchronous default.
  EXPECT_TRUE(t.orva.Enviar(4, false, false));
  novaNFCe(t, 2);
  EXPECT_TRUE(t.orva.Enviar(5));
  EXPECT_TRUE(t.orva.Enviar(6, false, true));
  // Batches 3 and 4 hold one document, 5 and 6 hold two. Only 3 (by default) and 6 (by request)
  // are synchronous, and each send clears the previous one's state first.
  EXPECT_EQ(t.ws->chamadas, (Linhas{"LimparEnvio", "Envia 3 sincrono", "LimparEnvio", "Envia 4", "LimparEnvio",
                                    "Envia 5", "LimparEnvio", "Envia 6 sincrono"}));
}

TEST(Enviar, AssinaValidaEnviaEImprimeAsConfirmadas) {
  ComponenteDeTeste t;
  t.orva.Configuracoes().Arquivos().Salvar = false;
  novaNFCe(t, 1);
  novaNFCe(t, 2);
  // Only the second comes back authorised.
  t.orva.NotasFiscais().Items(1).NFe().procNFe.cStat = 100;

  // The batch number may also be text. With two documents and no answer mode given, the call goes
  // out asynchronous.
  EXPECT_TRUE(t.orva.Enviar("15", true));
  EXPECT_EQ(t.ws->chamadas, (Linhas{"LimparEnvio", "Envia 15"}));

  // Declared after t, so it is destroyed first and unlinks itself while the component still
  // exists.
  ImpressoraDeTeste danfe;
  t.orva.SetDANFE(&danfe);
  t.ws->resultadoEnvia = false;
  EXPECT_FALSE(t.orva.Enviar(16, true));
  // What gets printed depends on each document's own cStat, not on the result of the sending:
  // Envia answered false, yet document 2, with status 100, is printed and document 1 is not.
  EXPECT_EQ(danfe.impressas, (std::vector<int>{2}));
  t.orva.Enviar(17, false);
  // The list is unchanged because batch 17 was sent with printing turned off.
  EXPECT_EQ(danfe.impressas, (std::vector<int>{2}));
}

TEST(Enviar, FalhaDeValidacaoNaoEnvia) {
  ComponenteDeTeste t;
  t.orva.Configuracoes().Arquivos().Salvar = false;
  novaNFCe(t, 1).NFe().Emit.xNome = "";
  // Only the beginning is compared; the individual validation errors follow the line break.
  EXPECT_TRUE(startsWith(mensagemDe([&] { t.orva.Enviar(1); }), "Falha na validação dos dados da nota: 1\r\n"));
  // The sending state is cleared before validation, so that call is recorded even though Envia is
  // never reached.
  EXPECT_EQ(t.ws->chamadas, (Linhas{"LimparEnvio"}));
}

// ---------------------------------------------------------------- events

TEST(EnviarEvento, LimitesDoLote) {
  ComponenteDeTeste t;
  EXPECT_EQ(mensagemDe([&] { t.orva.EnviarEvento(1); }), "ERRO: Nenhum Evento adicionado ao Lote");
  for (int i = 0; i < 21; ++i) novoEvento(t.orva, teCCe);
  EXPECT_EQ(mensagemDe([&] { t.orva.EnviarEvento(1); }),
            "ERRO: Conjunto de Eventos transmitidos (máximo de 20) excedido. Quantidade atual: 21");
  // Index 20 is the twenty-first event; removing it leaves exactly the 20 allowed.
  t.orva.EventoNFe().Evento.Delete(20);
  EXPECT_TRUE(t.orva.EnviarEvento(3));
  // The two refused attempts left no call behind. Unlike Enviar, an event batch does not begin
  // with LimparEnvio.
  EXPECT_EQ(t.ws->chamadas, (Linhas{"EnvEvento 3"}));
  EXPECT_EQ(t.orva.EventoNFe().idLote, 3);
}

TEST(EnviarEvento, CancelamentoSemProtocoloConsultaUmaVez) {
  ComponenteDeTeste t;
  NotaFiscal& nota = novaNFCe(t, 1);
  nota.GerarXML();
  const std::string chave = nota.NumID();
  // The test container finds a protocol only for keys in this map; for any other key the
  // consultation fails.
  t.ws->protocolos[chave] = "135190000000077";
  TInfEvento& e = novoEvento(t.orva, teCancelamento, chave);

  EXPECT_TRUE(t.orva.EnviarEvento(1));
  EXPECT_EQ(t.ws->chamadas, (Linhas{"Consulta " + chave, "EnvEvento 1"}));
  EXPECT_EQ(e.detEvento.nProt, "135190000000077");
  // The blank CNPJ is completed with its punctuation kept, whereas Cancelamento, tested below,
  // sends digits only.
  EXPECT_EQ(e.CNPJ, "11.222.333/0001-81");
  EXPECT_EQ(e.nSeqEvento, 1);
  EXPECT_EQ(e.tpAmb, taHomologacao);

  // With the document's protocol at hand nothing is consulted.
  t.ws->chamadas.clear();
  // The first send wrote its protocol into this same event. Unless it is blanked, the second send
  // would have nothing to look up.
  e.detEvento.nProt.clear();
  nota.NFe().procNFe.nProt = "135190000000088";
  t.orva.EnviarEvento(2);
  EXPECT_EQ(t.ws->chamadas, (Linhas{"EnvEvento 2"}));
  // The container would still answer with the number ending in 77, so the one ending in 88 can
  // only come from the document.
  EXPECT_EQ(e.detEvento.nProt, "135190000000088");
}

// An event about a listed document goes in the document's environment, not
// the one the settings hold now; without the document, in the settings'.
TEST(EnviarEvento, AmbienteDaNotaDoEvento) {
  for (const TfscTipoAmbiente daNota : {taProducao, taHomologacao}) {
    ComponenteDeTeste t;
    // The settings get the opposite environment to the document's, so taking the wrong source
    // fails in both rounds of the loop.
    t.orva.Configuracoes().WebServices().setAmbiente(daNota == taProducao ? taHomologacao : taProducao);
    NotaFiscal& nota = novaNFCe(t, 1);
    nota.NFe().Ide.tpAmb = daNota;
    nota.GerarXML();
    // With the protocol already in the document, the cancellation needs no consultation, which
    // would fail here because the container knows no keys.
    nota.NFe().procNFe.nProt = "135190000000088";
    TInfEvento& e = novoEvento(t.orva, teCancelamento, nota.NumID());
    t.orva.EnviarEvento(1);
    EXPECT_EQ(e.tpAmb, daNota);

    // Clearing the list ends the life of the document behind nota, so nota must not be used from
    // here on. The event stays in its own list and is sent again, and its environment, filled in
    // by the first send, must be replaced.
    t.orva.NotasFiscais().Clear();
    t.orva.EnviarEvento(2);
    EXPECT_EQ(e.tpAmb, t.orva.Configuracoes().WebServices().Ambiente());
  }
}

TEST(EnviarEvento, ChaveDoEventoESuaNota) {
  ComponenteDeTeste t;
  // With no document listed the event goes as it is.
  TInfEvento& e = novoEvento(t.orva, teCancelamento, "35190211222333000181650010000000991000000000");
  EXPECT_TRUE(t.orva.EnviarEvento(1));
  EXPECT_TRUE(e.detEvento.nProt.empty());
  EXPECT_TRUE(e.CNPJ.empty());

  // Once a document is listed, an event's key must match a listed one; the same event that passed
  // above is now refused.
  novaNFCe(t, 1).GerarXML();
  EXPECT_EQ(mensagemDe([&] { t.orva.EnviarEvento(1); }),
            "Não existe NFe com a chave [35190211222333000181650010000000991000000000] carregada");

  // A failed consultation stops the batch with the service's reason.
  e.chNFe.clear();
  EXPECT_EQ(mensagemDe([&] { t.orva.EnviarEvento(1); }), "Rejeicao: NF-e nao consta na base de dados da SEFAZ");
  // The blank key was filled from the first listed document before the consultation failed, and it
  // stays filled after the exception.
  EXPECT_EQ(e.chNFe, t.orva.NotasFiscais().Items(0).NumID());

  // A known protocol gets the event past the consultation, so the next failure comes from the
  // event call itself.
  t.ws->protocolos[e.chNFe] = "1";
  t.ws->resultadoEvento = {false, "Rejeicao: Duplicidade de evento"};
  EXPECT_EQ(mensagemDe([&] { t.orva.EnviarEvento(1); }), "Rejeicao: Duplicidade de evento");
}

TEST(EnviarCartaCorrecao, CopiaAsCartasParaOLoteDeEventos) {
  ComponenteDeTeste t;
  // Left in the event list on purpose: only one event may arrive below, so the letters must
  // replace the list's contents rather than be added to them.
  novoEvento(t.orva, teCancelamento);
  cce::TInfEvento& carta = t.orva.CartaCorrecao().CCe.Evento.Add().InfEvento;
  carta.chNFe = "35190211222333000181650010000000991000000000";
  carta.CNPJ = "11222333000181";
  carta.nSeqEvento = 2;
  carta.detEvento.xCorrecao = "Endereco do destinatario corrigido";
  carta.detEvento.SetxCondUso("Condicoes de uso da carta");
  EXPECT_TRUE(t.orva.EnviarCartaCorrecao(4));
  ASSERT_EQ(t.ws->eventosEnviados.size(), 1u);
  // This is the container's copy, taken when the batch was sent, so it shows what the service
  // received.
  const TInfEvento& enviado = t.ws->eventosEnviados[0];
  EXPECT_EQ(enviado.tpEvento, teCCe);
  EXPECT_EQ(enviado.chNFe, carta.chNFe);
  EXPECT_EQ(enviado.nSeqEvento, 2);
  EXPECT_EQ(enviado.detEvento.xCorrecao, carta.detEvento.xCorrecao);
  EXPECT_EQ(enviado.detEvento.xCondUso(), carta.detEvento.xCondUso());
}

TEST(Cancelamento, ConsultaCadaNotaEEnviaSeuEvento) {
  ComponenteDeTeste t;
  EXPECT_EQ(mensagemDe([&] { t.orva.Cancelamento("Desistencia do comprador"); }),
            "ERRO: Nenhuma Nota Fiscal Eletrônica Informada!");
  NotaFiscal& nota = novaNFCe(t, 1);
  nota.GerarXML();
  const std::string chave = nota.NumID();
  t.ws->protocolos[chave] = "135190000000077";
  EXPECT_TRUE(t.orva.Cancelamento("Desistencia do comprador", 9));
  // One consultation per document is enough: its protocol is already in the event when the batch
  // is sent, so EnviarEvento does not consult again.
  EXPECT_EQ(t.ws->chamadas, (Linhas{"Consulta " + chave, "EnvEvento 9"}));
  ASSERT_EQ(t.ws->eventosEnviados.size(), 1u);
  const TInfEvento& e = t.ws->eventosEnviados[0];
  EXPECT_EQ(e.CNPJ, "11222333000181");
  // The code of the state of São Paulo, the issuer's state.
  EXPECT_EQ(e.cOrgao(), 35);
  EXPECT_EQ(e.detEvento.nProt, "135190000000077");
  EXPECT_EQ(e.detEvento.xJust, "Desistencia do comprador");

  // The event call's failure reaches the caller as the authority's reason.
  t.ws->resultadoEvento = {false, "Rejeicao"};
  // The two reasons differ on purpose. Cancelamento must report the one from EventoRetornoXMotivo,
  // not the shorter text that came with the call's result.
  t.ws->xMotivoEvento = "Rejeicao: Prazo de cancelamento superior ao previsto";
  EXPECT_EQ(mensagemDe([&] { t.orva.Cancelamento("Desistencia do comprador"); }),
            "Rejeicao: Prazo de cancelamento superior ao previsto");
}

TEST(Consultar, PorChaveOuPelasNotas) {
  ComponenteDeTeste t;
  EXPECT_EQ(mensagemDe([&] { t.orva.Consultar(); }), "ERRO: Nenhuma Nota Fiscal Eletrônica ou Chave Informada!");
  novaNFCe(t, 1).GerarXML();
  const std::string chave = t.orva.NotasFiscais().Items(0).NumID();
  EXPECT_TRUE(t.orva.Consultar());
  EXPECT_TRUE(t.orva.Consultar("35190211222333000181650010000000991000000000"));
  // Consulting by an explicit key empties the document list, so callers lose what they had loaded.
  EXPECT_EQ(t.orva.NotasFiscais().Count(), 0);
  EXPECT_EQ(t.ws->chamadas, (Linhas{"Consulta " + chave, "Consulta 35190211222333000181650010000000991000000000"}));
}

TEST(OutrosServicos, InutilizarAdministrarEDistribuir) {
  ComponenteDeTeste t;
  // No model is passed. The 65 in the recorded call comes from the component's settings, which the
  // test helper leaves at NFC-e by default.
  EXPECT_TRUE(t.orva.Inutilizar("11.222.333/0001-81", "Numeracao pulada por falha", 19, 1, 10, 12));
  EXPECT_FALSE(mensagemDe([&] { t.orva.AdministrarCSC("11222333", ioConsultaCSC, 1, ""); }).empty());
  EXPECT_TRUE(t.orva.DistribuicaoDFePorNSU(35, "11222333000181", "000000000000010"));
  EXPECT_TRUE(t.orva.DistribuicaoDFePorChaveNFe(35, "11222333000181", "3519"));
  // The brackets show the last NSU, the single NSU and the key, in that order. Each distribution
  // call fills just one of them.
  EXPECT_EQ(t.ws->chamadas, (Linhas{"Inutiliza 11.222.333/0001-81 19 65 1 10-12", "AdministrarCSCNFCe 11222333 1",
                                    "DistribuicaoDFe 35 11222333000181 [] [000000000000010] []",
                                    "DistribuicaoDFe 35 11222333000181 [] [] [3519]"}));
  EXPECT_EQ(mensagemDe([&] { t.orva.ConsultaNFeDest("11222333000181", inTodas, ieTodos, "0"); }),
            "Após 02/05/2017 o Web Service ConsultaNFeDest foi desativado pela SEFAZ.\r"
            "Favor utilizar o método DistribuicaoDFe.");
  EXPECT_EQ(mensagemDe([&] { t.orva.Download(); }),
            "Após 02/05/2017 o Web Service DownloadNFe foi desativado pela SEFAZ.\r"
            "Favor utilizar o método DistribuicaoDFe.");
}

// Without a registered factory the component gets the real services, which
// refuse a short justification before anything is sent.
TEST(OutrosServicos, SemContainerRegistradoUsaOsServicosReais) {
  // Built directly, since ComponenteDeTeste would install the recording container.
  TOrvaNFe orva;
  EXPECT_EQ(
      mensagemDe([&] { orva.Inutilizar("11222333000181", "x", 19, 1, 1, 1); }),
      "A Justificativa para Inutilização de numeração da Nota Fiscal Eletronica deve ter no minimo 15 caracteres");
}

// ---------------------------------------------------------------- status and printer

TEST(Status, AvisaSoQuandoMuda) {
  ComponenteDeTeste t;
  std::vector<TStatusOrvaNFe> avisos;
  // The event passes the base type; the cast down is valid because this handler is attached only
  // to a TOrvaNFe.
  t.orva.OnStatusChange = [&](TOrvaDFe& c) { avisos.push_back(static_cast<TOrvaNFe&>(c).Status()); };
  t.orva.SetStatus(stNFeConsulta);
  t.orva.SetStatus(stNFeConsulta);
  t.orva.SetStatus(stIdle);
  // E-mail without a mail component fails, and the status still returns to idle.
  EXPECT_EQ(mensagemDe([&] { t.orva.EnviarEmail("a@b.com", "NF-e", "corpo"); }), "Componente OrvaMail não associado");
  // Five status changes would be seen if the repeated stNFeConsulta were reported; only four are
  // expected.
  EXPECT_EQ(avisos, (std::vector<TStatusOrvaNFe>{stNFeConsulta, stIdle, stNFeEmail, stIdle}));
}

// Either side can make the link, and the destruction of either must clear the other's pointer, or
// it would be left dangling. Holding both in unique_ptr lets the test destroy them in either
// order.
TEST(LigacaoDANFE, DuasMaosDesfeitaPorQualquerLado) {
  auto orva = std::make_unique<TOrvaNFe>();
  auto danfe = std::make_unique<ImpressoraDeTeste>();
  danfe->SetOrvaNFe(orva.get());
  EXPECT_EQ(orva->DANFE(), danfe.get());
  danfe.reset();
  EXPECT_EQ(orva->DANFE(), nullptr);

  danfe = std::make_unique<ImpressoraDeTeste>();
  orva->SetDANFE(danfe.get());
  EXPECT_EQ(danfe->OrvaNFe(), orva.get());
  orva.reset();
  EXPECT_EQ(danfe->OrvaNFe(), nullptr);

  // Relinking moves the printer; the first component lets go of it.
  TOrvaNFe a, b;
  danfe->SetOrvaNFe(&a);
  b.SetDANFE(danfe.get());
  EXPECT_EQ(a.DANFE(), nullptr);
  EXPECT_EQ(danfe->OrvaNFe(), &b);
  ImpressoraDeTeste outra;
  // Giving a component another printer also clears the replaced printer's side of the link.
  b.SetDANFE(&outra);
  EXPECT_EQ(danfe->OrvaNFe(), nullptr);
  EXPECT_EQ(outra.OrvaNFe(), &b);

  TOrvaDFe generico;
  EXPECT_EQ(mensagemDe([&] { outra.SetOrvaNFe(&generico); }), "OrvaDANFE.NFE deve ser do tipo TOrvaNFe");
  // A refused link changes nothing: the printer remains with the component it had.
  EXPECT_EQ(outra.OrvaNFe(), &b);
}

TEST(LigacaoDANFE, ImpressaoPedeUmaImpressora) {
  ComponenteDeTeste t;
  EXPECT_EQ(mensagemDe([&] { t.orva.ImprimirEvento(); }), "Componente DANFE não associado.");
  EXPECT_EQ(mensagemDe([&] { t.orva.NotasFiscais().Imprimir(); }), "Componente DANFE não associado.");
  ImpressoraDeTeste danfe;
  danfe.TipoDANFE = tiNFCe;
  t.orva.SetDANFE(&danfe);
  // ImpressoraDeTeste overrides only ImprimirDANFE, so this reaches the base class, which reports
  // the operation as not implemented.
  EXPECT_EQ(mensagemDe([&] { t.orva.ImprimirInutilizacao(); }),
            "ImprimirINUTILIZACAO não implementado em: ImpressoraDeTeste");
  // A document added while a printer is linked starts with that printer's DANFE type.
  EXPECT_EQ(t.orva.NotasFiscais().Add().NFe().Ide.tpImp, tiNFCe);
}

// ---------------------------------------------------------------- tables

TEST(ClassesDeStatus, CodigosDeCadaClasse) {
  TOrvaNFe orva;
  // Confirmed is wider than authorised: 110 and 301 to 303 are denials, which also settle a
  // document for good.
  for (int c : {100, 110, 150, 301, 302, 303}) {
    EXPECT_TRUE(orva.CstatConfirmada(c)) << c;
    EXPECT_TRUE(orva.CstatProcessado(c)) << c;
  }
  for (int c : {101, 151, 155}) EXPECT_TRUE(orva.CstatCancelada(c)) << c;
  // Codes such as 103, 104 and 135 speak of a batch or an event, so they must not count as a
  // document's own confirmation or cancellation.
  for (int c : {0, 103, 104, 135, 204}) {
    EXPECT_FALSE(orva.CstatConfirmada(c)) << c;
    EXPECT_FALSE(orva.CstatCancelada(c)) << c;
  }
  EXPECT_FALSE(orva.CstatCancelada(100));
}

TEST(EhAutorizacao, LayoutModeloEEstado) {
  TOrvaNFe orva;
  // At layout 3.10 the state matters only for the NFC-e: state 13 is refused for model 65 but
  // accepted for the NF-e two lines below.
  EXPECT_FALSE(orva.EhAutorizacao(ve310, moNFCe, 13));
  EXPECT_TRUE(orva.EhAutorizacao(ve310, moNFCe, 35));
  EXPECT_TRUE(orva.EhAutorizacao(ve310, moNFe, 13));
  EXPECT_FALSE(orva.EhAutorizacao(ve300, moNFe, 35));
  EXPECT_FALSE(orva.EhAutorizacao(ve200, moNFCe, 35));
  for (TfscModeloDF m : {moNFe, moNFCe})
    for (int uf : {13, 35, 43}) EXPECT_TRUE(orva.EhAutorizacao(ve400, m, uf)) << m << " " << uf;
}

TEST(IdentificaSchema, PeloConteudo) {
  TOrvaNFe orva;
  // The spaces around the code check that it is trimmed before being compared.
  const auto evento = [](const char* tipo) {
    return std::string("<evento><infEvento><tpEvento> ") + tipo + " </tpEvento></infEvento></evento>";
  };
  // The fragments are left unclosed: the schema is recognised from the tags present, without
  // needing a complete document.
  EXPECT_EQ(orva.IdentificaSchema("<NFe><infNFe Id=\"x\">"), schNfe);
  EXPECT_EQ(orva.IdentificaSchema("<cancNFe><infCanc>"), schcancNFe);
  EXPECT_EQ(orva.IdentificaSchema("<inutNFe><infInut>"), schInutNFe);
  // Content that matches nothing known falls back to the NF-e schema rather than failing.
  EXPECT_EQ(orva.IdentificaSchema("<outro/>"), schNfe);
  EXPECT_EQ(orva.IdentificaSchema(evento("110111")), schEnvEventoCancNFe);
  EXPECT_EQ(orva.IdentificaSchema(evento("210240")), schEnvConfRecebto);
  EXPECT_EQ(orva.IdentificaSchema(evento("110140")), schEnvEPEC);
  EXPECT_EQ(orva.IdentificaSchema(evento("110110")), schEnvCCe);
}

TEST(GerarNomeArqSchema, ArquivoDaVersaoOuDaAnterior) {
  ComponenteDeTeste t;
  const std::string pasta = std::string(TALVORA_SCHEMA_DIR) + "/";
  EXPECT_EQ(t.orva.GerarNomeArqSchema(LayNfeAutorizacao, 4), pasta + "nfe_v4.00.xsd");
  // There is no 3.50 file, so the earlier 3.10 is taken; compared as numbers, 3.10 is 3.1 and lies
  // below 3.5.
  EXPECT_EQ(t.orva.GerarNomeArqSchema(LayNfeConsulta, 3.5), pasta + "consSitNFe_v3.10.xsd");
  EXPECT_EQ(t.orva.GerarNomeArqSchema(LayNFeEvento, 1), pasta + "envEvento_v1.00.xsd");
  EXPECT_EQ(t.orva.GerarNomeArqSchema(LayNfeCadastro, 2), pasta + "consCad_v2.00.xsd");
  // With no file at or below the version asked for, the result is empty, not the nearest later
  // file.
  EXPECT_EQ(t.orva.GerarNomeArqSchema(LayNfeAutorizacao, 1), "");
}

TEST(SecaoDeServicos, FormaDeEmissaoEscolheAContingencia) {
  ComponenteDeTeste t(moNFe);
  TConfiguracoesNFe& c = t.orva.Configuracoes();
  // Section names join the model, the state or contingency service, and P for production or H for
  // homologation. SVC-RS is given only for production and SVC-AN only for homologation, so the
  // test has to switch environments along with the emission form.
  c.WebServices().setParams(
      "[NFe_SP_P]\nNfeAutorizacao_4.00=https://sp.example/autorizacao\n"
      "[NFe_SVC-RS_P]\nNfeAutorizacao_4.00=https://svcrs.example/autorizacao\n"
      "[NFe_SVC-AN_H]\nNfeAutorizacao_4.00=https://svcan.example/autorizacao\n");
  const auto url = [&] {
    double versao = 0;
    std::string endereco, servico, acao;
    t.orva.LerServicoDeParams(LayNfeAutorizacao, versao, endereco, servico, acao);
    return endereco;
  };
  c.WebServices().setAmbiente(taProducao);
  EXPECT_EQ(url(), "https://sp.example/autorizacao");
  c.Geral().setFormaEmissao(teSVCRS);
  EXPECT_EQ(url(), "https://svcrs.example/autorizacao");
  c.Geral().setFormaEmissao(teSVCAN);
  c.WebServices().setAmbiente(taHomologacao);
  EXPECT_EQ(url(), "https://svcan.example/autorizacao");
  // The version comes from the configured state's own section.
  c.WebServices().setAmbiente(taProducao);
  // The emission form is still SVC-AN, which has no production section here, so 4.00 can only have
  // come from NFe_SP_P.
  EXPECT_EQ(t.orva.LerVersaoDeParams(LayNfeAutorizacao), "4.00");
  EXPECT_EQ(t.orva.GetNomeModeloDFe(), "NFe");
  EXPECT_EQ(t.orva.About(), "OrvaNFe Ver: 2.0.0a");
}

// One row of the contingency key table: the inputs that vary, and the first 35 digits expected.
// The date and both municipalities are the same for all rows and are set in the test.
struct CasoChave {
  const char* nome;
  const char* ufDest;
  const char* cnpjcpfDest;
  TfscTipoNFe tpNF;
  TfscTipoEmissao tpEmis;
  // The key carries vNF in cents, but only a flag for each of the two taxes: 1 when there is an
  // amount, 2 when it is zero.
  double vNF, vICMS, vST;
  const char* chave35;  // without the check digit
};

// The first row reads 33 (state), 2 (emission form), 00012345678901 (CPF padded to 14),
// 00000000123456 (1234.56 in cents), 2 and 2 (no ICMS, no ST), 10 (day). Half cents go to the even
// neighbour: 0.005 gives 0 and 0.015 gives 2. EX gives state 99 whatever the municipality;
// otherwise the municipality wins, so the last row starts with 33 although its UF is SP.
const CasoChave kChaves[] = {
    {"saida_para_cpf_com_pontuacao", "RJ", "123.456.789-01", tnSaida, teContingencia, 1234.56, 0, 0,
     "33200012345678901000000001234562210"},
    {"exterior", "EX", "", tnSaida, teFSDA, 99.9, 12.5, 0, "99500000000000000000000000099901210"},
    {"entrada_usa_municipio_do_emitente", "RJ", "11444777000161", tnEntrada, teNormal, 0.005, 0, 1,
     "35011444777000161000000000000002110"},
    {"meio_centavo_vai_ao_par", "SP", "11444777000161", tnSaida, teSVCRS, 0.015, 0, 0,
     "33711444777000161000000000000022210"},
};

class ChaveContingencia : public ::testing::TestWithParam<CasoChave> {};

TEST_P(ChaveContingencia, TrintaESeisDigitosComDigitoRecalculado) {
  const CasoChave& c = GetParam();
  TOrvaNFe orva;
  TNFe nfe;
  nfe.Ide.tpNF = c.tpNF;
  nfe.Ide.tpEmis = c.tpEmis;
  nfe.Ide.dEmi = EncodeDateTime(2019, 2, 10, 8, 0, 0);
  // The first two digits of a municipality code are its state: 35 here, used for entries, and 33
  // for the recipient, used for exits. The CNPJ or CPF in the key is the recipient's in both
  // cases.
  nfe.Emit.EnderEmit.cMun = 3550308;
  nfe.Dest.EnderDest.cMun = 3304557;
  nfe.Dest.EnderDest.UF = c.ufDest;
  nfe.Dest.CNPJCPF = c.cnpjcpfDest;
  nfe.Total.ICMSTot.vNF = c.vNF;
  nfe.Total.ICMSTot.vICMS = c.vICMS;
  nfe.Total.ICMSTot.vST = c.vST;
  const std::string chave = orva.GerarChaveContingencia(nfe);
  // An ASSERT, because the code below indexes up to digit 35 and must not run on a shorter key.
  ASSERT_EQ(chave.size(), 36u) << chave;
  EXPECT_EQ(chave.substr(0, 35), c.chave35);
  // Weights 2 to 9 from the right, modulo 11.
  int soma = 0;
  // The last digit (i = 34) weighs 2, i = 27 weighs 9, and i = 26 starts again at 2.
  for (int i = 0; i < 35; ++i) soma += (chave[i] - '0') * (2 + (34 - i) % 8);
  const int resto = soma % 11;
  // For the "exterior" row the sum is 305, the remainder 8 and the digit 3. Remainders 0 and 1
  // would give 11 and 10, which do not fit one digit, so they become 0.
  EXPECT_EQ(chave[35] - '0', resto <= 1 ? 0 : 11 - resto);
}

// GoogleTest accepts only letters, digits and underscores in these names and needs them unique, so
// each nome must keep to that.
INSTANTIATE_TEST_SUITE_P(Tabela, ChaveContingencia, ::testing::ValuesIn(kChaves),
                         [](const auto& info) { return std::string(info.param.nome); });

// An address without its municipality's code still gives the state from its
// UF; with neither the key is refused, naming whose address lacks them, rather
// than a key a digit short.
TEST(ChaveContingenciaSemMunicipio, UFDoEnderecoOuRecusaNomeandoOQueFalta) {
  TOrvaNFe orva;
  TNFe nfe;
  nfe.Ide.tpNF = tnSaida;
  nfe.Ide.tpEmis = teFSDA;
  nfe.Ide.dEmi = EncodeDateTime(2019, 2, 22, 8, 0, 0);
  nfe.Dest.CNPJCPF = "12345678909";
  nfe.Total.ICMSTot.vNF = 123.45;
  nfe.Dest.EnderDest.UF = "SP";
  const std::string chave = orva.GerarChaveContingencia(nfe);
  EXPECT_EQ(chave.size(), 36u) << chave;
  // A match at position 0 makes this a prefix check: 35 from the UF, 5 for the emission form, then
  // the CPF padded to 14 digits.
  EXPECT_EQ(chave.rfind("35500012345678909", 0), 0u) << chave;

  nfe.Dest.EnderDest.UF = "";
  EXPECT_NE(testing::mensagemDe([&] { orva.GerarChaveContingencia(nfe); }).find("do destinatário não tem o código"),
            std::string::npos);
  // An entry takes the state from the issuer's address instead, so the refusal must now name the
  // issuer.
  nfe.Ide.tpNF = tnEntrada;
  EXPECT_NE(testing::mensagemDe([&] { orva.GerarChaveContingencia(nfe); }).find("do emitente não tem o código"),
            std::string::npos);
  nfe.Emit.EnderEmit.cMun = 4106902;
  // The municipality alone is enough: 4106902 gives 41, followed by 5 for the emission form.
  EXPECT_EQ(orva.GerarChaveContingencia(nfe).substr(0, 3), "415");
}

}  // namespace
}  // namespace talvora::fiscal
