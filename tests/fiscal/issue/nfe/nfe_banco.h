// The NF-e tests' shop: the complete-schema database with the company, the NF-e
// settings, a customer and an NF-e record of number 42 with two items; the
// HTTPS test authority behind every component, and the real DANFE printer
// printing to a spooler that records its jobs.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "fiscal/issue/controller_orva.h"
#include "fiscal/issue/layouts/orva_nfe_danfe_rl.h"
#include "fiscal/issue/model_nota_fiscal.h"
#include "fiscal/services/web_services.h"
#include "platform/datetime.h"
#include "platform/report/report_output.h"
#include "tests/fiscal/document/nfe_teste.h"
#include "tests/fiscal/services/autoridade_teste.h"
#include "tests/fiscal/services/servidor_https_teste.h"
#include "tests/fiscal/services/test_certificates.h"
#include "tests/support/limites.h"
#include "tests/sales/banco_vendas.h"
#include "tests/support/temp_dir.h"

namespace talvora::fiscal::teste {

// Keeps the pages of each print job as their texts.
struct SpoolerDaNFe : report::PrintSpooler {
  // One string per job: the queue name, a colon, then each text followed by a bar, with nothing
  // marking where a page ends. Two pages holding A and B give "ESCRITORIO:A|B|".
  std::vector<std::string> trabalhos;
  std::vector<std::string> queues() override { return {"ESCRITORIO"}; }
  std::string defaultQueue() override { return "ESCRITORIO"; }
  void submit(const std::string& fila, const report::PreparedJob& job, const report::JobInfo&) override {
    std::string texto = fila + ":";
    for (const report::PreparedPage& p : job.pages)
      for (const report::DrawItem& it : p.items)
        if (it.kind == report::DrawItem::Kind::Text) texto += it.text.toStdString() + "|";
    trabalhos.push_back(texto);
  }
};

// Runs a shell command and returns its output, error messages included. The exit status is
// dropped, so a caller judges by the text; a command that could not be started gives the same
// empty string as a silent one.
inline std::string rodarComando(const std::string& comando) {
  std::string saida;
  if (FILE* p = popen((comando + " 2>&1").c_str(), "r")) {
    char buf[4096];
    // The buffer is not null-terminated and a read may fill only part of it, so exactly the n
    // bytes read are appended.
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) saida.append(buf, n);
    pclose(p);
  }
  return saida;
}

