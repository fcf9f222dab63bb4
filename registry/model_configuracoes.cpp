/*
 * Loads the settings row into private fields and writes it back, turning one-letter codes into
 * enums on the way out and enums into letters on the way in. The constructor fills the fields from
 * the table, the getters translate what the fields hold without querying, and setUpdateConfig
 * overwrites the fields first and then stores from them. An object made earlier does not notice
 * what another one saves, so seeing the current row takes a new object.
 */
#include "registry/model_configuracoes.h"

#include <exception>

#include "persistence/facade.h"
#include "persistence/query.h"

namespace talvora::app {

using namespace persistence;

// No key column is declared; _getID() answers a fixed 1 instead. The description is built at the
// first call and shared by every object afterwards.
const TClassTabela& TModelConfiguracoes::Classe() {
  static const TClassTabela c = TDescricao<TModelConfiguracoes>("CONFIGURACOES")
                                    .coluna("MODO_VENDA", &TModelConfiguracoes::MODO_VENDA, {}, {"", 1})
                                    .coluna("RAMO_ATUACAO", &TModelConfiguracoes::RAMO_ATUACAO, {}, {"", 1})
                                    .coluna("FORMA_EMISSAO_NFCE", &TModelConfiguracoes::FORMA_EMISSAO_NFCE, {}, {"", 1})
                                    .coluna("TAXA_SERVICO", &TModelConfiguracoes::TAXA_SERVICO)
                                    .coluna("BALCAO_IMPRIME_PEDIDO", &TModelConfiguracoes::BALCAO_IMPRIME_PEDIDO)
                                    .coluna("SOLICITA_ATENDENTE", &TModelConfiguracoes::SOLICITA_ATENDENTE)
                                    .coluna("QUANTIDADE_DIGITOS_BAL", &TModelConfiguracoes::QUANTIDADE_DIGITOS_BAL);
  return c;
}

TModelConfiguracoes::TModelConfiguracoes() {
  TResultORM r = consultarSQL("select * from CONFIGURACOES");
  // Without a row the member initialisers stand: the empty letters then read as non-fiscal, retail
  // and online.
  if (!r.qryReturn || r.qryReturn->isEmpty()) return;
  const TQuery& q = *r.qryReturn;
  FModoVenda = q.fieldByName("MODO_VENDA").asString();
  FRamoAtuacao = q.fieldByName("RAMO_ATUACAO").asString();
  FFormaEmissaoNFCe = q.fieldByName("FORMA_EMISSAO_NFCE").asString();
  FTaxaServico = q.fieldByName("TAXA_SERVICO").asFloat();
  // Only a stored 1 means yes; 0, or another number such as 2, gives false.
  FBalcaoImprimePedido = q.fieldByName("BALCAO_IMPRIME_PEDIDO").asInteger() == 1;
  SOLICITA_ATENDENTE = q.fieldByName("SOLICITA_ATENDENTE").asInteger();
  QUANTIDADE_DIGITOS_BAL = q.fieldByName("QUANTIDADE_DIGITOS_BAL").asInteger();
}

// The match is exact: an empty letter, or a lower-case "f", gives NAOFISCAL.
TModoVenda TModelConfiguracoes::getModoVenda() const {
  return FModoVenda == "F" ? TModoVenda::FISCAL : TModoVenda::NAOFISCAL;
}

TRamoAtuacao TModelConfiguracoes::getRamoAtuacao() const {
  return FRamoAtuacao == "R" ? TRamoAtuacao::RAMO_RESTAURANTE : TRamoAtuacao::RAMO_VAREJO;
}

TFormaEmissao TModelConfiguracoes::getFormaEmissao() const {
  return FFormaEmissaoNFCe == "C" ? TFormaEmissao::CONTINGENCIA : TFormaEmissao::ONLINE;
}

bool TModelConfiguracoes::setUpdateConfig(TModoVenda modoVenda, TRamoAtuacao ramoAtuacao, TFormaEmissao formaEmissao,
                                          double taxa, bool emissaoPedidoBalcao, bool solicitaAtendente,
                                          int qtdDigitoBalanca) {
  // The letters written here must be the ones the getters compare with. The fields change before
  // the database is touched and are not put back on failure, so after a false the getters already
  // answer the new values.
  FModoVenda = modoVenda == TModoVenda::FISCAL ? "F" : "N";
  FRamoAtuacao = ramoAtuacao == TRamoAtuacao::RAMO_RESTAURANTE ? "R" : "V";
  FFormaEmissaoNFCe = formaEmissao == TFormaEmissao::ONLINE ? "O" : "C";
  FBalcaoImprimePedido = emissaoPedidoBalcao;
  SOLICITA_ATENDENTE = solicitaAtendente ? 1 : 0;
  FTaxaServico = taxa;
  QUANTIDADE_DIGITOS_BAL = qtdDigitoBalanca;
  // The lookup is inside the try as well, so a failure while choosing between insert and update
  // also ends as false.
  try {
    TResultORM atual = consultarSQL("SELECT * FROM CONFIGURACOES");
    bool vazia = !atual.qryReturn || atual.qryReturn->isEmpty();
    // Values are bound: the charge travels as a number, whatever separator it was typed with.
    const std::string sql =
        vazia ? "INSERT INTO CONFIGURACOES (MODO_VENDA,RAMO_ATUACAO,FORMA_EMISSAO_NFCE,TAXA_SERVICO,"
                "BALCAO_IMPRIME_PEDIDO,SOLICITA_ATENDENTE,QUANTIDADE_DIGITOS_BAL) VALUES (:MODO, :RAMO, :FORMA, "
                ":TAXA, :BALCAO, :ATENDENTE, :DIGITOS)"
              : "UPDATE CONFIGURACOES set MODO_VENDA = :MODO, RAMO_ATUACAO = :RAMO, FORMA_EMISSAO_NFCE = :FORMA, "
                "TAXA_SERVICO = :TAXA, BALCAO_IMPRIME_PEDIDO = :BALCAO, SOLICITA_ATENDENTE = :ATENDENTE, "
                "QUANTIDADE_DIGITOS_BAL = :DIGITOS";
    // Both statements use the same seven parameter names, which lets one list serve either; a name
    // changed in one has to change in the other and here.
    return executarSQL(sql, {{"MODO", TParamValue::texto(FModoVenda)},
                             {"RAMO", TParamValue::texto(FRamoAtuacao)},
                             {"FORMA", TParamValue::texto(FFormaEmissaoNFCe)},
                             {"TAXA", TParamValue::real(FTaxaServico)},
                             {"BALCAO", TParamValue::inteiro(FBalcaoImprimePedido ? 1 : 0)},
                             {"ATENDENTE", TParamValue::inteiro(SOLICITA_ATENDENTE)},
                             {"DIGITOS", TParamValue::inteiro(QUANTIDADE_DIGITOS_BAL)}});
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace talvora::app
