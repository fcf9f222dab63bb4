// The NFC-e of a sale through the real fiscal component to the HTTPS test
// authority: online authorisation stored and printed, the DANFCE as a
// thermal picture, offline contingency and its resend, the cancellation, and
// a document the authority settled (authorised, denied) never sent again.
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

TEST_F(NFCeDaVenda, OnlineIssueIsAuthorisedStoredAndThenPrinted) {
  // The receipt goes to the station's roll printer through the real DANFCE.
  auto bobina = std::make_shared<BobinaEmPdf>();
  bobina->pasta = pasta_ / "bobina";
  std::filesystem::create_directories(bobina->pasta);
  SetFabricasDANFE({nullptr, [bobina] {
                      auto d = std::make_unique<TOrvaNFeDANFCeFortes>();
                      d->Spooler = bobina;
                      d->MostrarStatus = false;
                      return d;
                    }});
  executar("insert into IMPRESSORAS (IMP_ID, IMP_NOME, IMP_PORTA) values (5, 'Caixa', 'RAW:Bobina do Caixa')");
  executar("update CAIXA set IMPRESSORA = 5");

  auto v = vendaComDescontoETroco();
  ASSERT_TRUE(v->preFinalizaVenda(caixa_));
  autorizarProximo();
  ASSERT_TRUE(v->enviarNFCe(nullptr, TFormaEnvio::NORMAL, true));
  EXPECT_EQ(
      coluna("VEN_STATUS || ':' || VEN_NFCE_AMBIENTE || ':' || VEN_NFCE_STATUS || ':' || VEN_NFCE_CHAVE || ':' || "
             "VEN_NFCE_PROTOCOLO || ':' || VEN_NFCE_RECIBO",
             v->VEN_ID),
      "F:1:100:" + chaveEnviada_ + ":13526000000000001:");
  EXPECT_EQ(coluna("VEN_NFCE_MSG", v->VEN_ID), "Autorizado o uso da NF-e");
  ASSERT_EQ(lotesEnviados_.size(), 1u);
  // A batch of one asks for the synchronous answer, which settles it: no receipt, no poll.
  EXPECT_EQ(textoEntre(lotesEnviados_[0], "indSinc"), "1");
  const std::string primeiraChave = chaveEnviada_;
  const auto arquivos = arquivosNFe(pasta_ / "nfe", "-nfe.xml");
  ASSERT_EQ(arquivos.size(), 1u);
  EXPECT_EQ(assinaturaConfere(arquivos[0]), "");
  ASSERT_EQ(bobina->pdfs.size(), 1u);
  talvora::testing::TempDir texto;
  ASSERT_EQ(talvora::testing::executar("pdftotext -layout '" + bobina->pdfs[0].string() + "' '" +
                                       (texto / "danfce.txt").string() + "'"),
            0);
  const std::string danfce = talvora::testing::readFile(texto / "danfce.txt");
  // Beside the QR code the number wraps to the line under its caption.
  EXPECT_NE(danfce.find("Protocolo de Autorização:"), std::string::npos) << danfce;
  EXPECT_NE(danfce.find("13526000000000001"), std::string::npos) << danfce;

  // A printer that fails costs only the paper: the sale is authorised and
  // finished, sent once, and the user reads why nothing came out.
  bobina->recusar = true;
  auto outra = vendaComDescontoETroco();
  ASSERT_TRUE(outra->preFinalizaVenda(caixa_));
  autorizarProximo();
  EXPECT_TRUE(outra->enviarNFCe(nullptr, TFormaEnvio::NORMAL, true));
  EXPECT_EQ(coluna("VEN_STATUS || ':' || VEN_NFCE_STATUS", outra->VEN_ID), "F:100");
  ASSERT_EQ(lotesEnviados_.size(), 2u);
  // Each key's code was drawn at random with its number, stored with the
  // sale, and is neither the number nor the other sale's code.
  std::set<std::string> codigos;
  for (size_t i = 0; i < 2; ++i) {
    const std::string cNF = textoEntre(lotesEnviados_[i], "cNF"), nNF = textoEntre(lotesEnviados_[i], "nNF");
    EXPECT_NE(std::stoll(cNF), std::stoll(nNF)) << cNF;
    codigos.insert(cNF);
    const int venda = i == 0 ? v->VEN_ID : outra->VEN_ID;
    EXPECT_EQ(coluna("VEN_NFCE_CNF", venda), std::to_string(std::stoll(cNF)));
    EXPECT_EQ(coluna("VEN_NFCE_CHAVE", venda), i == 0 ? primeiraChave : chaveEnviada_);
  }
  EXPECT_EQ(codigos.size(), 2u);
  ASSERT_FALSE(avisosContados_.empty());
  EXPECT_NE(avisosContados_.back().find("Impressora desligada"), std::string::npos) << avisosContados_.back();

  // A plain-text printer on the network ("TCP:") gets its DANFCE from the
  // CUPS queue on that address; with none here, the cashier reads that
  // queue's address, never a queue named after the port.
  bobina->recusar = false;
  executar("update IMPRESSORAS set IMP_PORTA = 'TCP:127.0.0.1:9102' where IMP_ID = 5");
  auto naRede = vendaComDescontoETroco();
  ASSERT_TRUE(naRede->preFinalizaVenda(caixa_));
  autorizarProximo();
  EXPECT_TRUE(naRede->enviarNFCe(nullptr, TFormaEnvio::NORMAL, true));
  EXPECT_EQ(coluna("VEN_STATUS || ':' || VEN_NFCE_STATUS", naRede->VEN_ID), "F:100");
  EXPECT_EQ(bobina->pdfs.size(), 1u);
  ASSERT_FALSE(avisosContados_.empty());
  const std::string& aviso = avisosContados_.back();
  EXPECT_EQ(
      aviso.rfind("DANFCE da venda " + std::to_string(naRede->VEN_ID) + " não foi impresso na impressora \"Caixa\"", 0),
      0u)
      << aviso;
  EXPECT_NE(aviso.find("imprima o DANFCE de novo em \"Reimpressão de Venda\""), std::string::npos) << aviso;
  EXPECT_NE(aviso.find("socket://127.0.0.1:9102"), std::string::npos) << aviso;
  EXPECT_EQ(aviso.find("não encontrada no spooler"), std::string::npos) << aviso;
}

