// The NF-e of a record: the document built from the record, its customer and
// the company, valid under the authority's schema; then the whole road through
// the real fiscal component to the HTTPS test authority: authorisation with
// the stored XML and the DANFE, print again, cancellation, query, voiding, and
// a record sent again after an answer that never came.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "fiscal/common/chave_acesso.h"
#include "fiscal/common/dfe_exception.h"
#include "fiscal/issue/controller_nota_fiscal_eletronica.h"
#include "platform/errors.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "registry/model_pessoas.h"
#include "tests/fiscal/issue/nfe/nfe_banco.h"
#include "tests/fiscal/services/mensagem_de.h"
#include "tests/fiscal/services/respostas_hostis.h"

namespace talvora::fiscal::teste {
namespace {

using EmissaoNFe = BancoNFe;

std::string validarNoSchema(const std::string& xml) {
  talvora::testing::TempDir dir;
  const auto arquivo = dir.write("nfe.xml", xml);
  const std::string saida = rodarComando("xmllint --noout --nonet --schema '" + std::string(TALVORA_SCHEMA_DIR) +
                                         "/nfe_v4.00.xsd' '" + arquivo.string() + "'");
  return saida.find("validates") != std::string::npos ? "" : saida;
}

size_t ocorrencias(const std::string& texto, const std::string& parte) {
  size_t n = 0;
  for (size_t p = texto.find(parte); p != std::string::npos; p = texto.find(parte, p + 1)) ++n;
  return n;
}

struct CasoNFe {
  const char* nome;
  const char* preparo;  // SQL run before the build, or ""
  const char* procurado;
};

TEST_F(EmissaoNFe, DocumentFollowsTheRecordAndIsValid) {
  const CasoNFe casos[] = {
      {"CFOP 5102 stays in the state", "", "<idDest>1</idDest>"},
      {"CFOP 6102 crosses a state line",
       "update NOTAFISCAL set CFOP = '6102'; update ITEM_NOTA set ITE_NOTA_CFOP = '6102'", "<idDest>2</idDest>"},
      {"an empty CNPJ puts the CPF", "", "<dest><CPF>12345678909</CPF>"},
      {"a CNPJ goes before the CPF", "update CLIENTE set CNPJ = '11444777000161'", "<dest><CNPJ>11444777000161</CNPJ>"},
      {"the observation follows the label directly", "", "Observacoes:ENTREGAR NO BALCAO</infCpl>"},
      {"an empty observation ends with the label", "update NOTAFISCAL set OBSERVACOES = ''", "Observacoes:</infCpl>"},
      {"the company's regime is not asked", "", "<CRT>1</CRT>"},
      {"the total is the items' sum", "", "<vProd>14.75</vProd>"},
      {"a product without a barcode goes without GTIN", "",
       "<cProd>7</cProd><cEAN>SEM GTIN</cEAN><xProd>SUCO</xProd>"},
      {"a product's GTIN goes with it, for sale and tax",
       "update PRODUTO set PROD_BARRAS = '7891234567895', PROD_TIPO_BARRAS = 0 where PROD_ID = 8",
       "<cEAN>7891234567895</cEAN><xProd>AGUA</xProd>"},
      {"a barcode whose check digit is wrong is no GTIN",
       "update PRODUTO set PROD_BARRAS = '7891234567890', PROD_TIPO_BARRAS = 0 where PROD_ID = 8",
       "<cProd>8</cProd><cEAN>SEM GTIN</cEAN>"},
      {"a cash note's payment is 99 described by its form", "",
       "<detPag><indPag>0</indPag><tPag>99</tPag><xPag>A vista</xPag><vPag>"},
      {"a note on credit says so", "update NOTAFISCAL set IND_FORMAPAGTO = 1",
       "<detPag><indPag>1</indPag><tPag>99</tPag><xPag>A prazo</xPag><vPag>"},
      {"other terms have no indicator", "update NOTAFISCAL set IND_FORMAPAGTO = 2",
       "<detPag><tPag>99</tPag><xPag>Outras</xPag><vPag>"},
  };
  for (const CasoNFe& caso : casos) {
    SCOPED_TRACE(caso.nome);
    for (const std::string& sql : split(caso.preparo, ';'))
      if (!trim(sql).empty()) executar(sql);
    TModelNotaFiscalEletonica nota(1);
    TControllerOrva c;
    c.createNFe(nullptr, nota);
    NotaFiscal& nf = c.OrvaNFe1->NotasFiscais().Items(0);
    const std::string xml = nf.XML();
    EXPECT_NE(xml.find(caso.procurado), std::string::npos) << xml;
    // CSOSN 500 of the first item, 102 of the second: both go out as 102.
    EXPECT_EQ(ocorrencias(xml, "<ICMSSN102><orig>0</orig><CSOSN>102</CSOSN></ICMSSN102>"), 2u) << xml;
    EXPECT_EQ(ocorrencias(xml, "<indPag>"), ocorrencias(xml, "<detPag><indPag>"))
        << "layout 4.00 has no indPag in ide, only in detPag";
    // The item's codes agree, and the note meets the authorities' rules.
    EXPECT_EQ(ocorrencias(xml, "<cEANTrib>SEM GTIN</cEANTrib>"), ocorrencias(xml, "<cEAN>SEM GTIN</cEAN>")) << xml;
    const RecusaDeRegra recusa = recusaPelasRegras(xml);
    EXPECT_EQ(recusa.cStat, 0) << recusa.motivo;
    c.OrvaNFe1->NotasFiscais().Assinar();
    EXPECT_NO_THROW(nf.Validar());
    EXPECT_EQ(validarNoSchema(nf.XMLAssinado()), "");
    executar("update NOTAFISCAL set CFOP = '5102', OBSERVACOES = 'ENTREGAR NO BALCAO', IND_FORMAPAGTO = 0");
    executar("update PRODUTO set PROD_BARRAS = '' where PROD_ID = 8");
    executar("update ITEM_NOTA set ITE_NOTA_CFOP = '5102'");
    executar("update CLIENTE set CNPJ = ''");
  }

  TModelNotaFiscalEletonica nota(1);
  TControllerOrva c;
  c.createNFe(nullptr, nota);
  const TNFe& nfe = c.OrvaNFe1->NotasFiscais().Items(0).NFe();
  EXPECT_EQ(nfe.InfAdic.infCpl,
            "I-DOCUMENTO EMITIDO POR ME OU EPP OPTANTE PELO SIMPLES NACIONAL.\rII-NÃO GERA DIREITO A CRÉDITO FISCAL "
            "DE ICMS, DE ISS E DE IPI.\rObservações:ENTREGAR NO BALCAO");
  EXPECT_EQ(nfe.Ide.nNF, 42);
  EXPECT_EQ(nfe.Ide.tpAmb, taHomologacao);
  EXPECT_EQ(nfe.Det.Items(0).Prod.CEST, "0300100");

  // A customer CEP that is no number stops the build.
  executar("update CLIENTE set CEP = '0131A100'");
  TModelNotaFiscalEletonica torta(1);
  TControllerOrva outro;
  EXPECT_ANY_THROW(outro.createNFe(nullptr, torta));
}

std::string assinaturaNFeConfere(const std::filesystem::path& arquivo) {
  const std::string saida =
      rodarComando("xmlsec1 --verify --trusted-pem '" + (talvora::testing::certificadosDeTeste() / "ca.pem").string() +
                   "' --id-attr:Id '" + kNs + ":infNFe' '" + arquivo.string() + "'");
  return saida.find("OK") != std::string::npos ? "" : saida;
}

TEST_F(EmissaoNFe, AuthorisedRecordIsStoredPrintedAndPrintsAgain) {
  autorizarProximo();
  TControllerOrva c;
  ASSERT_TRUE(enviarRegistro(c));
  const std::string chave = chaveEnviada_;
  ASSERT_EQ(chave.size(), 44u);
  EXPECT_EQ(chave.substr(2, 4), "2603");
  // A batch of one asks for the synchronous answer, which settles it: no receipt, no poll.
  EXPECT_EQ(textoEntre(loteEnviado_, "indSinc"), "1");
  EXPECT_EQ(coluna("NFE_STATUS || ':' || NFE_CHAVE || ':' || NFE_PROTOCOLO || ':' || NFE_RECIBO || ':' || DTSAIDA"),
            "100:" + chave + ":13526000000000001::2026-03-04");
  EXPECT_EQ(coluna("NFE_RETORNO_SEFAZ"), "Autorizado o uso da NF-e");

  const std::filesystem::path xml = pasta_ / "nfe" / "NFe" / "202603" / (chave + "-nfe.xml");
  EXPECT_EQ(c.arquivoNFe(chave), xml.string());
  ASSERT_TRUE(std::filesystem::exists(xml));
  EXPECT_EQ(assinaturaNFeConfere(xml), "");
  // Issued on the record's day at the time of the build, and leaving now.
  const std::string armazenado = talvora::testing::readFile(xml);
  EXPECT_NE(armazenado.find("<dhEmi>2026-03-04T10:20:30-03:00</dhEmi>"), std::string::npos);
  EXPECT_NE(armazenado.find("<dhSaiEnt>2026-03-04T10:20:30-03:00</dhSaiEnt>"), std::string::npos);
  const std::filesystem::path pdf = talvoraPath("ArquivosXML/PDF") / (chave + "-nfe.pdf");
  ASSERT_TRUE(std::filesystem::exists(pdf));
  std::string agrupada;
  for (size_t i = 0; i < 44; i += 4) agrupada += (i ? " " : "") + chave.substr(i, 4);
  EXPECT_NE(rodarComando("pdftotext -layout '" + pdf.string() + "' -").find(agrupada), std::string::npos);
  ASSERT_EQ(spooler_->trabalhos.size(), 1u);
  EXPECT_NE(spooler_->trabalhos[0].find("ESCRITORIO:"), std::string::npos);
  EXPECT_NE(spooler_->trabalhos[0].find("|10:20:30|"), std::string::npos) << "HORA DA SAÍDA";

  std::filesystem::remove(pdf);
  TControllerOrva impressao;
  EXPECT_TRUE(impressao.imprimirNFe(nullptr, chave));
  ASSERT_EQ(spooler_->trabalhos.size(), 2u);
  EXPECT_NE(spooler_->trabalhos[1].find("|10:20:30|"), std::string::npos) << "HORA DA SAÍDA from the stored XML";
  EXPECT_TRUE(std::filesystem::exists(pdf));
  // Without its stored XML nothing prints, and the user is told which file
  // is missing; the list screen's print ends there.
  const std::string semXml = "35260311222333000181550010000009991000009990";
  size_t avisos = avisos_.size();
  EXPECT_FALSE(impressao.imprimirNFe(nullptr, semXml));
  ASSERT_EQ(avisos_.size(), avisos + 1);
  EXPECT_NE(avisos_.back().find(impressao.arquivoNFe(semXml) + "; a DANFE não foi impressa."), std::string::npos)
      << avisos_.back();
  EXPECT_FALSE(impressao.imprimirNFe(nullptr, "123"));
  ASSERT_EQ(avisos_.size(), avisos + 2);
  EXPECT_NE(avisos_.back().find("\"123\" não é uma chave de acesso"), std::string::npos) << avisos_.back();
  std::filesystem::rename(xml, xml.string() + ".movido");
  TControllerNotaFiscalEletronica tela(nullptr, nullptr);
  EXPECT_THROW(tela.imprimirNFe(chave), EAbort);
  ASSERT_EQ(avisos_.size(), avisos + 3);
  EXPECT_NE(avisos_.back().find("não foi encontrado: " + xml.string()), std::string::npos) << avisos_.back();
  std::filesystem::rename(xml.string() + ".movido", xml);
  EXPECT_EQ(spooler_->trabalhos.size(), 2u);

  // A stored file cut short, or broken inside, is no NF-e to print: the print
  // stops naming the file and what is wrong, and nothing reaches the printer.
  const std::string inteiro = talvora::testing::readFile(xml);
  const std::string quebrados[] = {inteiro.substr(0, inteiro.size() / 2),
                                   replaceAll(inteiro, "</total>", "</totais>"),
                                   inteiro.substr(0, inteiro.rfind("</nfeProc>"))};
  for (const std::string& quebrado : quebrados) {
    std::ofstream(xml, std::ios::binary | std::ios::trunc) << quebrado;
    const std::string erro = talvora::testing::mensagemDe([&] { impressao.imprimirNFe(nullptr, chave); });
    EXPECT_NE(erro.find(xml.string()), std::string::npos) << erro;
    EXPECT_NE(erro.find("incompleto"), std::string::npos) << erro;
  }
  EXPECT_EQ(spooler_->trabalhos.size(), 2u);
}

struct CasoCancelamentoNFe {
  int lote;
  int evento;
  const char* status;  // what NFE_STATUS holds after; "" when the call raises
};

TEST_F(EmissaoNFe, CancellationFollowsTheEventsOwnAnswer) {
  autorizarProximo();
  TControllerOrva envio;
  ASSERT_TRUE(enviarRegistro(envio));
  const std::string chave = chaveEnviada_;
  const CasoCancelamentoNFe casos[] = {{128, 501, "100"}, {215, 0, ""}, {128, 135, "135"}, {128, 155, "155"}};
  for (const CasoCancelamentoNFe& caso : casos) {
    SCOPED_TRACE(std::to_string(caso.lote) + "/" + std::to_string(caso.evento));
    executar("update NOTAFISCAL set NFE_STATUS = 100, NFE_RETORNO_SEFAZ = 'Autorizado o uso da NF-e'");
    autoridade_.fila("/eve", [&](const RequisicaoRecebida&) {
      std::string r = "<retEnvEvento xmlns=\"" + kNs +
                      "\" versao=\"1.00\"><idLote>1</idLote><tpAmb>2</tpAmb>"
                      "<verAplic>SP_EVENTOS_PL_100</verAplic><cOrgao>35</cOrgao><cStat>" +
                      std::to_string(caso.lote) + "</cStat><xMotivo>" +
                      (caso.lote == 128 ? "Lote de Evento Processado" : "Rejeicao: CNPJ do emitente invalido") +
                      "</xMotivo>";
      if (caso.lote == 128)
        r += "<retEvento versao=\"1.00\"><infEvento><tpAmb>2</tpAmb><verAplic>SP_EVENTOS_PL_100</verAplic>"
             "<cOrgao>35</cOrgao><cStat>" +
             std::to_string(caso.evento) + "</cStat><xMotivo>" +
             (caso.evento == 501 ? "Rejeicao: Prazo de cancelamento superior ao previsto"
                                 : "Evento registrado e vinculado a NF-e") +
             "</xMotivo><chNFe>" + chave +
             "</chNFe><tpEvento>110111</tpEvento><xEvento>Cancelamento</xEvento>"
             "<nSeqEvento>1</nSeqEvento><dhRegEvento>" +
             kDhRecbto + "</dhRegEvento><nProt>13526000000000002</nProt></infEvento></retEvento>";
      return r + "</retEnvEvento>";
    });
    TModelNotaFiscalEletonica nota(1);
    TControllerOrva c;
    const size_t avisos = avisos_.size();
    if (!*caso.status) {
      EXPECT_ANY_THROW(c.cancelamentoNFe(nullptr, nota));
      EXPECT_EQ(coluna("NFE_STATUS || ':' || NFE_RETORNO_SEFAZ"), "100:Autorizado o uso da NF-e");
      continue;
    }
    const bool cancelada = c.cancelamentoNFe(nullptr, nota);
    EXPECT_EQ(cancelada, caso.evento != 501);
    EXPECT_EQ(coluna("NFE_STATUS || ':' || NFE_CHAVE || ':' || NFE_PROTOCOLO"),
              std::string(caso.status) + ":" + chave + ":13526000000000001");
    if (!cancelada) {
      ASSERT_EQ(avisos_.size(), avisos + 1);
      EXPECT_NE(avisos_.back().find("Prazo de cancelamento"), std::string::npos) << avisos_.back();
    } else {
      EXPECT_EQ(coluna("NFE_RETORNO_SEFAZ"), "Evento registrado e vinculado a NF-e");
    }
  }
  EXPECT_FALSE(arquivos("-procEventoNFe.xml").empty());
  const auto pedidos = servidor_.requisicoes();
  const auto evento = std::find_if(pedidos.begin(), pedidos.end(), [](const auto& r) { return r.alvo == "/eve"; });
  ASSERT_NE(evento, pedidos.end());
  EXPECT_NE(evento->corpo.find("<xJust>Cancelamento por erro de digitacao.</xJust>"), std::string::npos);
  EXPECT_NE(evento->corpo.find("<nProt>13526000000000001</nProt>"), std::string::npos);
}

// An NF-e issued in homologation is consulted and cancelled there, at that
// environment's address, after the settings moved to production: the
// authority of each address refuses (252) a tpAmb of the other.
TEST_F(EmissaoNFe, ConsultationAndCancellationGoInTheDocumentsOwnEnvironment) {
  autorizarProximo();
  {
    TControllerOrva envio;
    ASSERT_TRUE(enviarRegistro(envio));
  }
  const std::string chave = chaveEnviada_;
  const std::string porta = servidor_.url("").substr(std::string("https://127.0.0.1:").size());
  const std::string producao = "127.0.0.1:" + porta, homologacao = "localhost:" + porta;
  autoridade_.ambienteDoEndereco(producao, "1");
  autoridade_.ambienteDoEndereco(homologacao, "2");
  const TAjusteOrva comum = SetAjusteOrva(nullptr);
  SetAjusteOrva([&](TOrvaNFe& orva) {
    comum(orva);
    std::string params;
    for (const auto& [secao, host] : {std::pair{"[NFe_SP_H]", homologacao}, std::pair{"[NFe_SP_P]", producao}})
      params += std::string(secao) + "\nNfeConsultaProtocolo_4.00=https://" + host +
                "/sit\nRecepcaoEvento_1.00=https://" + host + "/eve\n";
    orva.Configuracoes().WebServices().setParams(params);
  });
  executar("update CONFIGNFE set NFE_AMBIENTE = 0");
  std::vector<std::string> pedidos;
  servidor_.responderCom([&](const RequisicaoRecebida& r) {
    pedidos.push_back(r.alvo + "@" + r.cabecalho("Host") + ":" +
                      entre(documentoDoPedido(r.corpo), "<tpAmb>", "</tpAmb>"));
    return responder(r);
  });

  consultaAutorizada();
  {
    TModelNotaFiscalEletonica nota(1);
    TControllerOrva c;
    c.consultarNFe(nullptr, nota);
  }
  EXPECT_EQ(coluna("NFE_STATUS || ':' || NFE_PROTOCOLO"), "100:13526000000000001");
  autoridade_.fila("/eve", [&](const RequisicaoRecebida&) {
    return retEnvEventoCancelamento(chave);
  });
  {
    TModelNotaFiscalEletonica nota(1);
    TControllerOrva c;
    EXPECT_TRUE(c.cancelamentoNFe(nullptr, nota));
  }
  EXPECT_EQ(coluna("NFE_STATUS"), "135");
  EXPECT_EQ(pedidos, (std::vector<std::string>{"/sit@" + homologacao + ":2", "/eve@" + homologacao + ":2"}));
  EXPECT_EQ(autoridade_.problemas(), std::vector<std::string>{});
}

TEST_F(EmissaoNFe, LongReasonQueryAndVoidingAreStored) {
  // A reason longer than its column costs neither the key nor the status.
  const std::string longo = "Autorizado o uso da NF-e " + std::string(175, 'y');
  autoridade_.fila("/aut", [longo](const RequisicaoRecebida& r) {
    return retEnviNFe(104,
                      replaceAll(protocolo(chaveDoPedido(r), digestDoPedido(r)), "Autorizado o uso da NF-e", longo));
  });
  TControllerOrva c;
  ASSERT_TRUE(enviarRegistro(c));
  EXPECT_EQ(coluna("NFE_STATUS || ':' || NFE_CHAVE"), "100:" + chaveEnviada_);
  EXPECT_EQ(coluna("NFE_RETORNO_SEFAZ"), longo.substr(0, 150));

  relogio_.reset();  // one fixed clock at a time
  relogio_ = std::make_unique<FixedClock>(EncodeDateTime(2026, 4, 1, 9, 0, 0));
  consultaAutorizada(digestEnviado_);
  TModelNotaFiscalEletonica nota(1);
  TControllerOrva consulta;
  consulta.consultarNFe(nullptr, nota);
  EXPECT_EQ(coluna("NFE_STATUS || ':' || NFE_PROTOCOLO || ':' || NFE_RETORNO_SEFAZ || ':' || DTSAIDA"),
            "100:13526000000000001:Autorizado o uso da NF-e:2026-03-04");

  relogio_.reset();
  relogio_ = std::make_unique<FixedClock>(EncodeDateTime(2019, 5, 6, 9, 0, 0));
  autoridade_.fila("/inu", [](const RequisicaoRecebida&) {
    return "<retInutNFe xmlns=\"" + kNs +
           "\" versao=\"4.00\"><infInut><tpAmb>2</tpAmb><verAplic>SP_NFE_PL_009_V4"
           "</verAplic><cStat>102</cStat><xMotivo>Inutilizacao de numero homologado</xMotivo><cUF>35</cUF>"
           "<ano>19</ano><CNPJ>11222333000181</CNPJ><mod>55</mod><serie>1</serie><nNFIni>42</nNFIni><nNFFin>42"
           "</nNFFin><dhRecbto>2019-05-06T09:00:01-03:00</dhRecbto><nProt>135190000000077</nProt></infInut>"
           "</retInutNFe>";
  });
  // Only a number no document of which was authorised is voided: here, one
  // whose document the authority refused.
  executar("update NOTAFISCAL set NFE_STATUS = 539, NFE_PROTOCOLO = ''");
  autoridade_.esquecer(chaveEnviada_);
  TModelNotaFiscalEletonica inutilizar(1);
  TControllerOrva inutilizacao;
  inutilizacao.inutilizacaoNFe(nullptr, inutilizar);
  EXPECT_EQ(coluna("NFE_STATUS || ':[' || NFE_CHAVE || ']:' || NFE_PROTOCOLO || ':[' || NFE_RECIBO || ']:' || "
                   "NFE_RETORNO_SEFAZ || ':' || DTSAIDA"),
            "102:[]:135190000000077:[]:Inutilização da NFe:2019-05-06");
  const auto pedidos = servidor_.requisicoes();
  ASSERT_FALSE(pedidos.empty());
  EXPECT_EQ(pedidos.back().alvo, "/inu");
  EXPECT_NE(pedidos.back().corpo.find("<ano>19</ano><CNPJ>11222333000181</CNPJ><mod>55</mod><serie>1</serie>"
                                      "<nNFIni>42</nNFIni><nNFFin>42</nNFFin>"),
            std::string::npos)
      << pedidos.back().corpo;
}

std::string retConsSitNaoConsta(const std::string& chave) {
  return "<retConsSitNFe xmlns=\"" + kNs +
         "\" versao=\"4.00\"><tpAmb>2</tpAmb><verAplic>SP_NFE_PL_009_V4</verAplic><cStat>217</cStat><xMotivo>"
         "Rejeicao: NF-e nao consta na base de dados da SEFAZ</xMotivo><cUF>35</cUF><dhRecbto>" +
         kDhRecbto + "</dhRecbto><chNFe>" + chave + "</chNFe></retConsSitNFe>";
}

std::string retInutNFe(int cStat, const std::string& xMotivo) {
  return "<retInutNFe xmlns=\"" + kNs + "\" versao=\"4.00\"><infInut><tpAmb>2</tpAmb><verAplic>SP_NFE_PL_009_V4"
         "</verAplic><cStat>" + std::to_string(cStat) + "</cStat><xMotivo>" + xMotivo +
         "</xMotivo><cUF>35</cUF><ano>26</ano><CNPJ>11222333000181</CNPJ><mod>55</mod><serie>1</serie><nNFIni>42"
         "</nNFIni><nNFFin>42</nNFFin><dhRecbto>2026-03-04T10:20:31-03:00</dhRecbto>" +
         (cStat == 102 ? "<nProt>135260000000077</nProt>" : "") + "</infInut></retInutNFe>";
}

struct CasoInutilizacaoSemResposta {
  const char* nome;
  bool copiaGuardada;   // the services still keep the copy sent
  int situacao;         // the consultation's cStat; 0: its connection drops
  int inutilizacao;     // the voiding's cStat; 0: not asked for
  bool falha;           // the call raises
  const char* registro; // NFE_STATUS:[NFE_CHAVE]:NFE_PROTOCOLO afterwards; "chave" stands for the key sent
  const char* aviso;    // part of the warning given, or ""
};

// The record went out and its answer was lost: the authority may have
// authorised it. Its key is consulted before the number is voided; an
// authorisation found is stored and refuses the voiding, and the key is
// cleared only once the authority homologates the voiding.
TEST_F(EmissaoNFe, AVoidingAsksFirstAboutASendLeftWithoutAnswer) {
  const CasoInutilizacaoSemResposta casos[] = {
      {"authorised meanwhile", true, 100, 0, false, "100:[chave]:13526000000000001",
       "está autorizada (100): o número de uma NF-e autorizada não pode ser inutilizado"},
      {"authorised, the copy sent gone", false, 100, 0, false, "100:[chave]:13526000000000001",
       "está autorizada (100)"},
      {"never received", true, 217, 102, false, "102:[]:135260000000077", ""},
      {"never received, the voiding refused", true, 217, 241, true, "1:[chave]:", ""},
      {"the consultation's answer lost too", true, 0, 0, true, "1:[chave]:", ""},
  };
  for (const CasoInutilizacaoSemResposta& caso : casos) {
    SCOPED_TRACE(caso.nome);
    std::filesystem::remove_all(pasta_ / "logs");
    std::filesystem::remove_all(pasta_ / "nfe");
    executar("update NOTAFISCAL set NFE_STATUS = 0, NFE_CHAVE = '', NFE_PROTOCOLO = '', NFE_RECIBO = ''");
    derrubarProximaAutorizacao_ = true;
    {
      TControllerOrva envio;
      EXPECT_ANY_THROW(enviarRegistro(envio));
    }
    const std::string chave = chaveEnviada_;
    const std::filesystem::path copia = pasta_ / "logs" / "EnvioPendente" / (chave + "-nfe.xml");
    ASSERT_EQ(coluna("NFE_STATUS || ':' || NFE_CHAVE"), "1:" + chave);
    ASSERT_TRUE(std::filesystem::exists(copia));
    if (!caso.copiaGuardada) std::filesystem::remove(copia);

    if (caso.situacao == 0) {
      servidor_.responderCom([this](const RequisicaoRecebida& r) {
        if (r.alvo == "/sit") return RespostaTeste{.modo = RespostaTeste::Derrubar};
        return responder(r);
      });
    } else if (caso.situacao == 217) {
      autoridade_.fila("/sit", [chave](const RequisicaoRecebida&) { return retConsSitNaoConsta(chave); });
    } else {
      consultaAutorizada(digestEnviado_);
    }
    if (caso.inutilizacao)
      autoridade_.fila("/inu", [cStat = caso.inutilizacao](const RequisicaoRecebida&) {
        return retInutNFe(cStat, cStat == 102 ? "Inutilizacao de numero homologado"
                                              : "Rejeicao: Numero da faixa ja utilizado");
      });
    const size_t pedidos = servidor_.quantidade(), avisos = avisos_.size();
    TModelNotaFiscalEletonica nota(1);
    TControllerOrva c;
    if (caso.falha)
      EXPECT_ANY_THROW(c.inutilizacaoNFe(nullptr, nota));
    else
      EXPECT_NO_THROW(c.inutilizacaoNFe(nullptr, nota));
    servidor_.responderCom([this](const RequisicaoRecebida& r) { return responder(r); });

    EXPECT_EQ(coluna("NFE_STATUS || ':[' || NFE_CHAVE || ']:' || NFE_PROTOCOLO"),
              replaceAll(caso.registro, "chave", chave));
    std::vector<std::string> alvos;
    const auto todos = servidor_.requisicoes();
    for (size_t i = pedidos; i < todos.size(); ++i) alvos.push_back(todos[i].alvo);
    std::vector<std::string> esperados{"/sit"};
    if (caso.inutilizacao) esperados.push_back("/inu");
    EXPECT_EQ(alvos, esperados) << "the key is asked about first, and only a key unknown is voided";
    if (*caso.aviso) {
      ASSERT_EQ(avisos_.size(), avisos + 1);
      EXPECT_NE(avisos_.back().find(caso.aviso), std::string::npos) << avisos_.back();
      EXPECT_NE(avisos_.back().find("nº 42"), std::string::npos) << avisos_.back();
    }
    // Settled, the copy kept goes; unsettled, it stays for the next try.
    EXPECT_EQ(std::filesystem::exists(copia), caso.copiaGuardada && caso.falha);
    if (caso.situacao == 100 && caso.copiaGuardada) {
      const std::filesystem::path xml = pasta_ / "nfe" / "NFe" / "202603" / (chave + "-nfe.xml");
      ASSERT_TRUE(std::filesystem::exists(xml));
      const std::string armazenado = talvora::testing::readFile(xml);
      EXPECT_NE(armazenado.find("<nProt>13526000000000001</nProt>"), std::string::npos) << armazenado;
    }
  }
  EXPECT_EQ(autoridade_.problemas(), std::vector<std::string>{});
}

TEST_F(EmissaoNFe, RecordSentBeforeIsAskedAboutBeforeItGoesAgain) {
  const auto perderResposta = [this] {
    derrubarProximaAutorizacao_ = true;
    TControllerOrva c;
    EXPECT_ANY_THROW(enviarRegistro(c));
  };
  const auto reenviar = [this] {
    relogio_.reset();  // a copy built now would differ from the one sent
    relogio_ = std::make_unique<FixedClock>(EncodeDateTime(2026, 3, 4, 10, 45, 0));
    TControllerOrva c;
    return enviarRegistro(c);
  };

  // A document the schema refuses goes nowhere and leaves no copy behind.
  executar("update ITEM_NOTA set ITE_NOTA_NCM = '123'");
  {
    TControllerOrva c;
    EXPECT_ANY_THROW(enviarRegistro(c));
  }
  EXPECT_EQ(autorizacoes_, 0);
  EXPECT_TRUE(arquivos("").empty());
  executar("update ITEM_NOTA set ITE_NOTA_NCM = '21069090'");

  // The answer never comes: the key is kept on the record and the signed copy
  // sent is kept by the services until an answer settles it.
  perderResposta();
  const std::string chave = chaveEnviada_, digest = digestEnviado_;
  const std::filesystem::path copia = pasta_ / "logs" / "EnvioPendente" / (chave + "-nfe.xml");
  EXPECT_EQ(coluna("NFE_STATUS || ':' || NFE_CHAVE"), "1:" + chave);
  EXPECT_TRUE(std::filesystem::exists(copia));

  // Unknown to the authority (217): the copy that went before goes again as it
  // was signed, since the authority may still be processing it; a correction
  // made to the record in between waits for a new document.
  autoridade_.fila("/sit", [chave](const RequisicaoRecebida&) {
    return "<retConsSitNFe xmlns=\"" + kNs +
           "\" versao=\"4.00\"><tpAmb>2</tpAmb><verAplic>SP_NFE_PL_009_V4"
           "</verAplic><cStat>217</cStat><xMotivo>Rejeicao: NF-e nao consta na base de dados da SEFAZ</xMotivo>"
           "<cUF>35</cUF><dhRecbto>" +
           kDhRecbto + "</dhRecbto><chNFe>" + chave + "</chNFe></retConsSitNFe>";
  });
  executar("update NOTAFISCAL set OBSERVACOES = 'ENTREGAR NA DOCA 2'");
  autorizarProximo();
  EXPECT_TRUE(reenviar());
  EXPECT_EQ(autorizacoes_, 2);
  EXPECT_EQ(digestEnviado_, digest);
  EXPECT_EQ(chaveEnviada_, chave);
  EXPECT_EQ(coluna("NFE_STATUS || ':' || OBSERVACOES"), "100:ENTREGAR NO BALCAO") << "the record is what went";
  EXPECT_FALSE(std::filesystem::exists(copia));

  // Authorised although its answer was lost: sent again, the record only asks,
  // and the copy sent is stored with its protocol and printed.
  executar("update NOTAFISCAL set NFE_STATUS = 0, NFE_CHAVE = '', NFE_PROTOCOLO = ''");
  std::filesystem::remove_all(pasta_ / "nfe");
  perderResposta();
  const std::string digestPerdido = digestEnviado_;
  consultaAutorizada(digestPerdido);
  EXPECT_TRUE(reenviar());
  EXPECT_EQ(autorizacoes_, 3);
  EXPECT_EQ(coluna("NFE_STATUS || ':' || NFE_CHAVE || ':' || NFE_PROTOCOLO"), "100:" + chave + ":13526000000000001");
  EXPECT_FALSE(std::filesystem::exists(copia));
  const std::string armazenado = talvora::testing::readFile(pasta_ / "nfe" / "NFe" / "202603" / (chave + "-nfe.xml"));
  EXPECT_NE(armazenado.find("<DigestValue>" + digestPerdido + "</DigestValue>"), std::string::npos);
  EXPECT_NE(armazenado.find("<nProt>13526000000000001</nProt>"), std::string::npos);
  TControllerOrva impressao;
  EXPECT_TRUE(impressao.imprimirNFe(nullptr, chave));

  // A duplicate answered to a send ends with the consultation of the key.
  executar("update NOTAFISCAL set NFE_STATUS = 0, NFE_CHAVE = '', NFE_PROTOCOLO = ''");
  autorizarProximo(204);
  consultaAutorizada();
  EXPECT_TRUE(reenviar());
  EXPECT_EQ(autorizacoes_, 4);
  EXPECT_EQ(coluna("NFE_STATUS || ':' || NFE_CHAVE || ':' || NFE_PROTOCOLO || ':' || NFE_RETORNO_SEFAZ"),
            "100:" + chave + ":13526000000000001:Autorizado o uso da NF-e");
  EXPECT_FALSE(std::filesystem::exists(copia));

  // An authorisation granted late is stored and treated as granted.
  executar("update NOTAFISCAL set NFE_STATUS = 0, NFE_CHAVE = '', NFE_PROTOCOLO = ''");
  std::filesystem::remove_all(talvoraPath("ArquivosXML/PDF"));
  autorizarProximo(150);
  EXPECT_TRUE(reenviar());
  EXPECT_EQ(coluna("NFE_STATUS || ':' || NFE_PROTOCOLO"), "150:13526000000000001");
  EXPECT_TRUE(std::filesystem::exists(talvoraPath("ArquivosXML/PDF") / (chave + "-nfe.pdf")));
}

// An answer that is not this document's (another key, another namespace or
// none, its status or protocol twice, a reason or protocol over its length)
// is no answer: the record keeps its own key, awaiting, with nothing of the
// answer stored, the user reads that the authority did not answer, and the
// next "Transmitir (NFe)" consults the key. The control is authorised.
TEST_F(EmissaoNFe, AnAnswerThatIsNotThisDocumentsLeavesTheRecordAwaiting) {
  for (const RespostaHostil& caso : respostasAlheias()) {
    SCOPED_TRACE(caso.nome);
    const bool controle = std::string(caso.nome) == "controle";
    executar("update NOTAFISCAL set NFE_STATUS = 0, NFE_CHAVE = '', NFE_PROTOCOLO = '', NFE_RETORNO_SEFAZ = ''");
    std::filesystem::remove_all(pasta_ / "nfe");
    servidor_.responderCom([&](const RequisicaoRecebida& r) {
      RespostaTeste resposta = responder(r);
      if (r.alvo == "/aut") resposta.corpo = caso.alterar(resposta.corpo);
      return resposta;
    });
    autorizarProximo();
    std::string erro;
    bool enviada = false;
    try {
      TControllerOrva c;
      enviada = enviarRegistro(c);
    } catch (const std::exception& e) {
      erro = e.what();
    }
    servidor_.responderCom([this](const RequisicaoRecebida& r) { return responder(r); });
    if (controle) {
      EXPECT_TRUE(enviada) << erro;
      EXPECT_EQ(coluna("NFE_STATUS || ':' || NFE_CHAVE || ':' || NFE_PROTOCOLO"),
                "100:" + chaveEnviada_ + ":" + kProtocolo);
      continue;
    }
    EXPECT_EQ(erro.rfind("A SEFAZ não respondeu a este pedido: o servidor 127.0.0.1 devolveu ", 0), 0u) << erro;
    EXPECT_NE(erro.find("\nA NF-e nº 42 fica aguardando a resposta: \"Transmitir (NFe)\" de novo consulta a SEFAZ "
                        "antes de enviá-la."),
              std::string::npos)
        << erro;
    EXPECT_EQ(erro.find('<'), std::string::npos) << erro;
    EXPECT_EQ(coluna("NFE_STATUS || ':' || NFE_CHAVE || ':' || coalesce(NFE_PROTOCOLO, '')"),
              std::to_string(kNFeAguardandoResposta) + ":" + chaveEnviada_ + ":");
    for (const auto& arquivo : arquivos("-nfe.xml"))
      EXPECT_EQ(arquivo.parent_path().filename(), "EnvioPendente") << "only the copy sent is kept";

    // The next send asks about the key, and the authority's own answer settles it.
    const int enviadas = autorizacoes_;
    consultaAutorizada();
    TControllerOrva c;
    EXPECT_TRUE(enviarRegistro(c));
    EXPECT_EQ(autorizacoes_, enviadas) << "asked for, not sent again";
    EXPECT_EQ(coluna("NFE_STATUS || ':' || NFE_PROTOCOLO"), "100:" + kProtocolo);
  }
  EXPECT_EQ(autoridade_.problemas(), std::vector<std::string>{});
}

// The record stores its key and "awaiting the answer", committed, before the
// document leaves; a record another station changed meanwhile sends nothing.
// Awaiting, it is not opened for a change, nor saved changed from a form
// opened before, nor cancelled. Sent again, it is adopted as the authority
// holds it: the record becomes the authorised document, its items and
// totals, whatever was written into it since.
TEST_F(EmissaoNFe, ARecordWhoseAnswerWasLostIsNotChangedAndIsAdoptedAsAuthorised) {
  const std::string registro =
      "select NFE_STATUS || ':' || cast(TOTAIS_NOTA * 100 as integer) || ':' || OBSERVACOES || ':' || (select "
      "list(ITE_PROD_NOME || '=' || cast(ITE_NOTA_TOTAL * 100 as integer), ',') from (select * from ITEM_NOTA "
      "where ITE_NOTA_FK = 42 order by ITE_NOTA_ID)) from NOTAFISCAL where ID = 1";
  {
    // Taken by another station between reading and sending: nothing leaves.
    TModelNotaFiscalEletonica nota(1);
    TControllerOrva c;
    c.createNFe(nullptr, nota);
    executar("update NOTAFISCAL set NFE_STATUS = 105, NFE_RECIBO = '" + kRecibo + "'");
    std::string erro;
    try {
      c.enviarNFe(nota);
    } catch (const std::exception& e) {
      erro = e.what();
    }
    EXPECT_NE(erro.find("o registro mudou em outro computador"), std::string::npos) << erro;
    EXPECT_EQ(autorizacoes_, 0);
    for (const auto& arquivo : arquivos("-nfe.xml"))
      EXPECT_EQ(arquivo.parent_path().filename(), "EnvioPendente") << "only the copy sent is kept";
    executar("update NOTAFISCAL set NFE_STATUS = 0, NFE_RECIBO = null");
  }

  TRecordNFe aberto;  // a form opened before the send
  bool fichaAberta = false;
  TControllerNotaFiscalEletronica antes(nullptr, [&](iControllerNotaFiscalEletronica&, const TRecordNFe& r) {
    aberto = r;
    fichaAberta = true;
  });
  antes.editarNFe(1);
  ASSERT_TRUE(fichaAberta);

  derrubarProximaAutorizacao_ = true;
  TControllerNotaFiscalEletronica tela(
      nullptr, [&](iControllerNotaFiscalEletronica&, const TRecordNFe&) { fichaAberta = true; });
  EXPECT_ANY_THROW(tela.enviarNFe(nullptr, 1));
  const std::string chave = chaveEnviada_, digest = digestEnviado_;
  EXPECT_EQ(autorizacoes_, 1);
  EXPECT_EQ(coluna("NFE_STATUS || ':' || NFE_CHAVE || ':' || NUM_NFE"), "1:" + chave + ":42");
  EXPECT_EQ(coluna("NFE_RETORNO_SEFAZ").rfind("Enviada à SEFAZ em 04/03/2026 10:20:30: aguardando a resposta.", 0), 0u)
      << coluna("NFE_RETORNO_SEFAZ");
  const std::string enviado = valor(registro);
  EXPECT_EQ(enviado, "1:1475:ENTREGAR NO BALCAO:SUCO=1050,AGUA=425");

  const std::string aguarda = "A NF-e nº 42 foi transmitida e aguarda a resposta da SEFAZ (1)";
  fichaAberta = false;
  EXPECT_THROW(tela.editarNFe(1), EAbort);
  EXPECT_FALSE(fichaAberta);
  ASSERT_FALSE(avisos_.empty());
  EXPECT_EQ(avisos_.back().rfind(aguarda + ": não pode ser alterada", 0), 0u) << avisos_.back();
  EXPECT_NE(avisos_.back().find("\"Transmitir (NFe)\""), std::string::npos) << avisos_.back();
  aberto.recObservacao = "MUDADA";
  EXPECT_THROW(antes.create_updateNFe(aberto), EAbort);
  EXPECT_EQ(avisos_.back().rfind(aguarda + ": não pode ser alterada", 0), 0u) << avisos_.back();
  EXPECT_THROW(tela.cancelarNFe(nullptr, 1), EAbort);
  EXPECT_EQ(avisos_.back().rfind(aguarda + ": só uma NF-e autorizada pode ser cancelada", 0), 0u) << avisos_.back();
  EXPECT_EQ(valor(registro), enviado);
  EXPECT_EQ(autorizacoes_, 1);

  // What an older version let through: the record changed after the send.
  executar("update NOTAFISCAL set OBSERVACOES = 'MUDADA'");
  executar("delete from ITEM_NOTA where ITE_PROD_FK = 8");
  item(42, 9, "PRATO DO DIA", 38.2, "102");
  consultaAutorizada(digest);
  tela.enviarNFe(nullptr, 1);
  EXPECT_EQ(autorizacoes_, 1) << "asked, not sent again";
  EXPECT_EQ(coluna("NFE_STATUS || ':' || NFE_CHAVE || ':' || NFE_PROTOCOLO"), "100:" + chave + ":13526000000000001");
  EXPECT_EQ(valor(registro), "100:1475:ENTREGAR NO BALCAO:SUCO=1050,AGUA=425");
  // As the screens load it again: the same document, item by item.
  TModelNotaFiscalEletonica adotada(1);
  ASSERT_EQ(adotada.listaITENS.size(), 2u);
  EXPECT_EQ(adotada.listaITENS[1]->ITE_PROD_FK, 8);
  EXPECT_EQ(adotada.listaITENS[1]->ITE_NOTA_NCM, "21069090");
  EXPECT_DOUBLE_EQ(adotada.TOTAIS_NOTA, 14.75);
  const std::string armazenado = talvora::testing::readFile(pasta_ / "nfe" / "NFe" / "202603" / (chave + "-nfe.xml"));
  EXPECT_NE(armazenado.find("<DigestValue>" + digest + "</DigestValue>"), std::string::npos);
  fichaAberta = false;
  EXPECT_THROW(tela.editarNFe(1), EAbort);
  EXPECT_FALSE(fichaAberta);
  EXPECT_EQ(avisos_.back(), "A NF-e nº 42 está autorizada (100): não pode ser alterada.");
}

struct CasoEstado {
  int status;
  const char* operacao;  // "enviar", "cancelar" or "inutilizar"
  const char* recusa;    // what the message says
};

// A record's state decides what may be done with it: an authorised, cancelled
// or voided record is never sent again, only an authorised one is cancelled,
// and a number is voided only while nothing of it was authorised. A refusal
// says so before anything goes out, and the record keeps its protocol.
TEST_F(EmissaoNFe, RecordStateForbidsWhatItForbids) {
  const std::string chave = "35260311222333000181550010000000421000000420";
  const CasoEstado casos[] = {
      {100, "enviar", "Nota já está autorizada!"},
      {100, "inutilizar", "está autorizada (100): o número de uma NF-e autorizada não pode ser inutilizado"},
      {135, "enviar", "está cancelada (135): não pode ser transmitida de novo."},
      {135, "cancelar", "já está cancelada (135): não pode ser cancelada de novo."},
      {101, "cancelar", "já está cancelada (101)"},
      {135, "inutilizar", "está cancelada (135)"},
      {102, "enviar", "teve o número inutilizado (102): não pode ser transmitida."},
      {102, "cancelar", "teve o número inutilizado (102): não há NF-e a cancelar."},
      {102, "inutilizar", "já teve o número inutilizado (102): não pode ser inutilizado de novo."},
      {110, "enviar", "teve o uso denegado (110)"},
      {0, "cancelar", "não está autorizada (status 0): só uma NF-e autorizada pode ser cancelada."},
  };
  for (const CasoEstado& caso : casos) {
    SCOPED_TRACE(std::to_string(caso.status) + " " + caso.operacao);
    executar("update NOTAFISCAL set NFE_STATUS = " + std::to_string(caso.status) + ", NFE_CHAVE = '" + chave +
             "', NFE_PROTOCOLO = '135260000000009', NFE_RECIBO = '" + kRecibo + "'");
    const std::string antes = coluna("NFE_STATUS || ':' || NFE_CHAVE || ':' || NFE_PROTOCOLO || ':' || NFE_RECIBO");
    const size_t pedidos = servidor_.quantidade(), avisos = avisos_.size();
    TModelNotaFiscalEletonica nota(1);
    TControllerOrva c;
    const std::string operacao = caso.operacao;
    if (operacao == "enviar") {
      c.createNFe(nullptr, nota);
      EXPECT_FALSE(c.enviarNFe(nota));
    } else if (operacao == "cancelar") {
      EXPECT_FALSE(c.cancelamentoNFe(nullptr, nota));
    } else {
      c.inutilizacaoNFe(nullptr, nota);
    }
    ASSERT_EQ(avisos_.size(), avisos + 1);
    EXPECT_NE(avisos_.back().find(caso.recusa), std::string::npos) << avisos_.back();
    EXPECT_EQ(servidor_.quantidade(), pedidos) << "nothing went out";
    EXPECT_EQ(coluna("NFE_STATUS || ':' || NFE_CHAVE || ':' || NFE_PROTOCOLO || ':' || NFE_RECIBO"), antes);
  }

  // The list screen's controller refuses before building anything.
  executar("update NOTAFISCAL set NFE_STATUS = 135");
  TControllerNotaFiscalEletronica tela(nullptr, nullptr);
  const size_t pedidos = servidor_.quantidade();
  EXPECT_THROW(tela.enviarNFe(nullptr, 1), EAbort);
  EXPECT_NE(avisos_.back().find("A NF-e nº 42 está cancelada (135)"), std::string::npos) << avisos_.back();
  EXPECT_THROW(tela.cancelarNFe(nullptr, 1), EAbort);
  EXPECT_NE(avisos_.back().find("A NF-e nº 42 já está cancelada (135)"), std::string::npos) << avisos_.back();
  EXPECT_EQ(servidor_.quantidade(), pedidos);
}

// The authority keeps a settled document as it went: an authorised record is
// not opened for a change, a cancelled, voided or denied one is opened and
// shown, and a change to any of them, of its items or of its header, is never
// saved; the user is told why. A record the authority turned down may still
// be mended and saved.
TEST_F(EmissaoNFe, ARecordSettledAtTheAuthorityIsNeverSavedChanged) {
  const struct {
    int status;
    const char* recusa;  // "" when the change is saved
  } casos[] = {
      {100, "A NF-e nº 42 está autorizada (100): não pode ser alterada."},
      {150, "A NF-e nº 42 está autorizada (150): não pode ser alterada."},
      {101, "A NF-e nº 42 está cancelada (101): não pode ser alterada."},
      {135, "A NF-e nº 42 está cancelada (135): não pode ser alterada."},
      {102, "A NF-e nº 42 teve o número inutilizado (102): não pode ser alterada."},
      {110, "A NF-e nº 42 teve o uso denegado (110): não pode ser alterada."},
      {302, "A NF-e nº 42 teve o uso denegado (302): não pode ser alterada."},
      {539, ""},
  };
  const std::string registro =
      "select NFE_STATUS || ':' || OBSERVACOES || ':' || cast(TOTAIS_NOTA * 100 as integer) || ':' || (select "
      "count(*) from ITEM_NOTA where ITE_NOTA_FK = 42) from NOTAFISCAL where ID = 1";
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.status);
    executar("update NOTAFISCAL set NFE_STATUS = " + std::to_string(caso.status) +
             ", OBSERVACOES = 'ENTREGAR NO BALCAO', TOTAIS_NOTA = 14.75");
    executar("delete from ITEM_NOTA where ITE_NOTA_FK = 42 and ITE_PROD_FK = 9");
    const std::string antes = valor(registro);
    TRecordNFe r;  // as the form shows it
    TControllerNotaFiscalEletronica c(nullptr,
                                      [&r](iControllerNotaFiscalEletronica&, const TRecordNFe& lido) { r = lido; });
    if (notaAutorizada(caso.status)) {
      EXPECT_THROW(c.editarNFe(1), EAbort);
      ASSERT_FALSE(avisos_.empty());
      EXPECT_EQ(avisos_.back(), caso.recusa);
      r = c.AbrirNFe(1);
    } else {
      c.editarNFe(1);
    }
    TRecordItemNFe item;
    item.recItemPROD_FK = 9;
    item.recItemNOME = "PRATO DO DIA";
    item.recItemQTD = 1;
    item.recItemPRECO = 8;
    item.recItemUND = "UN";
    c.addItem(item);
    r.recObservacao = "MUDADA";
    const size_t avisos = avisos_.size();
    if (*caso.recusa) {
      EXPECT_THROW(c.create_updateNFe(r), EAbort);
      ASSERT_EQ(avisos_.size(), avisos + 1);
      EXPECT_EQ(avisos_.back(), caso.recusa);
      EXPECT_EQ(valor(registro), antes);
      // Nor is its header saved alone.
      EXPECT_THROW(c.salvarNFe(r), EAbort);
      EXPECT_EQ(avisos_.back(), caso.recusa);
      EXPECT_EQ(valor(registro), antes);
    } else {
      c.create_updateNFe(r);
      EXPECT_EQ(avisos_.size(), avisos);
      EXPECT_EQ(valor(registro), "539:MUDADA:2275:3");
    }
  }
}

