/*
 * Maps the state and municipality tables and imports both from text lines. Each import runs in two
 * phases: a loop parses and checks the lines into a local list, then one transaction optionally
 * clears the table and inserts from that list. States have to be imported first, because the
 * municipality import checks its codes against the stored states. Rows are inserted through the
 * object the import is called on, so its fields end up holding the last row stored.
 */
#include "registry/model_lugares.h"

#include <set>

#include "persistence/facade.h"
#include "platform/text.h"
#include "platform/unicode.h"
#include "registry/importacao.h"
#include "registry/model_catalogo.h"

namespace talvora::app {

using namespace persistence;

TModelUF::TModelUF(int ACod) { _fillFromResult(buscarPorChave(Classe(), ACod)); }

const TClassTabela& TModelUF::Classe() {
  using U = TModelUF;
  static const TClassTabela c = TDescricao<U>("UF")
                                    .chave("UF_ID", &U::UF_ID, IsSearch, {"ID"})
                                    .coluna("UF_IBGE", &U::UF_IBGE, {}, {"COD IBGE"})
                                    .coluna("UF_DESCRICAO", &U::UF_DESCRICAO, {}, {"Descricao", 20})
                                    .coluna("UF_SIGLA", &U::UF_SIGLA, {}, {"Sigla", 2});
  return c;
}

// Both imports read and check the whole file before storing any of it, and
// store it (after clearing the table, when they replace it) in one
// transaction: a bad line anywhere leaves the table as it was.
TResultadoImportacao TModelUF::ImportarUFs(const std::vector<std::string>& Lista, const TPassoImportacao& progresso,
                                           bool substituir) {
  // Holds one checked line, so nothing has to be parsed again once the transaction is open.
  struct Linha {
    std::string sigla, descricao;
    int ibge;
  };
  std::vector<Linha> linhas;
  TLeituraImportacao leitura;
  // Index 0 is the header line, which is passed over unread; an empty list simply yields no rows
  // and is left to exigir below.
  for (size_t i = 1; i < Lista.size(); ++i) {
    const TLinhaImportacao l(Lista, i, 3);
    // An empty third field does not skip the line: it goes on to the IBGE code check.
    if (l.vazio(0) || l.vazio(1)) {
      leitura.ignorar(Lista, i);
      continue;
    }
    // Braces evaluate their items from left to right, so with several bad fields the leftmost one
    // is reported.
    Linha linha{l.texto(0, 2, "sigla", true), l.texto(1, 20, "nome", true), l.inteiro(2, "código IBGE")};
    // size() counts bytes, so a single "É", two bytes in UTF-8, passes the length test; the letter
    // test is what refuses it.
    if (linha.sigla.size() != 2 || linha.sigla.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") != std::string::npos)
      l.recusar("o campo 1 (sigla) \"" + trechoImportacao(l.bruto(0)) + "\" não é a sigla de uma UF: são 2 letras.");
    // 35 passes, while 7 and 100 are refused.
    if (linha.ibge < 10 || linha.ibge > 99)
      l.recusar("o campo 3 (código IBGE) \"" + trechoImportacao(l.bruto(2)) +
                "\" não é o código IBGE de uma UF: são 2 dígitos.");
    leitura.unico(l, 0, linha.sigla, "sigla");
    leitura.unico(l, 2, std::to_string(linha.ibge), "código IBGE");
    linhas.push_back(std::move(linha));
  }
  // Has to come before the transaction: a file with no usable line must never reach the delete.
  leitura.exigir(Lista, linhas.size(), "a sigla, o nome e o código IBGE separados por \"|\"");
  std::size_t feitas = 0;
  emTransacao([&] {
    if (substituir) executarSQL("Delete from UF");
    for (const Linha& l : linhas) {
      UF_SIGLA = l.sigla;
      UF_DESCRICAO = l.descricao;
      UF_IBGE = l.ibge;
      _insert();
      // Called inside the transaction, so the rows it counts are not yet final. An empty callback
      // tests false and is skipped.
      if (progresso) progresso(++feitas, linhas.size());
    }
  });
  return leitura.resultado(linhas.size());
}

TModelMunicipios::TModelMunicipios(int ACod) { _fillFromResult(buscarPorChave(Classe(), ACod)); }

const TClassTabela& TModelMunicipios::Classe() {
  using M = TModelMunicipios;
  static const TClassTabela c = TDescricao<M>("MUNICIPIOS")
                                    .chave("MUN_ID", &M::MUN_ID, IsSearch, {"ID"})
                                    .coluna("MUN_IBGE", &M::MUN_IBGE, {}, {"MUN IBGE", 20})
                                    .coluna("MUN_DESCRICAO", &M::MUN_DESCRICAO, {}, {"MUN DESCRICAO", 50});
  return c;
}

// Works like the state import, with a name and a code kept as text. The result counts the lines
// stored and those skipped.
TResultadoImportacao TModelMunicipios::ImportarMunicipios(const std::vector<std::string>& Lista,
                                                          const TPassoImportacao& progresso, bool substituir) {
  // A municipality's code begins with its state's: the states stored are the
  // ones its codes may begin with.
  std::set<int> estados;
  // Read once, before the loop, so checking thousands of lines needs no further query. With no
  // states stored the set stays empty, and the first line that is not skipped is refused with the
  // hint to import them.
  const TResultORM r = consultarSQL("select UF_IBGE from UF");
  if (r.qryReturn)
    for (r.qryReturn->first(); !r.qryReturn->eof(); r.qryReturn->next())
      estados.insert(r.qryReturn->field(0).asInteger());
  std::vector<std::pair<std::string, std::string>> linhas;
  TLeituraImportacao leitura;
  for (size_t i = 1; i < Lista.size(); ++i) {
    const TLinhaImportacao l(Lista, i, 2);
    if (l.vazio(0) || l.vazio(1)) {
      leitura.ignorar(Lista, i);
      continue;
    }
    const std::string& ibge = l.codigo(0, 7, "código IBGE", "o código IBGE de um município");
    // "3550308" gives "35", then 35, which must be in the set. The conversion relies on codigo()
    // having accepted only digits.
    if (const int uf = std::stoi(ibge.substr(0, 2)); !estados.count(uf))
      l.recusar("o campo 1 (código IBGE) \"" + ibge + "\" começa por " + ibge.substr(0, 2) +
                ", que não é o código de nenhuma UF cadastrada" +
                (estados.empty() ? std::string("; importe antes as UF.") : std::string(".")));
    leitura.unico(l, 0, ibge, "código IBGE");
    linhas.emplace_back(ibge, l.texto(1, 50, "nome", true));
  }
  leitura.exigir(Lista, linhas.size(), "o código IBGE e o nome separados por \"|\"");
  emTransacao([&] {
    // Runs in the same transaction as the inserts, so the old list and the new one change
    // together.
    if (substituir) executarSQL("Delete from MUNICIPIOS");
    std::size_t feitas = 0;
    for (const auto& [ibge, descricao] : linhas) {
      MUN_IBGE = ibge;
      MUN_DESCRICAO = descricao;
      _insert();
      if (progresso) progresso(++feitas, linhas.size());
    }
  });
  return leitura.resultado(linhas.size());
}

}  // namespace talvora::app
