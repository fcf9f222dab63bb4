// Writes an NF-e of 500 items over and over and, in the same run, parses the same
// XML with libxml2, printing both times per document and their ratio. The target
// is that writing takes at most twice as long as libxml2 takes to parse it.
#include <libxml/parser.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fiscal/document/fiscal_util.h"
#include "fiscal/document/nfe.h"
#include "fiscal/document/nfe_writer.h"
#include "platform/datetime.h"

using namespace talvora;
using namespace talvora::fiscal;

namespace {

void preencher(TNFe& nfe, int itens) {
  nfe.infNFe.SetVersao(4);
  TIde& ide = nfe.Ide;
  ide.cUF = 35;
  ide.cNF = 30405060;
  ide.natOp = "VENDA DE MERCADORIA";
  ide.modelo = 55;
  ide.serie = 1;
  ide.nNF = 4567;
  ide.dEmi = EncodeDateTime(2019, 3, 1, 10, 0, 0);
  ide.tpNF = tnSaida;
  ide.cMunFG = 3550308;
  ide.tpImp = tiRetrato;
  ide.verProc = "Talvora 1.0";
  TEmit& emit = nfe.Emit;
  emit.CNPJCPF = "11222333000181";
  emit.xNome = "DISTRIBUIDORA EXEMPLO LTDA";
  emit.IE = "110042490114";
  emit.EnderEmit.xLgr = "RUA DO COMERCIO";
  emit.EnderEmit.nro = "12";
  emit.EnderEmit.xBairro = "BRAS";
  emit.EnderEmit.cMun = 3550308;
  emit.EnderEmit.xMun = "SAO PAULO";
  emit.EnderEmit.UF = "SP";
  emit.EnderEmit.CEP = 3010000;
  TDest& dest = nfe.Dest;
  dest.CNPJCPF = "11444777000161";
  dest.xNome = "MERCADO CLIENTE LTDA";
  dest.EnderDest.xLgr = "AVENIDA BRASIL";
  dest.EnderDest.nro = "305";
  dest.EnderDest.xBairro = "JARDIM AMERICA";
  dest.EnderDest.cMun = 3550308;
  dest.EnderDest.xMun = "SAO PAULO";
  dest.EnderDest.UF = "SP";
  dest.EnderDest.CEP = 1430000;
  dest.IE = "111222333444";
  Currency total;
  for (int i = 1; i <= itens; ++i) {
    TDetCollectionItem& det = nfe.Det.Add();
    TProd& p = det.Prod;
    p.nItem = i;
    p.cProd = "PROD-" + std::to_string(i);
    p.cEAN = "7891000100103";
    p.xProd = "PRODUTO DE TESTE NUMERO " + std::to_string(i) + " COM DESCRICAO & DETALHES";
    p.NCM = "22030000";
    p.CEST = "0302100";
    p.CFOP = "5401";
    p.uCom = "CX";
    p.qCom = 1 + i % 7;
    p.vUnCom = 36.5 + i * 0.01;
    p.vProd = p.qCom.toDouble() * p.vUnCom;
    p.cEANTrib = p.cEAN;
    p.uTrib = p.uCom;
    p.qTrib = p.qCom;
    p.vUnTrib = p.vUnCom;
    total += p.vProd;
    TImposto& imp = det.Imposto;
    imp.vTotTrib = 10;
    imp.ICMS.CST = cst10;
    imp.ICMS.vBC = p.vProd;
    imp.ICMS.pICMS = 18;
    imp.ICMS.vICMS = 6.57;
    imp.ICMS.pMVAST = 70;
    imp.ICMS.vBCST = 62.05;
    imp.ICMS.pICMSST = 18;
    imp.ICMS.vICMSST = 4.59;
    imp.IPI.CST = ipi50;
    imp.IPI.cEnq = "999";
    imp.IPI.vBC = p.vProd;
    imp.IPI.pIPI = 6;
    imp.IPI.vIPI = 2.19;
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

double segundosDesde(std::chrono::steady_clock::time_point inicio) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int repeticoes = argc > 1 ? std::atoi(argv[1]) : 200;
  TimeZoneConf().setModoDeteccao(TTimeZoneModoDeteccao::tzManual);
  TimeZoneConf().setTimeZoneStr("-03:00");
  TNFe nfe;
  preencher(nfe, 500);
  TNFeW writer(nfe);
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
    xmlFreeDoc(doc);
  }
  const double leitura = segundosDesde(inicio) / repeticoes;

  std::printf("NF-e de 500 itens, %zu bytes, %d repeticoes\n", xml.size(), repeticoes);
  std::printf("escrita (TNFeW.GerarXml): %.3f ms por documento\n", escrita * 1000);
  std::printf("leitura (libxml2 xmlReadMemory): %.3f ms por documento\n", leitura * 1000);
  std::printf("razao escrita/leitura: %.2f (meta: ate 2.00)\n", escrita / leitura);
  return tamanho > 0 && nos == repeticoes ? 0 : 1;
}