// A station whose printer speaks ESC/POS prints its DANFCE through the
// program's own driver, as its tickets, with no printer driver: the page as
// GS v 0 raster as wide as its paper prints, fed and cut as its coupons end,
// in one connection (a raw queue: one job named after the sale). Turned back
// into an image, the receipt reads: its QR code carries the sale's key. A
// printer that refuses or keeps silent costs the paper alone: the cashier
// reads which DANFCE, where and why, and prints it again from "Reimpressão
// de Venda".
TEST_F(NFCeDaVenda, DANFCeOnAThermalPrinterIsARasterPictureOfThePage) {
  SetFabricasDANFE({nullptr, [] {
                      auto d = std::make_unique<TOrvaNFeDANFCeFortes>();
                      d->MostrarStatus = false;
                      return d;
                    }});
  escpos::testing::TempoFalso tempo;
  tempo.esperaRealMs = escpos::testing::TempoFalso::kEsperaResposta;
  auto spooler = std::make_shared<escpos::testing::SpoolerFalso>();
  spooler->impressoras = {"Bobina"};
  sales::TControllerServidorImpressao::setFabricaPosPrinter([&] {
    auto p = std::make_unique<escpos::TOrvaPosPrinter>(spooler);
    p->Device().Tempo = tempo.relogio();
    return p;
  });
  auto impressora = std::make_unique<escpos::testing::ImpressoraTcpFalsa>();
  executar(
      "insert into IMPRESSORAS (IMP_ID, IMP_NOME, IMP_LINGUAGEM, IMP_PORTA, IMP_COLUNAS, IMP_ESPACO, IMP_CORTAPAPEL) "
      "values (5, 'Caixa', 1, '" +
      impressora->Porta() + "', 48, 3, 1)");
  executar("update CAIXA set IMPRESSORA = 5");
  talvora::testing::TempDir pasta;
  // The picture a printer got, saved and read as a shop would look at it.
  auto lerQRCode = [&](const raster_teste::RasterLido& lido, const std::string& nome) {
    return raster_teste::lerQRCode(lido.imagem, pasta / (nome + ".png"));
  };

  auto v = vendaComDescontoETroco();
  ASSERT_TRUE(v->preFinalizaVenda(caixa_));
  autorizarProximo();
  ASSERT_TRUE(v->enviarNFCe(nullptr, TFormaEnvio::NORMAL, true));
  EXPECT_EQ(coluna("VEN_STATUS || ':' || VEN_NFCE_STATUS", v->VEN_ID), "F:100");
  const raster_teste::RasterLido lido = raster_teste::lerRaster(impressora->RecebidoAposFechar(1));
  EXPECT_EQ(impressora->Conexoes(), 1);
  EXPECT_EQ(escpos::testing::hex(lido.antes), "1B 32 1B 74 02 1B 61 00");  // initialisation, left alignment
  EXPECT_EQ(lido.largura, 576);                                            // 80 mm paper at 203 dpi
  EXPECT_TRUE(lido.larguraUnica);
  EXPECT_GT(lido.comandos, 2);
  EXPECT_EQ(escpos::testing::hex(lido.depois), "20 0A 20 0A 20 0A 1D 56 00");  // three lines fed, full cut
  const std::string qr80 = lerQRCode(lido, "danfce-80mm");
  EXPECT_NE(qr80.find(chaveEnviada_), std::string::npos) << qr80;
  EXPECT_TRUE(spooler->trabalhos.empty());

  // A 58 mm printer (32 columns) of another ESC/POS family on a raw queue:
  // one job, named after the sale.
  executar(
      "update IMPRESSORAS set IMP_PORTA = 'RAW:Bobina', IMP_COLUNAS = 32, IMP_LINGUAGEM = 2, IMP_ESPACO = 0 "
      "where IMP_ID = 5");
  auto fila = vendaComDescontoETroco();
  ASSERT_TRUE(fila->preFinalizaVenda(caixa_));
  autorizarProximo();
  ASSERT_TRUE(fila->enviarNFCe(nullptr, TFormaEnvio::NORMAL, true));
  ASSERT_EQ(spooler->trabalhos.size(), 1u);
  EXPECT_EQ(spooler->trabalhos[0].impressora, "Bobina");
  EXPECT_EQ(spooler->trabalhos[0].documento, "DANFCE da venda " + std::to_string(fila->VEN_ID));
  const raster_teste::RasterLido lido58 = raster_teste::lerRaster(spooler->trabalhos[0].dados);
  EXPECT_EQ(lido58.largura, 384);
  EXPECT_EQ(escpos::testing::hex(lido58.depois), "1B 77");  // the Bematech family's full cut
  const std::string qr58 = lerQRCode(lido58, "danfce-58mm");
  EXPECT_NE(qr58.find(chaveEnviada_), std::string::npos) << qr58;

  // A printer that refuses the connection: the sale stands authorised, the
  // cashier reads why and prints it again. One that takes the DANFCE whole
  // and never confirms it holds it: the cashier checks it before printing again.
  const int recusa = escpos::testing::portaSemImpressora();
  // It reads every byte and answers its status (all well), never closing its side.
  auto silenciosa = std::make_unique<escpos::testing::ImpressoraTcpFalsa>(
      escpos::testing::respostasEpson({{1, 0x16}, {2, 0x12}, {4, 0x12}}), false);
  struct Caso {
    std::string porta;
    int espera;
    bool retida;
  };
  std::vector<int> naoImpressas;
  // The wait the held printer is given to read the whole DANFCE is real.
  const int leitura = talvora::testing::kEsperaPenduradaMs;
  for (const Caso& c :
       {Caso{"TCP:127.0.0.1:" + std::to_string(recusa), 0, false}, Caso{silenciosa->Porta(), leitura, true}}) {
    SCOPED_TRACE(c.porta);
    tempo.esperaRealMs = c.espera;
    executar("update IMPRESSORAS set IMP_PORTA = '" + c.porta +
             "', IMP_COLUNAS = 48, IMP_LINGUAGEM = 1 where IMP_ID = 5");
    auto falha = vendaComDescontoETroco();
    ASSERT_TRUE(falha->preFinalizaVenda(caixa_));
    autorizarProximo();
    avisosContados_.clear();
    EXPECT_TRUE(falha->enviarNFCe(nullptr, TFormaEnvio::NORMAL, true));
    EXPECT_EQ(coluna("VEN_STATUS || ':' || VEN_NFCE_STATUS", falha->VEN_ID), "F:100");
    ASSERT_FALSE(avisosContados_.empty());
    const std::string& aviso = avisosContados_.back();
    const std::string venda = "DANFCE da venda " + std::to_string(falha->VEN_ID);
    if (c.retida) {
      EXPECT_EQ(aviso.rfind(venda + " ficou retido na impressora \"Caixa\": ", 0), 0u) << aviso;
      EXPECT_NE(aviso.find("recebeu o texto inteiro"), std::string::npos) << aviso;
      EXPECT_NE(aviso.find("confira se ele saiu antes de imprimi-lo de novo em \"Reimpressão de Venda\""),
                std::string::npos)
          << aviso;
      EXPECT_EQ(aviso.find("não foi impresso"), std::string::npos) << aviso;
      continue;
    }
    EXPECT_EQ(aviso.rfind(venda + " não foi impresso na impressora \"Caixa\": ", 0), 0u) << aviso;
    EXPECT_NE(aviso.find("A NFC-e está autorizada e guardada: imprima o DANFCE de novo em \"Reimpressão de Venda\""),
              std::string::npos)
        << aviso;
    naoImpressas.push_back(falha->VEN_ID);
  }

  // "Reimpressão de Venda" on a printer that answers: the DANFCE of the
  // document the station kept.
  impressora = std::make_unique<escpos::testing::ImpressoraTcpFalsa>();
  tempo.esperaRealMs = escpos::testing::TempoFalso::kEsperaResposta;
  executar("update IMPRESSORAS set IMP_PORTA = '" + impressora->Porta() + "' where IMP_ID = 5");
  app::avisosTelas().confirmacao = [](QWidget*, const QString&) { return true; };
  sales::TViewListaVendas lista(nullptr, sales::TOpcao::REIMPRESSAO);
  lista.show();
  auto* grade = lista.findChild<QTableView*>("gridVendas");
  for (int r = 0; r < grade->model()->rowCount(); ++r)
    if (grade->model()->index(r, 0).data().toInt() == naoImpressas.back()) grade->selectRow(r);
  QTest::keyClick(grade, Qt::Key_Return);
  const raster_teste::RasterLido danfce = raster_teste::lerRaster(impressora->RecebidoAposFechar(1));
  EXPECT_EQ(danfce.largura, 576);
  const std::string chave = coluna("VEN_NFCE_CHAVE", naoImpressas.back());
  const std::string qr = lerQRCode(danfce, "danfce-reimpresso");
  EXPECT_NE(qr.find(chave), std::string::npos) << qr;

  // Where the document is not kept, the cashier reads which station issued
  // the sale, and reprints it there.
  std::vector<std::filesystem::path> guardados;
  for (const auto& e : std::filesystem::recursive_directory_iterator(pasta_.path()))
    if (e.path().filename().string().find(chave) != std::string::npos) guardados.push_back(e.path());
  ASSERT_FALSE(guardados.empty());
  for (const auto& g : guardados) std::filesystem::remove(g);
  avisosContados_.clear();
  QTest::keyClick(grade, Qt::Key_Return);
  ASSERT_FALSE(avisosContados_.empty());
  const app::TModelCaixa emissor(std::stoi(coluna("VEN_CAIXA", naoImpressas.back())));
  ASSERT_FALSE(emissor.NOMECX.empty());
  EXPECT_NE(avisosContados_.back().find("este caixa não guardou o documento dela"), std::string::npos)
      << avisosContados_.back();
  EXPECT_NE(avisosContados_.back().find("Quem a emitiu foi o caixa \"" + emissor.NOMECX + "\""), std::string::npos)
      << avisosContados_.back();
  sales::TControllerServidorImpressao::setFabricaPosPrinter({});
}

