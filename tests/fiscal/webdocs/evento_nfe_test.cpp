/*
 * Checks fiscal events from request to answer: TEventoNFe builds, stores and reloads a batch of
 * events, and TRetEventoNFe reads what the authority returns. Most request tests fill an event
 * through a helper, call GerarXML() and compare the text, the id it stored in the event and its
 * alerts; some also validate the text against a schema. Written dates carry an offset taken from a
 * shared time zone configuration, so tests that compare whole dates fix it first. The answer tests
 * feed text to Leitor.Arquivo and call LerXml(), which returns false for unreadable input.
 */
#include "fiscal/document/evento_nfe.h"

#include <gtest/gtest.h>

#include <string>

#include "fiscal/document/leitor.h"
#include "fiscal/document/ret_env_evento.h"
#include "platform/datetime.h"
#include "tests/fiscal/webdocs/pedidos_exemplo.h"
#include "tests/fiscal/webdocs/xml_check.h"

namespace talvora::fiscal {
namespace {

using teste::cancelamento;
using teste::kChave;
using teste::novoEvento;
using teste::temAlerta;

TEST(EventoNFe, CancellationRequestIsTheExpectedXmlAndPassesItsSchema) {
  teste::FusoFixo fuso;
  TEventoNFe pedido;
  cancelamento(pedido);
  ASSERT_TRUE(pedido.GerarXML()) << pedido.Gerador.ListaDeAlertas[0];
  // "ID", the type 110111, the 44-digit key and the sequence in two digits. GerarXML() stores this
  // value in the event as well as in the text.
  const std::string id = std::string("ID110111") + kChave + "01";
  EXPECT_EQ(pedido.Evento[0].InfEvento.id, id);
  // The batch is not signed yet, and the comparison shows that an unset signature leaves no
  // Signature element behind.
  EXPECT_EQ(pedido.Gerador.ArquivoFormatoXML,
            "<envEvento xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.00\"><idLote>1</idLote>"
            "<evento xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.00\"><infEvento Id=\"" +
                id + "\"><cOrgao>35</cOrgao><tpAmb>2</tpAmb><CNPJ>11222333000181</CNPJ><chNFe>" + kChave +
                "</chNFe><dhEvento>2019-02-27T15:00:00-03:00</dhEvento><tpEvento>110111</tpEvento>"
                "<nSeqEvento>1</nSeqEvento><verEvento>1.00</verEvento><detEvento versao=\"1.00\">"
                "<descEvento>Cancelamento</descEvento><nProt>135190000000001</nProt>"
                "<xJust>Venda cancelada a pedido do cliente</xJust></detEvento></infEvento></evento></envEvento>");

  // The schema wants each evento signed: values of the right form stand in.
  TSignature& s = pedido.Evento[0].signature;
  s.URI = id;
  // Four letters form one complete Base64 group, which is enough for the schema to accept the
  // form.
  s.DigestValue = s.SignatureValue = s.X509Certificate = "AAAA";
  // The earlier text does not change when the signature is filled, so the request has to be
  // generated again before it is validated.
  ASSERT_TRUE(pedido.GerarXML());
  EXPECT_EQ(teste::validarComSchema(pedido.Gerador.ArquivoFormatoXML, "envEventoCancNFe_v1.00.xsd"), "");
}

// The authorities issue protocols of 15 or 17 digits: a cancellation names
// either with no alert, and its request passes the schema; any other length
// is an alert.
TEST(EventoNFe, CancellationTakesProtocolsOfFifteenOrSeventeenDigits) {
  teste::FusoFixo fuso;
  const struct {
    const char* nProt;
    bool aceito;
  } casos[] = {{"135190000000001", true},
               {"13526000000000017", true},
               {"1352600000000016", false},
               {"13526000000000001800", false},
               {"13519000000001", false}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nProt);
    TEventoNFe pedido;
    cancelamento(pedido);
    // cancelamento() supplies a valid request, so the protocol is the one thing that can make a
    // row fail. The refused ones have 16, 20 and 14 digits.
    pedido.Evento[0].InfEvento.detEvento.nProt = c.nProt;
    TSignature& s = pedido.Evento[0].signature;
    s.URI = std::string("ID110111") + kChave + "01";
    s.DigestValue = s.SignatureValue = s.X509Certificate = "AAAA";
    // The guard matters for the refused rows: if GerarXML() wrongly returned true, the alert list
    // would be empty and have no element 0 to print.
    EXPECT_EQ(pedido.GerarXML(), c.aceito)
        << (pedido.Gerador.ListaDeAlertas.empty() ? "" : pedido.Gerador.ListaDeAlertas[0]);
    // The protocol is written as given even when it raises an alert.
    EXPECT_NE(pedido.Gerador.ArquivoFormatoXML.find(std::string("<nProt>") + c.nProt + "</nProt>"), std::string::npos);
    // The generator's alert and the schema have to agree for every row, so neither rule can be
    // changed alone.
    EXPECT_EQ(teste::validarComSchema(pedido.Gerador.ArquivoFormatoXML, "envEventoCancNFe_v1.00.xsd").empty(),
              c.aceito);
  }
}

TEST(EventoNFe, IdAndAuthorFollowTheKeyTheSequenceAndTheDigitCount) {
  teste::FusoFixo fuso;
  struct Caso {
    const char* nome;
    const char* chave;
    int nSeq;
    const char* autor;
    const char* idTermina;
    size_t tamanhoId;
    const char* elementoAutor;  // nullptr: neither CNPJ nor CPF
    bool ok;
  } casos[] = {
      {"first event", kChave, 1, "11222333000181", "567101", 54, "<CNPJ>11222333000181</CNPJ>", true},
      {"twelfth event", kChave, 12, "11222333000181", "567112", 54, "<CNPJ>", true},
      {"person as author", kChave, 1, "529.982.247-25", "01", 54, "<CPF>52998224725</CPF>", true},
      {"author of 13 digits", kChave, 1, "1122233300018", "01", 54, nullptr, true},
      {"key of 43 digits", "3519021122233300018165001000000001100004567", 1, "11222333000181", "456701", 53, "<CNPJ>",
       false},
  };
  // The digit count of the author picks the element once punctuation is gone: 14 digits give CNPJ
  // and 11 give CPF. With 13 digits neither is written, and that alone is no alert. Sequence 12
  // after a key ending in 5671 ends the id in 567112.
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    TEventoNFe pedido;
    pedido.Versao = "1.00";
    TInfEvento& ev = novoEvento(pedido, teCancelamento);
    ev.chNFe = c.chave;
    ev.nSeqEvento = c.nSeq;
    ev.CNPJ = c.autor;
    ev.detEvento.nProt = "135190000000001";
    ev.detEvento.xJust = "Venda cancelada a pedido do cliente";
    EXPECT_EQ(pedido.GerarXML(), c.ok);
    EXPECT_EQ(ev.id.size(), c.tamanhoId);
    EXPECT_TRUE(ev.id.ends_with(c.idTermina)) << ev.id;
    const std::string& xml = pedido.Gerador.ArquivoFormatoXML;
    if (c.elementoAutor) {
      EXPECT_NE(xml.find(c.elementoAutor), std::string::npos);
    } else {
      EXPECT_EQ(xml.find("<CNPJ>"), std::string::npos);
      EXPECT_EQ(xml.find("<CPF>"), std::string::npos);
    }
    // The short key is reported twice, once for itself and once for the 53-character id built from
    // it.
    EXPECT_EQ(temAlerta(pedido.Gerador, "ID de Evento inválido"), !c.ok);
    EXPECT_EQ(temAlerta(pedido.Gerador, "Chave de NFe inválida"), !c.ok);
  }
}