// The settings issue in series 0 (homologation, as the shop's first day
// sets them): the record stores the series its document carries; a new number
// is refused while a record of series 0 holds it (also one an older version
// stored as series 1: its key says 0); and its number is voided in series 0.
TEST_F(EmissaoNFe, ARecordOfSeries0IsStoredGuardedAndVoidedInSeries0) {
  executar("update CONFIGNFE set NFE_SERIE = 0");
  autorizarProximo();
  TControllerOrva c;
  ASSERT_TRUE(enviarRegistro(c));
  EXPECT_EQ(chaveEnviada_.substr(22, 3), "000");
  EXPECT_EQ(coluna("SERIE || ':' || NFE_STATUS || ':' || NFE_CHAVE"), "0:100:" + chaveEnviada_);

  // As an older version stored it; the counter set back to its number.
  executar("update NOTAFISCAL set SERIE = 1");
  executar("update CONFIGNFE set NFE_NSU = 41");
  executar("alter sequence GEN_NOTAFISCAL restart with 1");
  TControllerNotaFiscalEletronica nova(nullptr, nullptr);
  nova.NovaNFe();
  TRecordNFe r;
  r.recCodigoCliente = 5;
  r.recDescricaoCliente = "MERCADO DO BAIRRO LTDA";
  r.recCFOP = "5102";
  r.recXCFOP = "VENDA DE MERCADORIA";
  r.recDataEmissao = EncodeDate(2026, 3, 4);
  EXPECT_THROW(nova.salvarNFe(r), EAbort);
  ASSERT_FALSE(avisos_.empty());
  EXPECT_EQ(avisos_.back().rfind("A NF-e nº 42 (modelo 55, série 0) já existe", 0), 0u) << avisos_.back();
  EXPECT_EQ(valor("select count(*) from NOTAFISCAL"), "1");
  // In series 0 a number no record of that series holds is taken.
  executar("update CONFIGNFE set NFE_NSU = 42");
  executar("alter sequence GEN_NOTAFISCAL restart with 1000");
  nova.salvarNFe(r);
  EXPECT_EQ(valor("select list(NUM_NFE || ':' || SERIE, ' ') from (select * from NOTAFISCAL order by ID)"),
            "42:1 43:0");

  // Its document refused, the number is voided in the series it went in.
  executar("update NOTAFISCAL set NFE_STATUS = 539, NFE_PROTOCOLO = '' where ID = 1");
  autoridade_.esquecer(chaveEnviada_);
  autoridade_.fila("/inu", [](const RequisicaoRecebida&) {
    return "<retInutNFe xmlns=\"" + kNs +
           "\" versao=\"4.00\"><infInut><tpAmb>2</tpAmb><verAplic>SP_NFE_PL_009_V4</verAplic><cStat>102</cStat>"
           "<xMotivo>Inutilizacao de numero homologado</xMotivo><cUF>35</cUF><ano>26</ano><CNPJ>11222333000181</CNPJ>"
           "<mod>55</mod><serie>0</serie><nNFIni>42</nNFIni><nNFFin>42</nNFFin><dhRecbto>2026-03-04T10:20:31-03:00"
           "</dhRecbto><nProt>135260000000077</nProt></infInut></retInutNFe>";
  });
  TModelNotaFiscalEletonica inutilizar(1);
  TControllerOrva inutilizacao;
  inutilizacao.inutilizacaoNFe(nullptr, inutilizar);
  const auto pedidos = servidor_.requisicoes();
  ASSERT_FALSE(pedidos.empty());
  EXPECT_EQ(pedidos.back().alvo, "/inu");
  EXPECT_NE(pedidos.back().corpo.find("<mod>55</mod><serie>0</serie><nNFIni>42</nNFIni>"), std::string::npos)
      << pedidos.back().corpo;
  EXPECT_EQ(coluna("NFE_STATUS"), "102");
}

