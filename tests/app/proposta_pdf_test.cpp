#include <gtest/gtest.h>

#include "app/proposta_pdf.h"
#include "tests/support/temp_dir.h"

namespace talvora::app {
namespace {

// "Salvar PDF" on a receipt's preview proposes "<key>.pdf" in the Talvora
// folder's PDF folder, made when proposed, and the message names the receipt;
// any other report keeps its title in the home folder.
TEST(PropostaPdf, ReciboFiscalNaPastaPdfComAChaveComoNome) {
  const talvora::testing::TempDir pasta;
  const talvora::testing::ScopedEnv home("TALVORA_HOME", pasta.path().string());
  const talvora::testing::ScopedEnv usuario("HOME", (pasta.path() / "usuario").string());
  const report::TPropostaPdf anterior = report::SetPropostaPdf(propostaPdfDocumentoFiscal);
  const std::string nfce = "35260311222333000181650010000000011000000015";
  const std::string nfe = "35260311222333000181550010000000071000000074";
  const auto pdf = pasta.path() / "ArquivosXML" / "PDF";
  struct Caso {
    std::string titulo;
    std::filesystem::path arquivo;
    std::string nota;
    std::string documento = "";
  };
  const Caso casos[] = {
      {nfce + "-nfe.xml", pdf / (nfce + ".pdf"), "É o PDF do cupom (DANFCE) da NFC-e de chave " + nfce + "."},
      {nfce + "-cancelado-nfe.xml", pdf / (nfce + "-cancelado.pdf"),
       "É o PDF do cupom (DANFCE) da NFC-e cancelada de chave " + nfce + "."},
      {nfe + "-nfe.xml", pdf / (nfe + ".pdf"), "É o PDF do DANFE da NF-e de chave " + nfe + "."},
      // The DANFE's pages are named by the key alone.
      {nfe, pdf / (nfe + ".pdf"), "É o PDF do DANFE da NF-e de chave " + nfe + "."},
      {"Vendas Sintético", pasta.path() / "usuario" / "Vendas Sintético.pdf", ""},
      {"123-nfe.xml", pasta.path() / "usuario" / "123-nfe.xml.pdf", ""},
      // A receipt's job says what it is, whatever its title.
      {"DANFCE da venda 13", pdf / (nfce + ".pdf"), "É o PDF do cupom (DANFCE) da NFC-e de chave " + nfce + ".", nfce},
      {"DANFCE da venda 13", pdf / (nfce + "-cancelado.pdf"),
       "É o PDF do cupom (DANFCE) da NFC-e cancelada de chave " + nfce + ".", nfce + "-cancelado"},
      {"DANFE - Nota fiscal nº 000.000.007", pdf / (nfe + ".pdf"), "É o PDF do DANFE da NF-e de chave " + nfe + ".",
       nfe},
      {"DANFCE da venda 13", pasta.path() / "usuario" / "DANFCE da venda 13.pdf", ""},
  };
  for (const Caso& c : casos) {
    report::JobInfo info;
    info.title = c.titulo;
    info.documento = c.documento;
    const report::PropostaPdf p = report::propostaPdf(info);
    EXPECT_EQ(p.arquivo, c.arquivo) << c.titulo;
    EXPECT_EQ(p.nota, c.nota) << c.titulo;
  }
  EXPECT_TRUE(std::filesystem::is_directory(pdf)) << "made when proposed, so the file dialog opens in it";
  report::SetPropostaPdf(anterior);
}

}  // namespace
}  // namespace talvora::app
