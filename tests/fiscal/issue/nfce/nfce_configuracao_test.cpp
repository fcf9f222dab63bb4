// The NFC-e of a sale and the shop's set-up: the component configured from
// the shop's rows, what is missing named before anything is built, a setting
// to correct never sent offline, a batch refused whole, the numbers a lost
// send gives up voided, and the status window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <set>

#include "fiscal/common/chave_acesso.h"
#include "fiscal/issue/controller_orva.h"
#include "fiscal/issue/layouts/orva_nfe_danfce_fortes.h"
#include "fiscal/issue/views/view_monitor_nfce.h"
#include "fiscal/services/ssl_http_winhttp.h"
#include "fiscal/services/web_services.h"
#include "persistence/dao_firedac.h"
#include "platform/datetime.h"
#include "platform/encerramento.h"
#include "platform/executable_path.h"
#include "platform/number_format.h"
#include "platform/report/report_output.h"
#include "platform/text.h"
#include "sales/controller_vendas.h"
#include "sales/model_consumo.h"
#include "sales/model_controle_caixa.h"
#include "sales/posse_do_pedido.h"
#include "sales/servidor_impressao.h"
#include "sales/views/edit_calculadora.h"
#include "sales/views/view_caixa_varejo.h"
#include "sales/views/view_lista_vendas.h"
#include "sales/views/view_pagamento_pdv.h"
#include "tests/escpos/fakes.h"
#include "tests/fiscal/document/nfe_teste.h"
#include "tests/fiscal/issue/layouts/raster_teste.h"
#include "tests/fiscal/issue/nfce/nfce_venda_fixture.h"
#include "tests/fiscal/services/autoridade_teste.h"
#include "tests/fiscal/services/mensagem_de.h"
#include "tests/fiscal/services/respostas_hostis.h"
#include "tests/fiscal/services/servidor_https_teste.h"
#include "tests/fiscal/services/test_certificates.h"
#include "tests/sales/venda_banco.h"
#include "tests/support/limites.h"
#include "tests/support/temp_dir.h"
#include "ui/avisos_telas.h"