// A form opened before another station transmitted the record (refused:
// status, key and receipt stored; a record awaiting its answer is refused
// before, by its state) saves nothing over that state, neither the whole
// record nor its header alone: the user is told what the record holds now.
TEST_F(EmissaoNFe, AFormOpenedBeforeAnotherStationTransmittedSavesNothingOverIt) {
  const std::string registro =
      "select NFE_STATUS || ':' || coalesce(NFE_CHAVE, '') || ':' || coalesce(NFE_RECIBO, '') || ':' || "
      "coalesce(OBSERVACOES, '') from NOTAFISCAL where ID = 1";
  const std::string recusa =
      "A NF-e nº 42 foi transmitida ou alterada em outro computador depois de aberta aqui (status 539): abra-a de "
      "novo antes de gravar.";
  for (const bool soCabecalho : {false, true}) {
    SCOPED_TRACE(soCabecalho ? "header" : "record");
    executar("update NOTAFISCAL set NFE_STATUS = 0, NFE_CHAVE = null, NFE_RECIBO = null, OBSERVACOES = null");
    TRecordNFe r;
    TControllerNotaFiscalEletronica c(nullptr,
                                      [&r](iControllerNotaFiscalEletronica&, const TRecordNFe& lido) { r = lido; });
    c.editarNFe(1);
    executar("update NOTAFISCAL set NFE_STATUS = 539, NFE_CHAVE = '" + std::string(44, '3') +
             "', NFE_RECIBO = '351000000000017'");
    const std::string transmitida = valor(registro);
    r.recObservacao = "MUDADA";
    if (soCabecalho)
      EXPECT_THROW(c.salvarNFe(r), EAbort);
    else
      EXPECT_THROW(c.create_updateNFe(r), EAbort);
    ASSERT_FALSE(avisos_.empty());
    EXPECT_EQ(avisos_.back(), recusa);
    EXPECT_EQ(valor(registro), transmitida);
  }
}