// A sale that goes on at another station keeps the series and number of the
// station on its row, but its receipt comes out where the customer is paying:
// on the printer of the station finishing it, or as a preview when that
// station has none.
TEST_F(NFCeDaVenda, ReceiptOfASaleFinishedAtAnotherStationComesOutThere) {
  executar("insert into IMPRESSORAS (IMP_ID, IMP_NOME, IMP_PORTA) values (5, 'Frente', 'RAW:Bobina da Frente')");
  executar("insert into IMPRESSORAS (IMP_ID, IMP_NOME, IMP_PORTA) values (6, 'Balcao', 'RAW:Bobina do Balcao')");
  executar("update CAIXA set IMPRESSORA = 5 where ID = " + std::to_string(caixa_));
  executar("insert into CAIXA (NOMECX, SERIE, NSU, IPCAIXA, IMPRESSORA) values ('Balcão', 2, 0, 'PDV-DOIS', 6)");
  app::TControllerBrivel::DestroyInstance();
  app::TControllerBrivel::GetInstance(std::make_unique<FixedHostInfo>("PDV-DOIS", "10.9.9.8"));
  for (const bool comImpressora : {true, false}) {
    SCOPED_TRACE(comImpressora ? "printer" : "no printer");
    if (!comImpressora) executar("update CAIXA set IMPRESSORA = 0 where IPCAIXA = 'PDV-DOIS'");
    ImpressoraGravadora::impressos.clear();
    auto v = vendaComDescontoETroco();
    ASSERT_EQ(v->VEN_CAIXA, caixa_);
    ASSERT_TRUE(v->preFinalizaVenda(caixa_));
    autorizarProximo();
    ASSERT_TRUE(v->enviarNFCe(nullptr, TFormaEnvio::NORMAL, true));
    EXPECT_EQ(textoEntre(lotesEnviados_.back(), "serie"), "1");
    ASSERT_EQ(ImpressoraGravadora::impressos.size(), 1u);
    const std::string esperado = comImpressora ? "fila [Bobina do Balcao] preview nao" : "fila [] preview sim";
    EXPECT_NE(ImpressoraGravadora::impressos[0].find(esperado), std::string::npos) << ImpressoraGravadora::impressos[0];
  }
}

