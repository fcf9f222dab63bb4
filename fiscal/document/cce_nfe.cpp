/*
 * Builds the XML of a batch of correction letters, one evento group for each item of Evento. For
 * each item the Id is computed first, stored in the item and then written as an attribute, so the
 * caller can read it afterwards. A bad Id or key raises an alert and the writing goes on.
 */
#include "fiscal/document/cce_nfe.h"

#include "fiscal/document/evento_nfe.h"
#include "fiscal/document/fiscal_util.h"
#include "fiscal/document/pedido_xml.h"

namespace talvora::fiscal {

// The standard text arrives only through this setter: an event for which it was never called keeps
// an empty xCondUso.
void cce::TDetEvento::SetxCondUso(const std::string& valor) { FxCondUso = valor.empty() ? kCondicaoUsoCCe : valor; }

bool TCCeNFe::GerarXML() {
  Gerador.ArquivoFormatoXML.clear();
  AbrirGrupoNFe(Gerador, "envEvento", Versao);
  Gerador.wCampo(tcInt, "HP03", "idLote", 1, 15, 1, idLote, "Numero do Lote");
  // Taken by reference, not by copy, because the Id is stored back into the batch.
  for (cce::TInfEventoCollectionItem& item : Evento) {
    cce::TInfEvento& ev = item.InfEvento;
    // The Id names a correction letter whatever tpEvento holds.
    ev.id = IdDoEvento("110110", ev.chNFe, ev.nSeqEvento);

    AbrirGrupoNFe(Gerador, "evento", Versao);
    Gerador.wGrupo("infEvento Id=\"" + ev.id + "\"");
    // A full Id has 54 characters: "ID", the 6-digit event code, the 44-digit key and a 2-digit
    // sequence number (2 + 6 + 44 + 2).
    if (ev.id.size() < 54) Gerador.wAlerta("HP07", "ID", "", "ID de carta de correção inválido");
    Gerador.wCampo(tcInt, "HP08", "cOrgao", 1, 2, 1, ev.cOrgao);
    EscreverAmbiente(Gerador, "HP09", ev.tpAmb);
    EscreverCNPJouCPF(Gerador, "HP10", "HP11", ev.CNPJ);
    Gerador.wCampo(tcStr, "HP12", "chNFe", 44, 44, 1, ev.chNFe, "Chave do DFe");
    // The field above checks just the length; this tests the key itself.
    if (!ChaveAcessoValida(ev.chNFe)) Gerador.wAlerta("HP12", "chNFe", "Chave do DFe", "Chave de NFe inválida");
    Gerador.wCampo(tcStr, "HP13", "dhEvento", 1, 50, 1, DataHoraDoEvento(ev.dhEvento, ev.cOrgao));
    Gerador.wCampo(tcInt, "HP14", "tpEvento", 6, 6, 1, ev.tpEvento);
    Gerador.wCampo(tcInt, "HP15", "nSeqEvento", 1, 2, 1, ev.nSeqEvento);
    Gerador.wCampo(tcStr, "HP16", "verEvento", 1, 4, 1, ev.versaoEvento);
    Gerador.wGrupo("detEvento versao=\"" + Versao + "\"");
    Gerador.wCampo(tcStr, "HP19", "descEvento", 5, 60, 1, ev.detEvento.descEvento);
    Gerador.wCampo(tcStr, "HP20", "xCorrecao", 15, 1000, 1, ev.detEvento.xCorrecao);
    Gerador.wCampo(tcStr, "HP20a", "xCondUso", 1, 5000, 1, ev.detEvento.xCondUso());
    Gerador.wGrupo("/detEvento");
    Gerador.wGrupo("/infEvento");
    Gerador.wGrupo("/evento");
  }
  Gerador.wGrupo("/envEvento");
  return Gerador.ListaDeAlertas.empty();
}

}  // namespace talvora::fiscal