// The cancellation's answer never comes: the key is consulted at once.
// Registered there, the record is stored cancelled with the procEventoNFe of
// the event registered (where the event's own answer stores it, the copy
// kept then dropped), and nothing goes out again; still authorised there,
// the record stays authorised and the user reads that the cancellation did
// not reach the authority; no answer to the consultation either, the user
// reads that it may have been registered, and the next try asks first. A
// record cancelled is refused a further try by its state.
TEST_F(EmissaoNFe, ACancellationWhoseAnswerWasLostIsSettledByAConsultation) {
  autorizarProximo();
  {
    TControllerOrva envio;
    ASSERT_TRUE(enviarRegistro(envio));
  }
  const std::string chave = chaveEnviada_, digest = digestEnviado_;
  const std::filesystem::path copia = pasta_ / "logs" / "EventoPendente" / (chave + "-110111-1-eve.xml");
  TControllerOrva controller;
  const auto orva = controller.getOrva(nullptr, TModeloNF::NFE);
  const std::filesystem::path pastaDosEventos =
      orva->Configuracoes().Arquivos().GetPathEvento(teCancelamento, "11222333000181", 0);
  std::vector<std::string> eventos;
  servidor_.responderCom([&](const RequisicaoRecebida& r) {
    if (r.alvo == "/eve") {
      eventos.push_back("<evento" + entre(documentoDoPedido(r.corpo), "<evento", "</evento>") + "</evento>");
      return RespostaTeste{.modo = RespostaTeste::Derrubar};
    }
    return responder(r);
  });
  const auto cancelar = [this] {
    TModelNotaFiscalEletonica nota(1);
    TControllerOrva c;
    return c.cancelamentoNFe(nullptr, nota);
  };
  const std::string estado = "NFE_STATUS || ':' || NFE_CHAVE || ':' || NFE_PROTOCOLO || ':' || NFE_RETORNO_SEFAZ";
  const std::string autorizada = "100:" + chave + ":13526000000000001:Autorizado o uso da NF-e";
  const std::string cancelada = "135:" + chave + ":13526000000000001:Evento registrado e vinculado a NF-e";
  const struct {
    const char* nome;
    int situacao;       // the consultation's cStat; 0 when it gets no answer either
    const char* aviso;  // "" when the record is cancelled
  } casos[] = {
      {"cancelled there", 101, ""},
      {"still authorised there", 100, "não chegou à SEFAZ: a consulta mostra a NF-e autorizada"},
      {"no answer", 0, "o cancelamento pode ter sido registrado"},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    executar("update NOTAFISCAL set NFE_STATUS = 100, NFE_RETORNO_SEFAZ = 'Autorizado o uso da NF-e'");
    eventos.clear();
    const size_t avisos = avisos_.size();
    if (caso.situacao == 101)
      autoridade_.fila("/sit",
                       [&](const RequisicaoRecebida&) { return retConsSitNFe(101, chave, digest, eventos[0]); });
    if (caso.situacao == 100)
      autoridade_.fila("/sit", [&](const RequisicaoRecebida&) { return retConsSitNFe(100, chave, digest); });
    EXPECT_EQ(cancelar(), !*caso.aviso);
    ASSERT_EQ(eventos.size(), 1u);
    if (!*caso.aviso) {
      EXPECT_EQ(avisos_.size(), avisos);
      EXPECT_EQ(coluna(estado), cancelada);
      EXPECT_FALSE(std::filesystem::exists(copia));
      const auto procs = arquivos("-procEventoNFe.xml");
      ASSERT_EQ(procs.size(), 1u);
      EXPECT_EQ(procs[0], pastaDosEventos / ("110111" + chave + "01-procEventoNFe.xml"));
      const std::string proc = talvora::testing::readFile(procs[0]);
      EXPECT_EQ(conformeSchema(proc, "procEventoNFe_v1.00.xsd"), "");
      EXPECT_NE(proc.find("<nProt>13526000000000002</nProt>"), std::string::npos) << proc;
      EXPECT_NE(proc.find(entre(eventos[0], "<SignatureValue>", "</SignatureValue>")), std::string::npos);
      // Gone, so that the next try below shows its own.
      std::filesystem::remove(procs[0]);
      continue;
    }
    ASSERT_EQ(avisos_.size(), avisos + 1);
    EXPECT_NE(avisos_.back().find(caso.aviso), std::string::npos) << avisos_.back();
    EXPECT_NE(avisos_.back().find("NF-e nº 42"), std::string::npos) << avisos_.back();
    EXPECT_EQ(avisos_.back().find("Erro Interno"), std::string::npos) << avisos_.back();
    EXPECT_EQ(coluna(estado), autorizada);
    // Unanswered, the event kept has the next try ask before sending.
    EXPECT_EQ(std::filesystem::exists(copia), caso.situacao == 0);
  }

  // Registered there, but its file cannot be written (the name taken): the
  // record stays authorised and the copy kept, for a try that stores it.
  const std::filesystem::path bloqueio = pastaDosEventos / ("110111" + chave + "01-procEventoNFe.xml");
  std::filesystem::create_directories(bloqueio);
  for (int i = 0; i < 2; ++i)
    autoridade_.fila("/sit", [&](const RequisicaoRecebida&) { return retConsSitNFe(101, chave, digest, eventos[0]); });
  EXPECT_FALSE(cancelar());
  EXPECT_EQ(coluna(estado), autorizada);
  EXPECT_TRUE(std::filesystem::exists(copia));
  std::filesystem::remove(bloqueio);

  // The next try after no answer at all: registered there, settled from the
  // consultation, nothing sent again.
  autoridade_.fila("/sit", [&](const RequisicaoRecebida&) { return retConsSitNFe(101, chave, digest, eventos[0]); });
  EXPECT_TRUE(cancelar());
  EXPECT_EQ(eventos.size(), 1u) << "nothing sent again";
  EXPECT_EQ(coluna(estado), cancelada);
  EXPECT_FALSE(std::filesystem::exists(copia));
  const auto procs = arquivos("-procEventoNFe.xml");
  ASSERT_EQ(procs.size(), 1u);
  const std::string proc = talvora::testing::readFile(procs[0]);
  EXPECT_EQ(conformeSchema(proc, "procEventoNFe_v1.00.xsd"), "");
  EXPECT_NE(proc.find("<nProt>13526000000000002</nProt>"), std::string::npos) << proc;
  EXPECT_EQ(assinaturaConfere(proc, "infEvento"), "");

  const size_t avisos = avisos_.size();
  EXPECT_FALSE(cancelar());
  ASSERT_EQ(avisos_.size(), avisos + 1);
  EXPECT_NE(avisos_.back().find("já está cancelada (135)"), std::string::npos) << avisos_.back();
  EXPECT_EQ(eventos.size(), 1u);
  servidor_.responderCom([this](const RequisicaoRecebida& r) { return responder(r); });
}