TEST_F(NFCeDaVenda, OfflineIssueIsArchivedAndLaterSentAsSigned) {
  auto v = vendaComDescontoETroco();
  ASSERT_TRUE(v->preFinalizaVenda(caixa_));
  v->enviarNFCeOFF(nullptr);
  EXPECT_EQ(coluna("VEN_STATUS || ':' || VEN_NFCE_STATUS || ':' || VEN_NFCE_MSG", v->VEN_ID),
            "F:711:NFCe emitida em contingência!");
  const std::string chave = v->VEN_NFCE_CHAVE;
  ASSERT_EQ(chave.size(), 44u);
  EXPECT_EQ(chave.substr(34, 1), "9") << "offline emission form in the key";
  const std::filesystem::path arquivo = pasta_ / "nfe" / ("NFe" + chave);
  ASSERT_TRUE(std::filesystem::exists(arquivo));
  EXPECT_EQ(assinaturaConfere(arquivo), "");
  EXPECT_EQ(ImpressoraGravadora::impressos.size(), 1u);
  EXPECT_EQ(servidor_.quantidade(), 0u);

  // The monitor sends it later: the archived bytes, not a document built anew,
  // no second receipt, and the station's counter stays where it was.
  TModelVenda daTela(v->VEN_ID);
  relogio_ = std::make_unique<FixedClock>(EncodeDateTime(2026, 3, 4, 11, 0, 0));
  autorizarProximo();
  EXPECT_TRUE(daTela.enviarNFCe(nullptr, TFormaEnvio::CONTINGENCIA, false)) << daTela.VEN_NFCE_MSG;
  ASSERT_EQ(lotesEnviados_.size(), 1u);
  EXPECT_EQ(elementoNFe(lotesEnviados_[0]), elementoNFe(talvora::testing::readFile(arquivo)));
  EXPECT_EQ(chaveEnviada_, chave);
  EXPECT_EQ(
      coluna("VEN_STATUS || ':' || VEN_NFCE_STATUS || ':' || VEN_NFCE_PROTOCOLO || ':' || VEN_NFCE_NSU", v->VEN_ID),
      "F:100:13526000000000001:1");
  EXPECT_EQ(valor("select NSU from CAIXA where ID = " + std::to_string(caixa_)), "1");
  EXPECT_EQ(ImpressoraGravadora::impressos.size(), 1u);
  // Kept once, where every authorised NFC-e is; the archive stays as issued.
  EXPECT_EQ(documentoAutorizado(chave), "13526000000000001");
  EXPECT_EQ(talvora::testing::readFile(arquivo).find("<nfeProc"), std::string::npos);

  // An archive that is gone is reported, and the sale stays pending.
  auto outra = vendaComDescontoETroco();
  ASSERT_TRUE(outra->preFinalizaVenda(caixa_));
  outra->enviarNFCeOFF(nullptr);
  std::filesystem::remove(pasta_ / "nfe" / ("NFe" + outra->VEN_NFCE_CHAVE));
  TModelVenda semArquivo(outra->VEN_ID);
  EXPECT_FALSE(semArquivo.enviarNFCe(nullptr, TFormaEnvio::CONTINGENCIA, false));
  EXPECT_EQ(coluna("VEN_NFCE_STATUS", outra->VEN_ID), "711");
  EXPECT_NE(coluna("VEN_NFCE_MSG", outra->VEN_ID).find("não encontrado"), std::string::npos);
  EXPECT_EQ(lotesEnviados_.size(), 1u);
}

