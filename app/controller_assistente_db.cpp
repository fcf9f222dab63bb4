#include "app/controller_assistente_db.h"

#include <exception>
#include <utility>
#include <fstream>
#include <stdexcept>
#include <string>

#include "app/assistente_db.h"
#include "app/controller_ini_file.h"
#include "app/importacao_arquivos.h"
#include "fiscal/issue/model_cfop.h"
#include "fiscal/issue/model_config_nfe.h"
#include "fiscal/issue/model_nota_fiscal.h"
#include "persistence/dao_firedac.h"
#include "persistence/facade.h"
#include "persistence/sql_comando.h"
#include "platform/codepage.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/unicode.h"
#include "registry/aviso.h"
#include "registry/importacao.h"
#include "registry/model_caixa.h"
#include "registry/model_catalogo.h"
#include "registry/model_configuracoes.h"
#include "registry/model_empresa.h"
#include "registry/model_lugares.h"
#include "registry/model_pessoas.h"
#include "registry/model_produto.h"
#include "registry/model_usuario.h"
#include "sales/model_consumo.h"
#include "sales/model_controle_caixa.h"
#include "sales/model_delivery.h"
#include "sales/model_mesa.h"
#include "sales/model_movimentacao_estoque.h"
#include "sales/model_venda.h"
#include "sales/saldo_estoque.h"