namespace talvora::fiscal::teste {
namespace {

struct CasoConfiguracao {
  const char* nome;
  const char* preparo;
  TModeloNF modelo;
  const char* csc;
  const char* pfx;  // "" when no file is set
  const char* serie;
  TfscTipoAmbiente ambiente;
  const char* senha;   // the PFX's password, or the card's PIN
  const char* modulo;  // the PKCS#11 module of an A3
};

TEST_F(NFCeDaVenda, ComponentIsConfiguredFromTheShopsRows) {
  const std::string pfx = (talvora::testing::certificadosDeTeste() / "empresa.pfx").string();
  executar("update CONFIGNFE set CERTNUMSERIE = '0A1B2C'");
  const CasoConfiguracao casos[] = {
      {"NF-e leaves the CSC alone", "", TModeloNF::NFE, "", "pfx", "", taHomologacao, "1234", ""},
      {"NFC-e takes the company's CSC", "", TModeloNF::NFCE, kCSCDoTeste, "pfx", "", taHomologacao, "1234", ""},
      {"a certificate of the store or a token by serial, with the card's PIN and module",
       "update CONFIGNFE set TIPO_CERTIFICADO = 1, MODULOPKCS11 = '/opt/token/libtoken.so'", TModeloNF::NFE, "", "",
       "0A1B2C", taHomologacao, "1234", "/opt/token/libtoken.so"},
      {"no certificate", "update CONFIGNFE set TIPO_CERTIFICADO = 2", TModeloNF::NFE, "", "", "", taHomologacao, "",
       ""},
      {"production", "update CONFIGNFE set NFE_AMBIENTE = 0", TModeloNF::NFE, "", "", "", taProducao, "", ""},
  };
  for (const CasoConfiguracao& caso : casos) {
    SCOPED_TRACE(caso.nome);
    if (*caso.preparo) executar(caso.preparo);
    TControllerOrva c;
    auto orva = c.getOrva(nullptr, caso.modelo);
    const TConfiguracoesNFe& conf = orva->Configuracoes();
    EXPECT_EQ(conf.Geral().ModeloDF(), caso.modelo == TModeloNF::NFE ? moNFe : moNFCe);
    EXPECT_EQ(conf.Geral().CSC(), caso.csc);
    EXPECT_EQ(conf.Certificados().ArquivoPFX(), *caso.pfx ? pfx : "");
    EXPECT_EQ(conf.Certificados().NumeroSerie(), caso.serie);
    EXPECT_EQ(conf.Certificados().Senha(), caso.senha);
    EXPECT_EQ(orva->SSL()->ModuloPKCS11, caso.modulo);
    EXPECT_EQ(conf.WebServices().Ambiente(), caso.ambiente);
    EXPECT_EQ(conf.WebServices().UF(), "SP");
    EXPECT_EQ(conf.Geral().VersaoDF, ve400);
    EXPECT_EQ(conf.Arquivos().PathNFe, (pasta_ / "nfe").string());
    EXPECT_TRUE(conf.Arquivos().SalvarApenasNFeProcessadas);
  }
}

// Before anything is built, each thing the shop has not set up is named
// with where to fill it; the station's number is not spent on such a sale.
TEST_F(NFCeDaVenda, MissingSetUpIsNamedBeforeTheDocumentIsBuilt) {
  struct Caso {
    const char* preparo;
    std::vector<std::string> faltas;
  };
  const std::string empresa = " (Cadastros > Empresa)", config = " (Configurações > Config NFe/NFCe)";
  const Caso casos[] = {
      {"update EMPRESA set CNPJCPF = '', IE = ''",
       {"CNPJ da empresa" + empresa, "Inscrição estadual da empresa" + empresa}},
      {"update EMPRESA set CNPJCPF = '11222333000100'",
       {"CNPJ da empresa válido: \"11222333000100\" não confere" + empresa}},
      {"update EMPRESA set UF = '', CODMUNICIPIO = 0",
       {"Estado (UF) da empresa" + empresa, "Município da empresa" + empresa}},
      {"update EMPRESA set CODMUNICIPIO = 3304557", {"Município da empresa: o código 3304557 não é de SP" + empresa}},
      {"update EMPRESA set TOKEN = '', CSCID = ''",
       {"CSC (TOKEN NFCe) da empresa" + empresa, "Identificador do CSC (COD. NFCe) da empresa" + empresa}},
      {"update CAIXA set SERIE = 1000",
       {"Série do caixa (de 0 a 999; 0 emite em homologação) (Cadastros > Cadastro de Caixa)"}},
      {"update CONFIGNFE set NFE_AMBIENTE = 5", {"Ambiente (Produção ou Homologação)" + config}},
      {"update CONFIGNFE set CERTIFICADO = '', CERTSENHA = ''",
       {"Arquivo do certificado digital A1" + config, "Senha do certificado digital" + config}},
      {"update CONFIGNFE set CERTIFICADO = '/nao/existe.pfx'",
       {"Arquivo do certificado digital A1: \"/nao/existe.pfx\" não encontrado" + config}},
      {"update CONFIGNFE set TIPO_CERTIFICADO = 1, CERTNUMSERIE = ''",
       {"Número de série do certificado digital A3" + config}},
      {"update CONFIGNFE set PATHARQSCHEMAS = '/nao/existe'",
       {"Pasta dos schemas com nfe_v4.00.xsd (não está em \"/nao/existe/\"; Configurações > Config NFe/NFCe > "
        "Pastas > Path Schemas)"}},
      // No settings row: an empty schema setting is the folder the build puts
      // beside the program, which holds them.
      {"delete from CONFIGNFE",
       {"Ambiente (Produção ou Homologação)" + config, "Arquivo do certificado digital A1" + config,
        "Senha do certificado digital" + config}},
  };
  auto venda = vendaComDescontoETroco();
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.preparo);
    TControllerOrva completo;
    ASSERT_EQ(completo.pendenciasNFCe(*venda), std::vector<std::string>{});
    executar(caso.preparo);
    TControllerOrva c;
    EXPECT_EQ(c.pendenciasNFCe(*venda), caso.faltas);
    EXPECT_FALSE(c.createNFCe(nullptr, *venda, TFormaEnvio::NORMAL));
    sales::TRetornoSEFAZ r;
    EXPECT_EQ(talvora::testing::mensagemDe([&] { c.enviarNFCe(*venda, TFormaEnvio::NORMAL, r); }),
              sales::textoPendenciasNFCe(caso.faltas));
    configurarLoja();
  }
  EXPECT_EQ(venda->VEN_NFCE_NSU, 0);
  EXPECT_EQ(valor("select NSU from CAIXA where ID = " + std::to_string(caixa_)), "0");

  // The certificate must open with its password and be within its dates.
  executar("update CONFIGNFE set CERTSENHA = 'errada'");
  TControllerOrva c;
  const std::vector<std::string> senha = c.pendenciasNFCe(*venda);
  ASSERT_EQ(senha.size(), 1u);
  EXPECT_TRUE(startsWith(senha[0], "Certificado digital que abra com a senha informada (")) << senha[0];
  executar("update CONFIGNFE set CERTSENHA = '" + std::string(talvora::testing::kSenhaPFX) + "'");
  relogio_.reset();
  relogio_ = std::make_unique<FixedClock>(EncodeDateTime(2199, 1, 1, 0, 0, 0));
  const std::vector<std::string> vencido = c.pendenciasNFCe(*venda);
  ASSERT_EQ(vencido.size(), 1u);
  EXPECT_TRUE(startsWith(vencido[0], "Certificado digital válido: o informado venceu em ")) << vencido[0];
}

