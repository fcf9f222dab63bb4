// What the screen tests share: a database made by the database assistant (its
// first data: the "Admin" profile, the user "USER" on it (profile 1), the unit
// "UNIDADE"), opened as the program's connection, with "USER" logged in; the
// questions of the screens answered and their messages recorded.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <string>

#include "registry/controller_brivel.h"
#include "registry/model_usuario.h"
#include "tests/app/assistente/banco_assistente.h"
#include "tests/app/inicio/inicio_teste.h"

namespace talvora::app::teste {

class BancoTelas : public BancoAssistente {
 protected:
  void SetUp() override {
    BancoAssistente::SetUp();
    abrirBancoCompleto();
    TControllerBrivel::GetInstance(std::make_unique<FixedHostInfo>("ESTACAO", "10.0.0.9"));
    entrar(1);
  }
  void TearDown() override {
    TControllerBrivel::DestroyInstance();
    BancoAssistente::TearDown();
  }

  static void entrar(int usuId) { TControllerBrivel::GetInstance().setUsuario(std::make_shared<TModelUsuario>(usuId)); }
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
  static void clicar(QWidget* tela, const char* botao) { filho(tela, botao)->click(); }

  talvora::testing::AvisosGravados dialogos_;
};

}  // namespace talvora::app::teste
