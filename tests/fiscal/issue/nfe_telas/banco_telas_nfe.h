// The NF-e screens' shop: the NF-e tests' shop (company, NF-e settings with
// last number 41, a customer, record 42 with two items, the HTTPS test
// authority, the DANFE printing to a recording spooler) plus the CFOPs the
// screens list, the user "USER" logged in with every right, the screens'
// questions answered and their messages recorded.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QPushButton>
#include <QtTest/QTest>
#include <memory>
#include <string>

#include "platform/host_info.h"
#include "registry/controller_brivel.h"
#include "registry/model_usuario.h"
#include "tests/app/inicio/inicio_teste.h"
#include "tests/fiscal/issue/nfe/nfe_banco.h"

namespace talvora::fiscal::teste_telas {

using namespace talvora::fiscal::teste;

class BancoTelasNFe : public BancoNFe {
 protected:
  void SetUp() override {
    BancoNFe::SetUp();
    executar("alter sequence GEN_NOTAFISCAL restart with 1");
    executar("insert into CFOP (CFOP, DESCRICAO) values ('5102', 'VENDA DE MERCADORIA')");
    executar("insert into CFOP (CFOP, DESCRICAO) values ('6102', 'VENDA FORA DO ESTADO')");
    executar("update PRODUTO set PROD_NCM = '21069090'");
    for (const char* tela : {"CONFIGNFE", "CFOP", "VENDA_NFE"}) direito(tela, "1111");
    app::TControllerBrivel::GetInstance(std::make_unique<talvora::FixedHostInfo>("ESTACAO", "10.0.0.9"));
    app::TControllerBrivel::GetInstance().setUsuario(std::make_shared<app::TModelUsuario>(1));
  }
  void TearDown() override {
    app::TControllerBrivel::DestroyInstance();
    BancoNFe::TearDown();
  }

  // Gives profile 1, the logged-in user's, the code `codigo` for `coluna`.
  static void direito(const std::string& coluna, const std::string& codigo) {
    executar("update PERFIL_ACESSO set " + coluna + " = '" + codigo + "' where ID = 1");
  }
  template <class T = QPushButton>
  static T* filho(QWidget* tela, const char* nome) {
    T* w = tela->findChild<T*>(nome);
    EXPECT_NE(w, nullptr) << nome;
    return w;
  }
  static void clicar(QWidget* tela, const char* botao) {
    QTest::mouseClick(filho<QAbstractButton>(tela, botao), Qt::LeftButton);
  }

  talvora::testing::AvisosGravados dialogos_;
};

}  // namespace talvora::fiscal::teste_telas
