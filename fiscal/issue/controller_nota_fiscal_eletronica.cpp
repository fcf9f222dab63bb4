/*
 * Takes NF-e records from the form to the database and on to the authority, refusing steps that
 * the record's status forbids. One record in hand, FModelNFE, carries the state: carregar replaces
 * it, the item methods change its list, and the save methods copy the form's header into it and
 * write it inside a transaction. Sending and cancelling reload it by ID, ask recusaPeloEstado,
 * then pass it to Orva. The status and CFOP rules are free functions that need no controller. A
 * refusal is shown to the user and ends in Abort, and the code after it relies on Abort not
 * returning.
 */
#include "fiscal/issue/controller_nota_fiscal_eletronica.h"

#include <utility>

#include "fiscal/common/chave_acesso.h"
#include "fiscal/issue/controller_orva.h"
#include "fiscal/issue/model_config_nfe.h"
#include "fiscal/issue/model_nota_fiscal.h"
#include "persistence/facade.h"
#include "persistence/gravacao_guardada.h"
#include "platform/errors.h"
#include "registry/aviso.h"
#include "platform/text.h"
#include "registry/model_empresa.h"
#include "registry/model_pessoas.h"

namespace talvora::fiscal {

using namespace persistence;

namespace {

// create_updateNFe stores this in MODELO and numeroEmUso searches by it: the two must agree, or a
// repeated number would go unseen.
constexpr int kModeloNFe = 55;

// A record of the number in the series: its document's series, read from its
// key once it has one (TModelNotaFiscalEletonica::serieDoDocumento).
bool numeroEmUso(int ANumero, int ASerie) {
  // The series is left out of the condition because the SERIE column alone does not decide it:
  // rows of every series with this number come back and are sorted out below. Fields are read by
  // position, so the order of the select list matters.
  const TResultORM r =
      consultarSQL("select NFE_CHAVE, SERIE from NOTAFISCAL where NUM_NFE = :NUM and MODELO = :MODELO",
                   {{"NUM", TParamValue::inteiro(ANumero)}, {"MODELO", TParamValue::inteiro(kModeloNFe)}});
  for (r.qryReturn->first(); !r.qryReturn->eof(); r.qryReturn->next()) {
    // A throwaway record, filled with just the two fields read here, so that the rule for a
    // document's series stays in the model.
    TModelNotaFiscalEletonica registro;
    registro.NFE_CHAVE = r.qryReturn->field(0).asString();
    registro.SERIE = r.qryReturn->field(1).asInteger();
    if (registro.serieDoDocumento() == ASerie) return true;
  }
  return false;
}

// The next NF-e number of the settings' series, inside the caller's
// transaction. A counter set back below numbers already given would put a
// second note under a number, and the items of both under one note: the user
// is told, and the save ends.
int proximoNumero(int ASerie) {
  // Call this in the same transaction as the insert that uses the number, as both save methods do.
  // If it gives 121 and a record of the same series already holds 121, the save ends here; a 121
  // in another series does not count.
  const int numero = TModelConfig_NFe(1).incrementarNSU();
  if (numeroEmUso(numero, ASerie)) {
    app::avisar("A NF-e nº " + std::to_string(numero) + " (modelo 55, série " + std::to_string(ASerie) +
                ") já existe: confira o \"Número da Última NFe\" nas configurações da NF-e.");
    Abort();
  }
  return numero;
}

// Writes the record's header only over the row as it was read: its state at
// the authority (status, key, protocol), as this record holds it, is named in
// the UPDATE's own condition, so a transmission another station stored after
// the form read the record is never written over. Otherwise nothing is
// written, the user is told what the record holds now, and the save ends.
void gravarCabecalho(const TModelNotaFiscalEletonica& n) {
  // The record must still hold status, key and protocol as they were read, so a save may not touch
  // them before this call. If it was read with status 0 and another station has since stored 100,
  // no row matches and nothing is written.
  const TResultadoSQL r = TUpdateGuardado(n)
                              .lido("NFE_STATUS", TParamValue::inteiro(n.NFE_STATUS))
                              .lido("NFE_CHAVE", TParamValue::texto(n.NFE_CHAVE))
                              .lido("NFE_PROTOCOLO", TParamValue::texto(n.NFE_PROTOCOLO))
                              .executar();
  if (r.linhasAfetadas > 0) return;
  // No row was changed, so the row is read again just to explain why: it is gone, its new state
  // forbids changes, or it differs in some other way.
  const TResultORM agora = consultarSQL("select NUM_NFE, NFE_STATUS from NOTAFISCAL where ID = :ID",
                                        {{"ID", TParamValue::inteiro(n.ID)}});
  std::string recusa;
  if (agora.qryReturn->isEmpty()) {
    recusa = "A NF-e nº " + std::to_string(n.NUM_NFE) + " não existe mais: foi excluída em outro computador.";
  } else {
    const int numero = agora.qryReturn->field(0).asInteger(), status = agora.qryReturn->field(1).asInteger();
    recusa = recusaPeloEstado(numero, status, TOperacaoNFe::Alterar);
    // The new state may itself allow changes, as a rejection such as 773 does. The save still
    // ends, because what the form shows is older than the row.
    if (recusa.empty())
      recusa = "A NF-e nº " + std::to_string(numero) + " foi transmitida ou alterada em outro computador depois de " +
               "aberta aqui (status " + std::to_string(status) + "): abra-a de novo antes de gravar.";
  }
  app::avisar(recusa);
  Abort();
}

// What a failed save must give back to the record so that the next try
// starts from the state the user sees.
struct EstadoSalvo {
  // create_updateNFe takes an ID of zero or less as "insert". Without giving the old values back,
  // a failed first save would leave the new IDs in memory and the next try would update rows that
  // were never committed.
  int id, numero;
  std::vector<std::pair<int, int>> itens;  // key and link of each item

