// The fixture of the NFC-e of a sale end to end: the shop ready to issue, the
// fiscal component pointed at the HTTPS test authority, recording printers.
#pragma once

#include <gtest/gtest.h>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QPushButton>
#include <QLabel>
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
#include "sales/views/edit_calculadora.h"
#include "sales/views/view_caixa_varejo.h"
#include "sales/views/view_lista_vendas.h"
#include "sales/views/view_pagamento_pdv.h"
#include "sales/servidor_impressao.h"
#include "tests/escpos/fakes.h"
#include "tests/fiscal/document/nfe_teste.h"
#include "tests/fiscal/issue/layouts/raster_teste.h"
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


using sales::TFormaEnvio;
using sales::TModelVenda;
using sales::TTipoVenda;

constexpr const char* kCSCDoTeste = "0123456789ABCDEF0123456789ABCDEF0123";

// A receipt printer that records what it was asked to print, and fails when told.
class ImpressoraGravadora : public TOrvaNFeDANFEClass {
 public:
  static inline std::vector<std::string> impressos;
  static inline bool falhar = false;
  static inline int vivas = 0;
  ImpressoraGravadora() { ++vivas; }
  ~ImpressoraGravadora() override { --vivas; }
  std::string ClassName() const override { return "ImpressoraGravadora"; }
  void ImprimirDANFE(const TNFe* NFE = nullptr) override {
    if (falhar) throw std::runtime_error("Impressora desligada");
    const TNFe& nfe = NFE ? *NFE : OrvaNFe()->NotasFiscais().Items(0).NFe();
    impressos.push_back("DANFCE " + std::to_string(nfe.Ide.nNF) + " protocolo [" + nfe.procNFe.nProt + "] fila [" +
                        Impressora + "] preview " + (MostrarPreview ? "sim" : "nao"));
  }
};

// The station's roll printer as the spooler sees it: each job it is sent is
// written to a PDF of its own, or refused when told.
struct BobinaEmPdf : report::PrintSpooler {
  std::filesystem::path pasta;
  bool recusar = false;
  std::vector<std::filesystem::path> pdfs;
  std::vector<std::string> queues() override { return {"Bobina do Caixa"}; }
  std::string defaultQueue() override { return "Bobina do Caixa"; }
  void submit(const std::string&, const report::PreparedJob& job, const report::JobInfo& info) override {
    if (recusar) throw report::EReport("Impressora desligada");
    pdfs.push_back(pasta / ("danfce-" + std::to_string(pdfs.size() + 1) + ".pdf"));
    report::PdfOutput(pdfs.back()).deliver(job, info);
  }
};

// The authority's answer to a consultation of a key it does not hold (217).
inline std::string retConsSitNaoConsta(const std::string& chave) {
  return "<retConsSitNFe xmlns=\"" + kNs +
         "\" versao=\"4.00\"><tpAmb>1</tpAmb><verAplic>SP_NFCE_PL_009_V400</verAplic><cStat>217</cStat>"
         "<xMotivo>Rejeicao: NF-e nao consta na base de dados da SEFAZ</xMotivo><cUF>35</cUF><dhRecbto>" +
         kDhRecbto + "</dhRecbto><chNFe>" + chave + "</chNFe></retConsSitNFe>";
}

inline std::string verificar(const std::string& comando) {
  return talvora::testing::executar(comando + " >/tmp/verificar.log 2>&1") == 0 ? "" : "falhou: " + comando;
}

// Types `valor` in cash on the payment screen and clicks "Adicionar
// Pagamento", as the cashier does.
inline void pagarEmDinheiroNaTela(sales::TviewPagamentoPDV& tela, const QString& valor) {
  tela.selecionarForma(0);  // Dinheiro
  sales::EditCalculadora* campo = tela.campoValor();
  campo->setFocus();
  campo->selectAll();
  QTest::keyClicks(campo, valor);
  QTest::mouseClick(tela.findChild<QPushButton*>("btnAdicionarPagamento"), Qt::LeftButton);
}

// The sale's payment screen opened, `valor` paid in cash on it; whether the
// screen is still open after it.
inline bool pagarNaTelaDePagamento(sales::TModelVenda& venda, const QString& valor) {
  sales::TviewPagamentoPDV tela(nullptr, venda);
  tela.show();
  QApplication::processEvents();
  pagarEmDinheiroNaTela(tela, valor);
  return tela.isVisible();
}