// A setting the shop must correct stops the send before anything leaves: an
// http:// address or none for the send in the services file, no chain of the
// authority's certificates in the settings, the shop's certificate refused
// by the authority's TLS alert. The cashier reads what to correct and where;
// nothing goes offline, and the retail sale waits open, with its payments,
// for the correction (as for a registry to correct). Corrected, it goes.
TEST_F(NFCeDaVenda, ASettingTheShopMustCorrectIsNamedAndNeverGoesOffline) {
  const std::string aut = enderecoDoAmbiente(taProducao) + "/aut";
  struct Caso {
    const char* nome;
    std::function<void(TOrvaNFe&)> ajuste;
    std::vector<std::string> lido;
  };
  const Caso casos[] = {
      {"an http address",
       [aut](TOrvaNFe& orva) {
         auto& ws = orva.Configuracoes().WebServices();
         ws.setParams(replaceAll(ws.Params(), aut, "http://127.0.0.1:8080/aut"));
       },
       {"Endereço \"http://127.0.0.1:8080/aut\" do serviço \"NfeAutorizacao\" recusado: um web service só é "
        "chamado por https://. Corrija o arquivo ",
        "sessão \"NFCe_SP_P\", chave \"NfeAutorizacao_4.00\"."}},
      {"no address for the send",
       [aut](TOrvaNFe& orva) {
         auto& ws = orva.Configuracoes().WebServices();
         ws.setParams(replaceAll(ws.Params(), "NfeAutorizacao_4.00=" + aut + "\n", ""));
       },
       {"URL para o serviço \"NfeAutorizacao\" não encontrada na sessão \"NFCe_SP_P\""}},
      {"no chain of the authority",
       [](TOrvaNFe& orva) { orva.Configuracoes().WebServices().setArquivoCertificadosCA(""); },
       {"O servidor da SEFAZ 127.0.0.1 apresentou um certificado de uma autoridade que este computador não "
        "reconhece: nada foi enviado.\nInforme a cadeia de certificados da SEFAZ (ICP-Brasil) em \"Cadeia de "
        "certificados da SEFAZ (CA)\" (Configurações > Config NFe/NFCe > Pastas)."}},
      {"the shop's certificate refused",
       [aut](TOrvaNFe& orva) {
         auto& ws = orva.Configuracoes().WebServices();
         const int porta = talvora::testing::servidorHttps({.recusarCertificadoCliente = true}).porta();
         ws.setParams(replaceAll(ws.Params(), aut, "https://127.0.0.1:" + std::to_string(porta) + "/aut"));
       },
       {"O servidor da SEFAZ 127.0.0.1 recusou o certificado digital da empresa (certificado de uma autoridade que "
        "ela não reconhece): nada foi enviado.\nConfira o certificado digital em Configurações > Config NFe/NFCe"}},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    SetAjusteOrva([this, &caso](TOrvaNFe& orva) {
      apontarParaOServidor(orva, true);
      caso.ajuste(orva);
    });
    auto v = vendaComDescontoETroco();
    ASSERT_TRUE(v->preFinalizaVenda(caixa_));
    avisosContados_.clear();
    lotesEnviados_.clear();
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(v->enviarNFCe(nullptr, TFormaEnvio::NORMAL, true));
    v->enviarNFCeOFF(nullptr);
    ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(v->desfechoDoEnvio().naoEnviada());
    EXPECT_EQ(v->desfechoDoEnvio().causa, sales::TCausaNaoEnvio::Configuracao);
    ASSERT_FALSE(avisosContados_.empty());
    const std::string msg = avisosContados_[0];
    for (const std::string& parte : caso.lido) EXPECT_NE(msg.find(parte), std::string::npos) << parte << "\n" << msg;
    EXPECT_NE(msg.find("Nada foi enviado à SEFAZ nem emitido em contingência: a venda continua aberta, com os "
                       "pagamentos recebidos, até que isso seja corrigido."),
              std::string::npos)
        << msg;
    for (const std::string& dito : avisosContados_) {
      EXPECT_EQ(dito.find("não respondeu"), std::string::npos) << dito;
      EXPECT_EQ(dito.find("será emitida em contingência"), std::string::npos) << dito;
      EXPECT_EQ(dito.find("SSL"), std::string::npos) << dito;
    }
    EXPECT_TRUE(lotesEnviados_.empty());
    EXPECT_EQ(coluna("VEN_STATUS || ':' || VEN_NFCE_STATUS || ':' || coalesce(VEN_NFCE_CHAVE, '')", v->VEN_ID),
              "A:" + std::to_string(sales::kStatusNFCeAguardandoCorrecao) + ":");
    EXPECT_TRUE(ImpressoraGravadora::impressos.empty()) << "no offline DANFCE";
  }

  // The chain set in the settings (a file, or a folder of certificates)
  // lets the send go.
  SetAjusteOrva([this](TOrvaNFe& orva) { apontarParaOServidor(orva, false); });
  talvora::testing::TempDir cadeia;
  std::filesystem::copy_file(talvora::testing::arquivoCAServidor(), cadeia / "raiz.crt");
  cadeia.write("LEIA-ME.txt", "Cadeia da SEFAZ");
  for (const std::filesystem::path& ca : {talvora::testing::arquivoCAServidor(), cadeia.path()}) {
    SCOPED_TRACE(ca.string());
    executar("update CONFIGNFE set PATHARQCA = '" + ca.string() + "'");
    auto outra = vendaComDescontoETroco();
    ASSERT_TRUE(outra->preFinalizaVenda(caixa_));
    autorizarProximo();
    EXPECT_TRUE(outra->enviarNFCe(nullptr, TFormaEnvio::NORMAL, false)) << outra->VEN_NFCE_MSG;
  }
}

