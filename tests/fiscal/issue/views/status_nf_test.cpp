// The fiscal status window as the fiscal integration drives it while a call
// to the tax authority holds the main thread.
#include <gtest/gtest.h>

#include <QLabel>
#include <QTimer>
#include <memory>

#include "app/formularios_programa.h"
#include "fiscal/issue/controller_orva.h"
#include "fiscal/issue/views/view_status_nf.h"

namespace talvora::fiscal::teste_status {
namespace {

// janela_ is declared before controller_, so it is built first and destroyed last, and the
// controller never outlives the window it drives unless a test resets the window itself.
class StatusNF : public ::testing::Test {
 protected:
  void SetUp() override {
    janela_->instalar();
    controller_.OrvaNFe1 = std::make_unique<TOrvaNFe>();
  }
  // The component reaches `status` and the controller shows it.
  void passarPor(TStatusOrvaNFe status) {
    // The status has to be set before MenuClick, which takes only the component and finds the step
    // to show there.
    controller_.OrvaNFe1->SetStatus(status);
    controller_.MenuClick(*controller_.OrvaNFe1);
  }
  QString texto() const { return janela_->lblStatus()->text(); }

  std::unique_ptr<TviewStatusNF> janela_ = std::make_unique<TviewStatusNF>();
  TControllerOrva controller_;
};

TEST_F(StatusNF, IsBorderlessOfItsSizeAndHiddenUntilAStepIsShown) {
  EXPECT_EQ(janela_->size(), QSize(463, 271));
  EXPECT_TRUE(janela_->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_FALSE(janela_->isVisible());
  bool cabecalho = false;
  // The heading is looked up by its text. If no label carries that exact text, cabecalho stays
  // false and the test fails, just as it does for a label that is not bold.
  for (auto* l : janela_->findChildren<QLabel*>())
    if (l->text() == "Comunicação com os servidores da SEFAZ")
      cabecalho = l->font().bold() || l->styleSheet().contains("bold");
  EXPECT_TRUE(cabecalho);
}

TEST_F(StatusNF, ShowsEachStepHidesWhenIdleAndKeepsItForTheOthers) {
  const struct {
    TStatusOrvaNFe status;
    const char* texto;
  } passos[] = {
      {stNFeStatusServico, "Verificando Status do servico..."},
      {stNFeRecepcao, "Enviando dados da NFe..."},
      {stNFeRetRecepcao, "Recebendo dados da NFe..."},
      {stNFeConsulta, "Consultando NFe..."},
      {stNFeCancelamento, "Enviando cancelamento de NFe..."},
      {stNFeInutilizacao, "Enviando pedido de Inutilização..."},
      {stNFeRecibo, "Consultando Recibo de Lote..."},
      {stNFeCadastro, "Consultando Cadastro..."},
      {stNFeEmail, "Enviando Email..."},
      {stNFeCCe, "Enviando Carta de Correção..."},
      {stNFeEvento, "Enviando Evento..."},
  };
  for (const auto& p : passos) {
    // Going idle before each step hides the window, so the visibility checked next comes from that
    // step and not from the one before.
    passarPor(stIdle);
    EXPECT_FALSE(janela_->isVisible()) << p.texto;
    passarPor(p.status);
    EXPECT_TRUE(janela_->isVisible()) << p.texto;
    EXPECT_EQ(texto().toStdString(), p.texto);
  }
  // A status beyond the table leaves the window as it was, shown or hidden.
  passarPor(static_cast<TStatusOrvaNFe>(12));
  // Status 12 comes right after stNFeEvento was shown, so both the window and its last text must
  // remain. Status 16 below comes after idle, so the window must stay hidden.
  EXPECT_TRUE(janela_->isVisible());
  EXPECT_EQ(texto(), "Enviando Evento...");
  passarPor(stIdle);
  passarPor(static_cast<TStatusOrvaNFe>(16));
  EXPECT_FALSE(janela_->isVisible());
}

TEST_F(StatusNF, PaintsWhatIsPendingWhileTheCallBlocks) {
  bool entregue = false;
  // A zero timer fires only when events are processed. The test runs no event loop of its own, so
  // entregue can turn true only if showing the step processes pending events.
  QTimer::singleShot(0, janela_.get(), [&] { entregue = true; });
  passarPor(stNFeRecepcao);
  EXPECT_TRUE(entregue);
}

TEST_F(StatusNF, AWindowThatIsGoneIsNoLongerCalled) {
  janela_.reset();
  // A null answer means no window was still registered: destroying it has already withdrawn it.
  EXPECT_EQ(SetStatusNF(nullptr), nullptr);
  passarPor(stNFeRecepcao);  // nothing to show, and no call into a freed window
}

}  // namespace
}  // namespace talvora::fiscal::teste_status

namespace talvora::fiscal::teste_status {
namespace {

TEST(StatusNFPrograma, TheProgramCreatesItHiddenAndTheIntegrationDrivesIt) {
  TControllerOrva controller;
  controller.OrvaNFe1 = std::make_unique<TOrvaNFe>();
  {
    const app::FormulariosPrograma formularios = app::criarFormulariosPrograma();
    // The lines below dereference the window, so a missing one must stop the test here.
    ASSERT_TRUE(formularios.viewStatusNF);
    EXPECT_FALSE(formularios.viewStatusNF->isVisible());
    controller.OrvaNFe1->SetStatus(stNFeConsulta);
    controller.MenuClick(*controller.OrvaNFe1);
    EXPECT_TRUE(formularios.viewStatusNF->isVisible());
    EXPECT_EQ(formularios.viewStatusNF->lblStatus()->text(), "Consultando NFe...");
  }
  // The forms died with the inner block while the controller lives on, so nothing may remain
  // registered.
  EXPECT_EQ(SetStatusNF(nullptr), nullptr);
}

}  // namespace
}  // namespace talvora::fiscal::teste_status
