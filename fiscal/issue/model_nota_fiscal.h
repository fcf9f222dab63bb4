// NF-e documents entered on their own screen (NOTAFISCAL) and their items
// (ITEM_NOTA, linked by ITE_NOTA_FK to the document's number NUM_NFE).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "persistence/tabela.h"

namespace talvora::fiscal {

class TNFe;

class TModelItemNotaFiscalEletronica : public persistence::TTabela {
 public:
  int ITE_NOTA_ID = 0;
  int ITE_NOTA_FK = 0;
  int ITE_PROD_FK = 0;
  std::string ITE_PROD_NOME;
  double ITE_NOTA_QTD = 0;
  double ITE_NOTA_PRECO = 0;
  double ITE_NOTA_TOTAL = 0;
  double ITE_NOTA_BC = 0;
  double ITE_NOTA_ALIQ_ICMS = 0;
  double ITE_NOTA_ALIQ_ST = 0;
  double ITE_NOTA_ICMS = 0;
  double ITE_NOTA_BCST = 0;
  double ITE_NOTA_ST = 0;
  double ITE_NOTA_MVAST = 0;
  std::string ITE_NOTA_CFOP;
  std::string ITE_NOTA_CSOSN;
  std::string ITE_NOTA_NCM;
  std::string ITE_NOTA_UND;

  TModelItemNotaFiscalEletronica() = default;
  explicit TModelItemNotaFiscalEletronica(int ACod) { carregar(ACod); }
  static const persistence::TClassTabela& Classe();
  const persistence::TClassTabela& classe() const override { return Classe(); }
};

class TModelNotaFiscalEletonica : public persistence::TTabela {
 public:
  int ID = 0;
  int NUM_NFE = 0;
  int CLIENTE_ID = 0;
  std::string XCLIENTE;
  std::string CFOP;
  std::string XCFOP;
  int IND_FORMAPAGTO = 0;
  int MODELO = 0;
  int SERIE = 0;
  persistence::TDate DTEMISSAO;
  persistence::TDate DTSAIDA;
  int TIPO_OPERACAO = 0;
  int CONSUMIDOR_FINAL = 0;
  std::string NFE_CHAVE;
  std::string NFE_PROTOCOLO;
  int NFE_STATUS = 0;
  std::string NFE_RECIBO;
  std::string NFE_RETORNO_SEFAZ;
  double TOTAIS_VTOTALTRIB = 0;
  double TOTAIS_BC = 0;
  double TOTAIS_ICMS = 0;
  double TOTAIS_BCST = 0;
  double TOTAIS_ST = 0;
  double TOTAIS_PRODUTOS = 0;
  double TOTAIS_DESCONTO = 0;
  double TOTAIS_OUTRO = 0;
  double TOTAIS_NOTA = 0;
  std::string OBSERVACOES;
  // The numeric code of the document's access key, drawn with its number and
  // sent with it every time; 0 until the number is given.
  int NFE_CNF = 0;

  // The items, in the order they were read; owned by the record.
  std::vector<std::unique_ptr<TModelItemNotaFiscalEletronica>> listaITENS;

  TModelNotaFiscalEletonica() = default;
  // The record by ID with the items of its number, totals recalculated.
  explicit TModelNotaFiscalEletonica(int ACod);
  static const persistence::TClassTabela& Classe();
  const persistence::TClassTabela& classe() const override { return Classe(); }

  // Each item's value becomes its quantity times its unit price in whole
  // cents, as a sale's line (a record stored with the unrounded product is
  // mended on reading); products and document total become the sum of those
  // values, so the document's items add up to its total; the tax totals 0.
  void calcularTotais();
  // Why a text of the record or of one of its items does not fit its column,
  // naming the field, its limit and its length; empty when all fit.
  std::string textoAlemDaColuna() const;
  // The characters the column `coluna` of NOTAFISCAL holds (0 when unlimited).
  static int tamanhoDaColuna(std::string_view coluna);
  // The series of the record's document: its key's (digits 23 to 25) once it
  // has one, whatever SERIE says (records of older versions stored 1 for
  // every series), else SERIE.
  int serieDoDocumento() const;
  // The record becomes what the document `ANFe` says: its items (product,
  // description, quantity, price, value, CFOP, CSOSN, NCM, unit and ICMS
  // values), its totals, its nature of operation, date of issue, final
  // consumer flag and observations. Only the object changes; the caller
  // stores it (substituirItens, _atualizaRetornoSefaz).
  void igualarAoDocumento(const TNFe& ANFe);
  // Replaces the stored items of the record's number by those it holds now,
  // inside the caller's transaction.
  void substituirItens();
  // The numeric code the document's key carries (NFE_CNF). A record without
  // one the authorities accept (stored by an older version) takes the code of
  // the key it was sent under when that code is accepted or the authority
  // holds the key (a protocol is stored), else a code drawn now; either is
  // stored on its row before the document leaves (a code another station
  // stored first wins).
  int codigoNumerico();
  // Stores an answer of the tax authority in the record and saves it, only
  // over the state at the authority (status, key, protocol) this object held;
  // otherwise raises, naming the answer and its key. Texts longer than their
  // columns are cut to them, so a long reason never costs the key, the
  // protocol and the status.
  void _atualizaRetornoSefaz(const std::string& AChave, const std::string& AProtocolo, const std::string& ARecibo,
                             int AStatus, const std::string& AMensagem, TDateTime AData);
};

}  // namespace talvora::fiscal
