// The document list: signing with the test certificate (checked by xmlsec1 and by
// xmllint against the layout's schema), saving, loading texts and files that hold
// one or several documents, and the file names of saved documents.
#include "fiscal/services/notas_fiscais.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>

#include "fiscal/services/orva_nfe.h"
#include "platform/codepage.h"
#include "platform/text.h"
#include "platform/xml_declaracao.h"
#include "tests/fiscal/services/mensagem_de.h"
#include "tests/fiscal/services/orva_nfe_teste.h"
#include "tests/support/temp_dir.h"

namespace talvora::fiscal {
namespace {

namespace fs = std::filesystem;
using talvora::testing::certificadosDeTeste;
using talvora::testing::executar;
using talvora::testing::mensagemDe;
using talvora::testing::readFile;
using talvora::testing::TempDir;
using teste::ComponenteDeTeste;
using teste::novaNFCe;

constexpr char kSep = fs::path::preferred_separator;

// True when xmlsec1 ends with exit code 0, so a machine without the tool sees a failure too. The
// --id-attr option tells it that Id on infNFe is an identifier; with no DTD loaded it could not
// otherwise resolve the signature's reference to that element.
bool xmlsecVerifica(const std::string& xml) {
  TempDir dir;
  const auto arquivo = dir.write("assinado.xml", xml);
  return executar("xmlsec1 --verify --trusted-pem '" + (certificadosDeTeste() / "ca.pem").string() +
                  "' --id-attr:Id 'http://www.portalfiscal.inf.br/nfe:infNFe' '" + arquivo.string() +
                  "' >/dev/null 2>&1") == 0;
}

// Holds for layout 4.00 alone, since that schema is fixed in the command. The tool's output is
// discarded, so a failing test has to print the XML itself to show the cause.
bool xmllintAceita(const std::string& xml) {
  TempDir dir;
  const auto arquivo = dir.write("nfe.xml", xml);
  return executar("xmllint --noout --nonet --schema '" + std::string(TALVORA_SCHEMA_DIR) + "/nfe_v4.00.xsd' '" +
                  arquivo.string() + "' >/dev/null 2>&1") == 0;
}

// Two NFC-e signed by the list, made once for the whole program.
struct Assinadas {
  std::string a, b;
  std::string chaveA, chaveB;
};
// Signing runs at the first call, not at program start, and later calls return the same texts.
// Tests that need a damaged variant must work on a copy.
const Assinadas& assinadas() {
  static const Assinadas s = [] {
    ComponenteDeTeste t;
    // The component's folder is of no use after this block, so signing is kept from writing files
    // there.
    t.orva.Configuracoes().Arquivos().Salvar = false;
    NotaFiscal& a = novaNFCe(t, 456);
    // The reference to the first document is still used after this second one is added, which
    // relies on the list keeping its documents at fixed addresses.
    NotaFiscal& b = novaNFCe(t, 457);
    t.orva.NotasFiscais().Assinar();
    // Texts and keys are copied out here, because the component and its documents end with the
    // lambda.
    return Assinadas{a.XMLAssinado(), b.XMLAssinado(), a.NumID(), b.NumID()};
  }();
  return s;
}

// Wraps a signed document and an authorisation protocol into one nfeProc. The inner XML
// declaration is removed because it may stand only at the start of a text; the signed element
// itself is untouched, so its signature still verifies. The result has no declaration of its own,
// which the expected pieces below take into account. The key passed must be that of the document.
std::string processada(const std::string& nfe, const std::string& chave) {
  return "<nfeProc versao=\"4.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\">" + XmlSemDeclaracao(nfe) +
         "<protNFe versao=\"4.00\"><infProt><tpAmb>2</tpAmb><verAplic>SP_NFCE_PL_009_V400</verAplic><chNFe>" + chave +
         "</chNFe><dhRecbto>2019-02-27T14:05:10-03:00</dhRecbto><nProt>135190000000001</nProt>"
         "<cStat>100</cStat><xMotivo>Autorizado o uso da NF-e</xMotivo></infProt></protNFe></nfeProc>";
}

// ---------------------------------------------------------------- new documents

TEST(NotaFiscal, NovaNotaComOsPadroesDoComponente) {
  ComponenteDeTeste t;
  NotaFiscal& nota = t.orva.NotasFiscais().Add();
  const TNFe& nfe = nota.NFe();
  EXPECT_EQ(nfe.Ide.modelo, 65);
  EXPECT_DOUBLE_EQ(nfe.infNFe.Versao(), 4);
  EXPECT_EQ(nfe.Ide.tpNF, tnSaida);
  EXPECT_EQ(nfe.Ide.indPag, ipVista);
  EXPECT_EQ(nfe.Ide.verProc, "OrvaNFe");
  EXPECT_EQ(nfe.Ide.tpAmb, taHomologacao);
  EXPECT_EQ(nfe.Emit.EnderEmit.cPais, 1058);
  EXPECT_EQ(nfe.Emit.EnderEmit.xPais, "BRASIL");
  EXPECT_EQ(nfe.Emit.EnderEmit.nro, "SEM NUMERO");
  EXPECT_EQ(nfe.Dest.EnderDest.cPais, 1058);
  EXPECT_EQ(nfe.Dest.EnderDest.xPais, "BRASIL");
  // A plain TOrvaDFe is not enough as owner: the list's constructor refuses it with an exception.
  TOrvaDFe outro;
  EXPECT_EQ(mensagemDe([&] { TNotasFiscais lista(&outro); }), "AOwner deve ser do tipo TOrvaNFe");
}

// ---------------------------------------------------------------- signing

TEST(AssinarNota, NFCeVerificaNoXmlsecPassaNoSchemaESalvaNaPastaDoMes) {
  // The month folder checked at the end comes from this clock, through Now() in GetPathNFe: March
  // 2019 gives a path ending in 201903.
  FixedClock relogio(EncodeDateTime(2019, 3, 10, 9, 0, 0));
  ComponenteDeTeste t;
  // Must be set before signing, since signing itself saves the file.
  t.orva.Configuracoes().Arquivos().setSepararPorMes(true);
  NotaFiscal& nota = novaNFCe(t);
  nota.Assinar();

  const std::string xml = nota.XMLOriginal();
  EXPECT_EQ(xml, nota.XMLAssinado());
  EXPECT_TRUE(startsWith(xml, kDeclaracaoXmlUtf8));
  EXPECT_TRUE(xmlsecVerifica(xml));
  EXPECT_TRUE(xmllintAceita(xml));
  const size_t fimInfNFe = xml.find("</infNFe>");
  const size_t supl = xml.find("<infNFeSupl>");
  const size_t assinatura = xml.find("<Signature ");
  // The layout wants the supplementary group between infNFe and the signature. A missing group
  // gives npos, which is not below the signature's position, so this fails on absence as well as
  // on wrong order.
  EXPECT_TRUE(fimInfNFe < supl && supl < assinatura) << xml;
  EXPECT_NO_THROW(nota.Validar());
  EXPECT_TRUE(nota.VerificarAssinatura()) << nota.ErroValidacao();

  const TNFe& nfe = nota.NFe();
  // The QR code contains the digest, so it can be made only once infNFe has been digested. Adding
  // it afterwards does not break the signature, which covers infNFe and not the supplementary
  // group.
  EXPECT_EQ(nfe.infNFeSupl.qrCode, t.orva.GetURLQRCode(35, taHomologacao, nota.NumID(), "", nfe.Ide.dEmi,
                                                       nfe.Total.ICMSTot.vNF, 0, nfe.signature.DigestValue, 4));
  EXPECT_EQ(nfe.infNFeSupl.urlChave, "https://www.homologacao.nfce.fazenda.sp.gov.br/NFCeConsultaPublica");
  // A 20-byte digest in Base64 takes seven groups of four characters, 28 in all.
  EXPECT_EQ(nfe.signature.DigestValue.size(), 28u);

  const std::string pasta = t.orva.Configuracoes().Arquivos().GetPathNFe(Now(), nfe.Emit.CNPJCPF, 65);
  EXPECT_TRUE(endsWith(pasta, "201903")) << pasta;
  EXPECT_EQ(readFile(pasta + kSep + nota.NumID() + "-nfe.xml"), xml);
  // Saving as part of signing leaves the document's own file name unset.
  EXPECT_TRUE(nota.NomeArq.empty());
}

TEST(AssinarNota, NFeSemGrupoSuplementar) {
  ComponenteDeTeste t(moNFe);
  NotaFiscal& nota = novaNFCe(t);
  // The helper builds a model 65 document, so the model is changed before signing. With 55 there
  // is no QR code, neither in the text nor in the tree.
  nota.NFe().Ide.modelo = 55;
  nota.Assinar();
  EXPECT_EQ(nota.XMLOriginal(), nota.XMLAssinado());
  EXPECT_EQ(nota.XMLOriginal().find("infNFeSupl"), std::string::npos);
  EXPECT_TRUE(nota.NFe().infNFeSupl.qrCode.empty());
  EXPECT_TRUE(xmlsecVerifica(nota.XMLOriginal()));
}

TEST(AssinarNota, NFCe310TemQRCodeVersao1SemUrlChave) {
  ComponenteDeTeste t(moNFCe, ve310);
  NotaFiscal& nota = novaNFCe(t);
  nota.NFe().infNFe.SetVersao(3.1);
  nota.Assinar();
  // Under layout 3.10 the code carries nVersao=100 and the group holds qrCode alone. The schema
  // check is left out because its helper knows layout 4.00.
  EXPECT_NE(nota.NFe().infNFeSupl.qrCode.find("nVersao=100"), std::string::npos);
  EXPECT_TRUE(nota.NFe().infNFeSupl.urlChave.empty());
  EXPECT_EQ(nota.XMLOriginal().find("urlChave"), std::string::npos);
  EXPECT_NE(nota.XMLOriginal().find("<infNFeSupl><qrCode>"), std::string::npos);
  EXPECT_TRUE(xmlsecVerifica(nota.XMLOriginal()));
}

TEST(AssinarNota, CNPJDeOutraEmpresaSoComTratadorAntesDeAssinar) {
  ComponenteDeTeste t;
  NotaFiscal& nota = novaNFCe(t);
  nota.NFe().Emit.CNPJCPF = "11444777000161";
  EXPECT_EQ(mensagemDe([&] { nota.Assinar(); }), "O CNPJ do Documento é diferente do CNPJ do Certificado Digital");
  // The refusal comes before any text is kept, so the document stays unsigned and the same object
  // can be signed again below.
  EXPECT_TRUE(nota.XMLOriginal().empty());

  bool chamado = false;
  // The handler changes nothing and merely records its call. Its presence alone lifts the
  // comparison of the two CNPJs, and signing then goes through with the component's certificate.
  t.orva.setOnAntesDeAssinar([&](std::string&, const std::string&, const std::string&, const std::string&,
                                 const std::string&, const std::string&) { chamado = true; });
  nota.Assinar();
  EXPECT_TRUE(chamado);
  EXPECT_TRUE(xmlsecVerifica(nota.XMLAssinado()));
}

TEST(AssinarNota, ApenasProcessadasNaoSalvaAoAssinar) {
  ComponenteDeTeste t;
  t.orva.Configuracoes().Arquivos().SalvarApenasNFeProcessadas = true;
  novaNFCe(t).Assinar();
  // The folder "nfe" is where documents go by default, so its absence shows that signing saved
  // nothing at all.
  EXPECT_FALSE(fs::exists(t.pasta / "nfe"));
}

TEST(AssinarNota, ReassinarNaoDuplicaAAssinatura) {
  ComponenteDeTeste t;
  NotaFiscal& nota = novaNFCe(t);
  nota.Assinar();
  nota.Assinar();
  const std::string& xml = nota.XMLOriginal();
  // Equal first and last positions mean one signature at most; the external verification that
  // follows shows that there is one.
  EXPECT_EQ(xml.find("<Signature "), xml.rfind("<Signature "));
  EXPECT_TRUE(xmlsecVerifica(xml));
}

// Signing writes only what follows infNFe a second time; the text and the
// alerts are what a whole writing of the signed tree gives, indented or not,
// and when a signing replaces an earlier one's QR code.
TEST(AssinarNota, NFCeAssinadaEhOQueUmaEscritaInteiraDaria) {
  struct {
    const char* nome;
    bool identar;
    int assinaturas;
  } const casos[] = {{"simples", false, 1}, {"identada", true, 1}, {"reassinada", false, 2}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    ComponenteDeTeste t;
    t.orva.Configuracoes().Arquivos().Salvar = false;
    t.orva.Configuracoes().Geral().IdentarXML = c.identar;
    NotaFiscal& nota = novaNFCe(t);
    // One character over the 500 the field may hold, so that writing raises an alert. Without an
    // alert, the comparison of alerts below would pass on two empty texts.
    nota.NFe().Det[0].infAdProd = std::string(501, 'x');
    for (int i = 0; i < c.assinaturas; ++i) nota.Assinar();
    // Text and alerts are copied before GerarXML runs, because that call writes both anew.
    // References would compare the new values with themselves.
    const std::string assinado = nota.XMLAssinado();
    const std::string alertas = nota.Alertas();
    EXPECT_NE(alertas.find("infAdProd"), std::string::npos) << alertas;
    EXPECT_NE(assinado.find("<infNFeSupl>"), std::string::npos);
    EXPECT_EQ(nota.GerarXML(), assinado);
    EXPECT_EQ(nota.Alertas(), alertas);
    if (!c.identar) {
      EXPECT_TRUE(xmlsecVerifica(assinado));
    }
  }
}

// A document written before it is signed (as a sale's is) is signed as its tree
// and settings stand at signing, whatever changed since the writing.
TEST(AssinarNota, DepoisDeEscritaAssinaOQueAArvoreTemAgora) {
  struct {
    const char* nome;
    int modelo;
    // Runs between the first writing and the signing, and may touch the tree, the settings or the
    // signature. Where the expected fragment is null, the general checks in the loop decide alone.
    std::function<void(ComponenteDeTeste&, NotaFiscal&)> mudar;
    const char* esperado;
  } const casos[] = {
      {"nada mudou", 65, [](ComponenteDeTeste&, NotaFiscal&) {}, nullptr},
      {"nome do emitente", 65, [](ComponenteDeTeste&, NotaFiscal& n) { n.NFe().Emit.xNome = "OUTRO NOME LTDA"; },
       "<xNome>OUTRO NOME LTDA</xNome>"},
      {"produto de um item", 65, [](ComponenteDeTeste&, NotaFiscal& n) { n.NFe().Det[0].Prod.cProd = "TROCADO"; },
       "<cProd>TROCADO</cProd>"},
      {"identar", 65, [](ComponenteDeTeste& t, NotaFiscal&) { t.orva.Configuracoes().Geral().IdentarXML = true; },
       nullptr},
      {"NF-e assinada duas vezes", 55, [](ComponenteDeTeste&, NotaFiscal& n) { n.Assinar(); }, nullptr},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    ComponenteDeTeste t;
    t.orva.Configuracoes().Arquivos().Salvar = false;
    NotaFiscal& nota = novaNFCe(t);
    nota.NFe().Ide.modelo = c.modelo;
    // The early writing that signing must not reuse blindly: had its text been signed as it stood,
    // a name or product changed by the next line would be missing from the result.
    nota.GerarXML();
    c.mudar(t, nota);
    nota.Assinar();
    const std::string assinado = nota.XMLAssinado();
    // The NF-e case signs once in its change and once more above, and must still end with a single
    // signature.
    EXPECT_EQ(assinado.find("<Signature "), assinado.rfind("<Signature "));
    if (c.esperado) {
      EXPECT_NE(assinado.find(c.esperado), std::string::npos);
    }
    // An NF-e's signed text is the signer's own serialisation of the document.
    if (c.modelo == 65) {
      EXPECT_EQ(nota.GerarXML(), assinado);
    }
    // Asks the component instead of the table, since one of the changes is what turns indentation
    // on.
    if (!t.orva.Configuracoes().Geral().IdentarXML) {
      EXPECT_TRUE(xmlsecVerifica(assinado));
    }
  }
}

TEST(ValidarNota, FalhaNomeiaONumeroEAnexaOValidador) {
  ComponenteDeTeste t;
  NotaFiscal& nota = novaNFCe(t, 789);
  // An empty issuer name does not stop the signing; it raises an alert and is refused by Validar.
  nota.NFe().Emit.xNome = "";
  nota.Assinar();
  const std::string msg = mensagemDe([&] { nota.Validar(); });
  EXPECT_EQ(nota.ErroValidacao(), "Falha na validação dos dados da nota: 789\r\n" + nota.Alertas());
  EXPECT_FALSE(nota.Alertas().empty());
  // The exception's text has two parts: the short error (heading with the number, then the alerts)
  // and, after a line break, the validator's own message. Together they are what
  // ErroValidacaoCompleto returns.
  EXPECT_TRUE(startsWith(msg, nota.ErroValidacao() + "\r\n")) << msg;
  EXPECT_EQ(msg, nota.ErroValidacaoCompleto());

  t.orva.Configuracoes().Geral().ExibirErroSchema = false;
  // With ExibirErroSchema off, the exception carries the short error without the validator's part.
  EXPECT_EQ(mensagemDe([&] { nota.Validar(); }), nota.ErroValidacao());
}

// ---------------------------------------------------------------- loading

struct CasoCarga {
  const char* nome;
  // A function and not a string, because the table is built during static initialisation. The
  // signing behind the texts then waits until a test asks for them.
  std::function<std::string()> texto;
  // How many blank documents are put in the list first; the loaded pieces are expected from that
  // index on.
  int jaNaLista;
  bool resultado;
  std::vector<std::string> pecas;  // the documents the call adds, as they stand
};

// Opens both elements and closes neither, the smallest text that begins a document without ending
// it.
std::string semFechamento() { return "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe versao=\"4.00\">"; }

// The orders are mixed so that a splitter cannot settle on one kind of element for the whole text.
// The NFe inside an nfeProc must not count as a document of its own, and stray text between
// documents is passed over.
const CasoCarga kCargas[] = {
    {"duas_NFe", [] { return assinadas().a + "\r\n" + assinadas().b + "\r\n"; }, 0, true, {"a", "b"}},
    {"NFe_antes_de_nfeProc",
     [] { return assinadas().a + processada(assinadas().b, assinadas().chaveB); },
     0,
     true,
     {"a", "procB"}},
    {"nfeProc_antes_de_NFe",
     [] { return processada(assinadas().a, assinadas().chaveA) + "lixo entre documentos" + assinadas().b; },
     0,
     true,
     {"procA", "b"}},
    {"duas_nfeProc",
     [] {
       return processada(assinadas().a, assinadas().chaveA) + "\r\n" + processada(assinadas().b, assinadas().chaveB);
     },
     0,
     true,
     {"procA", "procB"}},
};

// A signed document comes back as it was given, whereas a processed one gains the UTF-8
// declaration that the wrapper lacks. Names other than the first three fall through to the
// processed second document, so a mistyped name in the table is not reported as such.
std::string pecaEsperada(const std::string& nome) {
  const Assinadas& s = assinadas();
  if (nome == "a") return s.a;
  if (nome == "b") return s.b;
  if (nome == "procA") return XmlParaUtf8ComDeclaracao(processada(s.a, s.chaveA));
  return XmlParaUtf8ComDeclaracao(processada(s.b, s.chaveB));
}

class CarregarTexto : public ::testing::TestWithParam<CasoCarga> {};

TEST_P(CarregarTexto, CadaPecaTerminaNoFechamentoDoSeuElemento) {
  const CasoCarga& c = GetParam();
  ComponenteDeTeste t;
  for (int i = 0; i < c.jaNaLista; ++i) t.orva.NotasFiscais().Add();
  EXPECT_EQ(t.orva.NotasFiscais().LoadFromString(c.texto()), c.resultado);
  // Stops the test on a wrong count, as the loop below indexes the list by the expected number of
  // pieces.
  ASSERT_EQ(t.orva.NotasFiscais().Count(), c.jaNaLista + static_cast<int>(c.pecas.size()));
  for (size_t i = 0; i < c.pecas.size(); ++i) {
    NotaFiscal& nota = t.orva.NotasFiscais().Items(c.jaNaLista + static_cast<int>(i));
    EXPECT_EQ(nota.XMLOriginal(), pecaEsperada(c.pecas[i])) << i;
    EXPECT_TRUE(nota.VerificarAssinatura()) << nota.ErroValidacao();
    EXPECT_NO_THROW(nota.Validar()) << i;
  }
}

// The case names become part of the test names, so they must be unique and keep to letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Tabela, CarregarTexto, ::testing::ValuesIn(kCargas),
                         [](const auto& info) { return std::string(info.param.nome); });

TEST(CarregarTexto, NfeProcTrazOProtocolo) {
  ComponenteDeTeste t;
  ASSERT_TRUE(t.orva.NotasFiscais().LoadFromString(processada(assinadas().a, assinadas().chaveA)));
  NotaFiscal& nota = t.orva.NotasFiscais().Items(0);
  // The status comes from the protocol in the wrapper, as the signed document itself holds none.
  EXPECT_EQ(nota.cStat(), 100);
  EXPECT_TRUE(nota.Confirmada());
  EXPECT_EQ(nota.NFe().procNFe.nProt, "135190000000001");
  EXPECT_EQ(nota.NumID(), assinadas().chaveA);
}

TEST(CarregarTexto, PecaRecusadaNaoFicaNaLista) {
  ComponenteDeTeste t;
  const std::string quebrada =
      "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe versao=\"4.00\">"
      "<ide><nNF>1</nNF></ide></infNFe></NFe>";
  // The second document is well-formed but has no Id attribute. Documents are numbered from 1 in
  // the message, and the good one read before the failure stays in the list.
  const std::string msg = mensagemDe([&] { t.orva.NotasFiscais().LoadFromString(assinadas().a + quebrada); });
  EXPECT_EQ(msg, "Documento 2 do XML não pôde ser lido: Não encontrei o atributo: Id");
  ASSERT_EQ(t.orva.NotasFiscais().Count(), 1);
  EXPECT_EQ(t.orva.NotasFiscais().Items(0).NumID(), assinadas().chaveA);
}

// A document begun and not ended, or broken inside, is a damaged one: it is
// refused with the reason (and, from a file, the file's name), never read as
// a smaller document nor passed over as no document at all.
TEST(CarregarTexto, DocumentoIncompletoOuMalformadoERecusadoComOMotivo) {
  const std::string a = assinadas().a, procA = processada(assinadas().a, assinadas().chaveA);
  struct Caso {
    const char* nome;
    std::string texto;
    const char* motivo;
  };
  // Each damage reaches a different check. The nfeProc without its end still holds a complete NFe,
  // which must not be loaded in its place. The last two keep the closing NFe tag, so the fault has
  // to be found inside the document.
  const Caso casos[] = {
      {"aberto e nunca fechado", semFechamento(), "Documento 1 do XML incompleto: falta o fechamento </NFe>"},
      {"cortado ao meio", a.substr(0, a.size() / 2), "Documento 1 do XML incompleto: falta o fechamento </NFe>"},
      {"nfeProc sem seu fechamento", procA.substr(0, procA.rfind("</nfeProc>")), "<nfeProc> sem </nfeProc>"},
      {"elemento fechado por outro", replaceAll(a, "</total>", "</totais>"), "</totais> sem <totais> aberto"},
      {"marca cortada", replaceAll(a, "</emit>", "</emit"), "marca </emit cortada"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    ComponenteDeTeste t;
    // A document already present shows that a refusal leaves the earlier contents of the list
    // alone: the count stays 1, not 0.
    t.orva.NotasFiscais().Add();
    const std::string msg = mensagemDe([&] { t.orva.NotasFiscais().LoadFromString(c.texto); });
    EXPECT_NE(msg.find(c.motivo), std::string::npos) << msg;
    EXPECT_EQ(t.orva.NotasFiscais().Count(), 1) << "nothing of it stays in the list";

    const auto arquivo = t.pasta.write("danificada.xml", c.texto);
    const std::string doArquivo = mensagemDe([&] { t.orva.NotasFiscais().LoadFromFile(arquivo.string()); });
    EXPECT_EQ(doArquivo.rfind("Arquivo " + arquivo.string() + " recusado: ", 0), 0u) << doArquivo;
    EXPECT_NE(doArquivo.find(c.motivo), std::string::npos) << doArquivo;
  }
}

TEST(CarregarTexto, EntidadesDecodificadasUmaVezSo) {
  ComponenteDeTeste t;
  // Decoding once turns &amp;lt; into the four characters &lt; and a second pass would make it a
  // bare sign. The escaped MOLHO must come out as text with angle brackets, not as an element.
  std::string texto =
      replaceAll(assinadas().a, "<xProd>NOTA FISCAL EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL<",
                 "<xProd>FILE &amp;lt; &lt;MOLHO&gt;<");
  texto = replaceAll(texto, "RESTAURANTE EXEMPLO LTDA", "RESTAURANTE &amp;lt; EXEMPLO");
  ASSERT_TRUE(t.orva.NotasFiscais().LoadFromString(texto));
  const TNFe& nfe = t.orva.NotasFiscais().Items(0).NFe();
  EXPECT_EQ(nfe.Det.Items(0).Prod.xProd, "FILE &lt; <MOLHO>");
  EXPECT_EQ(nfe.Emit.xNome, "RESTAURANTE &lt; EXEMPLO");
  EXPECT_EQ(nfe.Det.Count(), 1);
}

TEST(CarregarTexto, TextoForaDoWindows1252ContinuaVerificando) {
  ComponenteDeTeste t;
  NotaFiscal& gerada = novaNFCe(t);
  const std::string xml = replaceAll(gerada.GerarXML(), "RESTAURANTE EXEMPLO LTDA", "RESTAURANTE ŐRSÉG LTDA");
  // The name is replaced in the written text and not in the tree, so the text is signed directly
  // through SSL(); signing the document would sign the tree's name. The letter Ő does not exist in
  // Windows-1252, so a detour through that code page would lose it and spoil the digest.
  const std::string assinado = t.orva.SSL()->Assinar(xml, "NFe", "infNFe");
  const auto arquivo = t.pasta.write("orseg.xml", assinado);

  // This component gets a crypto and an XML library but no certificate setting, which is enough to
  // load and verify.
  TOrvaNFe outro;
  outro.Configuracoes().Geral().setSSLCryptLib(cryOpenSSL);
  outro.Configuracoes().Geral().setSSLXmlSignLib(xsLibXml2);
  ASSERT_TRUE(outro.NotasFiscais().LoadFromFile(arquivo.string()));
  NotaFiscal& nota = outro.NotasFiscais().Items(0);
  EXPECT_NE(nota.XMLOriginal().find("RESTAURANTE ŐRSÉG LTDA"), std::string::npos);
  EXPECT_EQ(nota.NFe().Emit.xNome, "RESTAURANTE ŐRSÉG LTDA");
  EXPECT_TRUE(nota.VerificarAssinatura()) << nota.ErroValidacao();
  EXPECT_TRUE(xmlsecVerifica(nota.XMLOriginal()));
}

TEST(CarregarArquivo, DocumentosDoArquivoLevamSeuNome) {
  ComponenteDeTeste t;
  const auto arquivo = t.pasta.write("lote.xml", assinadas().a + "\n" + assinadas().b);
  ASSERT_TRUE(t.orva.NotasFiscais().LoadFromFile(arquivo.string()));
  ASSERT_EQ(t.orva.NotasFiscais().Count(), 2);
  EXPECT_EQ(t.orva.NotasFiscais().Items(0).NomeArq, arquivo.string());
  EXPECT_EQ(t.orva.NotasFiscais().Items(1).NomeArq, arquivo.string());

  std::istringstream stream(readFile(arquivo));
  // The stream is deliberately left at position 10. Loading must still find both documents, so it
  // may not depend on where the caller stopped reading.
  stream.seekg(10);
  ASSERT_TRUE(t.orva.NotasFiscais().LoadFromStream(stream));
  // Loading adds to the list: two from the file and two from the stream make four. Those from the
  // stream have no file name.
  EXPECT_EQ(t.orva.NotasFiscais().Count(), 4);
  EXPECT_TRUE(t.orva.NotasFiscais().Items(3).NomeArq.empty());
}

// A file of one document, as a stored one is, keeps as the document's text its
// element alone after the UTF-8 declaration, whatever stood around it in the
// file (a byte-order mark, another declaration, blanks, line breaks), and
// that text, signed, is the signed text as well.
TEST(CarregarArquivo, UmDocumentoGuardaSeuElementoDepoisDaDeclaracaoUtf8) {
  // Both expected elements are taken without a declaration; the check below puts the UTF-8 one in
  // front, whichever declaration the file had.
  const std::string nfe = XmlSemDeclaracao(assinadas().a);
  const std::string proc = XmlSemDeclaracao(processada(assinadas().a, assinadas().chaveA));
  struct Caso {
    const char* nome;
    std::string arquivo, elemento;
  };
  const Caso casos[] = {
      {"só o elemento", nfe, nfe},
      {"com quebra de linha no fim", nfe + "\r\n", nfe},
      {"brancos antes", "  \r\n" + nfe, nfe},
      {"com a declaração UTF-8", std::string(kDeclaracaoXmlUtf8) + "\n" + nfe + "\n", nfe},
      {"marca e outra declaração", "\xEF\xBB\xBF<?xml version='1.0' encoding='ISO-8859-1'?>\r\n" + nfe, nfe},
      {"processada", std::string(kDeclaracaoXmlUtf8) + proc, proc},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    ComponenteDeTeste t;
    const auto arquivo = t.pasta.write("uma.xml", c.arquivo);
    ASSERT_TRUE(t.orva.NotasFiscais().LoadFromFile(arquivo.string()));
    ASSERT_EQ(t.orva.NotasFiscais().Count(), 1);
    NotaFiscal& nota = t.orva.NotasFiscais().Items(0);
    EXPECT_TRUE(nota.XMLOriginal() == std::string(kDeclaracaoXmlUtf8) + c.elemento);
    EXPECT_EQ(nota.NumID(), assinadas().chaveA);
    // Compares addresses, not contents, so both accessors must return references to one and the
    // same string.
    EXPECT_EQ(&nota.XMLAssinado(), &nota.XMLOriginal()) << "the signed text is the kept one, not a copy of it";
    EXPECT_TRUE(nota.VerificarAssinatura()) << nota.ErroValidacao();
  }
}

// A stored document of many stretches of text, in Windows-1252 as many are kept, with
// another document after it that cannot be read and a good one after that: the
// big one comes in whole and still verifies, the refused one and the one after
// it are not left in the list.
TEST(CarregarArquivo, DocumentoGrandeEmWindows1252LidoInteiro) {
  ComponenteDeTeste t;
  t.orva.Configuracoes().Arquivos().Salvar = false;
  // Keeps the accents in the text. Without them the file would hold little that differs between
  // Windows-1252 and UTF-8.
  t.orva.Configuracoes().Geral().RetirarAcentos = false;
  NotaFiscal& gerada = novaNFCe(t, 458);
  std::string observacao;
  // Goes on until the text reaches 512 x 1024 = 524288 bytes. Each stretch is numbered with the
  // size so far, so a lost or repeated stretch changes the text, and the closing FIM reveals a cut
  // end.
  while (observacao.size() < (512u << 10))
    observacao += "OBSERVAÇÃO COMPLEMENTAR Nº " + std::to_string(observacao.size()) + "; ";
  observacao += "FIM";
  gerada.NFe().InfAdic.infCpl = observacao;
  gerada.Assinar();
  const std::string assinado = gerada.XMLAssinado();
  const std::string quebrada =
      "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe versao=\"4.00\">"
      "<ide><nNF>1</nNF></ide></infNFe></NFe>";
  // The signed text is converted to Windows-1252 as a whole, after signing. Its digest was made
  // over UTF-8, so the loader has to restore the same UTF-8 text for the signature to hold.
  const auto arquivo = t.pasta.write(
      "grande.xml", utf8ToCodePage(assinado, CodePage::Cp1252) + "\r\n" + quebrada + "\r\n" + assinadas().b + "\r\n");

  TOrvaNFe outro;
  outro.Configuracoes().Geral().setSSLCryptLib(cryOpenSSL);
  outro.Configuracoes().Geral().setSSLXmlSignLib(xsLibXml2);
  const std::string msg = mensagemDe([&] { outro.NotasFiscais().LoadFromFile(arquivo.string()); });
  EXPECT_EQ(msg, "Arquivo " + arquivo.string() +
                     " recusado: Documento 2 do XML não pôde ser lido: Não encontrei o atributo: Id");
  // Reading stops at the second document, so the sound third one does not enter the list, while
  // the first stays.
  ASSERT_EQ(outro.NotasFiscais().Count(), 1);
  NotaFiscal& nota = outro.NotasFiscais().Items(0);
  // Compared whole, not printed: each is half a megabyte.
  EXPECT_TRUE(nota.XMLOriginal() == assinado);
  EXPECT_TRUE(nota.NFe().InfAdic.infCpl == observacao) << nota.NFe().InfAdic.infCpl.size();
  EXPECT_NE(assinado.find("OBSERVAÇÃO COMPLEMENTAR Nº 0;"), std::string::npos);
  EXPECT_EQ(nota.NFe().Det.Count(), gerada.NFe().Det.Count());
  EXPECT_EQ(nota.NumID(), gerada.NumID());
  EXPECT_TRUE(nota.VerificarAssinatura()) << nota.ErroValidacao();
}

// ---------------------------------------------------------------- file names and saving

TEST(NomeDoArquivo, RegrasDePastaENome) {
  ComponenteDeTeste t;
  NotaFiscal& nota = novaNFCe(t);
  // The default name is built from the access key, which the document gets when it is written;
  // before that there is nothing to name the file after.
  EXPECT_EQ(mensagemDe([&] { nota.CalcularNomeArquivoCompleto(); }), "ID Inválido. Impossível Salvar XML");
  nota.GerarXML();
  const std::string chave = nota.NumID();
  ASSERT_EQ(chave.size(), 44u);
  const std::string comPasta = (t.pasta / "outra" / "nome.xml").string();
  // A name that already has a folder wins over the folder argument. A bare name is joined to that
  // argument, trimmed of blanks, and with neither the configured folder and the key are used.
  EXPECT_EQ(nota.CalcularNomeArquivoCompleto(comPasta, "/ignorada"), comPasta);
  EXPECT_EQ(nota.CalcularNomeArquivoCompleto("nome.xml", " /tmp/pasta "),
            std::string("/tmp/pasta") + kSep + "nome.xml");
  EXPECT_EQ(nota.CalcularNomeArquivoCompleto(), (t.pasta / "nfe").string() + kSep + chave + "-nfe.xml");

  // A new key moves the name to the new key's default name in the same folder.
  nota.NomeArq = (t.pasta / "guardadas" / "x.xml").string();
  // The document number is part of the access key, so writing again yields another key. Of the
  // earlier file name the folder alone survives; x.xml is dropped.
  nota.NFe().Ide.nNF = 999;
  nota.GerarXML();
  EXPECT_NE(nota.NumID(), chave);
  EXPECT_EQ(nota.NomeArq, (t.pasta / "guardadas").string() + kSep + nota.NumID() + "-nfe.xml");
}

TEST(GravarLista, NomeDeArquivoSoServeParaUmDocumento) {
  ComponenteDeTeste t;
  novaNFCe(t, 1);
  const std::string destino = (t.pasta / "uma.xml").string();
  EXPECT_TRUE(t.orva.NotasFiscais().GravarXML(destino));
  EXPECT_NE(readFile(destino).find("<nNF>1</nNF>"), std::string::npos);

  novaNFCe(t, 2);
  const std::string varias = (t.pasta / "varias.xml").string();
  EXPECT_EQ(mensagemDe([&] { t.orva.NotasFiscais().GravarXML(varias); }),
            "Não é possível salvar 2 documentos num mesmo arquivo: " + varias);
  // The refusal comes before anything is written, so no file with just one of the two documents is
  // left behind.
  EXPECT_FALSE(fs::exists(varias));

  // Without a name, each document is saved under its own, which is then found in NomeArq.
  EXPECT_TRUE(t.orva.NotasFiscais().GravarXML());
  for (int i = 0; i < 2; ++i) {
    const NotaFiscal& nota = t.orva.NotasFiscais().Items(i);
    EXPECT_EQ(readFile(nota.NomeArq), nota.XMLOriginal());
  }
}

TEST(VerificarLista, ListaVaziaNaoTemAssinatura) {
  ComponenteDeTeste t;
  std::string erros;
  // An empty list is a failure with its own message, not a success for want of anything to verify.
  EXPECT_FALSE(t.orva.NotasFiscais().VerificarAssinatura(erros));
  EXPECT_EQ(erros, "Nenhuma NFe carregada");

  ASSERT_TRUE(t.orva.NotasFiscais().LoadFromString(assinadas().a));
  // The total is changed after signing, so the digest no longer matches. The error must begin with
  // document 457: the intact 456 adds nothing, and the message from the earlier call is gone.
  ASSERT_TRUE(t.orva.NotasFiscais().LoadFromString(replaceAll(assinadas().b, "<vNF>25.50</vNF>", "<vNF>2.50</vNF>")));
  EXPECT_FALSE(t.orva.NotasFiscais().VerificarAssinatura(erros));
  EXPECT_TRUE(startsWith(erros, "Falha na validação da assinatura da nota: 457\r\n")) << erros;
  EXPECT_TRUE(endsWith(erros, "\r\n"));
}

// ---------------------------------------------------------------- e-mail

struct MailDaNota : TOrvaMail {
  int envios = 0;
  // Counts the sendings instead of making them, so the test needs no mail server and can inspect
  // the attachments afterwards.
  void Send() override { ++envios; }
};

class ImpressoraDePDF : public TOrvaNFeDANFEClass {
 public:
  // Records the number of the document it was asked to print, or -1 when handed a null pointer, so
  // the test can tell the two apart.
  void ImprimirDANFEPDF(const TNFe* NFE) override { pdfs.push_back(NFE ? NFE->Ide.nNF : -1); }
  std::vector<int> pdfs;
};

TEST(EmailDaNota, XMLAnexadoEPDFDaImpressoraLigada) {
  ComponenteDeTeste t;
  NotaFiscal& nota = novaNFCe(t, 321);
  nota.GerarXML();
  // With no mail component linked the call throws, before any attachment is made.
  EXPECT_EQ(mensagemDe([&] { nota.EnviarEmail("a@b.com", "NFC-e", "segue"); }), "Componente OrvaMail não associado");

  MailDaNota mail;
  t.orva.MAIL = &mail;
  // Asked for a PDF with no printer linked: the XML goes alone.
  nota.EnviarEmail("a@b.com", "NFC-e", "segue");
  ASSERT_EQ(mail.Anexos.size(), 1u);
  // The attachment is named after the key and takes its content from memory, so the document need
  // not have been saved to a file.
  EXPECT_EQ(mail.Anexos[0].Descricao, nota.NumID() + "-nfe.xml");
  EXPECT_EQ(mail.Anexos[0].Conteudo, nota.XMLOriginal());

  ImpressoraDePDF danfe;
  danfe.SetPathPDF((t.pasta / "pdf").string());
  t.orva.SetDANFE(&danfe);
  nota.EnviarEmail("a@b.com", "NFC-e", "segue", true, {}, {"/tmp/extra.txt"});
  EXPECT_EQ(danfe.pdfs, std::vector<int>{321});
  // Three and not four: the attachments of the first message are cleared before the second. The
  // order is the XML, then the caller's files, then the PDF.
  ASSERT_EQ(mail.Anexos.size(), 3u);
  EXPECT_EQ(mail.Anexos[1].NomeArquivo, "/tmp/extra.txt");
  // The mail takes the PDF by path, so the printer's folder and the key must give exactly the name
  // that is attached.
  EXPECT_EQ(mail.Anexos[2].NomeArquivo, (t.pasta / "pdf").string() + kSep + nota.NumID() + "-nfe.pdf");
  // The first call failed before this object was linked, so two sendings are counted. The
  // component must also be back to idle after them.
  EXPECT_EQ(mail.envios, 2);
  EXPECT_EQ(t.orva.Status(), stIdle);
}

}  // namespace
}  // namespace talvora::fiscal