// The NFC-e monitor lists the test day's sales under "Contingência".
inline void filtrarContingenciaDoDia(TviewMonitorNFCe& monitor) {
  const QDate dia(2026, 3, 4);
  monitor.findChild<QDateEdit*>("dtInicial")->setDate(dia);
  monitor.findChild<QDateEdit*>("dtFinal")->setDate(dia);
  monitor.findChild<QComboBox*>("cbStatus")->setCurrentIndex(0);
  monitor.filtrar();
}

class NFCeDaVenda : public sales::teste::BancoVenda {
 protected:
  void SetUp() override {
    BancoVenda::SetUp();
    relogio_ = std::make_unique<FixedClock>(EncodeDateTime(2026, 3, 4, 10, 20, 30));
    executar("update CAIXA set NSU = 0 where ID = " + std::to_string(caixa_));
    configurarLoja();
    executar("update or insert into UNIDADES (UNI_ID, UNI_NOME, UNI_SIGLA) values (1, 'UNIDADE', 'UN') matching (UNI_ID)");
    executar(
        "update or insert into TRIBUTACAO (TRIB_ID, TRIB_NOME, TRIB_CFOP, TRIB_CST, TRIB_CST_ORIG, TRIB_CSOSN) values (1, "
        "'SIMPLES', '5102', 0, 2, 2) matching (TRIB_ID)");
    executar(
        "update PRODUTO set PROD_UNID_PK = 1, PROD_IMP_EST_PK = 1, PROD_NCM = '21069090', PROD_BARRAS = "
        "'7891234567895', PROD_TIPO_BARRAS = 0");
    executar(
        "insert into FORMA_PAGTO (PGTO_ID, PGTO_NOME, PGTO_ESPECIE_NFCE, PGTO_INTEGRADO, PGTO_CNPJ, PGTO_BANDEIRA) "
        "values (92, 'Credito', 2, 1, '11222333000181', 1)");

    servidor_.limpar();
    servidor_.responderCom([this](const RequisicaoRecebida& r) { return autoridade_.responder(r); });
    autoridade_.ambienteDoEndereco(hostDoAmbiente(taProducao), "1");
    autoridade_.ambienteDoEndereco(hostDoAmbiente(taHomologacao), "2");
    ajusteAnterior_ = SetAjusteOrva([this](TOrvaNFe& orva) { apontarParaOServidor(orva, true); });
    fabricasAnteriores_ = SetFabricasDANFE({nullptr, [] { return std::make_unique<ImpressoraGravadora>(); }});
    ImpressoraGravadora::impressos.clear();
    ImpressoraGravadora::falhar = false;
    sales::SetFabricaControllerOrva([] { return std::make_unique<TControllerOrva>(); });
    // A screen's message or question no test expects fails the test instead
    // of waiting in a modal window; a test that expects one hooks its own.
    telasAnteriores_ = app::avisosTelas();
    app::avisosTelas().mensagem = [](QWidget*, const QString& t) {
      ADD_FAILURE() << "unexpected message window: " << t.toStdString();
    };
    app::avisosTelas().confirmacao = [](QWidget*, const QString& t) {
      ADD_FAILURE() << "unexpected question: " << t.toStdString();
      return false;
    };
  }
  void TearDown() override {
    app::avisosTelas() = telasAnteriores_;
    servidor_.limpar();
    // Every request met what the authority checks (namespace, schema, signature).
    EXPECT_EQ(autoridade_.problemas(), std::vector<std::string>{});
    SetFabricasDANFE(fabricasAnteriores_);
    SetAjusteOrva(ajusteAnterior_);
    relogio_.reset();
    BancoVenda::TearDown();
  }

  // The company, the station's series and the NF-e settings of a shop ready to issue.
  void configurarLoja() {
    executar("update CAIXA set SERIE = 1 where ID = " + std::to_string(caixa_));
    executar(
        "update or insert into EMPRESA (ID, CNPJCPF, IE, RAZAO, FANTASIA, FONE, CEP, LOGRADOURO, NUMERO, BAIRRO, "
        "CODMUNICIPIO, CIDADE, UF, CSCID, TOKEN, CRT) values (1, '11222333000181', '111111111111', "
        "'RESTAURANTE EXEMPLO LTDA', 'EXEMPLO', '1133334444', '01001000', 'RUA DAS FLORES', '7', 'CENTRO', 3550308, "
        "'SAO PAULO', 'SP', '000001', '" + std::string(kCSCDoTeste) + "', 0) matching (ID)");
    const std::string pfx = (talvora::testing::certificadosDeTeste() / "empresa.pfx").string();
    executar(
        "update or insert into CONFIGNFE (ID, CERTIFICADO, CERTSENHA, VERSAOLAYOUT, NFE_AMBIENTE, PATHARQNFE, "
        "PATHARQEVENTOS, PATHARQINU, PATHARQSCHEMAS, PATHARQLOGS, TIPO_CERTIFICADO) values (1, '" + pfx +
        "', '1234', 3, 1, '" + (pasta_ / "nfe").string() + "', '" + (pasta_ / "eventos").string() + "', '" +
        (pasta_ / "inu").string() + "', '" + TALVORA_SCHEMA_DIR + "', '" + (pasta_ / "logs").string() +
        "', 0) matching (ID)");
    executar("update CONFIGNFE set PATHARQCA = null");
  }