// A batch the authority refuses as a whole (452 and the like) processed
// nothing: the record keeps what it held (no status, key or reason of it, so
// nothing offers to void its number), and the next send goes out at once.
TEST_F(EmissaoNFe, ABatchRefusedWholeLeavesTheRecordAsItWas) {
  const std::string estado =
      "coalesce(NFE_STATUS, 0) || ':' || coalesce(NFE_CHAVE, '') || ':' || coalesce(NFE_PROTOCOLO, '') || ':' || "
      "coalesce(NFE_RECIBO, '') || ':' || coalesce(NFE_RETORNO_SEFAZ, '')";
  const std::string antes = coluna(estado);
  autoridade_.fila("/aut", [](const RequisicaoRecebida&) {
    return replaceAll(retEnviNFe(452, ""), "Rejeicao: lote recusado",
                      "Rejeição: Solicitada resposta assíncrona para Lote com somente 1 (uma) NF-e");
  });
  {
    TControllerOrva c;
    const std::string erro = talvora::testing::mensagemDe([&] { enviarRegistro(c); });
    EXPECT_NE(erro.find("452 - Rejeição: Solicitada resposta assíncrona para Lote com somente 1 (uma) NF-e"),
              std::string::npos)
        << erro;
    EXPECT_NE(erro.find("nada foi autorizado nem rejeitado"), std::string::npos) << erro;
  }
  EXPECT_EQ(coluna(estado), antes);

  autorizarProximo();
  TControllerOrva c;
  EXPECT_TRUE(enviarRegistro(c));
  EXPECT_EQ(autorizacoes_, 2);
  EXPECT_EQ(coluna("NFE_STATUS"), "100");
}