struct CasoCancelamento {
  int lote;
  int evento;
  const char* statusVenda;  // "" when the answer must reach the caller
  // After a duplicate (573): the event status a consultation of the key shows
  // (0: it shows none).
  int consultado = 0;
};

// A refused cancellation leaves the NFC-e authorised: its status stays 100, so
// the monitor lists it under "Autorizadas" and never sends it again, and the
// refusal is what the sale's message keeps.
TEST_F(NFCeDaVenda, CancellationFollowsTheEventsOwnAnswer) {
  const CasoCancelamento casos[] = {{128, 135, "C"}, {128, 573, "C", 135}, {128, 573, "F", 0},
                                    {128, 155, "C"}, {128, 252, "F"},      {215, 0, ""}};
  for (const CasoCancelamento& caso : casos) {
    SCOPED_TRACE(std::to_string(caso.lote) + "/" + std::to_string(caso.evento) + "/" + std::to_string(caso.consultado));
    auto v = vendaComDescontoETroco();
    ASSERT_TRUE(v->preFinalizaVenda(caixa_));
    autorizarProximo();
    ASSERT_TRUE(v->enviarNFCe(nullptr, TFormaEnvio::NORMAL, false));
    const std::string chave = v->VEN_NFCE_CHAVE, digest = digestEnviado_;
    const bool registrado = caso.evento == 135 || caso.evento == 155;
    const std::string motivo = registrado           ? "Evento registrado e vinculado a NF-e"
                               : caso.evento == 573 ? "Rejeicao: Duplicidade de Evento"
                                                    : "Rejeicao: Ambiente informado diverge do Ambiente de recebimento";
    std::string eventoEnviado;
    autoridade_.fila("/eve", [&](const RequisicaoRecebida& pedido) {
      eventoEnviado = eventoDoPedido(pedido);
      std::string r = "<retEnvEvento xmlns=\"" + kNs +
                      "\" versao=\"1.00\"><idLote>1</idLote><tpAmb>1</tpAmb>"
                      "<verAplic>SP_EVENTOS_PL_100</verAplic><cOrgao>35</cOrgao><cStat>" +
                      std::to_string(caso.lote) + "</cStat><xMotivo>" +
                      (caso.lote == 128 ? "Lote de Evento Processado" : "Rejeicao: CNPJ do emitente invalido") +
                      "</xMotivo>";
      if (caso.lote == 128)
        r += "<retEvento versao=\"1.00\"><infEvento><tpAmb>1</tpAmb><verAplic>SP_EVENTOS_PL_100</verAplic>"
             "<cOrgao>35</cOrgao><cStat>" +
             std::to_string(caso.evento) + "</cStat><xMotivo>" + motivo + "</xMotivo><chNFe>" + chave +
             "</chNFe><tpEvento>110111</tpEvento><nSeqEvento>1</nSeqEvento>"
             "<dhRegEvento>" +
             kDhRecbto + "</dhRegEvento>" + (registrado ? "<nProt>135260000000007</nProt>" : "") +
             "</infEvento></retEvento>";
      return r + "</retEnvEvento>";
    });
    // A duplicate is asked about: the consultation shows the cancellation
    // registered before, or shows none.
    if (caso.evento == 573)
      autoridade_.fila("/sit", [&](const RequisicaoRecebida&) {
        return caso.consultado ? retConsSitNFe(101, chave, digest, eventoEnviado) : retConsSitNFe(100, chave, digest);
      });
    const std::string antes = coluna("VEN_STATUS || ':' || VEN_NFCE_STATUS || ':' || VEN_NFCE_MSG", v->VEN_ID);
    if (!*caso.statusVenda) {
      // A batch refused whole registered nothing: the cashier reads its code
      // and reason, never that the answer was lost.
      std::string erro;
      try {
        v->cancelarVenda(nullptr);
      } catch (const std::exception& e) {
        erro = e.what();
      }
      EXPECT_EQ(erro.rfind("A SEFAZ recusou o cancelamento da NFC-e nº " + std::to_string(v->VEN_NFCE_NSU), 0), 0u)
          << erro;
      EXPECT_NE(erro.find("sem registrá-lo: 215 - Rejeicao: CNPJ do emitente invalido\nA NFC-e continua autorizada"),
                std::string::npos)
          << erro;
      EXPECT_EQ(coluna("VEN_STATUS || ':' || VEN_NFCE_STATUS || ':' || VEN_NFCE_MSG", v->VEN_ID), antes);
      continue;
    }
    avisosContados_.clear();
    v->cancelarVenda(nullptr);
    const int status = caso.consultado ? caso.consultado : caso.evento;
    if (std::string(caso.statusVenda) == "C") {
      // The cancellation's own protocol reaches the message the cashier reads.
      if (registrado) {
        EXPECT_EQ(v->FProtocoloCancelamento, "135260000000007");
      }
      EXPECT_EQ(coluna("VEN_STATUS || ':' || VEN_NFCE_STATUS || ':' || VEN_NFCE_PROTOCOLO", v->VEN_ID),
                "C:" + std::to_string(status) + ":13526000000000001");
      EXPECT_EQ(coluna("VEN_NFCE_MSG", v->VEN_ID), "Evento registrado e vinculado a NF-e");
      continue;
    }
    const std::string recusa = "Cancelamento não homologado: " + std::to_string(caso.evento) + " - " + motivo;
    EXPECT_EQ(v->FProtocoloCancelamento, "");
    EXPECT_EQ(
        coluna("VEN_STATUS || ':' || VEN_NFCE_STATUS || ':' || VEN_NFCE_PROTOCOLO || ':' || VEN_NFCE_MSG", v->VEN_ID),
        "F:100:13526000000000001:" + recusa);
    EXPECT_EQ(v->VEN_NFCE_STATUS, 100);
    ASSERT_FALSE(avisosContados_.empty());
    EXPECT_EQ(avisosContados_.back().substr(0, recusa.size()), recusa);
    // The list the monitor shows: still authorised, not pending.
    const sales::TPeriodo hoje{DateOf(Now()), DateOf(Now())};
    EXPECT_EQ(vendasDaLista(hoje, sales::TFiltroNFCE::AUTORIZADAS).count(v->VEN_ID), 1u);
    EXPECT_EQ(vendasDaLista(hoje, sales::TFiltroNFCE::PENDENTES).count(v->VEN_ID), 0u);
  }
}