  // The services of the component go to the test authority; `comCA` trusts
  // its chain by the test's own hook, beside the shop's setting.
  void apontarParaOServidor(TOrvaNFe& orva, bool comCA) {
    TConfiguracoesNFe& c = orva.Configuracoes();
    if (comCA) c.WebServices().setArquivoCertificadosCA(talvora::testing::arquivoCAServidor().string());
    // Each environment at an address of its own: production (the shop's
    // station is on series 1) at the server's IP, homologation at its name.
    const auto secao = [](const std::string& nome, const std::string& base) {
      return "[" + nome + "]\nNfeAutorizacao_4.00=" + base + "/aut\nNfeRetAutorizacao_4.00=" + base +
             "/ret\nNfeConsultaProtocolo_4.00=" + base + "/sit\nNfeInutilizacao_4.00=" + base +
             "/inu\nRecepcaoEvento_1.00=" + base +
             "/eve\nURL-QRCode=https://nfce.sp.example/qrcode\nURL-ConsultaNFCe=https://nfce.sp.example/consulta\n";
    };
    c.WebServices().setParams(secao("NFCe_SP_H", enderecoDoAmbiente(taHomologacao)) +
                              secao("NFCe_SP_P", enderecoDoAmbiente(taProducao)));
    c.WebServices().setTimeOut(tempoLimite_);
    auto ws = std::make_unique<TWebServices>(orva);
    ws->SetDormir([](unsigned) {});
    orva.SetWebServices(std::move(ws));
  }

  // The test server's address for an environment; the authority takes the
  // host of each (its Host header) for that environment.
  std::string enderecoDoAmbiente(TfscTipoAmbiente ambiente) const {
    const std::string porta = std::to_string(servidor_.porta());
    return (ambiente == taProducao ? "https://127.0.0.1:" : "https://localhost:") + porta;
  }
  std::string hostDoAmbiente(TfscTipoAmbiente ambiente) const {
    return enderecoDoAmbiente(ambiente).substr(std::string("https://").size());
  }

  // The authority authorises the next batch in its synchronous answer: 104
  // with the protocol of 100.
  void autorizarProximo() {
    autoridade_.fila("/aut", [](const RequisicaoRecebida& r) {
      return retEnviNFe(104, protocolo(chaveDoPedido(r), digestDoPedido(r)));
    });
    servidor_.responderCom([this](const RequisicaoRecebida& r) {
      if (r.alvo == "/aut") {
        chaveEnviada_ = chaveDoPedido(r);
        digestEnviado_ = digestDoPedido(r);
        lotesEnviados_.push_back(documentoDoPedido(r.corpo));
      }
      return autoridade_.responder(r);
    });
  }

  // An online send of `v` that gets no answer, then its offline issue: one
  // number, two keys. The online copy's key and digest, as the authority
  // holds them if that send reached it.
  std::pair<std::string, std::string> contingenciaAposEnvioSemResposta(TModelVenda& v) {
    envioSemResposta(v);
    v.enviarNFCeOFF(nullptr);
    return {chaveEnviada_, digestEnviado_};
  }
  // An online send of `v` whose batch the authority takes and never answers.
  void envioSemResposta(TModelVenda& v) {
    servidor_.responderCom([this](const RequisicaoRecebida& r) {
      if (r.alvo == "/aut") {
        chaveEnviada_ = chaveDoPedido(r);
        digestEnviado_ = digestDoPedido(r);
        lotesEnviados_.push_back(documentoDoPedido(r.corpo));
        return RespostaTeste{.modo = RespostaTeste::Pendurar};
      }
      return autoridade_.responder(r);
    });
    tempoLimite_ = kTempoDoQueNaoResponde;
    EXPECT_FALSE(v.enviarNFCe(nullptr, TFormaEnvio::NORMAL, false));
    tempoLimite_ = kTempoLimite;
  }
  // A counter order paid in full here whose NFC-e left online and got no
  // answer (envioSemResposta); `venda` takes its sale's key.
  std::unique_ptr<sales::TModelConsumo> balcaoEnviadoSemResposta(int& venda) {
    auto balcao = pedidoSalvo(0);
    balcao->modoBALCAO = true;
    auto v = restaurante(*balcao);
    v->addPagamento({app::TModelFormaPagamento(91), v->VEN_TOTAL, ""});
    EXPECT_TRUE(v->preFinalizaVenda(caixa_));
    pagar(*v, v->VEN_TOTAL);
    venda = v->VEN_ID;
    envioSemResposta(*v);
    return balcao;
  }
  // See documentoAutorizadoEm: the shop's PathNFe.
  std::string documentoAutorizado(const std::string& chave) const;
  // The authority answers the next consultation of `chave`: authorised.
  void consultaAutorizada(const std::string& chave, const std::string& digest) {
    autoridade_.fila("/sit", [chave, digest](const RequisicaoRecebida&) { return retConsSitNFe(100, chave, digest); });
  }

