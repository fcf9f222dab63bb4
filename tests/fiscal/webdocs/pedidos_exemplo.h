// Sample event and voiding requests, filled as the tests of their writers and of
// the signer take them.
#pragma once

#include "fiscal/document/evento_nfe.h"
#include "fiscal/document/inut_nfe.h"
#include "platform/datetime.h"
#include "tests/fiscal/webdocs/xml_check.h"

namespace talvora::fiscal::teste {

// Appends an event of the type about kChave, by a company, as its first.
inline TInfEvento& novoEvento(TEventoNFe& pedido, TfscTpEvento tipo) {
  TInfEvento& ev = pedido.Evento.Add().InfEvento;
  ev.tpAmb = taHomologacao;
  ev.CNPJ = "11.222.333/0001-81";
  ev.chNFe = kChave;
  ev.dhEvento = EncodeDateTime(2019, 2, 27, 15, 0, 0);
  ev.tpEvento = tipo;
  ev.nSeqEvento = 1;
  return ev;
}

// Batch 1 with one cancellation of kChave.
inline void cancelamento(TEventoNFe& pedido) {
  pedido.idLote = 1;
  pedido.Versao = "1.00";
  TInfEvento& ev = novoEvento(pedido, teCancelamento);
  ev.detEvento.nProt = "135190000000001";
  ev.detEvento.xJust = "Venda cancelada a pedido do cliente";
}

// Numbers 10 to 20 of NFC-e series 1, 2018.
inline void preencher(TinutNFe& i) {
  i.Versao = "4.00";
  i.tpAmb = taHomologacao;
  i.cUF = 35;
  i.ano = 2018;
  i.CNPJ = "11.222.333/0001-81";
  i.modelo = 65;
  i.serie = 1;
  i.nNFIni = 10;
  i.nNFFin = 20;
  i.xJust = "Numeracao pulada por falha do sistema";
}

}  // namespace talvora::fiscal::teste