// A batch the authority refuses as a whole (452 and the like) processed
// nothing: the sale keeps no refusal, key or protocol of it, the cashier reads
// that nothing was processed, and the next send goes out under the same number
// without a consultation first.
TEST_F(NFCeDaVenda, ABatchRefusedWholeLeavesTheSaleAsItWas) {
  auto v = vendaComDescontoETroco();
  ASSERT_TRUE(v->preFinalizaVenda(caixa_));
  const std::string estado =
      "VEN_STATUS || ':' || coalesce(VEN_NFCE_STATUS, 0) || ':' || coalesce(VEN_NFCE_CHAVE, '') || ':' || "
      "coalesce(VEN_NFCE_PROTOCOLO, '')";
  const std::string antes = coluna(estado, v->VEN_ID);
  autoridade_.fila("/aut", [](const RequisicaoRecebida&) {
    return replaceAll(retEnviNFe(452, ""), "Rejeicao: lote recusado",
                      "Rejeição: Solicitada resposta assíncrona para Lote com somente 1 (uma) NFC-e");
  });
  autorizarProximo();

  EXPECT_FALSE(v->enviarNFCe(nullptr, TFormaEnvio::NORMAL, true));
  EXPECT_EQ(coluna(estado, v->VEN_ID), antes);
  EXPECT_EQ(v->VEN_NFCE_STATUS, 0);
  EXPECT_TRUE(v->VEN_NFCE_CHAVE.empty());
  ASSERT_FALSE(avisosContados_.empty());
  EXPECT_NE(avisosContados_.back().find("452 - Rejeição: Solicitada resposta assíncrona"), std::string::npos)
      << avisosContados_.back();
  EXPECT_NE(avisosContados_.back().find("nada foi autorizado nem rejeitado"), std::string::npos);
  const int numero = v->VEN_NFCE_NSU;

  ASSERT_TRUE(v->enviarNFCe(nullptr, TFormaEnvio::NORMAL, true));
  EXPECT_EQ(v->VEN_NFCE_NSU, numero);
  EXPECT_EQ(coluna("VEN_STATUS || ':' || VEN_NFCE_STATUS", v->VEN_ID), "F:100");
  std::vector<std::string> alvos;
  for (const auto& r : servidor_.requisicoes()) alvos.push_back(r.alvo);
  EXPECT_EQ(alvos, (std::vector<std::string>{"/aut", "/aut"}));
}

// An authority that does not answer: the cashier reads that, and that the
// sale goes out in contingency, not the transport's codes (each way a call
// ends without its answer is worded where the transport raises it,
// LevantarFalhaDeEnvio).
TEST_F(NFCeDaVenda, AnAuthorityThatDoesNotAnswerIsSaidSo) {
  servidor_.responderCom(
      [](const RequisicaoRecebida&) { return RespostaTeste{.status = 503, .corpo = "indisponível"}; });
  auto v = vendaComDescontoETroco();
  ASSERT_TRUE(v->preFinalizaVenda(caixa_));
  EXPECT_FALSE(v->enviarNFCe(nullptr, TFormaEnvio::NORMAL, true));
  const std::string esperado =
      "A SEFAZ não respondeu: o servidor devolveu um erro no lugar da resposta.\nA NFC-e desta venda será emitida "
      "em contingência e enviada quando a SEFAZ voltar.";
  EXPECT_EQ(coluna("VEN_NFCE_MSG", v->VEN_ID), esperado);
  EXPECT_EQ(avisosContados_, std::vector<std::string>{esperado + "|0"});
}

