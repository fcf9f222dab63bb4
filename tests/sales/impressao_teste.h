// What the tickets' tests share: the complete-schema database with the
// shop's company row, printers made on fake network printers, the station
// bound to one of them, a fake clock for the printer's pauses, and golden
// bytes beside the tests (rewritten with TALVORA_UPDATE_GOLDEN=1).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "escpos/pos_printer.h"
#include "platform/datetime.h"
#include "platform/host_info.h"
#include "registry/controller_brivel.h"
#include "sales/servidor_impressao.h"
#include "tests/escpos/fakes.h"
#include "tests/sales/banco_vendas.h"
#include "tests/support/temp_dir.h"

namespace talvora::sales::teste {

class BancoImpressao : public BancoVendas {
 protected:
  void SetUp() override {
    BancoVendas::SetUp();
    executar("delete from EMPRESA");
    executar(
        "insert into EMPRESA (ID, FANTASIA, LOGRADOURO, NUMERO, BAIRRO, CIDADE, UF) values (1, 'Padaria São "
        "João', 'Rua da Conceição', '120', 'Centro', 'Recife', 'PE')");
    // A fake printer confirms what it read from its own thread: a wait for
    // it ends as soon as it answers.
    tempo_.esperaRealMs = escpos::testing::TempoFalso::kEsperaResposta;
    TControllerServidorImpressao::setFabricaPosPrinter([this] {
      auto p = std::make_unique<escpos::TOrvaPosPrinter>(spooler_);
      p->Device().Tempo = tempo_.relogio();
      return p;
    });
  }
  void TearDown() override {
    TControllerServidorImpressao::setFabricaPosPrinter({});
    app::TControllerBrivel::DestroyInstance();
    BancoVendas::TearDown();
  }

  static int impressora(const std::string& nome, const std::string& porta, int copias, int espaco = 3,
                        int corta = 1) {
    executar(
        "insert into IMPRESSORAS (IMP_NOME, IMP_LINGUAGEM, IMP_PORTA, IMP_COLUNAS, IMP_ESPACO, IMP_CORTAPAPEL, "
        "IMP_ABREGAVETA, IMP_COPIAS) values ('" +
        nome + "', 1, '" + porta + "', 40, " + std::to_string(espaco) + ", " + std::to_string(corta) + ", 1, " +
        std::to_string(copias) + ")");
    return std::stoi(valor("select max(IMP_ID) from IMPRESSORAS"));
  }
  // This computer's station, bound to printer `impressora` (0: none).
  static void estacao(int impressora) {
    executar("delete from CAIXA where IPCAIXA = 'PDV-TESTE'");
    executar("insert into CAIXA (NOMECX, SERIE, NSU, IPCAIXA, IMPRESSORA) values ('Frente', 1, 0, 'PDV-TESTE', " +
             std::to_string(impressora) + ")");
    app::TControllerBrivel::DestroyInstance();
    app::TControllerBrivel::GetInstance(std::make_unique<FixedHostInfo>("PDV-TESTE", "10.9.9.9"));
  }

  // The bytes of a printout in the printer's code page, for looking up a text.
  static std::string em850(const std::string& utf8) {
    escpos::TOrvaPosPrinter p;
    return p.CodificarPaginaDeCodigo(utf8);
  }
  static void conferirGolden(const std::string& nome, const std::string& recebido) {
    const std::string arquivo = std::string(TALVORA_TEST_DIR) + "/golden/" + nome;
    if (std::getenv("TALVORA_UPDATE_GOLDEN")) std::ofstream(arquivo, std::ios::binary) << recebido;
    EXPECT_EQ(escpos::testing::hex(recebido), escpos::testing::hex(talvora::testing::readFile(arquivo))) << nome;
  }

  std::shared_ptr<escpos::testing::SpoolerFalso> spooler_ = std::make_shared<escpos::testing::SpoolerFalso>();
  escpos::testing::TempoFalso tempo_;
  FixedClock relogio_{EncodeDateTime(2019, 3, 5, 9, 7, 3)};
};

}  // namespace talvora::sales::teste
