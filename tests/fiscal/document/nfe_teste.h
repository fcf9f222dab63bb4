// Documents to write, shared by the writer's and the reader's tests and the
// writer's bench: the fixed time zone their dates are written in, a minimal
// counter NFC-e, a wholesale NF-e header, an item with its product, and the
// writing itself.
#pragma once

#include <string>

#include "fiscal/document/fiscal_util.h"
#include "fiscal/document/nfe.h"
#include "fiscal/document/nfe_writer.h"
#include "platform/currency.h"
#include "platform/datetime.h"

namespace talvora::fiscal::teste {

// Dates are written with the offset -03:00 while it lives; the setting before
// comes back afterwards.
class FusoDeBrasilia {
 public:
  FusoDeBrasilia() {
    anterior_.Assign(TimeZoneConf());
    TimeZoneConf().setModoDeteccao(TTimeZoneModoDeteccao::tzManual);
    TimeZoneConf().setTimeZoneStr("-03:00");
  }
  ~FusoDeBrasilia() { TimeZoneConf().Assign(anterior_); }
  FusoDeBrasilia(const FusoDeBrasilia&) = delete;
  FusoDeBrasilia& operator=(const FusoDeBrasilia&) = delete;

 private:
  TTimeZoneConf anterior_;
};

// A counter sale in São Paulo, no buyer identified.
inline void preencherNFCeMinima(TNFe& nfe) {
  nfe.infNFe.SetVersao(4);
  TIde& ide = nfe.Ide;
  ide.cUF = 35;
  ide.cNF = 12345678;
  ide.natOp = "VENDA";
  ide.modelo = 65;
  ide.serie = 1;
  ide.nNF = 123;
  ide.dEmi = EncodeDateTime(2019, 2, 27, 14, 5, 9);
  ide.tpNF = tnSaida;
  ide.idDest = doInterna;
  ide.cMunFG = 3550308;
  ide.tpImp = tiNFCe;
  ide.tpEmis = teNormal;
  ide.tpAmb = taProducao;
  ide.finNFe = fnNormal;
  ide.indFinal = cfConsumidorFinal;
  ide.indPres = pcPresencial;
  ide.procEmi = peAplicativoContribuinte;
  ide.verProc = "Talvora 1.0";
  TEmit& emit = nfe.Emit;
  emit.CNPJCPF = "11.222.333/0001-81";
  emit.xNome = "RESTAURANTE EXEMPLO LTDA";
  emit.xFant = "EXEMPLO";
  emit.IE = "ISENTO";
  emit.CRT = crtSimplesNacional;
  TenderEmit& ender = emit.EnderEmit;
  ender.xLgr = "RUA DAS FLORES";
  ender.nro = "7";
  ender.xBairro = "CENTRO";
  ender.cMun = 3550308;
  ender.xMun = "SAO PAULO";
  ender.UF = "SP";
  ender.CEP = 1001000;
  ender.fone = "(11) 3333-4444";
}

// A distributor's NF-e to a market in the same city, without items.
inline void preencherNFeAtacado(TNFe& nfe) {
  preencherNFCeMinima(nfe);
  TIde& ide = nfe.Ide;
  ide.cNF = 30405060;
  ide.natOp = "VENDA DE MERCADORIA";
  ide.modelo = 55;
  ide.nNF = 4567;
  ide.dEmi = EncodeDateTime(2019, 3, 1, 10, 0, 0);
  ide.dSaiEnt = EncodeDateTime(2019, 3, 1, 11, 0, 0);
  ide.tpImp = tiRetrato;
  ide.indFinal = cfNao;
  ide.indPres = pcNao;
  TEmit& emit = nfe.Emit;
  emit.xNome = "DISTRIBUIDORA EXEMPLO LTDA";
  emit.xFant = "DISTRIBUIDORA EXEMPLO";
  emit.IE = "110042490114";
  emit.CRT = crtRegimeNormal;
  emit.EnderEmit.xLgr = "RUA DO COMERCIO";
  emit.EnderEmit.nro = "12";
  emit.EnderEmit.xBairro = "BRAS";
  emit.EnderEmit.CEP = 3010000;
  emit.EnderEmit.fone = "(11) 2222-3333";
  TDest& dest = nfe.Dest;
  dest.CNPJCPF = "11.444.777/0001-61";
  dest.xNome = "MERCADO CLIENTE LTDA";
  dest.EnderDest.xLgr = "AVENIDA BRASIL";
  dest.EnderDest.nro = "305";
  dest.EnderDest.xBairro = "JARDIM AMERICA";
  dest.EnderDest.cMun = 3550308;
  dest.EnderDest.xMun = "SAO PAULO";
  dest.EnderDest.UF = "SP";
  dest.EnderDest.CEP = 1430000;
  dest.EnderDest.fone = "11 4444-5555";
  dest.indIEDest = inContribuinte;
  dest.IE = "111.222.333.444";
  dest.Email = "compras@mercadocliente.com.br";
}

// An item whose commercial and taxable units are the same.
inline TDetCollectionItem& adicionarItem(TNFe& nfe, int nItem, const std::string& cProd, const std::string& cEAN,
                                         const std::string& xProd, const std::string& NCM, const std::string& CFOP,
                                         const std::string& unidade, Currency quantidade, double unitario,
                                         Currency total) {
  TDetCollectionItem& det = nfe.Det.Add();
  TProd& p = det.Prod;
  p.nItem = nItem;
  p.cProd = cProd;
  p.cEAN = cEAN;
  p.xProd = xProd;
  p.NCM = NCM;
  p.CFOP = CFOP;
  p.uCom = unidade;
  p.qCom = quantidade;
  p.vUnCom = unitario;
  p.vProd = total;
  p.cEANTrib = cEAN;
  p.uTrib = unidade;
  p.qTrib = quantidade;
  p.vUnTrib = unitario;
  return det;
}

inline std::string escrever(TNFe& nfe) {
  TNFeW writer(nfe);
  writer.GerarXml();
  return writer.Gerador.ArquivoFormatoXML;
}

}  // namespace talvora::fiscal::teste