  explicit EstadoSalvo(const TModelNotaFiscalEletonica& n) : id(n.ID), numero(n.NUM_NFE) {
    for (const auto& i : n.listaITENS) itens.emplace_back(i->ITE_NOTA_ID, i->ITE_NOTA_FK);
  }
  void restaurar(TModelNotaFiscalEletonica& n) const {
    n.ID = id;
    n.NUM_NFE = numero;
    // Items are matched by position, which holds because the save neither adds, removes nor
    // reorders them. The second bound keeps the loop inside the list if that ever changes.
    for (size_t k = 0; k < itens.size() && k < n.listaITENS.size(); ++k)
      std::tie(n.listaITENS[k]->ITE_NOTA_ID, n.listaITENS[k]->ITE_NOTA_FK) = itens[k];
  }
};

}  // namespace

// The status groups tested here and below share no code: each status belongs to one of authorised,
// cancelled, awaiting, voided or denied, or to none of them, as 0 and 773 do. A code added to one
// group must not appear in another.
bool notaAutorizada(int AStatus) { return AStatus == 100 || AStatus == 150; }

bool notaCancelada(int AStatus) { return AStatus == 101 || AStatus == 135 || AStatus == 136 || AStatus == 155; }

bool notaAguardandoResposta(int AStatus) {
  return AStatus == kNFeAguardandoResposta || AStatus == 103 || AStatus == 105;
}

namespace {

// Kept apart from the cancelled codes because a voided number has no NF-e behind it, and the
// messages say so.
constexpr int kNumeroInutilizado = 102;

}  // namespace

bool notaDenegada(int AStatus) {
  return AStatus == 110 || AStatus == 205 || AStatus == 301 || AStatus == 302 || AStatus == 303;
}

// Sorts the status into its group once, then lets the operation decide. Transmitting, voiding and
// changing go ahead unless a group is refused, while cancelling is refused unless the note is
// authorised. A status in no group, such as 773, may therefore be sent, voided or changed, but not
// cancelled.
std::string recusaPeloEstado(int ANumero, int AStatus, TOperacaoNFe AOperacao) {
  const std::string nota = "A NF-e nº " + std::to_string(ANumero);
  const std::string status = " (" + std::to_string(AStatus) + ")";
  const bool autorizada = notaAutorizada(AStatus), cancelada = notaCancelada(AStatus),
             inutilizada = AStatus == kNumeroInutilizado, denegada = notaDenegada(AStatus),
             aguardando = notaAguardandoResposta(AStatus);
  const std::string semResposta = nota + " foi transmitida e aguarda a resposta da SEFAZ" + status;
  switch (AOperacao) {
    // A note awaiting its answer passes: with 105 the result is empty, since transmitting again is
    // how the user has its key consulted.
    case TOperacaoNFe::Transmitir:
      if (autorizada) return "Nota já está autorizada!";
      if (cancelada) return nota + " está cancelada" + status + ": não pode ser transmitida de novo.";
      if (inutilizada) return nota + " teve o número inutilizado" + status + ": não pode ser transmitida.";
      if (denegada) return nota + " teve o uso denegado" + status + ": não pode ser transmitida de novo.";
      return {};
    case TOperacaoNFe::Cancelar:
      if (autorizada) return {};
      if (aguardando)
        return semResposta +
               ": só uma NF-e autorizada pode ser cancelada. Clique em \"Transmitir (NFe)\" para "
               "consultá-la na SEFAZ.";
      if (cancelada) return nota + " já está cancelada" + status + ": não pode ser cancelada de novo.";
      if (inutilizada) return nota + " teve o número inutilizado" + status + ": não há NF-e a cancelar.";
      // Reached by denied notes and by statuses in no group, including a record that was never
      // sent.
      return nota + " não está autorizada (status " + std::to_string(AStatus) +
             "): só uma NF-e autorizada pode ser cancelada.";
    case TOperacaoNFe::Inutilizar:
      if (autorizada)
        return nota + " está autorizada" + status +
               ": o número de uma NF-e autorizada não pode ser inutilizado; cancele-a.";
      if (cancelada)
        return nota + " está cancelada" + status + ": o número de uma NF-e autorizada não pode ser inutilizado.";
      if (inutilizada) return nota + " já teve o número inutilizado" + status + ": não pode ser inutilizado de novo.";
      if (denegada) return nota + " teve o uso denegado" + status + ": o número não pode ser inutilizado.";
      return {};
    case TOperacaoNFe::Alterar:
      if (autorizada) return nota + " está autorizada" + status + ": não pode ser alterada.";
      if (cancelada) return nota + " está cancelada" + status + ": não pode ser alterada.";
      if (inutilizada) return nota + " teve o número inutilizado" + status + ": não pode ser alterada.";
      if (denegada) return nota + " teve o uso denegado" + status + ": não pode ser alterada.";
      if (aguardando)
        return semResposta +
               ": não pode ser alterada, pois a SEFAZ pode tê-la autorizado como foi. Clique em "
               "\"Transmitir (NFe)\" para consultá-la.";
      // Rejected notes end here, which is what lets the user correct and resend them.
      return {};
  }
  // Each case above returns, so this serves only a value outside the enumeration.
  return {};
}

// Collects all refusals instead of stopping at the first, so the user can correct them in one go.
// Reads its arguments only; the caller decides whether to stop.
std::vector<std::string> recusasDaNFe(const TModelNotaFiscalEletonica& ANota, const app::TModelCliente& ACliente,
                                      const std::string& AUFEmitente) {
  std::vector<std::string> r;
  const std::string cfop = trim(ANota.CFOP), ufCliente = trim(ACliente.UF), ufEmitente = trim(AUFEmitente);
  const bool interestadual = startsWith(cfop, "6");
  // With either state blank the comparison would mean nothing, so both checks are skipped. For a
  // company in SP, CFOP 5102 with a customer in MG gives 773, and 6102 with a customer in SP gives
  // 772. A CFOP starting with another digit gives neither.
  if (!ufCliente.empty() && !ufEmitente.empty()) {
    if (startsWith(cfop, "5") && ufCliente != ufEmitente)
      r.push_back("CFOP da nota: " + cfop + " é de operação interna, e o cliente é de " + ufCliente +
                  " (a empresa é de " + ufEmitente +
                  "): escolha um CFOP de operação interestadual (6xxx) ou confira a UF do cliente (rejeição 773).");
    if (interestadual && ufCliente == ufEmitente)
      r.push_back("CFOP da nota: " + cfop + " é de operação interestadual, e o cliente é do mesmo estado da empresa (" +
                  ufEmitente +
                  "): escolha um CFOP de operação interna (5xxx) ou confira a UF do cliente (rejeição 772).");
  }
  for (size_t i = 0; i < ANota.listaITENS.size(); ++i) {
    const std::string doItem = trim(ANota.listaITENS[i]->ITE_NOTA_CFOP);
    // Items are numbered from 1 for the user, while the list counts from 0.
    const std::string item = "CFOP do item " + std::to_string(i + 1) + " (" + trim(ANota.listaITENS[i]->ITE_PROD_NOME) +
                             "): " + doItem;
    // Under note CFOP 6102 an item with 5102 is refused with 733; under 5102 an item with 6102 is
    // refused with 732. An item with a blank CFOP matches neither test.
    if (interestadual && startsWith(doItem, "5"))
      r.push_back(item + " é de operação interna numa NF-e interestadual (CFOP da nota " + cfop +
                  "): exclua o item e adicione-o de novo com o CFOP da nota (rejeição 733).");
    if (startsWith(cfop, "5") && startsWith(doItem, "6"))
      r.push_back(item + " é de operação interestadual numa NF-e interna (CFOP da nota " + cfop +
                  "): exclua o item e adicione-o de novo com o CFOP da nota (rejeição 732).");
  }
  // A blank CNPJ is enough by itself, whatever INDICADOR_IE holds, and it also decides the
  // wording: the message then speaks of a CPF.
  const bool naoContribuinte = ACliente.INDICADOR_IE == 2 || trim(ACliente.CNPJ).empty();
  if (naoContribuinte && ANota.CONSUMIDOR_FINAL != 1)
    r.push_back("Consumidor FINAL: o cliente " + trim(ACliente.NOME) +
                (trim(ACliente.CNPJ).empty() ? std::string(" tem CPF") : std::string(" não é contribuinte do ICMS")) +
                ", e a venda a ele é a consumidor final: marque \"Consumidor FINAL(Construtoras e Outras)\" "
                "(rejeição 696).");
  return r;
}

namespace {

// Use denied (the authority keeps the document) or the authority unavailable.
bool semRecusaDoDocumento(int AStatus) {
  // Everything below 200 passes as no refusal, which covers no status (0), awaiting (1),
  // authorised (100) and denied (110). The denials from 200 up must be named one by one, in step
  // with notaDenegada.
  return AStatus < 200 || AStatus == 205 || (AStatus >= 301 && AStatus <= 303) || AStatus == 999;
}

// What to correct for the refusals the program's NF-e meets; "" for others.
std::string oQueCorrigir(int AStatus) {
  switch (AStatus) {
    case 772:
    case 773:
      return "o CFOP da nota ou a UF do cliente";
    case 732:
    case 733:
      return "o CFOP dos itens, que deve ser do mesmo tipo (5xxx ou 6xxx) que o CFOP da nota";
    case 696:
      return "marque \"Consumidor FINAL(Construtoras e Outras)\"";
    case 539:
      return "outro documento tem este número na série: confira o \"Número da Última NFe\" nas configurações da NF-e";
    default:
      return "";
  }
}

}  // namespace

std::string textoNFeRecusada(int ANumero, int AStatus, const std::string& AMotivo) {
  // Callers can pass any status: the empty text tells them there is no refusal to show.
  if (semRecusaDoDocumento(AStatus)) return "";
  std::string motivo = trim(AMotivo);
  const std::string codigo = std::to_string(AStatus);
  // The code is put in front only if the reason does not already start with it: "773 - X" stays as
  // it is, while "X" becomes "773 - X".
  if (motivo.rfind(codigo, 0) != 0) motivo = codigo + " - " + motivo;
  const std::string corrigir = oQueCorrigir(AStatus);
  // For 539 the closing advice is left out, because another document holds the number and sending
  // again under the same one would not help.
  return "A SEFAZ rejeitou a NF-e nº " + std::to_string(ANumero) + ": " + motivo + "\nCorrija " +
         (corrigir.empty() ? std::string("o que a SEFAZ apontou (os itens, o CFOP, o cliente ou os dados da empresa)")
                           : corrigir) +
         (AStatus == 539 ? std::string(".")
                         : std::string(" e transmita a NF-e de novo: ela sai com o mesmo número, que a rejeição não usou."));
}

// Starts with an empty record, so FModelNFE is never null and the item methods work before
// anything is loaded.
TControllerNotaFiscalEletronica::TControllerNotaFiscalEletronica(TAtualizaDataSource AEvento, TAbrirFichaNFe AFicha)
    : FModelNFE(std::make_unique<TModelNotaFiscalEletonica>()),
      FEvento(std::move(AEvento)),
      FAbrirFicha(std::move(AFicha)),
      Orva(std::make_unique<TControllerOrva>()) {}

// Defined here, not in the header, because the header only declares the model and TControllerOrva,
// and unique_ptr needs the complete types to destroy them.
TControllerNotaFiscalEletronica::~TControllerNotaFiscalEletronica() = default;

std::shared_ptr<iControllerNotaFiscalEletronica> TControllerNotaFiscalEletronica::New(TAtualizaDataSource AEvento,
                                                                                      TAbrirFichaNFe AFicha) {
  return std::make_shared<TControllerNotaFiscalEletronica>(std::move(AEvento), std::move(AFicha));
}

// Replaces the record in hand, so unsaved changes are lost and references to the old record or its
// items dangle. Zero or a negative ID gives an empty record.
void TControllerNotaFiscalEletronica::carregar(int AID) {
  FModelNFE =
      AID > 0 ? std::make_unique<TModelNotaFiscalEletonica>(AID) : std::make_unique<TModelNotaFiscalEletonica>();
  // The pending removals belong to the record just dropped; kept, they would be deleted when the
  // next one is saved.
  FItensRemovidos.clear();
}

// An ID above zero checks the stored state and then the text lengths; 0 checks the lengths alone.
// The save methods call it both ways: with the ID before the form's values are copied, with 0
// afterwards.
void TControllerNotaFiscalEletronica::conferirAntesDeGravar(int AID) const {
  std::string recusa;
  if (AID > 0) {
    // The state as stored, not as read when the form opened: another station
    // may have sent the record meanwhile.
    const TResultORM r =
        consultarSQL("select NUM_NFE, NFE_STATUS from NOTAFISCAL where ID = :ID", {{"ID", TParamValue::inteiro(AID)}});
    // A row that is gone raises no refusal here; gravarCabecalho finds that out when its UPDATE
    // changes nothing.
    if (!r.qryReturn->isEmpty())
      recusa =
          recusaPeloEstado(r.qryReturn->field(0).asInteger(), r.qryReturn->field(1).asInteger(), TOperacaoNFe::Alterar);
  }
  if (recusa.empty()) recusa = FModelNFE->textoAlemDaColuna();
  if (!recusa.empty()) {
    app::avisar(recusa);
    Abort();
  }
}

// The query is kept as well as handed over, so DataSource() returns the same object the list
// screen was given.
void TControllerNotaFiscalEletronica::readNFe() {
  FDataSource =
      consultarModelo(TModelNotaFiscalEletonica::Classe(), "Select * from NOTAFISCAL ORDER BY NUM_NFE DESC").qryReturn;
  if (FEvento) FEvento(FDataSource);
}

void TControllerNotaFiscalEletronica::atualizarLista() { readNFe(); }

TResultORM TControllerNotaFiscalEletronica::getDataSetNotasFiscais() {
  return consultarSQL("Select * from NOTAFISCAL");
}

void TControllerNotaFiscalEletronica::NovaNFe() {
  carregar(0);
  if (FAbrirFicha) FAbrirFicha(*this, TRecordNFe());
}

// Cancelled, denied and voided records still open here, but create_updateNFe refuses to save them.
void TControllerNotaFiscalEletronica::editarNFe(int AID) {
  carregar(AID);
  const TModelNotaFiscalEletonica& n = *FModelNFE;
  // The authority holds, or may hold, the document as it went: the form that
  // changes it is not opened.
  if (notaAutorizada(n.NFE_STATUS) || notaAguardandoResposta(n.NFE_STATUS)) {
    app::avisar(recusaPeloEstado(n.NUM_NFE, n.NFE_STATUS, TOperacaoNFe::Alterar));
    Abort();
  }
  // Address, state and tax numbers come from the customer's registry as it is now; the name comes
  // from the note's own record.
  const app::TModelCliente cliente(n.CLIENTE_ID);
  TRecordNFe r;
  r.recID = n.ID;
  r.recCodigoCliente = n.CLIENTE_ID;
  r.recDescricaoCliente = n.XCLIENTE;
  r.recEnderecoCliente = cliente.LOGRADOURO;
  r.recNumeroCliente = cliente.NUMERO;
  r.recBairroCliente = cliente.BAIRRO;
  r.recCidadeCliente = cliente.MUNICIPIO;
  r.recUFCliente = cliente.UF;
  r.recCNPJ = cliente.CNPJ;
  r.recCPF = cliente.CPF;
  // A fixed value for the form's header; each item carries its own CSOSN.
  r.recCSOSN = "102";
  r.recNumNFE = n.NUM_NFE;
  r.recCFOP = n.CFOP;
  r.recXCFOP = n.XCFOP;
  r.recIndFormaPgto = n.IND_FORMAPAGTO;
  r.recConsumidorFinal = n.CONSUMIDOR_FINAL;
  r.recObservacao = n.OBSERVACOES;
  r.recDataEmissao = n.DTEMISSAO;
  if (FAbrirFicha) FAbrirFicha(*this, r);
}

// Unlike editarNFe it checks no status and opens no form: the header is returned to the caller,
// while the items go to the item handler.
TRecordNFe TControllerNotaFiscalEletronica::AbrirNFe(int AID) {
  carregar(AID);
  const TModelNotaFiscalEletonica& n = *FModelNFE;
  TRecordNFe r;
  r.recID = n.ID;
  r.recNumNFE = n.NUM_NFE;
  r.recCFOP = n.CFOP;
  r.recIndFormaPgto = n.IND_FORMAPAGTO;
  r.recConsumidorFinal = n.CONSUMIDOR_FINAL;
  r.recCodigoCliente = n.CLIENTE_ID;
  r.recDescricaoCliente = n.XCLIENTE;
  r.recObservacao = n.OBSERVACOES;
  r.recDataEmissao = n.DTEMISSAO;
  r.recTotal = n.TOTAIS_NOTA;
  atualizarItens();
  return r;
}

// The new item gets no key or link here: create_updateNFe stores it and sets both. The carrier's
// recItemTOTAL is not taken over.
void TControllerNotaFiscalEletronica::addItem(const TRecordItemNFe& AItem) {
  auto item = std::make_unique<TModelItemNotaFiscalEletronica>();
  item->ITE_PROD_FK = AItem.recItemPROD_FK;
  item->ITE_PROD_NOME = AItem.recItemNOME;
  item->ITE_NOTA_QTD = AItem.recItemQTD;
  item->ITE_NOTA_PRECO = AItem.recItemPRECO;
  item->ITE_NOTA_CFOP = AItem.recItemCFOP;
  item->ITE_NOTA_CSOSN = AItem.recItemCSOSN;
  item->ITE_NOTA_NCM = AItem.recItemNCM;
  item->ITE_NOTA_UND = AItem.recItemUND;
  FModelNFE->listaITENS.push_back(std::move(item));
  // Recalculated before the handler is called, so the grid does not show totals from before the
  // change.
  FModelNFE->calcularTotais();
  atualizarItens();
}

void TControllerNotaFiscalEletronica::delItem(int ALinha) {
  auto& itens = FModelNFE->listaITENS;
  // A grid with no selected row may give -1; rows outside the list are ignored.
  if (ALinha < 0 || ALinha >= static_cast<int>(itens.size())) return;
  // The key must be taken before erase destroys the item. An item never stored has no row to
  // delete, so it is simply dropped.
  if (itens[ALinha]->ITE_NOTA_ID > 0) FItensRemovidos.push_back(itens[ALinha]->ITE_NOTA_ID);
  itens.erase(itens.begin() + ALinha);
  FModelNFE->calcularTotais();
  atualizarItens();
}

// Rebuilds the whole list on each call, in record order, because delItem reads the grid's row as
// an index into that same order. Without a handler registered nothing is shown.
void TControllerNotaFiscalEletronica::atualizarItens() {
  std::vector<TRecordItemNFe> lista;
  for (const auto& i : FModelNFE->listaITENS) {
    TRecordItemNFe r;
    r.recItemPROD_FK = i->ITE_PROD_FK;
    r.recItemCSOSN = i->ITE_NOTA_CSOSN;
    r.recItemQTD = i->ITE_NOTA_QTD;
    r.recItemPRECO = i->ITE_NOTA_PRECO;
    r.recItemTOTAL = i->ITE_NOTA_TOTAL;
    r.recItemUND = i->ITE_NOTA_UND;
    r.recItemNOME = i->ITE_PROD_NOME;
    r.recItemCFOP = i->ITE_NOTA_CFOP;
    r.recItemNCM = i->ITE_NOTA_NCM;
    lista.push_back(std::move(r));
  }
  if (FEventoItens) FEventoItens(lista);
}

// The carrier must belong to the record in hand: ID and number come from it, but status, key,
// protocol and items come from FModelNFE, and gravarCabecalho compares those with the row.
void TControllerNotaFiscalEletronica::create_updateNFe(const TRecordNFe& ARecord) {
  TModelNotaFiscalEletonica& n = *FModelNFE;
  if (ARecord.recID > 0) conferirAntesDeGravar(ARecord.recID);
  n.ID = ARecord.recID;
  n.NUM_NFE = ARecord.recNumNFE;
  n.CLIENTE_ID = ARecord.recCodigoCliente;
  n.XCLIENTE = ARecord.recDescricaoCliente;
  n.CFOP = ARecord.recCFOP;
  n.XCFOP = ARecord.recXCFOP;
  n.IND_FORMAPAGTO = ARecord.recIndFormaPgto;
  n.MODELO = kModeloNFe;
  // A new record takes the series its document will carry, the settings';
  // one stored keeps its own.
  if (ARecord.recID <= 0) n.SERIE = TModelConfig_NFe(1).NFE_SERIE;
  n.DTEMISSAO = ARecord.recDataEmissao;
  n.TIPO_OPERACAO = 0;
  n.CONSUMIDOR_FINAL = ARecord.recConsumidorFinal;
  n.OBSERVACOES = ARecord.recObservacao;
  n.calcularTotais();
  // The second call, now that the form's values are in the record, catches texts too long for
  // their columns before a number is drawn.
  conferirAntesDeGravar(0);

  // Taken after the header is copied and before the transaction, so a new record goes back to the
  // ID and number the form gave.
  const EstadoSalvo antes(n);
  try {
    // Number, record, items and removals stand or fall together: items are
    // linked by number, so a record stored without them, or items stored
    // under a number no record holds, would land on the wrong note.
    emTransacao([&] {
      if (n.ID <= 0) {
        // The order matters: the number is needed to draw the code, and both must be set before
        // the row is inserted.
        n.NUM_NFE = proximoNumero(n.SERIE);
        n.NFE_CNF = SortearCodigoNumerico(n.NUM_NFE);
        n.ID = n._insert2_0();
      } else {
        // The header goes before the items: if its guard finds the note changed elsewhere, the
        // save ends with no item touched.
        gravarCabecalho(n);
      }
      for (auto& item : n.listaITENS) {
        if (item->ITE_NOTA_ID <= 0) {
          // The link is the note's number, not its ID, so for a stored note the carrier must bring
          // back the number unchanged.
          item->ITE_NOTA_FK = n.NUM_NFE;
          item->ITE_NOTA_ID = item->_insert2_0();
        } else {
          item->_update();
        }
      }
      for (int removido : FItensRemovidos)
        executarSQL("delete from ITEM_NOTA where ITE_NOTA_ID = :ID", {{"ID", TParamValue::inteiro(removido)}});
    });
  } catch (...) {
    // Runs for whatever ends the save, a refusal as well as a database error, and passes it on.
    // The pending removals are not cleared, so the next try deletes them again.
    antes.restaurar(n);
    throw;
  }
  // Cleared only once the transaction has succeeded.
  FItensRemovidos.clear();
  atualizarLista();
  atualizarItens();
}

// Takes the ID and number from the record in hand and ignores those in the carrier; items and
// pending removals are left alone.
void TControllerNotaFiscalEletronica::salvarNFe(const TRecordNFe& ARecord) {
  TModelNotaFiscalEletonica& n = *FModelNFE;
  if (n.ID > 0) conferirAntesDeGravar(n.ID);
  n.CLIENTE_ID = ARecord.recCodigoCliente;
  n.XCLIENTE = ARecord.recDescricaoCliente;
  n.IND_FORMAPAGTO = ARecord.recIndFormaPgto;
  n.CONSUMIDOR_FINAL = ARecord.recConsumidorFinal;
  n.DTEMISSAO = ARecord.recDataEmissao;
  n.CFOP = ARecord.recCFOP;
  n.XCFOP = ARecord.recXCFOP;
  n.OBSERVACOES = ARecord.recObservacao;
  conferirAntesDeGravar(0);
  // Renumbering a stored record would strand its items under the old number.
  if (n.ID > 0) {
    emTransacao([&] { gravarCabecalho(n); });
    return;
  }
  n.SERIE = TModelConfig_NFe(1).NFE_SERIE;
  // The number and the row that uses it are stored in one transaction, as in create_updateNFe.
  emTransacao([&] {
    n.NUM_NFE = proximoNumero(n.SERIE);
    n.NFE_CNF = SortearCodigoNumerico(n.NUM_NFE);
    n.ID = n._insert2_0();
  });
}

// Loading first means the stored record is judged and sent, not unsaved changes in the form. The
// status is checked before the CFOP rules, so an authorised note is never reported as needing
// corrections.
void TControllerNotaFiscalEletronica::enviarNFe(void* AOwner, int AID) {
  carregar(AID);
  if (const std::string recusa = recusaPeloEstado(FModelNFE->NUM_NFE, FModelNFE->NFE_STATUS, TOperacaoNFe::Transmitir);
      !recusa.empty()) {
    app::avisar(recusa);
    Abort();
  }
  const std::vector<std::string> recusas =
      recusasDaNFe(*FModelNFE, app::TModelCliente(FModelNFE->CLIENTE_ID), app::TModelEmpresa().UF);
  if (!recusas.empty()) {
    std::string texto = "A NF-e nº " + std::to_string(FModelNFE->NUM_NFE) +
                        " não foi transmitida: a SEFAZ a rejeitaria. Corrija na ficha da NF-e:";
    for (const std::string& r : recusas) texto += "\n- " + r;
    app::avisar(texto);
    Abort();
  }
  // The document is built from the record first; the second call sends it.
  Orva->createNFe(AOwner, *FModelNFE);
  Orva->enviarNFe(*FModelNFE);
  atualizarLista();
}

// Reloads the record so the status checked, and the key and protocol used, are the stored ones.
void TControllerNotaFiscalEletronica::cancelarNFe(void* AOwner, int AID) {
  carregar(AID);
  if (const std::string recusa = recusaPeloEstado(FModelNFE->NUM_NFE, FModelNFE->NFE_STATUS, TOperacaoNFe::Cancelar);
      !recusa.empty()) {
    app::avisar(recusa);
    Abort();
  }
  // The event needs the stored key and protocol only: the document is not
  // built again, so a registry changed since never blocks it nor alters the record.
  Orva->cancelamentoNFe(AOwner, *FModelNFE);
  atualizarLista();
}

void TControllerNotaFiscalEletronica::imprimirNFe(const std::string& AChave) {
  // An empty key means the record has no document to print.
  if (AChave.empty()) {
    app::avisar("Chave não é válida!");
    Abort();
  }
  // Without its stored XML nothing prints: the user has been told which file
  // is missing, and the action ends there.
  if (!Orva->imprimirNFe(nullptr, AChave)) Abort();
}

}  // namespace talvora::fiscal