// The NFC-e's environment follows its station's series, whatever the NF-e
// settings say: its consultation and its cancellation go in that environment,
// to that environment's address.
TEST_F(NFCeDaVenda, ConsultationAndCancellationGoInTheDocumentsOwnEnvironment) {
  struct Caso {
    int serie, ambienteDaConfiguracao;
    TfscTipoAmbiente daNota;
    const char* tpAmb;
  } casos[] = {{1, 1, taProducao, "1"}, {0, 0, taHomologacao, "2"}};
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.serie);
    executar("update CAIXA set SERIE = " + std::to_string(caso.serie) + " where ID = " + std::to_string(caixa_));
    executar("update CONFIGNFE set NFE_AMBIENTE = " + std::to_string(caso.ambienteDaConfiguracao));
    auto v = vendaComDescontoETroco();
    ASSERT_TRUE(v->preFinalizaVenda(caixa_));
    autorizarProximo();
    ASSERT_TRUE(v->enviarNFCe(nullptr, TFormaEnvio::NORMAL, false)) << v->VEN_NFCE_MSG;
    const std::string esperado = hostDoAmbiente(caso.daNota) + " tpAmb " + caso.tpAmb;
    EXPECT_EQ(ondeFoi(servidor_, "/aut"), esperado);
    const std::string chave = v->VEN_NFCE_CHAVE, digest = digestEnviado_;

    autoridade_.fila("/sit", [&](const RequisicaoRecebida&) { return retConsSitNFe(100, chave, digest); });
    TModelVenda doMonitor(v->VEN_ID);
    doMonitor.consultarNFCe(nullptr);
    EXPECT_EQ(ondeFoi(servidor_, "/sit"), esperado);
    EXPECT_EQ(coluna("VEN_NFCE_STATUS", v->VEN_ID), "100");

    autoridade_.fila("/eve", [&](const RequisicaoRecebida& r) {
      const std::string tpAmb = textoEntre(documentoDoPedido(r.corpo), "tpAmb");
      return "<retEnvEvento xmlns=\"" + kNs + "\" versao=\"1.00\"><idLote>1</idLote><tpAmb>" + tpAmb +
             "</tpAmb><verAplic>SP_EVENTOS_PL_100</verAplic><cOrgao>35</cOrgao><cStat>128</cStat><xMotivo>Lote de "
             "Evento Processado</xMotivo><retEvento versao=\"1.00\"><infEvento><tpAmb>" +
             tpAmb +
             "</tpAmb><verAplic>SP_EVENTOS_PL_100</verAplic><cOrgao>35</cOrgao><cStat>135</cStat><xMotivo>Evento "
             "registrado e vinculado a NF-e</xMotivo><chNFe>" +
             chave + "</chNFe><tpEvento>110111</tpEvento><nSeqEvento>1</nSeqEvento><dhRegEvento>" + kDhRecbto +
             "</dhRegEvento><nProt>135260000000007</nProt></infEvento></retEvento></retEnvEvento>";
    });
    TModelVenda daLista(v->VEN_ID);
    daLista.cancelarVenda(nullptr);
    EXPECT_EQ(ondeFoi(servidor_, "/eve"), esperado);
    EXPECT_EQ(coluna("VEN_STATUS || ':' || VEN_NFCE_STATUS", v->VEN_ID), "C:135");
  }
}

