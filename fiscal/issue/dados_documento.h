// What the NFC-e and the NF-e carry from the registry in the form the
// authorities accept: one payment from a payment method, and an item's GTIN.
#pragma once

#include <string>

#include "fiscal/document/nfe.h"
#include "registry/model_pessoas.h"

namespace talvora::fiscal {

// One payment of a document from the payment method that took it: its kind
// (PGTO_ESPECIE_NFCE, the kind's ordinal); a kind 99 carries the method's name
// as its description; a card or a dynamic PIX carries the card group, an
// integrated one (PGTO_INTEGRADO) with the acquirer's CNPJ, the brand
// (PGTO_BANDEIRA, the brand's code) and the authorisation code, any other
// with tpIntegra 2 alone. An integrated card payment without its code raises:
// the authority refuses it.
void preencherPagamento(TpagCollectionItem& pag, const app::TModelFormaPagamento& forma, Currency vPag,
                        const std::string& autorizacao);

// The kinds whose payment needs the card group: credit, debit, dynamic PIX.
bool pagamentoComCartao(TfscFormaPagamento tPag);

// cEAN and cEANTrib of an item: the barcode when it is a GTIN of 8, 13 or 14
// digits with the right check digit and the product's barcode kind is not
// "OUTROS" (3); otherwise "SEM GTIN".
std::string gtinDoItem(const std::string& barras, int tipoBarras);

}  // namespace talvora::fiscal
