/*
 * Ties each catalogue and tax table to its entity class and imports NCM codes from text lines.
 * Each Classe() pairs column names with member pointers, and the keyed lookups and the group's
 * link search here are given these descriptions to know which table to read. A group reaches its
 * observations through link rows and its printer through a key held in its own row. The NCM import
 * works in two passes: it first reads and checks the whole list in memory, then inserts the rows
 * inside one transaction.
 */
#include "registry/model_catalogo.h"

#include "persistence/facade.h"
#include "persistence/query.h"
#include "platform/text.h"
#include "platform/unicode.h"
#include "registry/importacao.h"

namespace talvora::app {

using namespace persistence;

const TClassTabela& TModelUnidades::Classe() {
  using U = TModelUnidades;
  // Built on the first call and shared by later ones; C++ makes the initialisation of a local
  // static safe between threads, and the returned reference stays valid until the program ends.
  static const TClassTabela c = TDescricao<U>("UNIDADES")
                                    .chave("UNI_ID", &U::UNI_ID, IsSearch, {"Código"})
                                    .coluna("UNI_NOME", &U::UNI_NOME, Required | IsSearch, {"Nome", 30})
                                    .coluna("UNI_SIGLA", &U::UNI_SIGLA, Required, {"Sigla", 2});
  return c;
}

const TClassTabela& TModelObservacoes::Classe() {
  using O = TModelObservacoes;
  static const TClassTabela c = TDescricao<O>("OBSERVACOES")
                                    .chave("OBS_ID", &O::OBS_ID, IsSearch, {"Código"})
                                    .coluna("OBS_NOME", &O::OBS_NOME, Required | IsSearch, {"Nome", 35});
  return c;
}

const TClassTabela& TModelGruposObserv::Classe() {
  using G = TModelGruposObserv;
  // GRP_PK_ID is the detail column that holds the master's GRP_ID; getMinhasObsercacoes filters on
  // it and addObservacao fills it.
  static const TClassTabela c = TDescricao<G>("GRUPOS_OBSERV")
                                    .masterDetail("GRUPOS", "GRP_ID", "GRP_PK_ID")
                                    .chave("GRP_OBS_ID", &G::GRP_OBS_ID, IsSearch, {"Código", 0, "", false})
                                    .coluna("GRP_PK_ID", &G::GRP_PK_ID, {}, {"PK GRupo"})
                                    .coluna("GRP_PK_OBS", &G::GRP_PK_OBS, {}, {"PK Observa"});
  return c;
}

TModelGrupos::TModelGrupos(int ACodigo) {
  carregar(ACodigo);
  // Must follow carregar, which fills GRP_IMPRESSORA_PK. The pointer is set here even when that
  // key is 0, while a default-constructed group leaves it null.
  IMPRESSORA_COMANDA = std::make_shared<TModelImpressoras>(GRP_IMPRESSORA_PK);
}

const TClassTabela& TModelGrupos::Classe() {
  using G = TModelGrupos;
  static const TClassTabela c = TDescricao<G>("GRUPOS")
                                    .chave("GRP_ID", &G::GRP_ID, IsSearch, {"Código"})
                                    .coluna("GRP_NOME", &G::GRP_NOME, Required | IsSearch, {"Nome", 30})
                                    .coluna("GRP_ORDENACAO", &G::GRP_ORDENACAO, {}, {"Ordem"})
                                    .coluna("GRP_IMPRESSORA_PK", &G::GRP_IMPRESSORA_PK, {}, {"", 0, "", false});
  return c;
}

// Reads the link rows first, then loads each observation by its own key, so a group with 5 links
// makes 5 further loads.
std::vector<std::unique_ptr<TModelObservacoes>> TModelGrupos::getMinhasObsercacoes() const {
  std::vector<std::unique_ptr<TModelObservacoes>> lista;
  TResultORM r = buscarClasse(TModelGruposObserv::Classe(), {{"GRP_PK_ID", GRP_ID, TOperatorSQL::igual}}, {});
  if (!r.qryReturn) return lista;
  TQuery& q = *r.qryReturn;
  for (q.first(); !q.eof(); q.next())
    lista.push_back(std::make_unique<TModelObservacoes>(q.fieldByName("GRP_PK_OBS").asInteger()));
  return lista;
}

// The group needs its GRP_ID before this is called: on a new group it is still 0, and the link
// would carry that 0.
void TModelGrupos::addObservacao(int ACodigoObservacao) {
  TModelGruposObserv link;
  link.GRP_PK_ID = GRP_ID;
  link.GRP_PK_OBS = ACodigoObservacao;
  link._insert();
}

// Takes the link's key, not the observation's key that addObservacao takes; the temporary is
// loaded by that key and then deleted.
void TModelGrupos::delObservacao(int AcodigoObservacao) { TModelGruposObserv(AcodigoObservacao)._delete(); }

const TClassTabela& TModelTributacao::Classe() {
  using T = TModelTributacao;
  static const TClassTabela c = TDescricao<T>("TRIBUTACAO")
                                    .chave("TRIB_ID", &T::TRIB_ID, IsSearch, {"Codigo"})
                                    .coluna("TRIB_NOME", &T::TRIB_NOME, Required | IsSearch, {"Nome", 30})
                                    .coluna("TRIB_CFOP", &T::TRIB_CFOP, Required, {"CFOP", 4})
                                    .coluna("TRIB_CST", &T::TRIB_CST, {}, {"CST"})
                                    .coluna("TRIB_CST_ORIG", &T::TRIB_CST_ORIG, {}, {"CST ORIG"})
                                    .coluna("TRIB_ALIQ", &T::TRIB_ALIQ, Required, {"Aliquota", 0, "#,##0.00 %"})
                                    .coluna("TRIB_CSOSN", &T::TRIB_CSOSN, {}, {"CSOSN"})
                                    .coluna("TRIB_RED_BC", &T::TRIB_RED_BC, {}, {"", 0, "#,##0.00 %", false})
                                    .coluna("TRIB_RED_BCST", &T::TRIB_RED_BCST, {}, {"", 0, "#,##0.00 %", false});
  return c;
}

const TClassTabela& TModelTributacaoPIS::Classe() {
  using T = TModelTributacaoPIS;
  static const TClassTabela c = TDescricao<T>("TRIBUTACAO_PIS")
                                    .chave("TRIB_PIS_ID", &T::TRIB_PIS_ID, IsSearch, {"Código"})
                                    .coluna("TRIB_PIS_NOME", &T::TRIB_PIS_NOME, Required | IsSearch, {"Nome", 30})
                                    .coluna("TRIB_PIS_ALIQ", &T::TRIB_PIS_ALIQ, Required, {"Aliquota", 0, "#,##0.00 %"})
                                    .coluna("TRIB_PIS_CST", &T::TRIB_PIS_CST, Required, {"CST Saida"});
  return c;
}

const TClassTabela& TModelTributacaoCOFINS::Classe() {
  using T = TModelTributacaoCOFINS;
  static const TClassTabela c =
      TDescricao<T>("TRIBUTACAO_COFINS")
          .chave("TRIB_COFINS_ID", &T::TRIB_COFINS_ID, IsSearch, {"Código"})
          .coluna("TRIB_COFINS_NOME", &T::TRIB_COFINS_NOME, Required | IsSearch, {"Nome", 30})
          .coluna("TRIB_COFINS_ALIQ", &T::TRIB_COFINS_ALIQ, Required, {"Aliquota", 0, "#,##0.00 %"})
          .coluna("TRIB_COFINS_CST", &T::TRIB_COFINS_CST, Required, {"CST Saida"});
  return c;
}

namespace {

// The entity of the first row that has key `cod`, or none.
template <class T>
std::unique_ptr<T> primeiraLinha(int cod) {
  TResultORM r = buscarPorChave(T::Classe(), cod);
  // A missing key gives a null pointer, so callers can tell it from a rule; the constructor taking
  // a code yields an object either way.
  if (!r.qryReturn || r.qryReturn->isEmpty()) return nullptr;
  auto e = std::make_unique<T>();
  e->_fillFromResult(r);
  return e;
}

}  // namespace

std::unique_ptr<TModelTributacaoPIS> TModelTributacaoPIS::_getObjectModel(int cod) {
  return primeiraLinha<TModelTributacaoPIS>(cod);
}

std::unique_ptr<TModelTributacaoCOFINS> TModelTributacaoCOFINS::_getObjectModel(int cod) {
  return primeiraLinha<TModelTributacaoCOFINS>(cod);
}

const TClassTabela& TModelNCM::Classe() {
  using N = TModelNCM;
  static const TClassTabela c = TDescricao<N>("NCM")
                                    .chave("NCM_ID", &N::NCM_ID, IsSearch, {"ID "})
                                    .coluna("NCM_DESCRICAO", &N::NCM_DESCRICAO, Required | IsSearch, {"Descrição", 50})
                                    .coluna("NCM_CODIGO", &N::NCM_CODIGO, Required | IsSearch, {"NCM ", 8})
                                    .coluna("NCM_ALIQUOTA", &N::NCM_ALIQUOTA, Required | IsSearch, {"NCM Aliquota"});
  return c;
}

TResultadoImportacao TModelNCM::importarNCM(const std::vector<std::string>& Lista,
                                            const TPassoImportacao& progresso) {
  // Holds the checked code and description of each row until the whole list has been read, so a
  // bad last line is refused before the first insert.
  std::vector<std::pair<std::string, std::string>> linhas;
  TLeituraImportacao leitura;
  // Index 0 is the header, so a list with only a header, or an empty one, never enters the loop.
  for (size_t i = 1; i < Lista.size(); ++i) {
    const TLinhaImportacao l(Lista, i, 2);
    // Tested before the readers run, so a line with an overlong code but no description is
    // skipped, not refused.
    if (l.vazio(0) || l.vazio(1)) {
      leitura.ignorar(Lista, i);
      continue;
    }
    // The code is never cut (a cut code would be another code); the description is.
    linhas.emplace_back(l.texto(0, 8, "código", true), utf8Left(unicodeUpper(l.bruto(1)), 49));
  }
  // Stands before the transaction, so a file that gave no row is refused without touching the
  // table.
  leitura.exigir(Lista, linhas.size(), "o código e a descrição separados por \"|\"");
  emTransacao([&] {
    std::size_t feitas = 0;
    for (const auto& [codigo, descricao] : linhas) {
      // This object serves as the buffer for every row: afterwards it holds the last line's code
      // and description, and NCM_ALIQUOTA keeps the value it had before the call.
      NCM_CODIGO = codigo;
      NCM_DESCRICAO = descricao;
      _insert();
      // Runs inside the transaction, so the rows it reports are not yet committed. The count
      // advances only when a callback is given, which is why the result uses linhas.size().
      if (progresso) progresso(++feitas, linhas.size());
    }
  });
  return leitura.resultado(linhas.size());
}

std::vector<std::string> camposImportacao(const std::string& linha, size_t maximo) {
  std::string_view texto = linha;
  // Lines from a Windows file may keep their carriage return; left in, it would end up in the last
  // field and make a blank line look filled.
  if (!texto.empty() && texto.back() == '\r') texto.remove_suffix(1);
  auto campos = split(texto, '|');
  // Cuts or pads to exactly `maximo` fields, so callers can index without checking: with 2,
  // "a|b|c" gives "a" and "b", and "a" gives "a" and an empty field.
  campos.resize(maximo);
  return campos;
}

}  // namespace talvora::app