// An authority that still answers a synchronous request with a receipt
// (103): the receipt is polled, and here the polling's answer was lost; the
// next send settles the key by consultation, and the receipt stays.
TEST_F(EmissaoNFe, AnAnswerSettledByConsultationKeepsTheReceipt) {
  autoridade_.fila("/aut", [](const RequisicaoRecebida&) {
    return retEnviNFe(103, "<infRec><nRec>" + kRecibo + "</nRec><tMed>1</tMed></infRec>");
  });
  servidor_.responderCom([this](const RequisicaoRecebida& r) {
    if (r.alvo == "/ret") return RespostaTeste{.modo = RespostaTeste::Derrubar};
    return responder(r);
  });
  {
    TControllerOrva c;
    EXPECT_ANY_THROW(enviarRegistro(c));
  }
  EXPECT_EQ(coluna("NFE_CHAVE || ':' || NFE_RECIBO"), chaveEnviada_ + ":" + kRecibo);
  servidor_.responderCom([this](const RequisicaoRecebida& r) { return responder(r); });
  consultaAutorizada();
  TControllerOrva c;
  EXPECT_TRUE(enviarRegistro(c));
  EXPECT_EQ(autorizacoes_, 1);
  EXPECT_EQ(coluna("NFE_STATUS || ':' || NFE_PROTOCOLO || ':' || NFE_RECIBO"),
            "100:13526000000000001:" + kRecibo);
}

