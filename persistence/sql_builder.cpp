/*
 * Turns an entity class's property list, and an entity's values, into SQL commands with their
 * parameters; nothing is executed here. The select, insert, update and delete builders choose
 * columns by the property flags, and condicao writes the conditions for both searches and
 * conditional deletes. Values pass through valorParametro, or through valorCursor for the insert
 * that returns its key. The same property list also yields the field definitions a query opens
 * with and the check for required values left empty.
 */
#include "persistence/sql_builder.h"

#include <algorithm>

#include "persistence/errors.h"
#include "platform/text.h"

namespace talvora::persistence {

namespace {

// The first key in property order is the one that montarDelete and the key-returning insert work
// with; null if the class has none.
const TPropriedade* primeiraChave(const TClassTabela& c) {
  for (const auto& p : c.propriedades())
    if (p.pk) return &p;
  return nullptr;
}

// Name of the key that montarInsert leaves out for the database to fill. It is empty if no key is
// marked, and the last one if several are.
std::string autoInc(const TClassTabela& c) {
  std::string nome;
  for (const auto& p : c.propriedades())
    if (p.pk && p.autoInc) nome = p.nome;
  return nome;
}

bool colunaInteira(const TClassTabela* classe, const std::string& campo) {
  // Without a class, or for a column the class does not describe, the answer is no and condicao
  // passes the value on as text only.
  const TPropriedade* p = classe ? classe->propriedade(campo) : nullptr;
  return p && (p->tipo == TTipoPropriedade::Integer || p->tipo == TTipoPropriedade::Int64);
}

void condicao(TSqlComando& sql, const TConditionSQL& c, bool postgres, const TClassTabela* classe = nullptr) {
  std::string valor = trim(c.valor.toString());
  std::string campo = trim(c.campo);
  switch (c.tipo) {
    case TOperatorSQL::igual:
      sql.mais(campo + "=");
      // The key search of every load: bound as the integer the column holds, so
      // the database compares numbers without converting text on each call.
      if (c.valor.kind() == Variant::Kind::Integer && colunaInteira(classe, campo))
        sql.literal(valor, TParamValue::inteiro(c.valor.toInt()));
      else
        sql.literal(valor);
      break;
    case TOperatorSQL::like:
      // PostgreSQL has no like operator for numeric columns, hence the cast to VARCHAR. The % on
      // both sides finds the value anywhere in the text: 12 finds 3125.
      sql.mais(campo + " like ", postgres ? "CAST(" + campo + " AS VARCHAR) like " : campo + " like ")
          .literal("%" + valor + "%");
      break;
  }
}

// Day 0 of TDateTime is 30.12.1899 and stands for "no date". Comparing the formatted day ignores
// the time, so 0.75 counts as empty too, while 1.0 is 31.12.1899 and does not.
bool dataVazia(TDateTime dt) { return FormatDateTime("dd.mm.yyyy", dt) == "30.12.1899"; }

}  // namespace

TSqlComando montarBusca(const TClassTabela& classe, const TListaCondicoes& condicoes, const TListaOrdem& ordem,
                        bool postgres) {
  TSqlComando sql;
  sql.linha("Select * from " + classe.nomeTabela());
  // Without conditions there is no Where and the search returns the whole table. Several
  // conditions are joined by "and", so a row must meet them all.
  if (!condicoes.empty()) {
    sql.linha(" Where ");
    for (size_t i = 0; i < condicoes.size(); ++i) {
      sql.linha(i == 0 ? "" : " and ");
      sql.linha();
      condicao(sql, condicoes[i], postgres, &classe);
    }
  }
  if (!ordem.empty()) {
    sql.linha("Order BY ");
    // Callers pass one item; more are separated by commas.
    for (size_t i = 0; i < ordem.size(); ++i) {
      sql.linha(i == 0 ? "" : ",");
      sql.mais(ordem[i].campo + (ordem[i].order == TOrderBy::Asc ? " Asc" : " Desc"));
    }
  }
  return sql;
}

TSqlComando montarDetalhe(const TClassTabela& detalhe) {
  const auto& md = detalhe.masterDetail();
  if (!md) throw EDatabaseError("A classe da tabela " + detalhe.nomeTabela() + " não é detalhe de outra");
  TSqlComando sql;
  // The parameter starts without a value and bears the master field's name, because TQuery::open
  // fills parameters by the names of the linked master fields.
  sql.linha("Select * from " + detalhe.nomeTabela() + " where " + md->FFieldDetail + " = ")
      .parametro(md->FFieldMasterDetail, {});
  return sql;
}

TSqlComando montarInsert(const TTabela& e) {
  const TClassTabela& c = e.classe();
  std::string ai = autoInc(c);
  // Chosen once and walked twice below, so the column list and the value list keep the same order
  // and length.
  std::vector<const TPropriedade*> cols;
  for (const auto& p : c.propriedades())
    if (p.mapeada && !p.flags.isNoInsert() && p.nome != ai) cols.push_back(&p);
  TSqlComando sql;
  sql.linha("Insert into " + c.nomeTabela()).linha("(");
  for (size_t i = 0; i < cols.size(); ++i) sql.linha((i ? "," : "") + cols[i]->nome);
  sql.linha(")").linha("Values (");
  for (size_t i = 0; i < cols.size(); ++i)
    sql.linha(i ? "," : "").parametro(cols[i]->nome, valorParametro(*cols[i], e));
  sql.linha(")");
  return sql;
}

TSqlComando montarInsertRetornandoChave(const TTabela& e) {
  const TClassTabela& c = e.classe();
  const TPropriedade* chave = primeiraChave(c);
  if (!chave) throw EDatabaseError("A tabela " + c.nomeTabela() + " não tem chave");
  // Leaves out the first key whether or not it is marked autoInc, since its value is to come back
  // from the database through "returning".
  std::vector<const TPropriedade*> cols;
  for (const auto& p : c.propriedades())
    if (p.mapeada && !p.flags.isNoInsert() && p.nome != chave->nome) cols.push_back(&p);
  TSqlComando sql;
  sql.linha("Insert into " + c.nomeTabela()).linha("(");
  for (size_t i = 0; i < cols.size(); ++i) sql.linha((i ? "," : "") + cols[i]->nome);
  sql.linha(")").linha("Values (");
  // Unlike montarInsert this binds through valorCursor, so dates and times travel as typed values
  // and not as formatted text.
  for (size_t i = 0; i < cols.size(); ++i) sql.linha(i ? "," : "").parametro(cols[i]->nome, valorCursor(*cols[i], e));
  sql.linha(")").linha("returning " + chave->nome);
  return sql;
}

// calculadas pairs a column name with an SQL expression that is written in place of the parameter:
// QTD with QTD+1 gives "QTD= QTD+1". Names are compared with exact case.
TSqlComando montarUpdate(const TTabela& e, const std::vector<std::pair<std::string, std::string>>& calculadas) {
  const TClassTabela& c = e.classe();
  TSqlComando sql;
  sql.linha("Update " + c.nomeTabela()).linha("set");
  bool first = true;
  for (const auto& p : c.propriedades()) {
    // Tested before calculadas, so an expression for an unmapped or no-update column has no
    // effect.
    if (!p.mapeada || p.flags.isNoUpdate()) continue;
    sql.linha((first ? "" : ",") + p.nome + "= ");
    first = false;
    const auto calculada = std::find_if(calculadas.begin(), calculadas.end(),
                                        [&](const auto& cc) { return cc.first == p.nome; });
    if (calculada != calculadas.end())
      sql.mais(calculada->second);
    else
      sql.parametro(p.nome, valorParametro(p, e));
  }
  sql.linha("where");
  // Reset so that the first key gets no "and". All key properties together select the row, so the
  // class needs at least one.
  first = true;
  for (const auto& p : c.propriedades()) {
    if (!p.pk) continue;
    sql.linha((first ? "" : " and ") + p.nome + "= ").parametro(p.nome, valorParametro(p, e));
    first = false;
  }
  return sql;
}

TSqlComando montarDelete(const TTabela& e) {
  const TClassTabela& c = e.classe();
  const TPropriedade* chave = primeiraChave(c);
  if (!chave) throw EDatabaseError("A tabela " + c.nomeTabela() + " não tem chave");
  TSqlComando sql;
  // The id is a number from _getID and is written straight into the text, so this command carries
  // no parameters.
  sql.linha("Delete from " + c.nomeTabela())
      .linha("Where ")
      .linha(" " + chave->nome + " = " + std::to_string(e._getID()));
  return sql;
}

// condicoes must hold at least one item, because "Where" is written in any case. No class is
// passed on, so integer keys are not bound as typed integers here.
TSqlComando montarDeleteCondicoes(const TClassTabela& classe, const TListaCondicoes& condicoes) {
  TSqlComando sql;
  sql.linha("Delete from " + classe.nomeTabela()).linha("Where");
  for (size_t i = 0; i < condicoes.size(); ++i) {
    sql.linha(i == 0 ? "" : " and ");
    condicao(sql, condicoes[i], false);
  }
  return sql;
}

TParamValue valorParametro(const TPropriedade& p, const TTabela& e) {
  DbValue v = p.ler(e);
  switch (p.tipo) {
    case TTipoPropriedade::Integer:
    case TTipoPropriedade::Int64: return TParamValue::inteiro(valueAsInteger(v));
    case TTipoPropriedade::Text: return TParamValue::texto(valueAsString(v, TFieldType::ftString));
    case TTipoPropriedade::Date: {
      // An empty date is sent as null, so day 0 does not reach the table as a real date.
      double dt = valueAsFloat(v);
      return dataVazia(dt) ? TParamValue::nulo() : TParamValue::texto(FormatDateTime("dd.mm.yyyy", dt));
    }
    case TTipoPropriedade::DateTime: {
      double dt = valueAsFloat(v);
      return dataVazia(dt) ? TParamValue::nulo() : TParamValue::texto(FormatDateTime("dd.mm.yyyy h:n", dt));
    }
    // Has no empty case: 0 is midnight, a valid time, and is sent as such.
    case TTipoPropriedade::Time: return TParamValue::texto(FormatDateTime("hh:nn:ss", valueAsFloat(v)));
    case TTipoPropriedade::Floating: return TParamValue::real(valueAsFloat(v));
  }
  // Reached only if tipo holds a value outside the cases above, as each of them returns.
  throw EDatabaseError(kTipoCampoNaoConhecido + p.nome);
}

// Only dates and times differ from valorParametro, which handles the remaining types.
TParamValue valorCursor(const TPropriedade& p, const TTabela& e) {
  DbValue v = p.ler(e);
  switch (p.tipo) {
    case TTipoPropriedade::Date: {
      double dt = valueAsFloat(v);
      return dataVazia(dt) ? TParamValue::nulo() : TParamValue::data(dt);
    }
    case TTipoPropriedade::Time: return TParamValue::hora(valueAsFloat(v));
    case TTipoPropriedade::DateTime: return TParamValue::dataHora(valueAsFloat(v));
    default: return valorParametro(p, e);
  }
}

std::vector<TFieldDef> camposDaClasse(const TClassTabela& classe, bool postgres) {
  std::vector<TFieldDef> defs;
  for (const auto& p : classe.propriedades()) {
    // Lookup properties are not columns of the table. Every property kept here must be in the
    // result, or TQuery::buildFields throws when the query opens.
    if (p.lookup) continue;
    TFieldDef d;
    d.nome = p.nome;
    switch (p.tipo) {
      case TTipoPropriedade::Integer: d.tipo = TFieldType::ftInteger; break;
      case TTipoPropriedade::Int64: d.tipo = TFieldType::ftLargeint; break;
      case TTipoPropriedade::Text: d.tipo = postgres ? TFieldType::ftWideString : TFieldType::ftString; break;
      case TTipoPropriedade::Date: d.tipo = TFieldType::ftDate; break;
      case TTipoPropriedade::Time: d.tipo = TFieldType::ftTime; break;
      case TTipoPropriedade::DateTime: d.tipo = TFieldType::ftTimeStamp; break;
      case TTipoPropriedade::Floating: d.tipo = TFieldType::ftFloat; break;
    }
    if (p.info) {
      // A size of 0 or less leaves the default of 0. An empty label is fine, since displayLabel
      // then falls back to the field name.
      if (p.info->Size > 0) d.size = p.info->Size;
      d.label = p.info->NomeField;
      // The mask is taken over for floating fields only; other types keep an empty display format.
      if (p.tipo == TTipoPropriedade::Floating) d.displayFormat = p.info->Mask;
      d.visible = p.info->Visible;
    }
    defs.push_back(std::move(d));
  }
  return defs;
}

std::shared_ptr<const std::vector<TFieldDef>> camposDaClasseCompartilhados(const TClassTabela& classe, bool postgres) {
  // A reference into the class's own cache, with slot 1 for PostgreSQL and 0 otherwise, because
  // the text type differs. The list is built at the first call, so later changes to the properties
  // do not show in it.
  auto& slot = classe.cache(postgres ? 1 : 0);
  if (!slot) slot = std::make_shared<const std::vector<TFieldDef>>(camposDaClasse(classe, postgres));
  // The cast is unchecked, so these two slots may hold nothing but this vector type.
  return std::static_pointer_cast<const std::vector<TFieldDef>>(slot);
}

// Gives one message per missing property, in property order, using the label where there is one
// and the column name otherwise.
std::vector<std::string> camposObrigatoriosFaltando(const TTabela& e) {
  std::vector<std::string> msgs;
  for (const TPropriedade* p : propriedadesObrigatoriasFaltando(e))
    msgs.push_back("Campo " + (p->info && !p->info->NomeField.empty() ? p->info->NomeField : p->nome) +
                   " não pode ser nulo");
  return msgs;
}

std::vector<const TPropriedade*> propriedadesObrigatoriasFaltando(const TTabela& e) {
  std::vector<const TPropriedade*> faltando;
  for (const auto& p : e.classe().propriedades()) {
    if (!p.mapeada || p.flags.isRequired() == p.flags.isNoInsert()) continue;
    DbValue v = p.ler(e);
    bool falta = false;
    // Zero or empty text counts as missing, so a required Integer cannot hold 0. Int64, Floating
    // and Time fall to the default and are never reported.
    switch (p.tipo) {
      case TTipoPropriedade::Integer: falta = valueAsInteger(v) == 0; break;
      case TTipoPropriedade::Text: falta = valueAsString(v, TFieldType::ftString).empty(); break;
      case TTipoPropriedade::Date:
      case TTipoPropriedade::DateTime: falta = valueAsFloat(v) == 0; break;
      default: break;
    }
    if (falta) faltando.push_back(&p);
  }
  return faltando;
}

}  // namespace talvora::persistence