// SetUp puts in global hooks that reach back into the fixture through the captured this; TearDown
// takes them out again, so a fixture that overrides either has to call this one too.
class BancoNFe : public sales::teste::BancoVendas {
 protected:
  void SetUp() override {
    BancoVendas::SetUp();
    // The clock stands on the same day as the DTEMISSAO of the note inserted below; change the two
    // together.
    relogio_ = std::make_unique<FixedClock>(EncodeDateTime(2026, 3, 4, 10, 20, 30));
    executar(
        "update or insert into EMPRESA (ID, CNPJCPF, IE, RAZAO, FANTASIA, FONE, CEP, LOGRADOURO, NUMERO, BAIRRO, "
        "CODMUNICIPIO, CIDADE, UF, CRT) values (1, '11222333000181', '111111111111', 'DISTRIBUIDORA EXEMPLO LTDA', "
        "'EXEMPLO', '1133334444', '01001000', 'RUA DAS FLORES', '7', 'CENTRO', 3550308, 'SAO PAULO', 'SP', 2) "
        "matching (ID)");
    const std::string pfx = (talvora::testing::certificadosDeTeste() / "empresa.pfx").string();
    // The output folders lie under the fixture's temporary folder, where arquivos() looks for
    // them; only the schemas come from outside it.
    executar(
        "update or insert into CONFIGNFE (ID, CERTIFICADO, CERTSENHA, VERSAOLAYOUT, NFE_AMBIENTE, NFE_SERIE, NFE_NSU, "
        "PATHARQNFE, PATHARQEVENTOS, PATHARQINU, PATHARQSCHEMAS, PATHARQLOGS, TIPO_CERTIFICADO) values (1, '" +
        pfx + "', '1234', 3, 1, 1, 41, '" + (pasta_ / "nfe").string() + "', '" + (pasta_ / "eventos").string() +
        "', '" + (pasta_ / "inu").string() + "', '" + TALVORA_SCHEMA_DIR + "', '" + (pasta_ / "logs").string() +
        "', 0) matching (ID)");
    executar(
        "insert into CLIENTE (CLI_ID, NOME, CNPJ, CPF, FONE, CEP, LOGRADOURO, NUMERO, BAIRRO, COD_MUN, MUNICIPIO, UF, "
        "IE_RG, INDICADOR_IE) values (5, 'MERCADO DO BAIRRO LTDA', '', '12345678909', '1155556666', '01310100', "
        "'AVENIDA PAULISTA', '1000', 'BELA VISTA', 3550308, 'SAO PAULO', 'SP', '', 2)");
    // An update that matches no row raises no error, so this relies on product 7 having been
    // inserted already.
    executar("update PRODUTO set PROD_CEST = '0300100' where PROD_ID = 7");
    executar(
        "insert into NOTAFISCAL (ID, NUM_NFE, CLIENTE_ID, XCLIENTE, CFOP, XCFOP, IND_FORMAPAGTO, MODELO, SERIE, "
        "DTEMISSAO, CONSUMIDOR_FINAL, NFE_STATUS, TOTAIS_ICMS, TOTAIS_DESCONTO, OBSERVACOES) values (1, 42, 5, "
        "'MERCADO DO BAIRRO LTDA', '5102', 'VENDA DE MERCADORIA', 0, 55, 1, '2026-03-04', 1, 0, 3, 0, "
        "'ENTREGAR NO BALCAO')");
    // Items hang on the note by its number, 42, and not by its ID, 1.
    item(42, 7, "SUCO", 10.5, "500");
    item(42, 8, "AGUA", 4.25, "102");

    servidor_.limpar();
    servidor_.responderCom([this](const RequisicaoRecebida& r) { return responder(r); });
    ajusteAnterior_ = SetAjusteOrva([this](TOrvaNFe& orva) {
      TConfiguracoesNFe& c = orva.Configuracoes();
      c.WebServices().setArquivoCertificadosCA(talvora::testing::arquivoCAServidor().string());
      std::string params;
      for (const char* secao : {"[NFe_SP_H]", "[NFe_SP_P]"})
        params += std::string(secao) + "\nNfeAutorizacao_4.00=" + servidor_.url("/aut") +
                  "\nNfeRetAutorizacao_4.00=" + servidor_.url("/ret") +
                  "\nNfeConsultaProtocolo_4.00=" + servidor_.url("/sit") +
                  "\nRecepcaoEvento_1.00=" + servidor_.url("/eve") + "\nNfeInutilizacao_4.00=" + servidor_.url("/inu") +
                  "\n";
      // Both SP sections carry the same five addresses, so a lookup in either one ends at the
      // local test server.
      c.WebServices().setParams(params);
      c.WebServices().setTimeOut(talvora::testing::kFolgaMs);
      auto ws = std::make_unique<TWebServices>(orva);
      // The wait function does nothing, so pauses made through it cost the tests no time.
      ws->SetDormir([](unsigned) {});
      orva.SetWebServices(std::move(ws));
    });
    fabricasAnteriores_ = SetFabricasDANFE({[this] {
                                              auto d = CriarImpressoraDANFe("");
                                              d->MostrarPreview = false;
                                              d->MostrarStatus = false;
                                              d->Impressora = "ESCRITORIO";
                                              // The printer shares the spooler with the fixture,
                                              // so the recorded jobs can still be read after the
                                              // printer is gone.
                                              d->Spooler = spooler_;
                                              return std::unique_ptr<TOrvaNFeDANFEClass>(std::move(d));
                                            },
                                            nullptr});
  }
  // The server is cleared first, while the members its handler uses still exist, and the previous
  // hooks go back before the fixture is destroyed.
  void TearDown() override {
    servidor_.limpar();
    SetFabricasDANFE(fabricasAnteriores_);
    SetAjusteOrva(ajusteAnterior_);
    relogio_.reset();
    BancoVendas::TearDown();
  }