// The authority refuses the next voiding (252): nothing is voided.
std::string retInutRecusada(const RequisicaoRecebida& r) {
  const std::string doc = documentoDoPedido(r.corpo);
  return "<retInutNFe xmlns=\"" + kNs + "\" versao=\"4.00\"><infInut><tpAmb>" + textoEntre(doc, "tpAmb") +
         "</tpAmb><verAplic>SP_NFCE_PL_009_V400</verAplic><cStat>252</cStat><xMotivo>Rejeicao: Ambiente informado "
         "diverge do Ambiente de recebimento</xMotivo><cUF>35</cUF><dhRecbto>" +
         kDhRecbto + "</dhRecbto></infInut></retInutNFe>";
}

// A station on series 1 (production) with "Config NFe/NFCe" at
// "Homologação", as the first day leaves it: the number a lost send gives up
// after a 217 is voided in production, where it was drawn, by the next sale
// and by F6 alike. F6 says what happened to the number (voided, or left
// listed in the monitor when the voiding gets no answer or is refused),
// never that a cancellation was registered, and names the money to hand back.
TEST_F(NFCeDaVenda, ANumberALostSendGivesUpIsVoidedWhereItWasDrawnAndSaidSo) {
  enum class Voiding { voided, unanswered, refused };
  const struct {
    bool f6;
    Voiding voiding;
  } casos[] = {
      {false, Voiding::voided}, {true, Voiding::voided}, {true, Voiding::unanswered}, {true, Voiding::refused}};
  ASSERT_EQ(valor("select NFE_AMBIENTE from CONFIGNFE"), "1") << "the settings say homologation";
  for (const auto& [f6, voiding] : casos) {
    SCOPED_TRACE(std::string(f6 ? "F6" : "next sale") + " " + std::to_string(static_cast<int>(voiding)));
    auto v = vendaComDescontoETroco();
    ASSERT_TRUE(v->preFinalizaVenda(caixa_));
    pagar(*v, 50);
    envioSemResposta(*v);
    const std::string chave = chaveEnviada_, id = std::to_string(v->VEN_ID), nsu = std::to_string(v->VEN_NFCE_NSU);
    v.reset();
    servidor_.responderCom([this, voiding](const RequisicaoRecebida& r) {
      if (r.alvo == "/inu" && voiding == Voiding::unanswered) return RespostaTeste{.modo = RespostaTeste::Pendurar};
      return autoridade_.responder(r);
    });
    autoridade_.fila("/sit", [chave](const RequisicaoRecebida&) { return retConsSitNaoConsta(chave); });
    if (voiding == Voiding::voided) autoridade_.fila("/inu", retInutNFe);
    if (voiding == Voiding::refused) autoridade_.fila("/inu", retInutRecusada);
    if (voiding == Voiding::unanswered) tempoLimite_ = kTempoDoQueNaoResponde;
    avisosContados_.clear();
    std::string texto;
    if (f6) {
      TModelVenda daLista(std::stoi(id));
      daLista.cancelarVenda(nullptr);
      texto = sales::mensagemVendaCancelada(daLista);
    } else {
      TModelVenda::abrirVenda(TTipoVenda::VAREJO, caixa_);
      ASSERT_FALSE(avisosContados_.empty());
      texto = avisosContados_.back();
    }
    tempoLimite_ = kTempoLimite;
    servidor_.responderCom([this](const RequisicaoRecebida& r) { return autoridade_.responder(r); });
    EXPECT_EQ(ondeFoi(servidor_, "/inu"), hostDoAmbiente(taProducao) + " tpAmb 1");
    EXPECT_EQ(coluna("VEN_STATUS || ':' || VEN_NFCE_STATUS || ':' || VEN_NFCE_NSU", std::stoi(id)),
              "C:" + std::string(voiding == Voiding::voided ? "102" : "2") + ":" + nsu);
    EXPECT_EQ(texto.find("foi registrado"), std::string::npos) << texto;
    EXPECT_NE(texto.find("devolva ao cliente R$ 50,00 (Dinheiro)."), std::string::npos) << texto;
    if (voiding == Voiding::voided) {
      EXPECT_NE(texto.find("inutilizado"), std::string::npos) << texto;
      EXPECT_NE(texto.find("135260000000003"), std::string::npos) << texto;
    } else {
      EXPECT_NE(texto.find("fica no Monitor de NFCe"), std::string::npos) << texto;
      // F6 first says, as the voiding ends, that the number stays listed.
      ASSERT_FALSE(avisosContados_.empty());
      EXPECT_NE(avisosContados_.front().find("O número " + nsu + " da NFC-e da venda " + id +
                                             " não foi inutilizado na SEFAZ agora"),
                std::string::npos)
          << avisosContados_.front();
    }
  }
}

