// What the DANFE tests share: a wholesale NF-e with items, taxes, carrier and
// protocol; the PDF tools run on the files written; a spooler that records jobs.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fiscal/document/nfe.h"
#include "platform/report/report_engine.h"
#include "platform/report/report_output.h"
#include "tests/fiscal/document/nfe_teste.h"

namespace talvora::fiscal::danfe_teste {

namespace fs = std::filesystem;

// The digits carry the issuer's CNPJ, series 001 and number 000004567, so they must change
// together with the note's data. The bar code holds the 44 digits without the "NFe" prefix.
inline const char* const kChaveNFe = "NFe35190311222333000181550010000045671304050601";

// Returns what the command wrote to its standard output. Errors are dropped and the exit status is
// not looked at, so a tool that cannot run gives an empty text and the caller's search fails.
inline std::string rodar(const std::string& comando) {
  std::string saida;
  if (FILE* p = popen((comando + " 2>/dev/null").c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) saida.append(buf, n);
    pclose(p);
  }
  return saida;
}
// The quotes keep the shell from splitting a path at blanks; the path itself must have no single
// quote.
inline std::string citar(const fs::path& p) { return "'" + p.string() + "'"; }
inline std::string textoLayout(const fs::path& pdf) { return rodar("pdftotext -layout " + citar(pdf) + " -"); }
// The raw mode follows the order in which the texts were drawn, which the tests of item order rely
// on.
inline std::string textoBruto(const fs::path& pdf) { return rodar("pdftotext -raw " + citar(pdf) + " -"); }
inline std::string infoPDF(const fs::path& pdf) { return rodar("pdfinfo " + citar(pdf)); }

// A distributor's authorised NF-e of 4567, series 1, with n items.
inline TNFe notaAtacado(int itens = 3) {
  TNFe nfe;
  teste::preencherNFeAtacado(nfe);
  nfe.infNFe.ID = kChaveNFe;
  nfe.Ide.serie = 1;
  nfe.Ide.tpAmb = taProducao;
  for (int i = 1; i <= itens; ++i) {
    TDetCollectionItem& det =
        teste::adicionarItem(nfe, i, "P" + PreencherZeros(i, 4), "SEM GTIN",
                             "PRODUTO DE TESTE NUMERO " + std::to_string(i), "21069090", "5102", "UN", 2, 12.5, 25);
    // 18% of 25,00 is the 4,50 given as the tax.
    det.Imposto.ICMS.CST = cst00;
    det.Imposto.ICMS.vBC = 25;
    det.Imposto.ICMS.pICMS = 18;
    det.Imposto.ICMS.vICMS = 4.5;
  }
  nfe.Total.ICMSTot.vBC = 25.0 * itens;
  nfe.Total.ICMSTot.vICMS = 4.5 * itens;
  nfe.Total.ICMSTot.vProd = 25.0 * itens;
  // Fixed whatever the number of items, so expected texts can name 1.234,50.
  nfe.Total.ICMSTot.vNF = 1234.5;
  nfe.Transp.modFrete = mfContaDestinatario;
  nfe.Transp.Transporta.xNome = "TRANSPORTES RAPIDOS LTDA";
  nfe.Transp.Transporta.CNPJCPF = "11444777000161";
  nfe.procNFe.cStat = 100;
  nfe.procNFe.nProt = "135190000054321";
  nfe.procNFe.dhRecbto = EncodeDateTime(2019, 3, 1, 10, 5, 30);
  return nfe;
}

}  // namespace talvora::fiscal::danfe_teste