namespace talvora::app {

using namespace persistence;

namespace {

using TLinhas = std::vector<std::string>;

std::string juntar(const TLinhas& linhas) {
  std::string texto;
  for (const auto& l : linhas) {
    if (!texto.empty()) texto += "\r\n";
    texto += l;
  }
  return texto;
}

TResultadoSQL executarBruto(const std::string& sql) {
  return TDaoFiredac::getInstancia().executar(TSqlComando::bruto(sql));
}

void executarDDL(const TLinhas& linhas) { executarBruto(juntar(linhas)); }

void commit() { TDaoFiredac::getInstancia().Commit(); }

std::string texto(const DbValue& v) { return trim(valueAsString(v, TFieldType::ftString)); }

int tamanhoDe(const TPropriedade& p) { return p.info ? p.info->Size : 0; }

const TPropriedade* colunaChave(const TClassTabela& c) {
  for (const auto& p : c.propriedades())
    if (p.mapeada && p.pk) return &p;
  return nullptr;
}

// The column type when a column is added to an existing table; empty for a
// kind that has no column.
std::string tipoAoAdicionar(const TPropriedade& p) {
  switch (p.tipo) {
    case TTipoPropriedade::Integer:
    case TTipoPropriedade::Int64: return " INTEGER";
    case TTipoPropriedade::Date: return " DATE";
    case TTipoPropriedade::Time: return " TIME";
    case TTipoPropriedade::Floating:
    case TTipoPropriedade::DateTime: return " DOUBLE PRECISION";
    case TTipoPropriedade::Text: return " VARCHAR(" + std::to_string(tamanhoDe(p)) + ")";
  }
  return {};
}

std::string tipoAoCriar(const TPropriedade& p, bool chave) {
  if (p.tipo == TTipoPropriedade::Integer || p.tipo == TTipoPropriedade::Int64)
    return chave ? " INTEGER NOT NULL" : " INTEGER";
  return tipoAoAdicionar(p);
}

struct Indice {
  const char* nome;
  const char* tabela;
  const char* coluna;
  const char* segunda = nullptr;  // the second column of a two-column index
};

// The stock and transfer triggers. Returning stock looks at the old status as
// well as the new one, so an item's stock comes back once: when it goes from
// active to cancelled, never again when a cancelled item is updated, moved or
// deleted. A sale marks the items of its order cancelled only when a finished
// sale is cancelled: a pending sale that is dropped leaves the open order alone.
const std::vector<TLinhas>& triggers() {
  static const std::vector<TLinhas> t = {
      {"CREATE OR ALTER TRIGGER CONSUMO_AU0 FOR CONSUMO ", "ACTIVE AFTER UPDATE POSITION 0 ", "AS ", "begin ",
       "  if (new.con_status = 'T') then ", "  begin ", "      UPDATE item_consumo SET ",
       "      ITE_CON_FK = new.con_transf_destino, ", "      ITE_TRANSF = 'S', ", "      ITE_TRANSF_ORIG = new.con_id ",
       "      where ITE_CON_FK = new.con_id ; ", "  end ", "end "},
      {"CREATE OR ALTER TRIGGER VENDAS_AD0 FOR VENDAS ", "ACTIVE AFTER DELETE POSITION 0 ", "AS ", "begin ",
       "  if (old.ven_consumo > 0) then ", "  begin ",
       "    delete from VENDAS_PGTOS where VEN_PG_CONSUMO = old.ven_consumo ; ", "  end ", " ",
       "  if (old.ven_consumo = 0) then ", "  begin ",
       "    delete from VENDAS_PGTOS where VEN_PG_VENDA = old.ven_id ; ", "  end ", "end "},
      {"CREATE OR ALTER TRIGGER VENDAS_AU0 FOR VENDAS ", "ACTIVE AFTER UPDATE POSITION 0 ", "AS ", "begin ",
       "  if ((new.ven_consumo = 0) and (new.ven_status = 'C') and (old.ven_status = 'F')) then ", "  begin ",
       "    update item_venda ", "    set item_venda.ite_ven_status = 1 ",
       "    where item_venda.ite_ven_fk = new.ven_id ; ", "  end ",
       "  if ((new.ven_consumo > 0) and (new.ven_status = 'C') and (old.ven_status = 'F')) then ", "  begin ",
       "    update item_consumo ", "    set item_consumo.ite_con_status = 1 ",
       "    where item_consumo.ite_con_fk = new.ven_consumo ; ", "  end ", "end "},
      {"CREATE OR ALTER TRIGGER ITEM_VENDA_AI0 FOR ITEM_VENDA ", "ACTIVE AFTER INSERT POSITION 0 ", "AS ", "begin ",
       " insert into movimentacao_estoque (produto,data,qtd_mov,tipo_movim,motivo,nome_tipo) ",
       " values (new.ite_prod_fk, CURRENT_DATE ,new.ite_ven_qtd*-1,2,'VENDA PDV','Saida'); ", "end "},
      {"CREATE OR ALTER TRIGGER ITEM_VENDA_AU0 FOR ITEM_VENDA ", "ACTIVE AFTER UPDATE POSITION 0 ", "AS ", "begin ",
       " if ((new.ite_ven_status = 1) and (old.ite_ven_status is distinct from 1)) then ",
       "  insert into movimentacao_estoque (produto,data,qtd_mov,tipo_movim,motivo,nome_tipo) ",
       " values (old.ite_prod_fk, CURRENT_DATE ,old.ite_ven_qtd ,1,'CANCELAMENTO VENDA PDV','Devolucao');", "end "},
      {"CREATE OR ALTER TRIGGER ITEM_CONSUMO_AI0 FOR ITEM_CONSUMO ", "ACTIVE AFTER INSERT POSITION 0 ", "AS ", "begin ",
       "  insert into movimentacao_estoque (produto,data,qtd_mov,tipo_movim,motivo,nome_tipo) ",
       "  values (new.ite_prod_fk, CURRENT_DATE ,new.ite_con_qtd*-1,2,'VENDA PDV CONSUMO','Saida'); ", "end "},
      {"CREATE OR ALTER TRIGGER  ITEM_CONSUMO_BU0 FOR ITEM_CONSUMO ", "ACTIVE AFTER UPDATE POSITION 0 ", "AS ",
       "begin ", " if ((new.ite_con_status = 1) and (old.ite_con_status is distinct from 1)) then ",
       "  insert into movimentacao_estoque (produto,data,qtd_mov,tipo_movim,motivo,nome_tipo) ",
       " values (old.ite_prod_fk, CURRENT_DATE ,old.ite_con_qtd ,1,'CANCELAMENTO VENDA PDV CONSUMO','Devolucao');",
       "end "},
      {"CREATE OR ALTER TRIGGER  ITEM_CONSUMO_BD0 FOR ITEM_CONSUMO ", "ACTIVE BEFORE DELETE POSITION 0 ", "AS ",
       "begin ", " if (old.ite_con_status is distinct from 1) then ",
       "  insert into movimentacao_estoque (produto,data,qtd_mov,tipo_movim,motivo,nome_tipo) ",
       " values (old.ite_prod_fk, CURRENT_DATE ,old.ite_con_qtd ,1,'CANCELAMENTO VENDA PDV CONSUMO','Devolucao'); ",
       "end "},
  };
  return t;
}

// Without these indexes the lookups below read whole tables.
// A scanned barcode, a product's stock, and the items of an order or a sale,
// which the table map sums for every open table at each refresh.
const std::vector<Indice>& indicesDoSistema() {
  static const std::vector<Indice> indices = {
      {"IDX_PRODUTO_BARRAS", "PRODUTO", "PROD_BARRAS"},
      {"IDX_MOVIMENTACAO_PRODUTO", "MOVIMENTACAO_ESTOQUE", "PRODUTO"},
      {"IDX_ITEM_CONSUMO_PEDIDO", "ITEM_CONSUMO", "ITE_CON_FK"},
      {"IDX_ITEM_VENDA_VENDA", "ITEM_VENDA", "ITE_VEN_FK"},
      // The payments of a sale, of an order and of a cash session,
      // the sales a closing sums, a station's open sale, and the
      // lists, the monitor and the reports of a period: each reads
      // the day at hand, not every sale ever stored.
      {"IDX_VENDAS_PGTOS_VENDA", "VENDAS_PGTOS", "VEN_PG_VENDA"},
      {"IDX_VENDAS_PGTOS_CONSUMO", "VENDAS_PGTOS", "VEN_PG_CONSUMO"},
      {"IDX_VENDAS_PGTOS_CONTROLE_CX", "VENDAS_PGTOS", "VEN_PG_CONTROLE_CX"},
      {"IDX_VENDAS_CONTROLE_CX", "VENDAS", "VEN_CONTROLE_CX"},
      {"IDX_VENDAS_CAIXA_STATUS", "VENDAS", "VEN_CAIXA", "VEN_STATUS"},
      {"IDX_VENDAS_DATA", "VENDAS", "VEN_DATA"},
      // The open cash session, which each sale looks up as it is
      // stored, paid and finished.
      {"IDX_CONTROLE_CAIXA_STATUS", "CONTROLE_CAIXA", "CONT_STATUS"},
      // What a closing handed back of earlier sessions' sales, which the
      // closing's page and ticket read by its session.
      {"IDX_DEVOLUCAO_CAIXA_CONTROLE_CX", "DEVOLUCAO_CAIXA", "DEV_CONTROLE_CX"},
      // The sales of an order, and a table's open order: opening it at the
      // map, its payment, its finish and its cancellation read its own.
      {"IDX_VENDAS_CONSUMO", "VENDAS", "VEN_CONSUMO"},
      {"IDX_CONSUMO_MESA_STATUS", "CONSUMO", "CON_MESA_FK", "CON_STATUS"},
      // A product's stock balance (sales/saldo_estoque.h).
      {"IDX_ESTOQUE_SALDO_PRODUTO", sales::kTabelaSaldoEstoque, "PRODUTO"},
  };
  return indices;
}

// The program's indexes the database lacks, read from its metadata at once.
// An index of the database's own on the same leading columns serves as well.
std::vector<const Indice*> indicesFaltando() {
  const TResultadoSQL r = executarBruto(
      "select i.RDB$INDEX_NAME, i.RDB$RELATION_NAME, s.RDB$FIELD_NAME from RDB$INDICES i join RDB$INDEX_SEGMENTS s "
      "on s.RDB$INDEX_NAME = i.RDB$INDEX_NAME where s.RDB$FIELD_POSITION < 2 order by 1, s.RDB$FIELD_POSITION");
  commit();
  std::set<std::string> servidos;  // "table|first column" and "table|first|second"
  std::string indice, chave;
  for (const auto& l : r.linhas) {
    if (texto(l[0]) != indice) {
      indice = texto(l[0]);
      chave = texto(l[1]) + "|" + texto(l[2]);
    } else {
      chave += "|" + texto(l[2]);
    }
    servidos.insert(chave);
  }
  std::vector<const Indice*> faltando;
  for (const Indice& i : indicesDoSistema()) {
    const std::string precisa =
        std::string(i.tabela) + "|" + i.coluna + (i.segunda ? std::string("|") + i.segunda : "");
    if (!servidos.count(precisa)) faltando.push_back(&i);
  }
  return faltando;
}

// The table that keeps each product's stock and the trigger of the movements
// that writes it (sales/saldo_estoque.h). A movement adds a row of its
// quantity; a deleted one a row of the opposite; a changed product or
// quantity both. Rows are only inserted, so stations never wait on them.
const TLinhas& tabelaSaldoEstoque() {
  static const TLinhas t = {std::string("CREATE TABLE ") + sales::kTabelaSaldoEstoque + " (",
                            " PRODUTO INTEGER NOT NULL,", " QTD DOUBLE PRECISION NOT NULL", ")"};
  return t;
}

const TLinhas& gatilhoSaldoEstoque() {
  static const TLinhas t = {
      std::string("CREATE OR ALTER TRIGGER ") + sales::kGatilhoSaldoEstoque + " FOR MOVIMENTACAO_ESTOQUE ",
      "ACTIVE AFTER INSERT OR UPDATE OR DELETE POSITION 0 ",
      "AS ",
      "begin ",
      "  if (updating and new.produto is not distinct from old.produto and ",
      "      new.qtd_mov is not distinct from old.qtd_mov) then exit; ",
      "  if (not inserting and old.produto is not null and old.qtd_mov is not null) then ",
      std::string("    insert into ") + sales::kTabelaSaldoEstoque + " (produto, qtd) values (old.produto, -old.qtd_mov); ",
      "  if (not deleting and new.produto is not null and new.qtd_mov is not null) then ",
      std::string("    insert into ") + sales::kTabelaSaldoEstoque + " (produto, qtd) values (new.produto, new.qtd_mov); ",
      "end "};
  return t;
}

}  // namespace

std::vector<const TClassTabela*> TControllerAssistenteDB::modelosDoSistema() {
  return {
      &TModelCaixa::Classe(),
      &fiscal::TModelCFOP::Classe(),
      &TModelCliente::Classe(),
      &fiscal::TModelConfig_NFe::Classe(),
      &sales::TModelConsumo::Classe(),
      &sales::TModelControleCaixa::Classe(),
      &TModelEmpresa::Classe(),
      &TModelFormaPagamento::Classe(),
      &TModelGrupos::Classe(),
      &TModelGruposObserv::Classe(),
      &TModelImpressoras::Classe(),
      &sales::TModelItemConsumo::Classe(),
      &sales::TModelItemConsumoObserv::Classe(),
      &fiscal::TModelItemNotaFiscalEletronica::Classe(),
      &sales::TModelMesa::Classe(),
      &TModelMunicipios::Classe(),
      &TModelNCM::Classe(),
      &fiscal::TModelNotaFiscalEletonica::Classe(),
      &TModelObservacoes::Classe(),
      &TModelProduto::Classe(),
      &TModelTributacao::Classe(),
      &TModelTributacaoCOFINS::Classe(),
      &TModelTributacaoPIS::Classe(),
      &TModelUF::Classe(),
      &TModelUnidades::Classe(),
      &TModelUsuario::Classe(),
      &sales::TModelVenda::Classe(),
      &sales::TModelVendasPagamento::Classe(),
      &TModelVendedor::Classe(),
      &sales::TItemVendaVarejo::Classe(),
      &sales::TModelDelivery::Classe(),
      &sales::TModelItemDelivery::Classe(),
      &sales::TModelMovimentacaoEstoque::Classe(),
      &TModelConfiguracoes::Classe(),
      &TModelPerfilAcesso::Classe(),
      // The cash sessions' hand-backs by payment method.
      &sales::TModelDevolucaoCaixa::Classe(),
  };
}

TControllerAssistenteDB::TControllerAssistenteDB() : FModelsSistema(modelosDoSistema()) {
  FConectado = TDaoFiredac::existeInstancia() && TDaoFiredac::getInstancia().isConnection();
  if (!FConectado) return;
  TResultadoSQL r = executarBruto(
      "select rdb$relation_name from rdb$relations "
      "where coalesce(rdb$system_flag, 0) = 0 and rdb$view_blr is null");
  for (const auto& linha : r.linhas) FDMetaTabela.insert(texto(linha[0]));
  commit();
}

// A refused import file ends the run with its table empty; the log says which
// line of which file to mend, and the import screen loads the mended file.
void TControllerAssistenteDB::importarPrimeirosDados(const std::string& arquivo,
                                                     const std::function<void(const TLinhas&)>& importar) const {
  const std::filesystem::path caminho = talvoraPath("ArquivosImportacoes") / arquivo;
  try {
    importar(lerArquivoImportacao(caminho));
  } catch (const EImportacao& e) {
    const std::string mensagem = e.mensagem(caminho.string());
    reportar(mensagem);
    reportar("Corrija a linha e importe o arquivo pela tela de importações.");
    throw std::runtime_error(mensagem);
  }
}

void TControllerAssistenteDB::reportar(const std::string& texto) const {
  if (FEvent) FEvent(texto);
}

// Every column of every user table in one query: the check at start-up reads
// the metadata once instead of once per table.
std::map<std::string, TControllerAssistenteDB::TColunas> TControllerAssistenteDB::lerColunas() const {
  TResultadoSQL r = executarBruto(
      "select rf.rdb$relation_name, rf.rdb$field_name, f.rdb$field_type, f.rdb$character_length, "
      "f.rdb$field_length, cs.rdb$bytes_per_character "
      "from rdb$relation_fields rf "
      "join rdb$relations r on r.rdb$relation_name = rf.rdb$relation_name "
      "join rdb$fields f on f.rdb$field_name = rf.rdb$field_source "
      "left join rdb$character_sets cs on cs.rdb$character_set_id = f.rdb$character_set_id "
      "where coalesce(r.rdb$system_flag, 0) = 0");
  std::map<std::string, TColunas> tabelas;
  for (const auto& l : r.linhas) {
    const long long tipo = valueAsInteger(l[2]);
    const bool caracter = tipo == 14 || tipo == 37;  // CHAR, VARCHAR
    const long long bytesPorCaracter = isNull(l[5]) ? 1 : valueAsInteger(l[5]);
    TColunaMeta m;
    m.caracterSimples = caracter && bytesPorCaracter == 1;
    m.tamanho = static_cast<int>(isNull(l[3]) ? valueAsInteger(l[4]) : valueAsInteger(l[3]));
    tabelas[texto(l[0])][texto(l[1])] = m;
  }
  return tabelas;
}

bool TControllerAssistenteDB::analisaBanco(bool Corrigir) {
  FIndexPrograss = 0;
  if (!FConectado) return false;
  const auto colunas = lerColunas();
  commit();  // the metadata is in memory; leave no transaction open behind it
  static const TColunas semColunas;
  for (const TClassTabela* c : FModelsSistema) {
    const std::string& tabela = c->nomeTabela();
    if (FDMetaTabela.count(tabela)) {
      reportar("Tabela " + tabela + " verificada!");
      auto it = colunas.find(tabela);
      const TColunas& daTabela = it == colunas.end() ? semColunas : it->second;
      if (!verificarCampos(*c, daTabela)) {
        if (!Corrigir) return false;
        corrigirCampos(*c, daTabela);
      }
    } else {
      reportar("Tabela " + tabela + " não foi encontrada!");
      if (!Corrigir) return false;
      criarTabela(*c);
    }
    ++FIndexPrograss;
  }
  if (!colunasDoFechamento(colunas, Corrigir)) return false;
  if (!bandeirasPorCodigo()) {
    reportar("Bandeiras das formas de pagamento gravadas pela posição da lista antiga.");
    if (!Corrigir) return false;
    converterBandeiras();
  }
  if (!Corrigir) {
    // What the screens' lookups stand on: the stock balance and the indexes.
    if (!saldoEstoquePresente()) return false;
    const auto faltando = indicesFaltando();
    if (!faltando.empty()) {
      reportar(std::string("Índice ") + faltando.front()->nome + " não foi encontrado!");
      return false;
    }
  }
  if (Corrigir) {
    desativarDomains();
    criarTriggers();
    criarSaldoEstoque();
    criarIndices();
    sales::acertarSaldoEstoque([this](const std::string& t) { reportar(t); });
  }
  garantirPerfilAdministrador();
  reportar("Verificação concluida com sucesso!");
  return true;
}

bool TControllerAssistenteDB::verificarCampos(const TClassTabela& c, const TColunas& colunas) const {
  const std::string& tabela = c.nomeTabela();
  reportar("Verificando campos da tabela " + tabela);
  for (const auto& p : c.propriedades()) {
    if (!p.mapeada) continue;
    auto it = colunas.find(unicodeUpper(p.nome));
    if (it == colunas.end()) {
      reportar("Campo " + p.nome + " não encontrado.");
      return false;
    }
    if (it->second.caracterSimples && it->second.tamanho < tamanhoDe(p)) {
      reportar("Campo " + p.nome + " com tamanho incompatível.");
      return false;
    }
  }
  reportar("Fim da verificação dos campos da tabela " + tabela);
  return true;
}

void TControllerAssistenteDB::corrigirCampos(const TClassTabela& c, const TColunas& colunas) const {
  const std::string& tabela = c.nomeTabela();
  for (const auto& p : c.propriedades()) {
    if (!p.mapeada) continue;
    auto it = colunas.find(unicodeUpper(p.nome));
    if (it != colunas.end()) {
      if (it->second.caracterSimples && it->second.tamanho < tamanhoDe(p)) {
        // Firebird carries out DDL at commit, so a refused change may only show
        // there; either way the change is dropped and the repair goes on.
        try {
          executarDDL(
              {"ALTER TABLE " + tabela, " ALTER " + p.nome + " TYPE VARCHAR(" + std::to_string(tamanhoDe(p)) + ")"});
          commit();
        } catch (const std::exception&) {
          TDaoFiredac::getInstancia().RollBack();
          avisar("O assistente não conseguiu alterar i size do campo:" + p.nome + "|Tabela:" + tabela);
        }
      }
    } else if (std::string tipo = tipoAoAdicionar(p); !tipo.empty()) {
      executarDDL({"ALTER TABLE " + tabela, " ADD " + p.nome + tipo});
    }
    commit();
  }
}

bool TControllerAssistenteDB::colunasDoFechamento(const std::map<std::string, TColunas>& colunas,
                                                  bool Corrigir) const {
  // Written only by the statements of the order's finish (sql_consumo.h),
  // never by the order entity: an order saved elsewhere keeps the hold.
  static constexpr std::pair<const char*, const char*> kColunas[] = {{"CON_CAIXA_FECHAMENTO", "INTEGER"},
                                                                     {"CON_FECHAMENTO_ATE", "TIMESTAMP"}};
  auto it = colunas.find("CONSUMO");
  for (const auto& [nome, tipo] : kColunas) {
    if (it != colunas.end() && it->second.count(nome)) continue;
    reportar(std::string("Campo ") + nome + " não encontrado.");
    if (!Corrigir) return false;
    executarDDL({"ALTER TABLE CONSUMO", std::string(" ADD ") + nome + " " + tipo});
    commit();
  }
  return true;
}

void TControllerAssistenteDB::criarTabela(const TClassTabela& c) const {
  const std::string& tabela = c.nomeTabela();
  const TPropriedade* chave = colunaChave(c);
  TLinhas linhas{"CREATE TABLE " + tabela + " ( "};
  const TPropriedade* unico = nullptr;
  for (const auto& p : c.propriedades()) {
    if (!p.mapeada) continue;
    std::string tipo = tipoAoCriar(p, &p == chave);
    if (tipo.empty()) continue;
    const bool inteiro = p.tipo == TTipoPropriedade::Integer || p.tipo == TTipoPropriedade::Int64;
    linhas.push_back(std::string(linhas.size() == 1 ? " " : " , ") + p.nome + (inteiro ? "" : " ") + tipo);
    if (p.flags.isUnique()) unico = &p;
  }
  linhas.push_back(" ) ");
  executarDDL(linhas);
  commit();
  if (chave) {
    executarDDL({"ALTER TABLE " + tabela, "ADD CONSTRAINT PK_" + tabela, "PRIMARY KEY (" + chave->nome + ")"});
    commit();
  }
  if (unico) {
    executarDDL(
        {"ALTER TABLE " + tabela, "ADD CONSTRAINT UNQ_" + tabela + "_" + unico->nome, "UNIQUE (" + unico->nome + ")"});
    commit();
  }
  if (chave) {
    executarDDL({"CREATE SEQUENCE GEN_" + tabela});
    executarDDL({"create trigger " + tabela + "_bi for " + tabela, "active before insert position 0", "as", "begin",
                 "  if (new." + chave->nome + " is null) then ",
                 "   new." + chave->nome + " = gen_id(gen_" + tabela + ",1);", "end"});
    commit();
  }
}

void TControllerAssistenteDB::desativarDomains() const {
  reportar("Desativando domains.");
  for (const char* domain : {"DATA_NOW", "ESCOLHA", "HORA_NOW", "STATUS", "STATUS_CHAR", "STATUS_CONSUMO"}) {
    TResultadoSQL r = executarBruto("select * from RDB$FIELDS where RDB$FIELD_NAME = " + QuotedStr(domain));
    if (!r.linhas.empty()) {
      reportar("Desativando domain.");
      executarDDL({std::string("ALTER DOMAIN ") + domain, "DROP DEFAULT", "DROP CONSTRAINT"});
    }
    commit();
  }
}

void TControllerAssistenteDB::criarTriggers() const {
  reportar("**********CRIANDO TRIGGERS**********");
  for (const auto& t : triggers()) executarDDL(t);
  reportar("Triggers criadas/alteradas com sucesso!");
  commit();
}

// Creates the program's indexes that the database lacks, each with its line.
void TControllerAssistenteDB::criarIndices() const {
  for (const Indice* i : indicesFaltando()) {
    const std::string colunas = std::string(i->coluna) + (i->segunda ? std::string(", ") + i->segunda : "");
    executarDDL({std::string("CREATE INDEX ") + i->nome + " ON " + i->tabela + " (" + colunas + ")"});
    commit();
    reportar(std::string("Índice ") + i->nome + " criado.");
  }
}

// Whether the stock balance's table and its active trigger are there; says
// what is missing.
bool TControllerAssistenteDB::saldoEstoquePresente() const {
  if (!FDMetaTabela.count(sales::kTabelaSaldoEstoque)) {
    reportar(std::string("Tabela ") + sales::kTabelaSaldoEstoque + " não foi encontrada!");
    return false;
  }
  const TResultadoSQL r =
      executarBruto(std::string("select count(*) from RDB$TRIGGERS where RDB$TRIGGER_NAME = ") +
                    QuotedStr(sales::kGatilhoSaldoEstoque) + " and coalesce(RDB$TRIGGER_INACTIVE, 0) = 0");
  commit();
  if (!r.linhas.empty() && valueAsInteger(r.linhas[0][0]) > 0) return true;
  reportar(std::string("Trigger ") + sales::kGatilhoSaldoEstoque + " não foi encontrada ou está inativa!");
  return false;
}

// The balance's table when missing and its trigger, always (re)created, as
// the others. The balance itself is then checked against the movements
// (acertarSaldoEstoque), which builds the one of an older database.
void TControllerAssistenteDB::criarSaldoEstoque() const {
  if (!FDMetaTabela.count(sales::kTabelaSaldoEstoque)) {
    executarDDL(tabelaSaldoEstoque());
    commit();
    reportar(std::string("Tabela ") + sales::kTabelaSaldoEstoque + " criada.");
  }
  executarDDL(gatilhoSaldoEstoque());
  commit();
}

// PGTO_BANDEIRA once held the position in the list "", "Visa", "Redecard",
// "Outros"; it now holds the brand's code in the authority's table (0 none,
// 1 Visa ... 99 Outros). The column's description marks a table whose values
// are codes, so the conversion runs once and never touches a code again.
namespace {
constexpr const char* kMarcaBandeiras = "Codigo da bandeira (tBand); 0 sem bandeira";
}

bool TControllerAssistenteDB::bandeirasPorCodigo() const {
  const TResultORM r = consultarSQL(
      std::string("select count(*) from RDB$RELATION_FIELDS where RDB$RELATION_NAME = 'FORMA_PAGTO' and "
                  "RDB$FIELD_NAME = 'PGTO_BANDEIRA' and RDB$DESCRIPTION starting with ") +
      QuotedStr(kMarcaBandeiras));
  const bool convertida = r.qryReturn->field(0).asInteger() > 0;
  commit();
  return convertida;
}

// What the cashier saw stays: "Visa" (1) is Visa's code already; "Redecard",
// a network and no brand, and "Outros" become Outros (99). The values and the
// mark change in one transaction.
void TControllerAssistenteDB::converterBandeiras() const {
  executarBruto("update FORMA_PAGTO set PGTO_BANDEIRA = 99 where PGTO_BANDEIRA in (2, 3)");
  executarBruto("update FORMA_PAGTO set PGTO_BANDEIRA = 0 where PGTO_BANDEIRA is null or PGTO_BANDEIRA < 0 or "
                "PGTO_BANDEIRA > 3 and PGTO_BANDEIRA <> 99");
  executarBruto(std::string("COMMENT ON COLUMN FORMA_PAGTO.PGTO_BANDEIRA IS ") + QuotedStr(kMarcaBandeiras));
  commit();
  reportar("Bandeiras das formas de pagamento convertidas para os códigos da tabela de bandeiras.");
}

int TControllerAssistenteDB::inserirPerfilAdministrador() {
  TModelPerfilAcesso perfil;
  perfil.DESCRICAO = "Admin";
  perfil.PERFIL_ACESSO = "1111";
  return perfil._insert2_0();
}

void TControllerAssistenteDB::garantirPerfilAdministrador() const {
  TResultORM perfis = consultarSQL("select * from PERFIL_ACESSO");
  if (perfis.rowReturn > 0) return;
  // The profile's key is 1 only while its sequence is fresh; a database whose
  // profiles were all deleted gives the new one a later key, and user 1 must
  // get that one, not a profile that no longer exists.
  const int perfil = inserirPerfilAdministrador();
  TModelUsuario usuario(1);
  usuario.USU_PERFIL = perfil;
  usuario._update();
}

bool TControllerAssistenteDB::criarDB(const std::filesystem::path& Path) {
  std::error_code ec;
  if (std::filesystem::exists(Path, ec)) return true;
  const auto falha = [](const std::string& porque) {
    throw std::runtime_error(std::string(kBancoNaoCriado) + "\n" + porque);
  };
  const std::filesystem::path conexao = arquivoConexao();
  if (!std::filesystem::exists(conexao, ec))
    falha("O arquivo de configuração " + conexao.string() +
          " não existe: grave-o na aba \"Arquivo de Configuração\" com \"Gravar Configuração\".");
  TIniOptions opcoes;
  opcoes.LoadFromFile(conexao);
  // The engine creates the file where the settings say: they must name this one.
  if (!opcoes.ConexaoServer.empty())
    falha("O arquivo de configuração " + conexao.string() + " indica o servidor " + opcoes.ConexaoServer +
          ": um banco de dados de servidor é criado no próprio servidor.");
  if (std::filesystem::path(opcoes.ConexaoDatabase).lexically_normal() != Path.lexically_normal())
    falha("O arquivo de configuração " + conexao.string() + " indica o banco " + opcoes.ConexaoDatabase +
          ", não " + Path.string() + ".");
  if (Path.has_parent_path() && !std::filesystem::create_directories(Path.parent_path(), ec) && ec)
    falha("A pasta " + Path.parent_path().string() + " não pôde ser criada: " + ec.message() + ".");
  if (TDaoFiredac::existeInstancia())
    falha("O programa já está conectado a outro banco de dados: feche-o e abra-o de novo.");
  TDaoFiredac::OnOpenMode();
  try {
    TDaoFiredac::getInstancia(conexao);
  } catch (const std::exception& e) {
    TDaoFiredac::OFFOpenMode();
    falha(e.what());
  }
  TDaoFiredac::OFFOpenMode();
  if (!std::filesystem::exists(Path, ec)) falha("O arquivo " + Path.string() + " não existe após a criação.");
  return true;
}

void TControllerAssistenteDB::popularBancoVazio() {
  if (!analisaBanco(true)) return;
  reportar("**********POPULANDO BANCO DE DADOS**********");

  // The check above gave the new database its administrator profile: one
  // "Admin", the one the first user holds (a second would leave the shop two
  // profiles of that name to choose from).
  garantirPerfilAdministrador();
  const int perfil = consultarSQL("select min(ID) from PERFIL_ACESSO").qryReturn->field(0).asInteger();
  reportar(">> PERFIL DE ACESSO criado com sucesso!");

  TModelUsuario usuario;
  usuario.USU_NOME = "USER";
  usuario.USU_SENHA = "947";
  usuario.USU_STATUS = 1;
  usuario.USU_PERFIL = perfil;
  usuario._insert();
  reportar(">> USUARIO \"USER\" criado com sucesso!");

  TModelUnidades unidade;
  unidade.UNI_NOME = "UNIDADE";
  unidade.UNI_SIGLA = "UN";
  unidade._insert();
  reportar(">> UNIDADE criada com sucesso!");

  TModelTributacaoPIS pis;
  pis.TRIB_PIS_NOME = "PIS ISENTO";
  pis.TRIB_PIS_ALIQ = 0;
  pis.TRIB_PIS_CST = 99;
  pis._insert();
  reportar(">> PIS ISENTO criado com sucesso!");

  TModelTributacaoCOFINS cofins;
  cofins.TRIB_COFINS_NOME = "COFINS ISENTO";
  cofins.TRIB_COFINS_ALIQ = 0;
  cofins.TRIB_COFINS_CST = 99;
  cofins._insert();
  reportar(">> COFINS ISENTO criado com sucesso!");

  struct Forma {
    const char* nome;
    int especie, integrado, bandeira;
    const char* cnpj;
  };
  // The card methods are not integrated and name no operator: a shop with a
  // stand-alone card machine sells with them as they are, and one whose card
  // operator authorises its sales types that operator's CNPJ and brand.
  for (const Forma& f : {Forma{"DINHEIRO", 0, 0, 0, ""}, Forma{"CARTAO CREDITO", 2, 0, 0, ""},
                         Forma{"CARTAO DEBITO", 3, 0, 0, ""}}) {
    TModelFormaPagamento forma;
    forma.PGTO_NOME = f.nome;
    forma.PGTO_ESPECIE_NFCE = f.especie;
    forma.PGTO_INTEGRADO = f.integrado;
    forma.PGTO_BANDEIRA = f.bandeira;
    forma.PGTO_CNPJ = f.cnpj;
    forma._insert();
  }
  reportar(">> FORMAS DE PAGAMENTO criadas com sucesso!");

  // The counter keeps key 0: the statement names the key, so the key trigger
  // leaves it and the sequence is not advanced.
  executarSQL("insert into MESAS (MESA_ID, MESA_TIPO) values (0, 'B')");

  executarSQL("Delete from UF");
  importarPrimeirosDados("tab_uf.txt", [](const TLinhas& l) { TModelUF().ImportarUFs(l); });
  reportar("Importação das UFs concluída com sucesso!");

  executarSQL("Delete from MUNICIPIOS");
  // The full list holds thousands of rows: the assistant shows how far it went.
  importarPrimeirosDados("tab_municipios.txt", [this](const TLinhas& l) {
    TModelMunicipios().ImportarMunicipios(l, [this](std::size_t feitas, std::size_t total) {
      if (feitas % 1000 == 0 || (feitas == total && total >= 1000))
        reportar("Importando MUNICIPIOS: " + std::to_string(feitas) + " de " + std::to_string(total));
    });
  });
  reportar("Importação dos MUNICIPIOS concluída com sucesso!");

  reportar("Criação do banco de dados concluida com sucesso!");
}

}  // namespace talvora::app
