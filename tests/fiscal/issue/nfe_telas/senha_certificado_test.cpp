// The certificate password of the NF-e settings is never shown by their list.
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QTableView>

#include "fiscal/issue/model_config_nfe.h"
#include "fiscal/issue/views/view_config_nfe.h"
#include "tests/fiscal/issue/nfe_telas/banco_telas_nfe.h"

namespace talvora::fiscal::teste_telas {
namespace {

// Plants a known password in the settings table, opens the settings screen on its list, then
// searches the grid's column titles and cell texts for a trace of it.
class ListaConfigNFe : public BancoTelasNFe {};

TEST_F(ListaConfigNFe, NaoMostraASenhaDoCertificado) {
  // With no where clause, whichever settings row the list shows carries this marker.
  executar("update CONFIGNFE set CERTSENHA = 'segredo-8391'");
  TviewConfigNFE tela(nullptr, &TModelConfig_NFe::Classe());
  ASSERT_TRUE(tela.naListagem());
  // An empty list would let the cell checks pass without examining anything.
  ASSERT_GE(tela.registrosEncontrados(), 1);
  const QAbstractItemModel* modelo = filho<QTableView>(&tela, "JvDBGrid1")->model();
  ASSERT_GT(modelo->columnCount(), 0);
  for (int c = 0; c < modelo->columnCount(); ++c) {
    const QString titulo = modelo->headerData(c, Qt::Horizontal).toString();
    EXPECT_FALSE(titulo.contains("Senha")) << titulo.toStdString();
    // Matching the prefix also catches a cut-off "segredo-8391"; a fully masked value passes.
    for (int r = 0; r < modelo->rowCount(); ++r)
      EXPECT_FALSE(modelo->index(r, c).data().toString().contains("segredo")) << titulo.toStdString();
  }
}

}  // namespace
}  // namespace talvora::fiscal::teste_telas