// The key's code is drawn once, with the number, and stored on the record
// before the document leaves: it is not the number, and the NF-e sent again
// after a refusal carries the same key. The refusal names its code and what
// to correct.
TEST_F(EmissaoNFe, TheKeysCodeIsDrawnOnceAndARefusalNamesItsCodeAndTheFix) {
  autoridade_.fila("/aut", [](const RequisicaoRecebida& r) {
    return retEnviNFe(104, protocoloDeRecusa(chaveDoPedido(r), digestDoPedido(r),
                                             {773, "Rejeicao: Operacao Interna e UF de destino difere da UF do "
                                                   "emitente"}));
  });
  TControllerOrva c;
  const std::string erro = talvora::testing::mensagemDe([&] { enviarRegistro(c); });
  EXPECT_EQ(erro,
            "A SEFAZ rejeitou a NF-e nº 42: 773 - Rejeicao: Operacao Interna e UF de destino difere da UF do "
            "emitente\nCorrija o CFOP da nota ou a UF do cliente e transmita a NF-e de novo: ela sai com o mesmo "
            "número, que a rejeição não usou.");
  const std::string chave = chaveEnviada_, cNF = textoEntre(loteEnviado_, "cNF");
  EXPECT_EQ(textoEntre(loteEnviado_, "nNF"), "42");
  EXPECT_NE(cNF, "00000042");
  EXPECT_EQ(chave.substr(35, 8), cNF);
  EXPECT_EQ(coluna("NFE_CNF"), std::to_string(std::stoll(cNF)));

  autorizarProximo();
  TControllerOrva outra;
  ASSERT_TRUE(enviarRegistro(outra));
  EXPECT_EQ(chaveEnviada_, chave);
  EXPECT_EQ(coluna("NFE_STATUS || ':' || NFE_CHAVE"), "100:" + chave);

  // A new record draws its own code when it takes its number.
  executar("update CONFIGNFE set NFE_NSU = 42");
  executar("alter sequence GEN_NOTAFISCAL restart with 1000");
  TControllerNotaFiscalEletronica tela(nullptr, nullptr);
  TRecordNFe nova;
  nova.recCodigoCliente = 5;
  nova.recCFOP = "5102";
  nova.recXCFOP = "VENDA DE MERCADORIA";
  nova.recConsumidorFinal = 1;
  tela.salvarNFe(nova);
  const std::string outraNota = valor("select NUM_NFE || ':' || NFE_CNF from NOTAFISCAL where ID = " +
                                      std::to_string(tela.modelo().ID));
  EXPECT_EQ(outraNota, std::to_string(tela.modelo().NUM_NFE) + ":" + std::to_string(tela.modelo().NFE_CNF));
  EXPECT_TRUE(CodigoNumericoAceito(tela.modelo().NFE_CNF, tela.modelo().NUM_NFE)) << outraNota;
  EXPECT_NE(tela.modelo().NFE_CNF, std::stoi(cNF));
}