TEST(EventoNFe, AuthorityComesFromTheKeyWhenNotGivenAndSetsTheOffset) {
  // The time zone configuration is shared by the whole process, so its state is copied here and
  // put back after the call. Otherwise later tests would write their dates with another offset.
  TTimeZoneConf anterior;
  anterior.Assign(TimeZoneConf());
  TimeZoneConf().setModoDeteccao(TTimeZoneModoDeteccao::tzEstado);
  TEventoNFe pedido;
  pedido.Versao = "1.00";
  TInfEvento& ev = novoEvento(pedido, teCancelamento);
  // The first two digits of a key are the state, so 13 becomes the cOrgao that this event does not
  // set.
  ev.chNFe = "13190211222333000181650010000000011000045674";  // Amazonas
  ev.dhEvento = EncodeDateTime(2019, 6, 10, 9, 30, 0);
  pedido.GerarXML();
  // Restored as soon as the text exists, ahead of the comparisons, which need just the result.
  TimeZoneConf().Assign(anterior);
  // cOrgao is read by a call here, unlike the plain field of the correction letter class, and it
  // yields 13 from the key.
  EXPECT_EQ(ev.cOrgao(), 13);
  EXPECT_NE(pedido.Gerador.ArquivoFormatoXML.find("<cOrgao>13</cOrgao>"), std::string::npos);
  // In this mode the offset follows the authority: 13 gives -04:00, where the other tests expect
  // -03:00.
  EXPECT_NE(pedido.Gerador.ArquivoFormatoXML.find("<dhEvento>2019-06-10T09:30:00-04:00</dhEvento>"), std::string::npos);
}