  // The quantity is always 1, so the same figure serves as price and total: 10.5 is written as
  // 10.500000 in both columns. The name is pasted into the statement, so it must hold no
  // apostrophe.
  static void item(int numero, int produto, const std::string& nome, double total, const std::string& csosn) {
    executar(
        "insert into ITEM_NOTA (ITE_NOTA_FK, ITE_PROD_FK, ITE_PROD_NOME, ITE_NOTA_QTD, ITE_NOTA_PRECO, "
        "ITE_NOTA_TOTAL, ITE_NOTA_CFOP, ITE_NOTA_CSOSN, ITE_NOTA_NCM, ITE_NOTA_UND) values (" +
        std::to_string(numero) + ", " + std::to_string(produto) + ", '" + nome + "', 1, " + std::to_string(total) +
        ", " + std::to_string(total) + ", '5102', '" + csosn + "', '21069090', 'UN')");
  }

  // Records the authorisation requests, then answers from the queues.
  RespostaTeste responder(const RequisicaoRecebida& r) {
    // Recorded before the drop below, so a request whose connection is cut still counts and leaves
    // its key and digest for a later consultation.
    if (r.alvo == "/aut") {
      chaveEnviada_ = chaveDoPedido(r);
      digestEnviado_ = digestDoPedido(r);
      loteEnviado_ = documentoDoPedido(r.corpo);
      ++autorizacoes_;
    }
    // Drops one request only, as the flag is cleared first. The authority never sees that request,
    // so an answer queued for "/aut" stays there for the next one.
    if (derrubarProximaAutorizacao_ && r.alvo == "/aut") {
      derrubarProximaAutorizacao_ = false;
      return {.modo = RespostaTeste::Derrubar};
    }
    return autoridade_.responder(r);
  }

  // The authority answers the next batch at once: 104 with the protocol's cStat.
  void autorizarProximo(int cStat = 100) {
    // The answer is built when the request arrives, because the key and digest are not known
    // sooner; cStat is captured by value since this call has returned by then.
    autoridade_.fila("/aut", [cStat](const RequisicaoRecebida& r) {
      return retEnviNFe(104, protocolo(chaveDoPedido(r), digestDoPedido(r), cStat));
    });
  }
  // The situation of the key sent last: authorised with the digest `digest`,
  // or by default with the digest of the document sent last.
  void consultaAutorizada(const std::string& digest = "") {
    // The key and the default digest are read when the consultation arrives, so this may be queued
    // before the document is sent.
    autoridade_.fila("/sit", [this, digest](const RequisicaoRecebida&) {
      return retConsSitNFe(100, chaveEnviada_, digest.empty() ? digestEnviado_ : digest);
    });
  }

  // The argument is pasted in as SQL, so an expression joining several columns works as well as a
  // single name.
  std::string coluna(const std::string& c) { return valor("select " + c + " from NOTAFISCAL where ID = 1"); }

  // Builds and sends record 1 as a screen does.
  bool enviarRegistro(TControllerOrva& c) {
    TModelNotaFiscalEletonica nota(1);
    c.createNFe(nullptr, nota);
    return c.enviarNFe(nota);
  }

  // Finds files by the end of their name, at any depth and in no fixed order. If the folder cannot
  // be opened the list is empty.
  std::vector<std::filesystem::path> arquivos(const std::string& fim) const {
    std::vector<std::filesystem::path> r;
    std::error_code ec;
    for (const auto& e : std::filesystem::recursive_directory_iterator(pasta_.path(), ec))
      if (e.is_regular_file() && e.path().filename().string().ends_with(fim)) r.push_back(e.path());
    return r;
  }

  FusoDeBrasilia fuso_;
  std::unique_ptr<FixedClock> relogio_;
  talvora::testing::TempDir pasta_;
  // One server is shared beyond this fixture, which is why it is cleared both before and after
  // each test.
  talvora::testing::ServidorHttpsTeste& servidor_ = talvora::testing::servidorHttps();
  Autoridade autoridade_;
  std::string chaveEnviada_, digestEnviado_, loteEnviado_;
  int autorizacoes_ = 0;
  bool derrubarProximaAutorizacao_ = false;
  std::shared_ptr<SpoolerDaNFe> spooler_ = std::make_shared<SpoolerDaNFe>();
  TAjusteOrva ajusteAnterior_;
  TFabricasDANFE fabricasAnteriores_;
};

}  // namespace talvora::fiscal::teste