// A sale whose NFC-e holds an authorisation is never sent again, online or
// offline: the send hands back the sale's own answer, so an authorised sale
// finishes, also one whose status was overwritten (a refused cancellation
// stored by an older version), which keeps its key, protocol and the reason it
// held, with why nothing went.
TEST_F(NFCeDaVenda, AnAuthorisedNFCeIsNeverSentAgain) {
  auto v = vendaComDescontoETroco();
  ASSERT_TRUE(v->preFinalizaVenda(caixa_));
  autorizarProximo();
  ASSERT_TRUE(v->enviarNFCe(nullptr, TFormaEnvio::NORMAL, false));
  const std::string autorizada =
      coluna("VEN_NFCE_CHAVE || ':' || VEN_NFCE_PROTOCOLO || ':' || VEN_NFCE_NSU", v->VEN_ID);
  const std::string recusa =
      "Cancelamento não homologado: 252 - Rejeicao: Ambiente informado diverge do Ambiente de recebimento";
  const std::string aviso = "A NFC-e da venda " + std::to_string(v->VEN_ID) +
                            " já foi autorizada (protocolo 13526000000000001): não é enviada de novo.";
  const size_t pedidos = servidor_.quantidade();
  const struct {
    const char* status;
    bool aceita;
    std::string mensagem;
  } casos[] = {{"100", true, recusa}, {"252", true, aviso + "\n" + recusa}};
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.status);
    executar("update VENDAS set VEN_STATUS = 'A', VEN_NFCE_STATUS = " + std::string(caso.status) +
             ", VEN_NFCE_MSG = '" + recusa + "' where VEN_ID = " + std::to_string(v->VEN_ID));
    for (const TFormaEnvio forma : {TFormaEnvio::NORMAL, TFormaEnvio::CONTINGENCIA}) {
      TModelVenda doMonitor(v->VEN_ID);
      EXPECT_EQ(doMonitor.enviarNFCe(nullptr, forma, false), caso.aceita);
      EXPECT_EQ(coluna("VEN_STATUS || ':' || VEN_NFCE_STATUS", v->VEN_ID),
                std::string(caso.aceita ? "F:" : "A:") + caso.status);
      EXPECT_EQ(coluna("VEN_NFCE_MSG", v->VEN_ID), caso.mensagem);
    }
    TModelVenda offline(v->VEN_ID);
    offline.enviarNFCeOFF(nullptr);
    EXPECT_EQ(coluna("VEN_NFCE_STATUS || ':' || VEN_NFCE_MSG", v->VEN_ID), caso.status + (":" + caso.mensagem));
    EXPECT_EQ(coluna("VEN_NFCE_CHAVE || ':' || VEN_NFCE_PROTOCOLO || ':' || VEN_NFCE_NSU", v->VEN_ID), autorizada);
  }
  EXPECT_EQ(servidor_.quantidade(), pedidos);
  EXPECT_EQ(valor("select NSU from CAIXA where ID = " + std::to_string(caixa_)), "1");
}

