// The single settings row: sale mode, line of business, NFC-e emission form,
// service charge, whether a counter order prints its ticket, whether a sale asks
// for the attendant, and the digit count of scale labels. A new object always
// reflects the stored row.
#pragma once

#include <string>

#include "persistence/tabela.h"

namespace talvora::app {

enum class TModoVenda { FISCAL, NAOFISCAL };
enum class TRamoAtuacao { RAMO_RESTAURANTE, RAMO_VAREJO };
enum class TFormaEmissao { ONLINE, CONTINGENCIA };

class TModelConfiguracoes : public persistence::TTabela {
 public:
  std::string MODO_VENDA;          // "F" fiscal, anything else non-fiscal
  std::string RAMO_ATUACAO;        // "R" restaurant, anything else retail
  std::string FORMA_EMISSAO_NFCE;  // "C" contingency, anything else online
  double TAXA_SERVICO = 0;
  int BALCAO_IMPRIME_PEDIDO = 0;
  int SOLICITA_ATENDENTE = 0;
  int QUANTIDADE_DIGITOS_BAL = 0;

  // Reads the settings row; with none every value is empty or 0.
  TModelConfiguracoes();

  static const persistence::TClassTabela& Classe();
  const persistence::TClassTabela& classe() const override { return Classe(); }
  int _getID() const override { return 1; }

  TModoVenda getModoVenda() const;
  TRamoAtuacao getRamoAtuacao() const;
  TFormaEmissao getFormaEmissao() const;
  double getTaxaServico() const { return FTaxaServico; }
  bool getBalcaoImprimePedido() const { return FBalcaoImprimePedido; }
  bool getSolicitaAtendente() const { return SOLICITA_ATENDENTE == 1; }
  int getQuantidadeDigitosBalanca() const { return QUANTIDADE_DIGITOS_BAL; }

  // Stores all seven settings: inserts the row when the table has none,
  // otherwise updates it. False when nothing was written or the database failed.
  bool setUpdateConfig(TModoVenda modoVenda, TRamoAtuacao ramoAtuacao, TFormaEmissao formaEmissao, double taxa,
                       bool emissaoPedidoBalcao, bool solicitaAtendente, int qtdDigitoBalanca);

 private:
  std::string FModoVenda;
  std::string FRamoAtuacao;
  std::string FFormaEmissaoNFCe;
  double FTaxaServico = 0;
  bool FBalcaoImprimePedido = false;
};

}  // namespace talvora::app