// What the rules refuse for the document alone is stopped before it leaves,
// naming the field to correct.
TEST_F(EmissaoNFe, WhatTheRulesRefuseIsNamedBeforeTheNFeLeaves) {
  struct Caso {
    const char* nome;
    const char* cfopNota;
    const char* cfopItem;
    const char* ufCliente;
    const char* cnpj;
    int consumidorFinal;
    std::vector<std::string> recusas;
  };
  const Caso casos[] = {
      {"internal sale in the state, final consumer", "5102", "5102", "SP", "", 1, {}},
      {"interstate sale to a company", "6102", "6102", "RJ", "11444777000161", 0, {}},
      {"internal CFOP to another state", "5102", "5102", "RJ", "", 1,
       {"CFOP da nota: 5102 é de operação interna, e o cliente é de RJ (a empresa é de SP): escolha um CFOP de "
        "operação interestadual (6xxx) ou confira a UF do cliente (rejeição 773)."}},
      {"interstate CFOP in the state", "6102", "6102", "SP", "11444777000161", 0,
       {"CFOP da nota: 6102 é de operação interestadual, e o cliente é do mesmo estado da empresa (SP): escolha um "
        "CFOP de operação interna (5xxx) ou confira a UF do cliente (rejeição 772)."}},
      {"an internal item in an interstate note", "6102", "5102", "RJ", "11444777000161", 0,
       {"CFOP do item 1 (SUCO): 5102 é de operação interna numa NF-e interestadual (CFOP da nota 6102): exclua o "
        "item e adicione-o de novo com o CFOP da nota (rejeição 733)."}},
      {"an interstate item in an internal note", "5102", "6102", "SP", "11444777000161", 0,
       {"CFOP do item 1 (SUCO): 6102 é de operação interestadual numa NF-e interna (CFOP da nota 5102): exclua o "
        "item e adicione-o de novo com o CFOP da nota (rejeição 732)."}},
      {"a CPF customer not a final consumer", "5102", "5102", "SP", "", 0,
       {"Consumidor FINAL: o cliente MERCADO tem CPF, e a venda a ele é a consumidor final: marque \"Consumidor "
        "FINAL(Construtoras e Outras)\" (rejeição 696)."}},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    TModelNotaFiscalEletonica nota;
    nota.CFOP = caso.cfopNota;
    nota.CONSUMIDOR_FINAL = caso.consumidorFinal;
    nota.listaITENS.push_back(std::make_unique<TModelItemNotaFiscalEletronica>());
    nota.listaITENS[0]->ITE_PROD_NOME = "SUCO";
    nota.listaITENS[0]->ITE_NOTA_CFOP = caso.cfopItem;
    app::TModelCliente cliente;
    cliente.NOME = "MERCADO";
    cliente.UF = caso.ufCliente;
    cliente.CNPJ = caso.cnpj;
    cliente.INDICADOR_IE = caso.cnpj[0] ? 0 : 2;
    EXPECT_EQ(recusasDaNFe(nota, cliente, "SP"), caso.recusas);
  }

  // Through the list screen's controller: nothing leaves, and the user reads why.
  executar("update CLIENTE set UF = 'RJ'");
  TControllerNotaFiscalEletronica tela(nullptr, nullptr);
  const size_t avisos = avisos_.size();
  EXPECT_THROW(tela.enviarNFe(nullptr, 1), EAbort);
  EXPECT_EQ(autorizacoes_, 0);
  ASSERT_EQ(avisos_.size(), avisos + 1);
  EXPECT_EQ(avisos_.back().rfind("A NF-e nº 42 não foi transmitida: a SEFAZ a rejeitaria. Corrija na ficha da "
                                 "NF-e:\n- CFOP da nota: 5102 é de operação interna, e o cliente é de RJ",
                                 0),
            0u)
      << avisos_.back();
  EXPECT_EQ(coluna("NFE_STATUS || ':' || coalesce(NFE_CHAVE, '')"), "0:");
}

}  // namespace
}  // namespace talvora::fiscal::teste