// The voiding of a number given up gets no answer and the database does not
// take that the number waits to be voided either: the next sale's clean-up
// keeps the sale open (cancelled, its number would be on no row), and says
// so; once the database takes writes again, the next clean-up voids it.
TEST_F(NFCeDaVenda, ANumberToVoidIsNeverLostWithAFailedWrite) {
  auto v = vendaComDescontoETroco();
  ASSERT_TRUE(v->preFinalizaVenda(caixa_));
  pagar(*v, 50);
  envioSemResposta(*v);
  const std::string chave = chaveEnviada_, id = std::to_string(v->VEN_ID), nsu = std::to_string(v->VEN_NFCE_NSU);
  v.reset();
  executar("create exception E_NUMERO_RECUSADO 'gravacao recusada'");
  executar(
      "create trigger T_RECUSA_NUMERO for VENDAS active before update position 0 as begin if (new.VEN_NFCE_STATUS = "
      "2) then exception E_NUMERO_RECUSADO; end");
  servidor_.responderCom([this](const RequisicaoRecebida& r) {
    if (r.alvo == "/inu") return RespostaTeste{.modo = RespostaTeste::Pendurar};
    return autoridade_.responder(r);
  });
  autoridade_.fila("/sit", [chave](const RequisicaoRecebida&) { return retConsSitNaoConsta(chave); });
  tempoLimite_ = kTempoDoQueNaoResponde;
  avisosContados_.clear();
  ::testing::internal::CaptureStderr();
  TModelVenda::abrirVenda(TTipoVenda::VAREJO, caixa_);
  const std::string log = ::testing::internal::GetCapturedStderr();
  tempoLimite_ = kTempoLimite;
  servidor_.responderCom([this](const RequisicaoRecebida& r) { return autoridade_.responder(r); });
  EXPECT_EQ(coluna("VEN_STATUS || ':' || VEN_NFCE_STATUS || ':' || VEN_NFCE_NSU", std::stoi(id)), "A:0:" + nsu);
  ASSERT_FALSE(avisosContados_.empty());
  const std::string aviso = avisosContados_.back();
  EXPECT_NE(aviso.find("e o banco de dados não gravou que ele fica a inutilizar."), std::string::npos) << aviso;
  EXPECT_NE(aviso.find("A venda " + id + " continua aberta, com os pagamentos, para que esse número não se perca"),
            std::string::npos)
      << aviso;
  EXPECT_EQ(aviso.find("Venda Pendente foi cancelada!"), std::string::npos) << aviso;
  EXPECT_EQ(aviso.find("gravacao recusada"), std::string::npos) << "the engine's words go to the log";
  EXPECT_NE(log.find("gravacao recusada"), std::string::npos) << log;

  executar("drop trigger T_RECUSA_NUMERO");
  autoridade_.fila("/inu", retInutNFe);
  avisosContados_.clear();
  TModelVenda::abrirVenda(TTipoVenda::VAREJO, caixa_);
  EXPECT_EQ(coluna("VEN_STATUS || ':' || VEN_NFCE_STATUS", std::stoi(id)), "C:102");
  ASSERT_FALSE(avisosContados_.empty());
  EXPECT_NE(avisosContados_.back().find("devolva ao cliente R$ 50,00 (Dinheiro)."), std::string::npos);
}