TEST(EventoNFe, DetailsOfEachEventType) {
  teste::FusoFixo fuso;
  // Each row pairs an event type with a function that fills its details. These lambdas capture
  // nothing, which lets them convert to the plain function pointer in preencher.
  struct Caso {
    const char* nome;
    TfscTpEvento tipo;
    const char* chave;
    void (*preencher)(TDetEvento&);
    const char* detalhe;  // part of what detEvento holds after descEvento
  } casos[] = {
      {"correction letter with the standard conditions", teCCe, kChave,
       [](TDetEvento& d) {
         d.xCorrecao = "Endereco do destinatario corrigido";
         d.SetxCondUso("");
       },
       "<xCorrecao>Endereco do destinatario corrigido</xCorrecao><xCondUso>A Carta de Correcao e disciplinada"},
      {"EPEC of an NF-e to a foreign recipient", teEPECNFe, "35190211222333000181550010000000011000045679",
       [](TDetEvento& d) {
         // With UF "EX" the CNPJ set on the recipient is not written, and an empty idEstrangeiro
         // takes its place. The amounts go inside dest, and vICMS and vST, which are not set, come
         // out as 0.00.
         d.cOrgaoAutor = 35;
         d.verAplic = "Talvora 1.0";
         d.dhEmi = EncodeDateTime(2019, 2, 27, 14, 0, 0);
         d.tpNF = tnSaida;
         d.IE = "111222333444";
         d.dest.UF = "EX";
         d.dest.CNPJCPF = "11222333000181";
         d.vNF = Currency(150.5);
       },
       "<cOrgaoAutor>35</cOrgaoAutor><tpAutor>1</tpAutor><verAplic>Talvora 1.0</verAplic>"
       "<dhEmi>2019-02-27T14:00:00-03:00</dhEmi><tpNF>1</tpNF><IE>111222333444</IE><dest><UF>EX</UF>"
       "<idEstrangeiro/><vNF>150.50</vNF><vICMS>0.00</vICMS><vST>0.00</vST></dest></detEvento>"},
      {"EPEC of an NFC-e without recipient", teEPECNFe, kChave,
       [](TDetEvento& d) {
         // The key has 65 as its model digits, 21 and 22, where the row above has 55. No dest
         // group is expected, so the amounts stand directly in detEvento and there is no vST. The
         // unset tpNF is written as 0.
         d.cOrgaoAutor = 35;
         d.verAplic = "Talvora 1.0";
         d.dhEmi = EncodeDateTime(2019, 2, 27, 14, 0, 0);
         d.IE = "111222333444";
         d.vNF = Currency(10);
         d.vICMS = Currency(1.8);
       },
       "<tpNF>0</tpNF><IE>111222333444</IE><vNF>10.00</vNF><vICMS>1.80</vICMS></detEvento>"},
      {"extension request", tePedProrrog1, kChave,
       [](TDetEvento& d) {
         // The item number becomes an attribute and the quantity an element with two decimals, so
         // 3 is written as 3.00.
         d.nProt = "135190000000001";
         TitemPedidoCollectionItem& i = d.itemPedido.Add();
         i.numItem = 2;
         i.qtdeItem = Currency(3);
       },
       "<nProt>135190000000001</nProt><itemPedido numItem=\"2\"><qtdeItem>3.00</qtdeItem></itemPedido>"},
      {"operation not performed", teManifDestOperNaoRealizada, kChave,
       [](TDetEvento& d) { d.xJust = "Mercadoria nunca foi recebida"; },
       "<xJust>Mercadoria nunca foi recebida</xJust></detEvento>"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    TEventoNFe pedido;
    pedido.Versao = "1.00";
    TInfEvento& ev = novoEvento(pedido, c.tipo);
    ev.chNFe = c.chave;
    c.preencher(ev.detEvento);
    // The result is not tested, because these rows are about the text alone.
    pedido.GerarXML();
    const std::string& xml = pedido.Gerador.ArquivoFormatoXML;
    const size_t desc = xml.find("</descEvento>");
    ASSERT_NE(desc, std::string::npos);
    // The search starts at the end of descEvento, so a match in the event's header cannot satisfy
    // it.
    EXPECT_NE(xml.find(c.detalhe, desc), std::string::npos) << xml.substr(desc);
  }
}

TEST(EventoNFe, FileNamesByType) {
  TEventoNFe pedido;
  pedido.idLote = 7;
  // One event is needed because the EPEC name is taken from a key, while the cancellation name
  // uses the batch number 7.
  pedido.Evento.Add().InfEvento.chNFe = kChave;
  EXPECT_EQ(pedido.ObterNomeArquivo(teCancelamento), "7-can-eve.xml");
  EXPECT_EQ(pedido.ObterNomeArquivo(teEPECNFe), std::string(kChave) + "-ped-epec.xml");
  // A type that has no file name raises an exception instead of giving a default name.
  EXPECT_THROW(pedido.ObterNomeArquivo(teEncerramento), EventoException);
}

TEST(EventoNFe, StoredEventReadsBackToTheSameRequest) {
  teste::FusoFixo fuso;
  TEventoNFe original;
  cancelamento(original);
  original.GerarXML();
  const std::string& xml = original.Gerador.ArquivoFormatoXML;
  // Cuts the event out of its batch: from the start of <evento up to, but not including,
  // </envEvento>.
  const std::string evento = xml.substr(xml.find("<evento "), xml.find("</envEvento>") - xml.find("<evento "));

  TEventoNFe lido;
  // The batch number and version belong to the envelope that was cut off, so they have to be set
  // again before the texts can match.
  lido.idLote = 1;
  lido.Versao = "1.00";
  ASSERT_TRUE(lido.LerXMLFromString(evento));
  ASSERT_EQ(lido.Evento.Count(), 1);
  ASSERT_TRUE(lido.GerarXML());
  // Equality of the whole text shows that no field is lost or reformatted on the way through
  // reading and writing.
  EXPECT_EQ(lido.Gerador.ArquivoFormatoXML, xml);
}

TEST(EventoNFe, EventsFromAnIniText) {
  TEventoNFe pedido;
  // This leftover event must disappear: the count of 2 further down holds only if loading clears
  // the list first.
  pedido.Evento.Add();
  ASSERT_TRUE(
      pedido.LerFromIni("[EVENTO]\nidLote=9\n"
                        "[EVENTO001]\nchNFe=35190211222333000181650010000000011000045671\ncOrgao=35\n"
                        "CNPJ=11222333000181\ndhEvento=27/02/2019 15:00:00\ntpEvento=110111\n"
                        "nProt=135190000000001\nxJust=Venda cancelada a pedido do cliente\n"
                        "[EVENTO002]\nchNFe=35190211222333000181550010000000011000045679\ntpEvento=110140\n"
                        "cOrgaoAutor=35\nvNF=150,50\n[DEST]\nDestUF=SP\nDestCNPJCPF=52998224725\n"
                        "[EVENTO003]\nchNFe=FIM\n[EVENTO004]\nchNFe=35190211222333000181650010000000011000045671\n"));
  EXPECT_EQ(pedido.idLote, 9);
  // The section whose key is FIM ends the reading. EVENTO004 has a proper key, but it stands after
  // that mark and is ignored.
  ASSERT_EQ(pedido.Evento.Count(), 2);
  const TInfEvento& canc = pedido.Evento[0].InfEvento;
  EXPECT_EQ(canc.tpEvento, teCancelamento);
  // The INI text uses day/month/year, so 27/02/2019 is the 27th of February.
  EXPECT_EQ(canc.dhEvento, EncodeDateTime(2019, 2, 27, 15, 0, 0));
  // Neither the sequence nor the version is in the text; the loader supplies 1 and "1.00".
  EXPECT_EQ(canc.nSeqEvento, 1);
  EXPECT_EQ(canc.versaoEvento, "1.00");
  EXPECT_EQ(canc.detEvento.xJust, "Venda cancelada a pedido do cliente");
  const TDetEvento& epec = pedido.Evento[1].InfEvento.detEvento;
  EXPECT_EQ(pedido.Evento[1].InfEvento.tpEvento, teEPECNFe);
  // The decimal comma is accepted: 150,50 is read as 150.5.
  EXPECT_EQ(epec.vNF, Currency(150.5));
  // Another default of the loader: without tpNF in the text the event gets tnSaida, and without
  // verAplic it gets "1.0".
  EXPECT_EQ(epec.tpNF, tnSaida);
  EXPECT_EQ(epec.verAplic, "1.0");
  // The DEST section has no event number in its name; here it serves the second event.
  EXPECT_EQ(epec.dest.CNPJCPF, "52998224725");
}

TEST(RetEventoNFe, BatchAnswerGivesOneResultPerEventInOrder) {
  TRetEventoNFe r;
  r.Leitor.Arquivo = CarregarTextoDeArquivo(TALVORA_TEST_DIR "/fixtures/ret_env_evento.xml");
  ASSERT_TRUE(r.LerXml());
  EXPECT_EQ(r.idLote, 42);
  EXPECT_EQ(r.cStat, 128);
  EXPECT_EQ(r.cOrgao, 35);
  EXPECT_EQ(r.tpAmb, taHomologacao);
  ASSERT_EQ(r.retEvento.Count(), 2);
  // Results keep the order of the answer, and each has its own cStat: the first event can succeed
  // with 135 while the second fails with 573, under a batch status of 128.
  const TRetInfEvento& a = r.retEvento[0].RetInfEvento;
  const TRetInfEvento& b = r.retEvento[1].RetInfEvento;
  EXPECT_EQ(a.cStat, 135);
  EXPECT_EQ(a.tpEvento, teCancelamento);
  EXPECT_EQ(a.nProt, "135190000000099");
  EXPECT_EQ(a.dhRegEvento, EncodeDateTime(2019, 2, 27, 15, 1, 2));
  EXPECT_EQ(a.CNPJDest, "11222333000181");
  // The source text of the result is kept next to the parsed fields, from its opening tag to its
  // closing tag, without the retEvento around it.
  EXPECT_TRUE(a.XML.starts_with("<infEvento Id=\"ID135190000000099\">")) << a.XML;
  EXPECT_TRUE(a.XML.ends_with("</infEvento>"));
  EXPECT_EQ(b.cStat, 573);
  EXPECT_EQ(b.CNPJDest, "52998224725");  // a person as recipient
  // The pending keys are a list inside one result, so their count says nothing about the number of
  // events.
  ASSERT_EQ(b.chNFePend.Count(), 2);
  EXPECT_EQ(b.chNFePend[1].ChavePend, "35190211222333000181650010000000021000045679");
}

TEST(RetEventoNFe, ProcessedEventFileGivesEventSignatureAndResult) {
  TEventoNFe pedido;
  cancelamento(pedido);
  TSignature& s = pedido.Evento[0].signature;
  // Placeholder values: this test compares what is read back with what was written and computes no
  // signature.
  s.URI = "x";
  s.DigestValue = "ZGlnZXN0";
  s.SignatureValue = "c2ln";
  s.X509Certificate = "Y2VydA==";
  pedido.GerarXML();
  const std::string& envio = pedido.Gerador.ArquivoFormatoXML;
  const std::string evento = envio.substr(envio.find("<evento "), envio.find("</envEvento>") - envio.find("<evento "));
  TRetEventoNFe r;
  r.Leitor.Arquivo = "<procEventoNFe versao=\"1.00\">" + evento +
                     "<retEvento versao=\"1.00\"><infEvento Id=\"ID1\"><tpAmb>2</tpAmb><cStat>135</cStat>"
                     "<nProt>135190000000099</nProt></infEvento></retEvento></procEventoNFe>";
  ASSERT_TRUE(r.LerXml());
  // The file has two infEvento elements. The id has to come from the one in evento, not the "ID1"
  // of retEvento, which belongs to the result list.
  EXPECT_EQ(r.InfEvento.id, pedido.Evento[0].InfEvento.id);
  EXPECT_EQ(r.InfEvento.tpEvento, teCancelamento);
  EXPECT_EQ(r.InfEvento.detEvento.xJust, "Venda cancelada a pedido do cliente");
  // The version is normalised on reading and loses its decimals, so it must not be compared as
  // text with the "1.00" that was written.
  EXPECT_EQ(r.InfEvento.versaoEvento, "1");
  EXPECT_EQ(r.signature.DigestValue, "ZGlnZXN0");
  EXPECT_EQ(r.signature.X509Certificate, "Y2VydA==");
  ASSERT_EQ(r.retEvento.Count(), 1);
  EXPECT_EQ(r.retEvento[0].RetInfEvento.nProt, "135190000000099");
}

TEST(RetEventoNFe, UnrelatedOrBrokenAnswersReadAsFalse) {
  const char* casos[] = {
      "<retConsStatServ><cStat>107</cStat></retConsStatServ>",
      "",
      "<retEnvEvento><cStat>128</cStat><retEvento><infEvento><dhRegEvento>2019-13-45T99:00:00</dhRegEvento>"
      "</infEvento></retEvento></retEnvEvento>",
      "<retEnvEvento><cStat>128</cStat><retEvento><infEvento><dhRegEvento>20",
      // An amount no fixed-point value holds.
      "<evento><infEvento><detEvento><dest><vNF>99999999999999999999999</vNF></dest></detEvento></infEvento>"
      "</evento>",
  };
  // The inputs range from another service's answer to an impossible date, a text that breaks off
  // inside a date and an amount too large to convert.
  for (const char* texto : casos) {
    SCOPED_TRACE(texto);
    TRetEventoNFe r;
    r.Leitor.Arquivo = texto;
    // All of them have to end in a plain false; an exception that escaped LerXml() would fail the
    // test.
    EXPECT_FALSE(r.LerXml());
  }
}

}  // namespace
}  // namespace talvora::fiscal
