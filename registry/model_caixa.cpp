#include "registry/model_caixa.h"

#include <algorithm>
#include <chrono>
#include <random>
#include <thread>

#include "persistence/dao_firedac.h"
#include "persistence/errors.h"
#include "persistence/facade.h"
#include "persistence/query.h"
#include "platform/text.h"
#include "registry/parametros_sql.h"

namespace talvora::app {

using namespace persistence;

namespace {
constexpr long kSemRegistroCorrente = 335544348L;  // Firebird's isc_no_cur_rec
}  // namespace

TModelCaixa::TModelCaixa(int ACod) {
  carregar(ACod);
  nsuLido_ = NSU;
}

const TClassTabela& TModelCaixa::Classe() {
  // NSU is left out of the generic UPDATE: only _update decides when it is written.
  // The captions are the station screen's labels.
  static const TClassTabela c = TDescricao<TModelCaixa>("CAIXA")
                                    .chave("ID", &TModelCaixa::ID, IsSearch, {"id"})
                                    .coluna("NOMECX", &TModelCaixa::NOMECX, IsSearch, {"Nome", 30})
                                    .coluna("SERIE", &TModelCaixa::SERIE, {}, {"Série"})
                                    .coluna("NSU", &TModelCaixa::NSU, NoUpdate, {"NSU"})
                                    .coluna("TIPOEMISSAO", &TModelCaixa::TIPOEMISSAO)
                                    .coluna("IPCAIXA", &TModelCaixa::IPCAIXA, {}, {"IP", 30})
                                    .coluna("IMPRESSORA", &TModelCaixa::IMPRESSORA, {}, {"Impressora"});
  return c;
}

void TModelCaixa::_fillFromResult(const TResultORM& ARes) {
  TTabela::_fillFromResult(ARes);
  nsuLido_ = NSU;
}

std::optional<int> incrementarContador(const char* tabela, const char* coluna, int id) {
  // Stations that take a number at the same moment meet as update conflicts.
  // On its own the increment starts again in a fresh transaction (whose view
  // holds the winner's number) after a short random pause, so that the
  // stations do not meet again in step; inside a caller's transaction scope
  // rolling back would lose the caller's work, so it runs again there. Either
  // way it gives up after a bounded time rather than hang a sale.
  using namespace std::chrono;
  TDaoFiredac& dao = TDaoFiredac::getInstancia();
  const auto limite = steady_clock::now() + seconds(15);
  std::minstd_rand sorteio(std::random_device{}());
  // Table and column are names of our own code, never typed text.
  const std::string sql = std::string("UPDATE ") + tabela + " SET " + coluna + " = COALESCE(" + coluna +
                          ", 0) + 1 WHERE ID = :ID RETURNING " + coluna;
  TResultORM r;
  for (int tentativa = 1;; ++tentativa) {
    const auto pausar = [&] {
      const int teto = 500 * std::min(tentativa, 20);  // microseconds, growing with the conflicts met
      std::this_thread::sleep_for(microseconds(std::uniform_int_distribution<int>(100, teto)(sorteio)));
    };
    try {
      r = consultarSQL(sql, {{"ID", TParamValue::inteiro(id)}});
      // After a wait for another station the server has also answered with no
      // row updated (a null counter); on its own transaction that is taken
      // again a few times like a conflict (a row that is really gone soon
      // answers none).
      const bool semLinha = !r.qryReturn || r.qryReturn->isEmpty() || r.qryReturn->field(0).isNull();
      if (!semLinha || dao.emEscopo() || tentativa >= 50 || steady_clock::now() >= limite) break;
      dao.RollBack();
      pausar();
    } catch (const persistence::EDatabaseError& e) {
      // Under contention the server now and then answers the increment with
      // "no current record for fetch operation" instead of a conflict; on its
      // own transaction that is rolled back and taken again like a conflict.
      const bool semRegistro = e.code() == kSemRegistroCorrente && !dao.emEscopo();
      if ((!e.isUpdateConflict() && !semRegistro) || steady_clock::now() >= limite) throw;
      if (!dao.emEscopo()) dao.RollBack();
      pausar();
    }
  }
  if (!r.qryReturn || r.qryReturn->isEmpty() || r.qryReturn->field(0).isNull()) return std::nullopt;
  return r.qryReturn->field(0).asInteger();
}

bool gravarComContador(TTabela& linha, const char* tabela, const char* coluna, int id, int valor,
                       std::optional<int>& lido) {
  bool gravou = false;
  // The row and a deliberate new counter are stored together or not at all.
  emTransacao([&] {
    gravou = linha.TTabela::_update();
    if (gravou && lido && valor != *lido)
      gravou = executarSQL(std::string("UPDATE ") + tabela + " SET " + coluna + " = :V WHERE ID = :ID",
                           {{"V", TParamValue::inteiro(valor)}, {"ID", TParamValue::inteiro(id)}});
  });
  if (gravou) lido = valor;
  return gravou;
}

bool TModelCaixa::setIncrementNSU() {
  if (ID <= 0) return false;
  const std::optional<int> novo = incrementarContador("CAIXA", "NSU", ID);
  if (!novo) return false;
  NSU = *novo;
  nsuLido_ = NSU;
  return true;
}

bool TModelCaixa::_update() { return gravarComContador(*this, "CAIXA", "NSU", ID, NSU, nsuLido_); }

const TClassTabela& TModelImpressoras::Classe() {
  static const TClassTabela c =
      TDescricao<TModelImpressoras>("IMPRESSORAS")
          .chave("IMP_ID", &TModelImpressoras::IMP_ID, IsSearch, {"ID"})
          .coluna("IMP_NOME", &TModelImpressoras::IMP_NOME, IsSearch, {"Nome da impressora", 50})
          .coluna("IMP_LINGUAGEM", &TModelImpressoras::IMP_LINGUAGEM, {}, {"Tipo de Linguagem"})
          .coluna("IMP_PORTA", &TModelImpressoras::IMP_PORTA, {}, {"Porta", 60})
          .coluna("IMP_COLUNAS", &TModelImpressoras::IMP_COLUNAS, {}, {"Colunas"})
          .coluna("IMP_ESPACO", &TModelImpressoras::IMP_ESPACO, {}, {"Pula linhas"})
          .coluna("IMP_CORTAPAPEL", &TModelImpressoras::IMP_CORTAPAPEL, {}, {"Corta Papel"})
          .coluna("IMP_ABREGAVETA", &TModelImpressoras::IMP_ABREGAVETA, {}, {"Abre Gaveta"})
          .coluna("IMP_COPIAS", &TModelImpressoras::IMP_COPIAS, {}, {"Copias"});
  return c;
}

std::unique_ptr<TModelCaixa> localizarCaixa(const std::string& AIP, const std::string& ANomeComputador) {
  TResultORM r = consultarSQL("Select * from CAIXA where IPCAIXA = :IP or IPCAIXA = :NOME",
                              {{"IP", textoComparado(AIP)}, {"NOME", textoComparado(ANomeComputador)}});
  if (!r.qryReturn || r.qryReturn->isEmpty()) return nullptr;
  return std::make_unique<TModelCaixa>(r.qryReturn->fieldByName("ID").asInteger());
}

std::vector<std::string> outrosCaixasDaSerie(int ASerie, int AID) {
  const TResultORM r = consultarSQL("select ID, NOMECX from CAIXA where SERIE = :S and ID <> :ID order by ID",
                                    {{"S", TParamValue::inteiro(ASerie)}, {"ID", TParamValue::inteiro(AID)}});
  std::vector<std::string> nomes;
  for (r.qryReturn->first(); !r.qryReturn->eof(); r.qryReturn->next()) {
    std::string nome = r.qryReturn->field(1).asString();
    nome.erase(0, nome.find_first_not_of(' '));
    nome.erase(nome.find_last_not_of(' ') + 1);
    nomes.push_back(nome.empty() ? "nº " + r.qryReturn->field(0).asString() : nome);
  }
  return nomes;
}

std::string avisoSerieDeOutroCaixa(int ASerie, int AID) {
  if (ASerie < 1) return {};
  const std::vector<std::string> outros = outrosCaixasDaSerie(ASerie, AID);
  if (outros.empty()) return {};
  const std::string lista = listaComE(outros);
  const std::string serie = std::to_string(ASerie);
  return "A série " + serie + " já é " + (outros.size() == 1 ? "do caixa " : "dos caixas ") + lista +
         ". Em produção cada caixa emite na sua própria série: dois caixas na mesma série dão às suas NFC-e os "
         "mesmos números, e a SEFAZ rejeita a segunda (539). Dê a este caixa uma série que nenhum outro use.";
}

}  // namespace talvora::app