// "Enviar NFCe" in the monitor after a send whose answer was lost and that
// the authority never got (217). An open retail sale has no lines here: no
// document is built from it; it is settled as the next sale would (number
// voided, sale cancelled, money named). An order's sale goes online again
// under the key it first left with: nothing was issued offline.
TEST_F(NFCeDaVenda, TheMonitorSettlesARetailSaleWithoutLinesAndSendsAnOrdersSaleOnline) {
  for (const bool pedido : {true, false}) {
    SCOPED_TRACE(pedido ? "order" : "retail");
    lotesEnviados_.clear();
    int venda = 0;
    std::unique_ptr<sales::TModelConsumo> balcao;
    if (pedido) {
      balcao = balcaoEnviadoSemResposta(venda);
    } else {
      auto v = vendaComDescontoETroco();
      ASSERT_TRUE(v->preFinalizaVenda(caixa_));
      pagar(*v, 50);
      envioSemResposta(*v);
      venda = v->VEN_ID;
    }
    const std::string chave = chaveEnviada_, nsu = coluna("VEN_NFCE_NSU", venda);
    const std::string total = coluna("VEN_TOTAL", venda);
    servidor_.responderCom([this](const RequisicaoRecebida& r) { return autoridade_.responder(r); });
    autoridade_.fila("/sit", [chave](const RequisicaoRecebida&) { return retConsSitNaoConsta(chave); });
    if (pedido)
      autorizarProximo();
    else
      autoridade_.fila("/inu", retInutNFe);
    TviewMonitorNFCe monitor;
    filtrarContingenciaDoDia(monitor);
    ASSERT_EQ(monitor.grade()->model()->rowCount(), 1) << "the sale awaiting its answer is listed";
    monitor.grade()->selectRow(0);
    TelasGravadas telas;
    monitor.enviarNFCe();
    ASSERT_EQ(telas.mensagens.size(), 1u) << ::testing::PrintToString(telas.mensagens);
    const std::string& texto = telas.mensagens[0];
    if (!pedido) {
      EXPECT_EQ(lotesEnviados_.size(), 1u) << "no document built";
      EXPECT_EQ(coluna("VEN_STATUS || ':' || VEN_NFCE_STATUS", venda), "C:102");
      EXPECT_EQ(coluna("VEN_TOTAL", venda), total) << "the sale's total kept";
      EXPECT_NE(texto.find("não foi emitida, e os itens desta venda não estão neste caixa"), std::string::npos)
          << texto;
      EXPECT_NE(texto.find("foi inutilizado na SEFAZ (protocolo 135260000000003)"), std::string::npos) << texto;
      EXPECT_NE(texto.find("devolva ao cliente R$ 50,00 (Dinheiro)."), std::string::npos) << texto;
      EXPECT_EQ(ondeFoi(servidor_, "/inu"), hostDoAmbiente(taProducao) + " tpAmb 1");
      continue;
    }
    ASSERT_EQ(lotesEnviados_.size(), 2u);
    EXPECT_EQ(chaveEnviada_, chave) << "the same key";
    EXPECT_EQ(textoEntre(lotesEnviados_.back(), "tpEmis"), "1");
    EXPECT_EQ(lotesEnviados_.back().find("<dhCont>"), std::string::npos);
    EXPECT_EQ(lotesEnviados_.back().find("<xJust>"), std::string::npos);
    EXPECT_EQ(coluna("VEN_NFCE_STATUS || ':' || VEN_NFCE_NSU || ':' || VEN_NFCE_CHAVE", venda),
              "100:" + nsu + ":" + chave);
    EXPECT_EQ(texto.rfind("Cupom enviado com sucesso!", 0), 0u) << texto;
  }
}

// Two stations in one series (homologation, series 0): the other voided the
// number this sale took (206). As with 539, the number is no longer the
// sale's: it goes out at once under the station's next number, never sent or
// voided again under the first, and the cashier reads why.
TEST_F(NFCeDaVenda, ANumberAnotherStationVoidedIsLeftAndTheSaleGoesUnderTheNext) {
  executar("update CAIXA set SERIE = 0 where ID = " + std::to_string(caixa_));
  auto v = vendaComDescontoETroco();
  ASSERT_TRUE(v->preFinalizaVenda(caixa_));
  recusarProximo(autoridade_, 206, "Rejeicao: NF-e ja esta inutilizada na Base de dados da SEFAZ");
  autorizarProximo();
  avisosContados_.clear();
  ASSERT_TRUE(v->enviarNFCe(nullptr, TFormaEnvio::NORMAL, false)) << v->falhaDoEnvio();
  ASSERT_EQ(lotesEnviados_.size(), 2u);
  EXPECT_EQ(textoEntre(lotesEnviados_[0], "nNF") + ":" + textoEntre(lotesEnviados_[1], "nNF"), "1:2");
  EXPECT_EQ(textoEntre(lotesEnviados_[1], "tpAmb"), "2");
  EXPECT_EQ(coluna("VEN_STATUS || ':' || VEN_NFCE_STATUS || ':' || VEN_NFCE_NSU", v->VEN_ID), "F:100:2");
  ASSERT_FALSE(avisosContados_.empty());
  EXPECT_EQ(avisosContados_.back(),
            "A NFC-e nº 1 da série 0 já foi inutilizada na SEFAZ (206): outro caixa emite na mesma série. Em "
            "homologação todos os caixas usam a série 0; em produção, cada caixa precisa da sua própria série "
            "(Cadastro de Caixa).\nA NFC-e desta venda foi autorizada com o nº 2 deste caixa.|0");
  for (const RequisicaoRecebida& r : servidor_.requisicoes()) EXPECT_NE(r.alvo, "/inu") << "nothing voided";
}

