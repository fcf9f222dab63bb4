// Writes an NF-e of 500 items over and over and, in the same run, parses the same
// XML with libxml2, printing both times per document and their ratio. The target
// is that writing takes at most twice as long as libxml2 takes to parse it.
#include <libxml/parser.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fiscal/document/nfe_writer.h"
#include "tests/fiscal/document/nfe_teste.h"

using namespace talvora;
using namespace talvora::fiscal;

namespace {

// Adds `itens` items to the document teste::preencherNFeAtacado sets up, then closes it with
// totals and one payment that carry the same sum as the items.
void preencher(TNFe& nfe, int itens) {
  teste::preencherNFeAtacado(nfe);
  Currency total;
  for (int i = 1; i <= itens; ++i) {
    // The quantity cycles from 1 to 7 and the price rises a cent per item, so values vary in
    // length: item 1 is 2 x 36.51 = 73.02, item 7 is 1 x 36.57.
    const Currency quantidade = 1 + i % 7;
    const double unitario = 36.5 + i * 0.01;
    TDetCollectionItem& det =
        teste::adicionarItem(nfe, i, "PROD-" + std::to_string(i), "7891000100103",
                             "PRODUTO DE TESTE NUMERO " + std::to_string(i) + " COM DESCRICAO & DETALHES", "22030000",
                             "5401", "CX", quantidade, unitario, quantidade.toDouble() * unitario);
    TProd& p = det.Prod;
    p.CEST = "0302100";
    // Sums the value stored in the item, not the double product passed in, so the total agrees
    // with what the items hold.
    total += p.vProd;
    TImposto& imp = det.Imposto;
    // From here the tax amounts are constants, the same for each item; only the bases taken from
    // vProd change.
    imp.vTotTrib = 10;
    imp.ICMS.CST = cst10;
    imp.ICMS.vBC = p.vProd;
    imp.ICMS.pICMS = 18;
    imp.ICMS.vICMS = 6.57;
    imp.ICMS.pMVAST = 70;
    imp.ICMS.vBCST = 62.05;
    imp.ICMS.pICMSST = 18;
    imp.ICMS.vICMSST = 4.59;
    imp.IPI->CST = ipi50;
    imp.IPI->cEnq = "999";
    imp.IPI->vBC = p.vProd;
    imp.IPI->pIPI = 6;
    imp.IPI->vIPI = 2.19;
    imp.PIS = {pis01, p.vProd, 1.65, 0.6, 0, 0};
    imp.COFINS.CST = cof01;
    imp.COFINS.vBC = p.vProd;
    imp.COFINS.pCOFINS = 7.6;
    imp.COFINS.vCOFINS = 2.77;
    det.infAdProd = "LOTE " + std::to_string(i);
  }
  nfe.Total.ICMSTot.vProd = total;
  nfe.Total.ICMSTot.vNF = total;
  nfe.Transp.modFrete = mfContaEmitente;
  TpagCollectionItem& pag = nfe.pag.Add();
  pag.tPag = fpBoletoBancario;
  pag.vPag = total;
}

// The steady clock never goes back, so a change of the system time cannot distort an interval.
double segundosDesde(std::chrono::steady_clock::time_point inicio) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int repeticoes = argc > 1 ? std::atoi(argv[1]) : 200;
  teste::FusoDeBrasilia fuso;
  TNFe nfe;
  preencher(nfe, 500);
  TNFeW writer(nfe);
  // This untimed run yields the XML that the parser reads below; the copy stays unchanged while
  // the timed loop writes again.
  writer.GerarXml();
  const std::string xml = writer.Gerador.ArquivoFormatoXML;

  auto inicio = std::chrono::steady_clock::now();
  size_t tamanho = 0;
  for (int i = 0; i < repeticoes; ++i) {
    writer.GerarXml();
    tamanho += writer.Gerador.ArquivoFormatoXML.size();
  }
  const double escrita = segundosDesde(inicio) / repeticoes;

  inicio = std::chrono::steady_clock::now();
  int nos = 0;
  for (int i = 0; i < repeticoes; ++i) {
    xmlDocPtr doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, "UTF-8", XML_PARSE_NONET);
    if (doc) ++nos;
    // Freeing the tree falls inside the timed loop, so its cost counts as reading; xmlFreeDoc
    // accepts null after a failed parse.
    xmlFreeDoc(doc);
  }
  const double leitura = segundosDesde(inicio) / repeticoes;

  std::printf("NF-e de 500 itens, %zu bytes, %d repeticoes\n", xml.size(), repeticoes);
  std::printf("escrita (TNFeW.GerarXml): %.3f ms por documento\n", escrita * 1000);
  std::printf("leitura (libxml2 xmlReadMemory): %.3f ms por documento\n", leitura * 1000);
  std::printf("razao escrita/leitura: %.2f (meta: ate 2.00)\n", escrita / leitura);
  // The exit code tells only whether text was written and every parse gave a document; missing the
  // ratio's target does not change it.
  return tamanho > 0 && nos == repeticoes ? 0 : 1;
}
