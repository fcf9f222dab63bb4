#include "fiscal/issue/controller_nota_fiscal_eletronica.h"

#include <utility>

#include "fiscal/issue/controller_orva.h"
#include "fiscal/issue/model_config_nfe.h"
#include "fiscal/issue/model_nota_fiscal.h"
#include "persistence/facade.h"
#include "persistence/gravacao_guardada.h"
#include "platform/errors.h"
#include "registry/aviso.h"
#include "registry/model_pessoas.h"

namespace talvora::fiscal {

using namespace persistence;

namespace {

constexpr int kModeloNFe = 55;

// A record of the number in the series: its document's series, read from its
// key once it has one (TModelNotaFiscalEletonica::serieDoDocumento).
bool numeroEmUso(int ANumero, int ASerie) {
  const TResultORM r = consultarSQL(
      "select count(*) from NOTAFISCAL where NUM_NFE = :NUM and MODELO = :MODELO and (case when "
      "char_length(trim(coalesce(NFE_CHAVE, ''))) = 44 then cast(substring(trim(NFE_CHAVE) from 23 for 3) as integer) "
      "else SERIE end) = :SERIE",
      {{"NUM", TParamValue::inteiro(ANumero)},
       {"MODELO", TParamValue::inteiro(kModeloNFe)},
       {"SERIE", TParamValue::inteiro(ASerie)}});
  return r.qryReturn->field(0).asInteger() > 0;
}

// The next NF-e number of the settings' series, inside the caller's
// transaction. A counter set back below numbers already given would put a
// second note under a number, and the items of both under one note: the user
// is told, and the save ends.
int proximoNumero(int ASerie) {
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
  const TResultadoSQL r = TUpdateGuardado(n)
                              .lido("NFE_STATUS", TParamValue::inteiro(n.NFE_STATUS))
                              .lido("NFE_CHAVE", TParamValue::texto(n.NFE_CHAVE))
                              .lido("NFE_PROTOCOLO", TParamValue::texto(n.NFE_PROTOCOLO))
                              .executar();
  if (r.linhasAfetadas > 0) return;
  const TResultORM agora = consultarSQL("select NUM_NFE, NFE_STATUS from NOTAFISCAL where ID = :ID",
                                        {{"ID", TParamValue::inteiro(n.ID)}});
  std::string recusa;
  if (agora.qryReturn->isEmpty()) {
    recusa = "A NF-e nº " + std::to_string(n.NUM_NFE) + " não existe mais: foi excluída em outro computador.";
  } else {
    const int numero = agora.qryReturn->field(0).asInteger(), status = agora.qryReturn->field(1).asInteger();
    recusa = recusaPeloEstado(numero, status, TOperacaoNFe::Alterar);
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
  int id, numero;
  std::vector<std::pair<int, int>> itens;  // key and link of each item

  explicit EstadoSalvo(const TModelNotaFiscalEletonica& n) : id(n.ID), numero(n.NUM_NFE) {
    for (const auto& i : n.listaITENS) itens.emplace_back(i->ITE_NOTA_ID, i->ITE_NOTA_FK);
  }
  void restaurar(TModelNotaFiscalEletonica& n) const {
    n.ID = id;
    n.NUM_NFE = numero;
    for (size_t k = 0; k < itens.size() && k < n.listaITENS.size(); ++k)
      std::tie(n.listaITENS[k]->ITE_NOTA_ID, n.listaITENS[k]->ITE_NOTA_FK) = itens[k];
  }
};

}  // namespace

bool notaAutorizada(int AStatus) { return AStatus == 100 || AStatus == 150; }

bool notaCancelada(int AStatus) { return AStatus == 101 || AStatus == 135 || AStatus == 136 || AStatus == 155; }

bool notaAguardandoResposta(int AStatus) {
  return AStatus == kNFeAguardandoResposta || AStatus == 103 || AStatus == 105;
}

namespace {

constexpr int kNumeroInutilizado = 102;

// Use denied: the authority keeps the document, and its number, for good.
bool notaDenegada(int AStatus) {
  return AStatus == 110 || AStatus == 205 || AStatus == 301 || AStatus == 302 || AStatus == 303;
}

}  // namespace

std::string recusaPeloEstado(int ANumero, int AStatus, TOperacaoNFe AOperacao) {
  const std::string nota = "A NF-e nº " + std::to_string(ANumero);
  const std::string status = " (" + std::to_string(AStatus) + ")";
  const bool autorizada = notaAutorizada(AStatus), cancelada = notaCancelada(AStatus),
             inutilizada = AStatus == kNumeroInutilizado, denegada = notaDenegada(AStatus),
             aguardando = notaAguardandoResposta(AStatus);
  const std::string semResposta = nota + " foi transmitida e aguarda a resposta da SEFAZ" + status;
  switch (AOperacao) {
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
      return {};
  }
  return {};
}

TControllerNotaFiscalEletronica::TControllerNotaFiscalEletronica(TAtualizaDataSource AEvento, TAbrirFichaNFe AFicha)
    : FModelNFE(std::make_unique<TModelNotaFiscalEletonica>()),
      FEvento(std::move(AEvento)),
      FAbrirFicha(std::move(AFicha)),
      Orva(std::make_unique<TControllerOrva>()) {}

TControllerNotaFiscalEletronica::~TControllerNotaFiscalEletronica() = default;

std::shared_ptr<iControllerNotaFiscalEletronica> TControllerNotaFiscalEletronica::New(TAtualizaDataSource AEvento,
                                                                                      TAbrirFichaNFe AFicha) {
  return std::make_shared<TControllerNotaFiscalEletronica>(std::move(AEvento), std::move(AFicha));
}

void TControllerNotaFiscalEletronica::carregar(int AID) {
  FModelNFE =
      AID > 0 ? std::make_unique<TModelNotaFiscalEletonica>(AID) : std::make_unique<TModelNotaFiscalEletonica>();
  FItensRemovidos.clear();
}

void TControllerNotaFiscalEletronica::conferirAntesDeGravar(int AID) const {
  std::string recusa;
  if (AID > 0) {
    // The state as stored, not as read when the form opened: another station
    // may have sent the record meanwhile.
    const TResultORM r =
        consultarSQL("select NUM_NFE, NFE_STATUS from NOTAFISCAL where ID = :ID", {{"ID", TParamValue::inteiro(AID)}});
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

void TControllerNotaFiscalEletronica::editarNFe(int AID) {
  carregar(AID);
  const TModelNotaFiscalEletonica& n = *FModelNFE;
  // The authority holds, or may hold, the document as it went: the form that
  // changes it is not opened.
  if (notaAutorizada(n.NFE_STATUS) || notaAguardandoResposta(n.NFE_STATUS)) {
    app::avisar(recusaPeloEstado(n.NUM_NFE, n.NFE_STATUS, TOperacaoNFe::Alterar));
    Abort();
  }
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
  FModelNFE->calcularTotais();
  atualizarItens();
}

void TControllerNotaFiscalEletronica::delItem(int ALinha) {
  auto& itens = FModelNFE->listaITENS;
  if (ALinha < 0 || ALinha >= static_cast<int>(itens.size())) return;
  if (itens[ALinha]->ITE_NOTA_ID > 0) FItensRemovidos.push_back(itens[ALinha]->ITE_NOTA_ID);
  itens.erase(itens.begin() + ALinha);
  FModelNFE->calcularTotais();
  atualizarItens();
}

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
  conferirAntesDeGravar(0);

  const EstadoSalvo antes(n);
  try {
    // Number, record, items and removals stand or fall together: items are
    // linked by number, so a record stored without them, or items stored
    // under a number no record holds, would land on the wrong note.
    emTransacao([&] {
      if (n.ID <= 0) {
        n.NUM_NFE = proximoNumero(n.SERIE);
        n.ID = n._insert2_0();
      } else {
        gravarCabecalho(n);
      }
      for (auto& item : n.listaITENS) {
        if (item->ITE_NOTA_ID <= 0) {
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
    antes.restaurar(n);
    throw;
  }
  FItensRemovidos.clear();
  atualizarLista();
  atualizarItens();
}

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
  emTransacao([&] {
    n.NUM_NFE = proximoNumero(n.SERIE);
    n.ID = n._insert2_0();
  });
}

void TControllerNotaFiscalEletronica::enviarNFe(void* AOwner, int AID) {
  carregar(AID);
  if (const std::string recusa = recusaPeloEstado(FModelNFE->NUM_NFE, FModelNFE->NFE_STATUS, TOperacaoNFe::Transmitir);
      !recusa.empty()) {
    app::avisar(recusa);
    Abort();
  }
  Orva->createNFe(AOwner, *FModelNFE);
  Orva->enviarNFe(*FModelNFE);
  atualizarLista();
}

void TControllerNotaFiscalEletronica::cancelarNFe(void* AOwner, int AID) {
  carregar(AID);
  if (const std::string recusa = recusaPeloEstado(FModelNFE->NUM_NFE, FModelNFE->NFE_STATUS, TOperacaoNFe::Cancelar);
      !recusa.empty()) {
    app::avisar(recusa);
    Abort();
  }
  Orva->createNFe(AOwner, *FModelNFE);
  Orva->cancelamentoNFe(AOwner, *FModelNFE);
  atualizarLista();
}

void TControllerNotaFiscalEletronica::imprimirNFe(const std::string& AChave) {
  if (AChave.empty()) {
    app::avisar("Chave não é válida!");
    Abort();
  }
  // Without its stored XML nothing prints: the user has been told which file
  // is missing, and the action ends there.
  if (!Orva->imprimirNFe(nullptr, AChave)) Abort();
}

}  // namespace talvora::fiscal