// A cancellation whose event could not leave (the certificate does not
// open) says that nothing was sent and why, never that an answer was lost;
// nothing reaches the authority and the sale stays as it was.
TEST_F(NFCeDaVenda, ACancellationThatCouldNotLeaveSaysSo) {
  auto v = vendaComDescontoETroco();
  ASSERT_TRUE(v->preFinalizaVenda(caixa_));
  autorizarProximo();
  ASSERT_TRUE(v->enviarNFCe(nullptr, TFormaEnvio::NORMAL, false));
  executar("update CONFIGNFE set CERTSENHA = 'errada'");
  const size_t pedidos = servidor_.quantidade();
  std::string erro;
  try {
    v->cancelarVenda(nullptr);
  } catch (const std::exception& e) {
    erro = e.what();
  }
  EXPECT_EQ(servidor_.quantidade(), pedidos) << "nothing sent, nothing consulted";
  EXPECT_EQ(erro.rfind("O cancelamento da NFC-e nº " + std::to_string(v->VEN_NFCE_NSU), 0), 0u) << erro;
  EXPECT_NE(erro.find(") não foi enviado à SEFAZ: "), std::string::npos) << erro;
  EXPECT_NE(erro.find("\nNada chegou à SEFAZ: a NFC-e continua autorizada"), std::string::npos) << erro;
  EXPECT_EQ(erro.find("resposta"), std::string::npos) << erro;
  EXPECT_EQ(coluna("VEN_STATUS || ':' || VEN_NFCE_STATUS", v->VEN_ID), "F:100");
}

// Another station took the order while this one was finishing it: the send
// stops before anything is built, and the payment screen says why, issues
// nothing offline and never says that it issues in contingency.
TEST_F(NFCeDaVenda, ASendStoppedBeforeAnythingIsBuiltIsNeverSaidToGoOffline) {
  executar("update CONFIGURACOES set MODO_VENDA = 'F', FORMA_EMISSAO_NFCE = 'O'");
  executar("insert into CAIXA (NOMECX, SERIE, NSU, IPCAIXA) values ('Balcão', 2, 0, 'PDV-DOIS')");
  const std::string outro = valor("select max(ID) from CAIXA");
  auto balcao = pedidoSalvo(0);
  balcao->modoBALCAO = true;
  auto v = TModelVenda::abrirVendaConsumo(balcao->CON_ID, caixa_);
  v->CONSUMO = balcao.get();
  v->totalizarVenda();
  v->addPagamento({app::TModelFormaPagamento(91), v->VEN_TOTAL, ""});
  ASSERT_TRUE(v->preFinalizaVenda(caixa_));
  pagar(*v, v->VEN_TOTAL);
  executar("update CONSUMO set CON_CAIXA_FECHAMENTO = " + outro +
           ", CON_FECHAMENTO_ATE = dateadd(60 second to current_timestamp) where CON_ID = " +
           std::to_string(balcao->CON_ID));
  TelasGravadas telas;
  avisosContados_.clear();
  EXPECT_TRUE(finalizarNaTela(*v, "FISCAL"));
  EXPECT_EQ(servidor_.quantidade(), 0u) << "nothing sent";
  EXPECT_TRUE(arquivosNFe(pasta_ / "nfe", "").empty()) << "nothing issued offline";
  for (const std::string& aviso : avisosContados_) EXPECT_EQ(aviso.find("contingência"), std::string::npos) << aviso;
  ASSERT_EQ(telas.mensagens.size(), 1u) << ::testing::PrintToString(telas.mensagens);
  EXPECT_EQ(telas.mensagens[0].rfind("A NFC-e não foi emitida: ", 0), 0u) << telas.mensagens[0];
  EXPECT_NE(telas.mensagens[0].find("Balcão"), std::string::npos) << telas.mensagens[0];
  EXPECT_EQ(coluna("VEN_STATUS || ':' || coalesce(VEN_NFCE_NSU, 0)", v->VEN_ID), "A:0");
}

// The status display as the program's window would show it.
class StatusGravado : public IStatusNF {
 public:
  std::vector<std::string> passos;
  void esconder() override { passos.push_back("escondido"); }
  void mostrar(const std::string& texto) override { passos.push_back(texto); }
  void processarEventos() override { passos.push_back("eventos"); }
};

TEST_F(NFCeDaVenda, StatusWindowFollowsTheComponent) {
  StatusGravado status;
  IStatusNF* anterior = SetStatusNF(&status);
  TControllerOrva c;
  c.OrvaNFe1 = c.getOrva(nullptr, TModeloNF::NFCE);
  for (TStatusOrvaNFe s : {stNFeRecepcao, stNFeRetRecepcao, static_cast<TStatusOrvaNFe>(12), stIdle}) {
    c.OrvaNFe1->SetStatus(s);
    c.MenuClick(*c.OrvaNFe1);
  }
  SetStatusNF(anterior);
  // 12 leaves the window as it was, but still lets it paint.
  EXPECT_EQ(status.passos, (std::vector<std::string>{"Enviando dados da NFe...", "eventos", "Recebendo dados da NFe...",
                                                     "eventos", "eventos", "escondido", "eventos"}));
  EXPECT_STREQ(textoStatusNF(stNFeInutilizacao), "Enviando pedido de Inutilização...");
  EXPECT_STREQ(textoStatusNF(stNFeEvento), "Enviando Evento...");
}

}  // namespace
}  // namespace talvora::fiscal::teste