// Two stations' payment screens on one tab: the first takes 5,00 in cash and
// leaves the tab, the second then takes the whole total and finishes. The
// NFC-e declares both payments and the change they leave, the same change the
// screen announces and the closing counts.
TEST_F(NFCeDaVenda, AnOrderPaidAtTwoScreensDeclaresEveryPaymentAndOneChange) {
  executar("update CONFIGURACOES set MODO_VENDA = 'F', FORMA_EMISSAO_NFCE = 'O'");
  executar("delete from FORMA_PAGTO where PGTO_ID not in (91, 92)");
  executar("insert into CAIXA (NOMECX, SERIE, NSU, IPCAIXA) values ('Balcão', 2, 0, 'PDV-DOIS')");
  const int caixaB = std::stoi(valor("select max(ID) from CAIXA"));
  auto pedido = pedidoSalvo(4);
  const auto vendaNoCaixa = [&](int caixa, sales::TModelConsumo& dele) {
    auto v = TModelVenda::abrirVendaConsumo(pedido->CON_ID, caixa);
    v->CONSUMO = &dele;
    v->totalizarVenda();
    return v;
  };
  const auto pagar = [](sales::TviewPagamentoPDV& tela, const QString& valor) { pagarEmDinheiroNaTela(tela, valor); };
  sales::TModelConsumo pedidoA(pedido->CON_ID), pedidoB(pedido->CON_ID);
  auto vendaA = vendaNoCaixa(caixa_, pedidoA);
  auto telaA = std::make_unique<sales::TviewPagamentoPDV>(nullptr, *vendaA);
  telaA->show();
  QApplication::processEvents();
  pagar(*telaA, "5");
  EXPECT_TRUE(telaA->isVisible());
  telaA.reset();
  vendaA.reset();

  auto vendaB = vendaNoCaixa(caixaB, pedidoB);
  const double total = vendaB->VEN_TOTAL;
  sales::TviewPagamentoPDV telaB(nullptr, *vendaB);
  telaB.show();
  QApplication::processEvents();
  autorizarProximo();
  avisosContados_.clear();
  pagar(telaB, QString::fromStdString(FormatFloat("0.00", total)));
  EXPECT_FALSE(telaB.isVisible());
  ASSERT_EQ(lotesEnviados_.size(), 1u);
  const std::string enviado = lotesEnviados_[0], pag = textoEntre(enviado, "pag");
  std::vector<std::string> pagos;
  for (size_t p = pag.find("<vPag>"); p != std::string::npos; p = pag.find("<vPag>", p + 1))
    pagos.push_back(pag.substr(p + 6, pag.find('<', p + 6) - p - 6));
  EXPECT_EQ(pagos, (std::vector<std::string>{"5.00", replaceAll(FormatFloat("0.00", total), ",", ".")})) << pag;
  EXPECT_EQ(textoEntre(pag, "vTroco"), "5.00") << pag;
  EXPECT_EQ(coluna("VEN_STATUS || ':' || VEN_NFCE_STATUS", vendaB->VEN_ID), "F:100");
  EXPECT_NE(std::find(avisosContados_.begin(), avisosContados_.end(), "TROCO  R$ 5,00|5"), avisosContados_.end())
      << ::testing::PrintToString(avisosContados_);
  // The closing counts the cash the sale leaves: its total, the change handed back.
  sales::TModelControleCaixa sessao;
  ASSERT_TRUE(sessao.isCaixaAberto());
  const auto formas = sessao.getFormasFechamento(sessao.CONT_ID);
  ASSERT_EQ(formas.size(), 1u);
  EXPECT_EQ(formas[0].valor, total);
}

// A denied NFC-e (110, 301, 302) is no authorised one: the lists keep it
// among the pending, and a send, online, from the monitor or offline, names
// the denial and sends nothing; its number is spent and its row stays.
TEST_F(NFCeDaVenda, ADeniedNFCeIsNamedSoAndNeverSentAgain) {
  const sales::TPeriodo hoje{DateOf(Now()), DateOf(Now())};
  for (const int status : {110, 301, 302}) {
    SCOPED_TRACE(status);
    auto v = vendaComDescontoETroco();
    ASSERT_TRUE(v->preFinalizaVenda(caixa_));
    v->enviarNFCeOFF(nullptr);
    ASSERT_EQ(v->VEN_NFCE_STATUS, 711);
    const std::string motivo = "Uso Denegado : Irregularidade fiscal do emitente";
    executar("update VENDAS set VEN_NFCE_STATUS = " + std::to_string(status) +
             ", VEN_NFCE_PROTOCOLO = '135260000000009', VEN_NFCE_MSG = '" + motivo +
             "' where VEN_ID = " + std::to_string(v->VEN_ID));
    const std::string linha = coluna("VEN_STATUS || ':' || VEN_NFCE_CHAVE || ':' || VEN_NFCE_NSU", v->VEN_ID);
    EXPECT_EQ(vendasDaLista(hoje, sales::TFiltroNFCE::AUTORIZADAS).count(v->VEN_ID), 0u);
    EXPECT_EQ(vendasDaLista(hoje, sales::TFiltroNFCE::PENDENTES).count(v->VEN_ID), 1u);
    const std::string esperada = "A NFC-e da venda " + std::to_string(v->VEN_ID) +
                                 " teve o uso denegado pela SEFAZ (status " + std::to_string(status) +
                                 ", protocolo 135260000000009): não é enviada de novo.\n" + motivo;
    const size_t pedidos = servidor_.quantidade();
    for (const TFormaEnvio forma : {TFormaEnvio::CONTINGENCIA, TFormaEnvio::NORMAL}) {
      TModelVenda doMonitor(v->VEN_ID);
      EXPECT_FALSE(doMonitor.nfceAutorizada());
      EXPECT_FALSE(doMonitor.enviarNFCe(nullptr, forma, false));
      EXPECT_EQ(coluna("VEN_NFCE_STATUS || ':' || VEN_NFCE_PROTOCOLO", v->VEN_ID),
                std::to_string(status) + ":135260000000009");
      EXPECT_EQ(coluna("VEN_NFCE_MSG", v->VEN_ID), esperada);
    }
    TModelVenda offline(v->VEN_ID);
    offline.enviarNFCeOFF(nullptr);
    EXPECT_EQ(coluna("VEN_NFCE_STATUS || ':' || VEN_NFCE_MSG", v->VEN_ID), std::to_string(status) + ":" + esperada);
    EXPECT_EQ(coluna("VEN_STATUS || ':' || VEN_NFCE_CHAVE || ':' || VEN_NFCE_NSU", v->VEN_ID), linha);
    EXPECT_EQ(servidor_.quantidade(), pedidos);
  }
}

}  // namespace
}  // namespace talvora::fiscal::teste
