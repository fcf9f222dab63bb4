// The sale (VENDAS), the lines of a retail sale (ITEM_VENDA) and the payments
// accepted for a sale (VENDAS_PGTOS). Inserting a line writes its stock exit
// and cancelling a finished sale returns its stock, both in the database.
#pragma once

#include <string>

#include "persistence/tabela.h"

namespace talvora::sales {

enum class TTipoVenda { CONSUMO, VAREJO };
enum class TFormaEnvio { NORMAL, CONTINGENCIA };

class TItemVendaVarejo : public persistence::TTabela {
 public:
  int ITE_VEN_ID = 0;
  int ITE_VEN_FK = 0;
  int ITE_PROD_FK = 0;
  std::string ITE_PROD_NOME;
  double ITE_VEN_QTD = 0;
  double ITE_VEN_PRECO = 0;
  int ITE_VEN_STATUS = 0;  // 0 sold, 1 cancelled
  persistence::TTime ITE_VEN_HORA_LANC;
  double ITE_BC_ICMS = 0;
  double ITE_ALIQ_ICMS = 0;
  double ITE_TOT_ICMS = 0;
  double ITE_BC_ICMSST = 0;
  double ITE_MVA_ST = 0;
  double ITE_ALIQ_ICMSST = 0;
  double ITE_TOT_ICMSST = 0;
  double ITE_VLOR_PIS = 0;
  double ITE_VLOR_COFINS = 0;
  double ITE_REDUCAO_BCICMS = 0;
  double ITE_REDUCAO_BCICMSST = 0;

  TItemVendaVarejo() = default;
  explicit TItemVendaVarejo(int ACodigo) { carregar(ACodigo); }
  static const persistence::TClassTabela& Classe();
  const persistence::TClassTabela& classe() const override { return Classe(); }
};

class TModelVendasPagamento : public persistence::TTabela {
 public:
  int VEN_PG_ID = 0;
  int VEN_PG_CONSUMO = 0;  // CON_ID of a restaurant sale's order, else 0
  int VEN_PG_FORMA = 0;
  double VEN_PG_VALOR = 0;
  int VEN_PG_VENDA = 0;  // VEN_ID of a retail sale, else 0
  int VEN_PG_CONTROLE_CX = 0;
  std::string VEN_PG_AUTORIZACAO;

  TModelVendasPagamento() = default;
  static const persistence::TClassTabela& Classe();
  const persistence::TClassTabela& classe() const override { return Classe(); }
};

class TModelVenda : public persistence::TTabela {
 public:
  int VEN_ID = 0;
  int VEN_CONSUMO = 0;  // CON_ID of the order it closes; 0 for a retail sale
  int VEN_CAIXA = 0;
  double VEN_SUBTOTAL = 0;
  double VEN_DESC = 0;
  double VEN_ACRES = 0;
  double VEN_TOTAL = 0;
  double VEN_BC_ICMS = 0;
  double VEN_TOT_ICMS = 0;
  double VEN_BC_ICMSST = 0;
  double VEN_TOT_ICMSST = 0;
  double VEN_PIS = 0;
  double VEN_COFINS = 0;
  double VEN_VALOR_NF = 0;
  int VEN_CONTROLE_CX = 0;
  int VEN_NFCE_AMBIENTE = 0;
  std::string VEN_NFCE_CHAVE;
  std::string VEN_NFCE_PROTOCOLO;
  std::string VEN_NFCE_RECIBO;
  int VEN_NFCE_STATUS = 0;
  std::string VEN_NFCE_MSG;
  int VEN_USUARIO = 0;
  int VEN_CLIENTE = 0;
  std::string VEN_STATUS;  // "A" open, "F" finished, "C" cancelled
  int VEN_MODELO = 0;
  std::string VEN_CPFCNPJ_CONSUMIDOR;
  int VEN_NFCE_NSU = 0;
  int VEN_VENDEDOR = 0;
  persistence::TDate VEN_DATA;
  persistence::TTime VEN_HORA;

  TTipoVenda VEN_TIPO = TTipoVenda::CONSUMO;

  TModelVenda() = default;
  static const persistence::TClassTabela& Classe();
  const persistence::TClassTabela& classe() const override { return Classe(); }
};

}  // namespace talvora::sales