  // Three SUCO at 10.00 with 10.00 off, paid with 50.00 in cash.
  std::unique_ptr<TModelVenda> vendaComDescontoETroco() {
    auto v = TModelVenda::abrirVenda(TTipoVenda::VAREJO, caixa_);
    for (int i = 0; i < 3; ++i) v->venderItemVarejo(7, "SUCO", 1, 10);
    v->setDesconto(10);
    v->totalizarVenda();
    v->addPagamento({app::TModelFormaPagamento(91), 50, ""});
    return v;
  }
  // Two SUCO (25.00) paid whole by method `forma`, with `cAut` as the card's code.
  std::unique_ptr<TModelVenda> sucoPagoCom(int forma, const std::string& cAut = "AUT99") {
    auto v = TModelVenda::abrirVenda(TTipoVenda::VAREJO, caixa_);
    v->venderItemVarejo(7, "SUCO", 2, 12.5);
    v->totalizarVenda();
    v->addPagamento({app::TModelFormaPagamento(forma), 25, cAut});
    return v;
  }

  // The sales of the monitor's list for the period and filter.
  static std::set<int> vendasDaLista(const sales::TPeriodo& periodo, sales::TFiltroNFCE filtro) {
    auto q = sales::TControllerVendas().getListaNFCe(periodo, filtro).qryReturn;
    std::set<int> ids;
    for (q->first(); !q->eof(); q->next()) ids.insert(q->fieldByName("VEN_ID").asInteger());
    return ids;
  }

  std::string coluna(const std::string& c, int venda) {
    return valor("select " + c + " from VENDAS where VEN_ID = " + std::to_string(venda));
  }

  // The client's wait for an answer: long, since the authority checks every
  // request (schema, signature) and a busy machine makes it slow; short only
  // around a call whose answer never comes.
  static constexpr int kTempoLimite = talvora::testing::kFolgaMs,
                       kTempoDoQueNaoResponde = talvora::testing::kEsperaPenduradaMs;
  int tempoLimite_ = kTempoLimite;
  FusoDeBrasilia fuso_;
  std::unique_ptr<FixedClock> relogio_;
  talvora::testing::TempDir pasta_;
  app::AvisosTelas telasAnteriores_;
  talvora::testing::ServidorHttpsTeste& servidor_ = talvora::testing::servidorHttps();
  Autoridade autoridade_;
  std::string chaveEnviada_, digestEnviado_;
  std::vector<std::string> lotesEnviados_;
  TAjusteOrva ajusteAnterior_;
  TFabricasDANFE fabricasAnteriores_;
};

// The signed documents under PathNFe whose names end with `fim`.
inline std::vector<std::filesystem::path> arquivosNFe(const std::filesystem::path& pasta, const std::string& fim) {
  std::vector<std::filesystem::path> r;
  std::error_code ec;
  for (const auto& e : std::filesystem::recursive_directory_iterator(pasta, ec))
    if (e.is_regular_file() && endsWith(e.path().filename().string(), fim)) r.push_back(e.path());
  return r;
}

// What xmlsec1 finds wrong with the signature of a document file ("" when it verifies).
inline std::string assinaturaConfere(const std::filesystem::path& arquivo) {
  return verificar("xmlsec1 --verify --trusted-pem '" + (talvora::testing::certificadosDeTeste() / "ca.pem").string() +
                   "' --id-attr:Id '" + kNs + ":infNFe' '" + arquivo.string() + "'");
}

// The protocol of the one authorised file (nfeProc) of `chave` under PathNFe,
// its signature checked; what is wrong otherwise.
inline std::string documentoAutorizadoEm(const std::filesystem::path& pasta, const std::string& chave) {
  const auto arquivos = arquivosNFe(pasta, chave + "-nfe.xml");
  if (arquivos.size() != 1) return std::to_string(arquivos.size()) + " arquivos autorizados da chave";
  const std::string xml = talvora::testing::readFile(arquivos[0]);
  if (xml.find("<nfeProc") == std::string::npos) return "sem nfeProc: " + arquivos[0].string();
  if (const std::string assinatura = assinaturaConfere(arquivos[0]); !assinatura.empty()) return assinatura;
  return textoEntre(xml, "nProt");
}

// The NFe element of a text, as it stands.
inline std::string elementoNFe(const std::string& texto) {
  const size_t a = texto.find("<NFe");
  const size_t b = texto.find("</NFe>");
  return a == std::string::npos || b == std::string::npos ? std::string() : texto.substr(a, b + 6 - a);
}

inline std::string NFCeDaVenda::documentoAutorizado(const std::string& chave) const {
  return documentoAutorizadoEm(pasta_ / "nfe", chave);
}

// Where the last request to a service went and the environment it named:
// "<host> tpAmb <tpAmb>".
inline std::string ondeFoi(const talvora::testing::ServidorHttpsTeste& servidor, const std::string& alvo) {
  std::string visto;
  for (const RequisicaoRecebida& r : servidor.requisicoes())
    if (r.alvo == alvo) visto = r.cabecalho("Host") + " tpAmb " + textoEntre(documentoDoPedido(r.corpo), "tpAmb");
  return visto;
}

// The signed evento of an event request.
inline std::string eventoDoPedido(const RequisicaoRecebida& r) {
  return "<evento" + entre(documentoDoPedido(r.corpo), "<evento", "</evento>") + "</evento>";
}

// The screens' messages and questions (each question answered yes), recorded.
struct TelasGravadas {
  std::vector<std::string> mensagens, perguntas;
  app::AvisosTelas anteriores = app::avisosTelas();
  TelasGravadas() {
    app::avisosTelas().mensagem = [this](QWidget*, const QString& t) { mensagens.push_back(t.toStdString()); };
    app::avisosTelas().confirmacao = [this](QWidget*, const QString& t) {
      perguntas.push_back(t.toStdString());
      return true;
    };
  }
  ~TelasGravadas() { app::avisosTelas() = anteriores; }
};

// The payment screen of `v` finishes what is paid, as "Adicionar Pagamento"
// does; whether it stays open.
inline bool finalizarNaTela(TModelVenda& v, const char* modo) {
  sales::TviewPagamentoPDV tela(nullptr, v);
  tela.show();
  QApplication::processEvents();
  EXPECT_EQ(sales::TviewPagamentoPDV::modo(), modo);
  QTest::mouseClick(tela.findChild<QPushButton*>("btnAdicionarPagamento"), Qt::LeftButton);
  return tela.isVisible();
}

// The authority refuses the next document in its protocol (`cStat`, `motivo`).
inline void recusarProximo(Autoridade& autoridade, int cStat, const std::string& motivo) {
  autoridade.fila("/aut", [cStat, motivo](const RequisicaoRecebida& r) {
    return retEnviNFe(104, protocoloDeRecusa(chaveDoPedido(r), digestDoPedido(r), {cStat, motivo}));
  });
}

// The authority voids the next number asked (102) under protocol 135260000000003.
inline std::string retInutNFe(const RequisicaoRecebida& r) {
  const std::string doc = documentoDoPedido(r.corpo);
  return "<retInutNFe xmlns=\"" + kNs + "\" versao=\"4.00\"><infInut><tpAmb>" + textoEntre(doc, "tpAmb") +
         "</tpAmb><verAplic>SP_NFCE_PL_009_V400</verAplic><cStat>102</cStat><xMotivo>Inutilizacao de numero "
         "homologado</xMotivo><cUF>35</cUF><ano>" +
         textoEntre(doc, "ano") + "</ano><CNPJ>" + textoEntre(doc, "CNPJ") + "</CNPJ><mod>65</mod><serie>" +
         textoEntre(doc, "serie") + "</serie><nNFIni>" + textoEntre(doc, "nNFIni") + "</nNFIni><nNFFin>" +
         textoEntre(doc, "nNFFin") + "</nNFFin><dhRecbto>" + kDhRecbto +
         "</dhRecbto><nProt>135260000000003</nProt></infInut></retInutNFe>";
}

}  // namespace talvora::fiscal::teste
