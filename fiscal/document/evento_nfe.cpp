/*
 * Writes a batch of fiscal events as envEvento and loads events back from XML or from INI text.
 * GerarXML runs through Evento: gerarEvento writes the part common to all types, and gerarDetalhe
 * adds the fields of the event's type, with gerarDestinatarioEPEC for the recipient and totals of
 * an EPEC. The writers take their data from the items as they stand, so these must be filled
 * first. LerXMLFromString appends one event to the list, whereas LerFromIni empties the list and
 * fills it anew.
 */
#include "fiscal/document/evento_nfe.h"

#include <cstdio>

#include "fiscal/common/chave_acesso.h"
#include "fiscal/document/fiscal_util.h"
#include "fiscal/document/leitor.h"
#include "fiscal/document/pedido_xml.h"
#include "fiscal/document/ret_env_evento.h"
#include "platform/ini.h"
#include "platform/text.h"
#include "platform/text_fill.h"

namespace talvora::fiscal {

// SetxCondUso stores this text when it is given an empty one. The pieces join into a single line,
// so the space that ends each piece but the last is part of the text.
const char* const kCondicaoUsoCCe =
    "A Carta de Correcao e disciplinada pelo paragrafo 1o-A do art. 7o do Convenio S/N, de 15 de dezembro de 1970 "
    "e pode ser utilizada para regularizacao de erro ocorrido na emissao de documento fiscal, desde que o erro nao "
    "esteja relacionado com: I - as variaveis que determinam o valor do imposto tais como: base de calculo, "
    "aliquota, diferenca de preco, quantidade, valor da operacao ou da prestacao; II - a correcao de dados "
    "cadastrais que implique mudanca do remetente ou do destinatario; III - a data de emissao ou de saida.";

namespace {

// Holds two texts per event type: desc goes into the XML as descEvento, and descricao is the label
// DescricaoTipoEvento answers.
struct Descricao {
  TfscTpEvento tipo;
  const char* desc;
  const char* descricao;  // nullptr: the same as desc
};

// The lookup takes the first entry of a type, so a second entry for the same type would never be
// found. Different types may share a text, as teEPEC and teEPECNFe do. A type left out writes an
// empty descEvento.
constexpr Descricao kDescricoes[] = {
    {teCCe, "Carta de Correcao", "CARTA DE CORREÇÃO ELETRÔNICA"},
    {teCancelamento, "Cancelamento", "CANCELAMENTO DE NF-e"},
    {teManifDestConfirmacao, "Confirmacao da Operacao", "CONFIRMAÇÃO DA OPERAÇÃO"},
    {teManifDestCiencia, "Ciencia da Operacao", "CIÊNCIA DA OPERAÇÃO"},
    {teManifDestDesconhecimento, "Desconhecimento da Operacao", "DESCONHECIMENTO DA OPERAÇÃO"},
    {teManifDestOperNaoRealizada, "Operacao nao Realizada", "OPERAÇÃO NÃO REALIZADA"},
    {teEncerramento, "Encerramento", "ENCERRAMENTO"},
    {teEPEC, "EPEC", nullptr},
    {teEPECNFe, "EPEC", nullptr},
    {teInclusaoCondutor, "Inclusao Condutor", "INCLUSAO CONDUTOR"},
    {teMultiModal, "Registro Multimodal", "REGISTRO MULTIMODAL"},
    {teRegistroPassagem, "Registro de Passagem", "REGISTRO DE PASSAGEM"},
    {teRegistroPassagemBRId, "Registro de Passagem BRId", "REGISTRO DE PASSAGEM BRId"},
    {teRegistroCTe, "CT-e Autorizado para NF-e", nullptr},
    {teRegistroPassagemNFeCancelado, "Registro de Passagem para NF-e Cancelado", nullptr},
    {teRegistroPassagemNFeRFID, "Registro de Passagem para NF-e RFID", nullptr},
    {teCTeCancelado, "CT-e Cancelado", nullptr},
    {teMDFeCancelado, "MDF-e Cancelado", nullptr},
    {teMDFeCancelado2, "MDF-e Cancelado", nullptr},
    {teVistoriaSuframa, "Vistoria SUFRAMA", nullptr},
    {tePedProrrog1, "Pedido de Prorrogacao", nullptr},
    {tePedProrrog2, "Pedido de Prorrogacao", nullptr},
    {teCanPedProrrog1, "Cancelamento de Pedido de Prorrogacao", nullptr},
    {teCanPedProrrog2, "Cancelamento de Pedido de Prorrogacao", nullptr},
    {teEventoFiscoPP1, "Evento Fisco", nullptr},
    {teEventoFiscoPP2, "Evento Fisco", nullptr},
    {teEventoFiscoCPP1, "Evento Fisco", nullptr},
    {teEventoFiscoCPP2, "Evento Fisco", nullptr},
    {teRegistroPassagemNFe, "Registro de Passagem NF-e", "REGISTRO DE PASSAGEM NF-e"},
    {teConfInternalizacao, "Confirmacao de Internalizacao da Mercadoria na SUFRAMA", nullptr},
    {teCTeAutorizado, "CT-e Autorizado", nullptr},
    {teMDFeAutorizado, "MDF-e Autorizado", nullptr},
    {teMDFeAutorizado2, "MDF-e Autorizado", nullptr},
};

// The protocol an event names: the authorities issue them with 15 or 17
// digits, nothing between.
void escreverProtocolo(TGerador& g, std::string_view ID, const std::string& nProt) {
  g.wCampo(tcStr, ID, "nProt", 15, 17, 1, nProt);
  // The limits given to wCampo form a range, 15 to 17, which lets 16 through; this check closes
  // that gap. Surrounding spaces are not counted.
  if (trim(nProt).size() == 16) g.wAlerta(ID, "nProt", "", "Protocolo de 16 dígitos [" + nProt + "]");
}

// The pointer leads into the constant table, so it stays valid for the whole run. It is nullptr
// for an unlisted type, which callers must test.
const Descricao* descricaoDe(TfscTpEvento tipo) {
  for (const Descricao& d : kDescricoes)
    if (d.tipo == tipo) return &d;
  return nullptr;
}

}  // namespace

// An empty text selects the standard condition, so this setter can never leave the field empty.
void TDetEvento::SetxCondUso(const std::string& valor) { FxCondUso = valor.empty() ? kCondicaoUsoCCe : valor; }

int TInfEvento::cOrgao() const {
  // Zero means not set. The authority then comes from the access key, whose first two digits are
  // the state code: a key that begins with 35 answers 35. The answer is worked out on each call,
  // so it follows later changes to chNFe.
  if (FcOrgao != 0) return FcOrgao;
  return LerChaveAcesso(chNFe).uf;
}

std::string TInfEvento::DescEvento() const {
  const Descricao* d = descricaoDe(tpEvento);
  return d ? d->desc : "";
}

std::string TInfEvento::TipoEvento() const { return TpEventoToStr(tpEvento); }

// Works on the type passed in, not on this event's tpEvento, so any type can be looked up from any
// instance.
std::string TInfEvento::DescricaoTipoEvento(TfscTpEvento tipo) const {
  const Descricao* d = descricaoDe(tipo);
  if (!d) return "Não Definido";
  return d->descricao ? d->descricao : d->desc;
}

bool TEventoNFe::GerarXML() {
  Gerador.ArquivoFormatoXML.clear();
  AbrirGrupoNFe(Gerador, "envEvento", Versao);
  Gerador.wCampo(tcInt, "HP03", "idLote", 1, 15, 1, idLote, "Numero do Lote");
  for (TInfEventoCollectionItem& item : Evento) gerarEvento(item);
  Gerador.wGrupo("/envEvento");
  return Gerador.ListaDeAlertas.empty();
}

void TEventoNFe::gerarEvento(TInfEventoCollectionItem& item) {
  TInfEvento& ev = item.InfEvento;
  // The id goes into the opening tag of infEvento, so it has to be computed first. It is stored in
  // the event and replaces any id set or loaded before.
  ev.id = IdDoEvento(ev.TipoEvento(), ev.chNFe, ev.nSeqEvento);

  AbrirGrupoNFe(Gerador, "evento", Versao);
  Gerador.wGrupo("infEvento Id=\"" + ev.id + "\"");
  // A complete id has 54 characters: the letters ID, six digits of event type, 44 of access key
  // and two of sequence number (2 + 6 + 44 + 2).
  if (ev.id.size() < 54) Gerador.wAlerta("HP07", "ID", "", "ID de Evento inválido");

  Gerador.wCampo(tcInt, "HP08", "cOrgao", 1, 2, 1, ev.cOrgao());
  EscreverAmbiente(Gerador, "HP09", ev.tpAmb);
  EscreverCNPJouCPF(Gerador, "HP10", "HP11", ev.CNPJ);
  Gerador.wCampo(tcStr, "HP12", "chNFe", 44, 44, 1, ev.chNFe, "Chave do DFe");
  if (!ChaveAcessoValida(ev.chNFe)) Gerador.wAlerta("HP12", "chNFe", "Chave do DFe", "Chave de NFe inválida");
  Gerador.wCampo(tcStr, "HP13", "dhEvento", 1, 50, 1, DataHoraDoEvento(ev.dhEvento, ev.cOrgao()));
  Gerador.wCampo(tcInt, "HP14", "tpEvento", 6, 6, 1, ev.TipoEvento());
  Gerador.wCampo(tcInt, "HP15", "nSeqEvento", 1, 2, 1, ev.nSeqEvento);
  // The version of the whole batch is written here and in detEvento; the event's own versaoEvento
  // does not enter the XML.
  Gerador.wCampo(tcStr, "HP16", "verEvento", 1, 4, 1, Versao);
  Gerador.wGrupo("detEvento versao=\"" + Versao + "\"");
  Gerador.wCampo(tcStr, "HP19", "descEvento", 4, 60, 1, ev.DescEvento());
  gerarDetalhe(ev);
  Gerador.wGrupo("/detEvento");
  Gerador.wGrupo("/infEvento");

  // The signature stands beside infEvento inside evento, so it is written after that group closes.
  EscreverAssinatura(Gerador, item.signature);
  Gerador.wGrupo("/evento");
}

// Writes what follows descEvento for the event's type. Types without a case, such as
// teManifDestConfirmacao, add nothing and carry descEvento alone.
void TEventoNFe::gerarDetalhe(const TInfEvento& ev) {
  const TDetEvento& det = ev.detEvento;
  switch (ev.tpEvento) {
    case teCCe:
      Gerador.wCampo(tcStr, "HP20", "xCorrecao", 15, 1000, 1, det.xCorrecao);
      Gerador.wCampo(tcStr, "HP20a", "xCondUso", 1, 5000, 1, det.xCondUso());
      break;
    case teCancelamento:
      escreverProtocolo(Gerador, "HP20", det.nProt);
      Gerador.wCampo(tcStr, "HP21", "xJust", 15, 255, 1, det.xJust);
      break;
    // Of the four recipient statements, this is the one that carries a justification.
    case teManifDestOperNaoRealizada: Gerador.wCampo(tcStr, "HP21", "xJust", 15, 255, 1, det.xJust); break;
    case teEPECNFe:
      Gerador.wCampo(tcInt, "P20", "cOrgaoAutor", 1, 2, 1, det.cOrgaoAutor);
      Gerador.wCampo(tcStr, "P21", "tpAutor", 1, 1, 1, TipoAutorToStr(det.tpAutor));
      Gerador.wCampo(tcStr, "P22", "verAplic", 1, 20, 1, det.verAplic);
      Gerador.wCampo(tcStr, "P23", "dhEmi", 1, 50, 1, DataHoraDoEvento(det.dhEmi, det.cOrgaoAutor));
      Gerador.wCampo(tcStr, "P24", "tpNF", 1, 1, 1, TipoNFeToStr(det.tpNF));
      Gerador.wCampo(tcStr, "P25", "IE", 2, 14, 1, det.IE);
      gerarDestinatarioEPEC(ev);
      break;
    case tePedProrrog1:
    case tePedProrrog2:
      escreverProtocolo(Gerador, "P19", det.nProt);
      for (const TitemPedidoCollectionItem& item : det.itemPedido) {
        // The item number is an attribute, so it is built into the group's opening text. Each
        // requested item gets its own group, and an empty list writes none.
        Gerador.wGrupo("itemPedido numItem=\"" + std::to_string(item.numItem) + "\"");
        Gerador.wCampo(tcDe2, "P22", "qtdeItem", 1, 15, 1, item.qtdeItem, "***");
        Gerador.wGrupo("/itemPedido");
      }
      break;
    case teCanPedProrrog1:
    case teCanPedProrrog2:
      Gerador.wCampo(tcStr, "P19", "idPedidoCancelado", 54, 54, 1, det.idPedidoCancelado);
      escreverProtocolo(Gerador, "P20", det.nProt);
      break;
    default: break;
  }
}

// A model 55 document always names its recipient with the totals inside dest;
// an NFC-e may have no recipient and carries its totals outside it.
void TEventoNFe::gerarDestinatarioEPEC(const TInfEvento& ev) {
  const TDetEvento& det = ev.detEvento;
  // The model comes from the access key, so chNFe must already be set when this runs.
  const bool modelo55 = LerChaveAcesso(ev.chNFe).modelo == "55";
  auto identificar = [&] {
    Gerador.wCampo(tcStr, "P27", "UF", 2, 2, 1, det.dest.UF);
    // A foreign recipient is recognised by its id or by the UF "EX". With "EX" and no id, the
    // idEstrangeiro field is still the one written, not a CNPJ or CPF.
    if (!det.dest.idEstrangeiro.empty() || det.dest.UF == "EX")
      Gerador.wCampo(tcStr, "P30", "idEstrangeiro", 5, 20, 1, det.dest.idEstrangeiro);
    else
      EscreverCNPJouCPF(Gerador, "P28", "P29", det.dest.CNPJCPF);
  };
  if (modelo55) {
    Gerador.wGrupo("dest");
    identificar();
    if (!det.dest.IE.empty()) Gerador.wCampo(tcStr, "P31", "IE", 2, 14, 1, det.dest.IE);
    Gerador.wCampo(tcDe2, "P32", "vNF", 1, 15, 1, det.vNF, "Valor Total do DF-e");
    Gerador.wCampo(tcDe2, "P33", "vICMS", 1, 15, 1, det.vICMS, "Valor do ICMS");
    Gerador.wCampo(tcDe2, "P34", "vST", 1, 15, 1, det.vST, "Valor TOTAL Icms substituição Tributária");
    Gerador.wGrupo("/dest");
    // Returning here keeps the totals from being written a second time after dest.
    return;
  }
  // The group needs both a UF and some identification; a UF of SP with neither CNPJCPF nor
  // idEstrangeiro writes no dest, only the totals.
  if (!det.dest.UF.empty() && (!det.dest.CNPJCPF.empty() || !det.dest.idEstrangeiro.empty())) {
    Gerador.wGrupo("dest");
    identificar();
    Gerador.wGrupo("/dest");
  }
  Gerador.wCampo(tcDe2, "P32", "vNF", 1, 15, 1, det.vNF, "Valor Total do DF-e");
  Gerador.wCampo(tcDe2, "P33", "vICMS", 1, 15, 1, det.vICMS, "Valor do ICMS");
}

// The name depends on the type passed in, not on the types of the events held. Batch 7 with teCCe
// gives 7-cce.xml. EPEC and extension names start with the key of the first event, or with nothing
// when there are no events.
std::string TEventoNFe::ObterNomeArquivo(TfscTpEvento tipo) const {
  const std::string lote = std::to_string(idLote);
  const std::string chave = Evento.Count() > 0 ? Evento[0].InfEvento.chNFe : "";
  switch (tipo) {
    case teCCe: return lote + "-cce.xml";
    case teCancelamento: return lote + "-can-eve.xml";
    case teManifDestConfirmacao:
    case teManifDestCiencia:
    case teManifDestDesconhecimento:
    case teManifDestOperNaoRealizada: return lote + "-man-des.xml";
    case teEPECNFe: return chave + "-ped-epec.xml";
    case tePedProrrog1:
    case tePedProrrog2: return chave + "-ped-prorr.xml";
    case teCanPedProrrog1:
    case teCanPedProrrog2: return chave + "-can-prorr.xml";
    default: break;
  }
  // A new event type needs a case above, otherwise asking for its file name raises.
  throw EventoException("Obter nome do arquivo de Evento não Implementado!");
}

bool TEventoNFe::LerXML(const std::string& CaminhoArquivo) {
  return LerXMLFromString(CarregarTextoDeArquivo(CaminhoArquivo));
}

bool TEventoNFe::LerXMLFromString(const std::string& AXML) {
  // The text is read into a separate object first, so if the reading raises, Evento is left
  // unchanged.
  TRetEventoNFe lido;
  lido.Leitor.Arquivo = AXML;
  const bool ok = lido.LerXml();
  // The item is appended even when LerXml answers false, so a caller that tries again must allow
  // for the extra entry.
  TInfEventoCollectionItem& item = Evento.Add();
  item.InfEvento = lido.InfEvento;
  item.signature.Assign(lido.signature);
  // One event takes one result: further retEvento entries are ignored, and without any the item
  // keeps its default result.
  if (lido.retEvento.Count() > 0) item.RetInfEvento = lido.retEvento[0].RetInfEvento;
  return ok;
}

bool TEventoNFe::LerFromIni(const std::string& AIniString, bool CCe) {
  IniFile ini;
  ini.setText(AIniString);
  Evento.Clear();
  // The batch number is taken from section EVENTO, with section CCE as the fallback and 0 when
  // neither has it.
  idLote = static_cast<int>(ini.readInteger("EVENTO", "idLote", ini.readInteger("CCE", "idLote", 0)));
  for (int n = 1; n <= 999; ++n) {
    char nome[24];
    // At least three digits are written, so 1 gives EVENTO001 and 999 gives EVENTO999, nine
    // characters that fit the buffer with room to spare.
    std::snprintf(nome, sizeof nome, "EVENTO%.3d", n);
    const std::string secao = nome;
    const std::string chave = ini.readString(secao, "chNFe", "FIM");
    // A missing chNFe answers FIM, and that or an empty key ends the reading. Sections must
    // therefore be numbered without gaps: with EVENTO001 and EVENTO003 but no EVENTO002, one event
    // is loaded.
    if (chave == "FIM" || chave.empty()) break;

    TInfEvento& ev = Evento.Add().InfEvento;
    bool ok = false;
    ev.chNFe = chave;
    ev.SetcOrgao(static_cast<int>(ini.readInteger(secao, "cOrgao", 0)));
    ev.CNPJ = ini.readString(secao, "CNPJ");
    TDateTime data = 0;
    // data is used again for dhEmi, so it is copied only after a successful conversion; a text
    // that is not a date leaves the event's own default.
    if (TryStrToDateTime(ini.readString(secao, "dhEvento"), data)) ev.dhEvento = data;
    // CCe forces every section to be a correction letter, whatever its tpEvento says.
    ev.tpEvento = CCe ? teCCe : StrToTpEvento(ok, ini.readString(secao, "tpEvento"));
    ev.nSeqEvento = static_cast<int>(ini.readInteger(secao, "nSeqEvento", 1));
    ev.versaoEvento = ini.readString(secao, "versaoEvento", "1.00");
    TDetEvento& det = ev.detEvento;
    if (ev.tpEvento == teEPECNFe || ev.tpEvento == teEPEC) {
      det.cOrgaoAutor = static_cast<int>(ini.readInteger(secao, "cOrgaoAutor", 0));
      det.tpAutor = StrToTipoAutor(ok, ini.readString(secao, "tpAutor", "1"));
      det.verAplic = ini.readString(secao, "verAplic", "1.0");
      if (TryStrToDateTime(ini.readString(secao, "dhEmi"), data)) det.dhEmi = data;
      det.tpNF = StrToTipoNFe(ok, ini.readString(secao, "tpNF", "1"));
      det.IE = ini.readString(secao, "IE");
      det.vNF = Currency(ini.readFloat(secao, "vNF", 0));
      det.vICMS = Currency(ini.readFloat(secao, "vICMS", 0));
      det.vST = Currency(ini.readFloat(secao, "vST", 0));
      // The recipient comes from the single section DEST, so all EPEC events in the text share it.
      det.dest.UF = ini.readString("DEST", "DestUF");
      det.dest.CNPJCPF = ini.readString("DEST", "DestCNPJCPF");
      det.dest.IE = ini.readString("DEST", "DestIE");
    } else {
      det.xCorrecao = ini.readString(secao, "xCorrecao");
      // Going through the setter gives an event without its own xCondUso the standard condition
      // text.
      det.SetxCondUso(ini.readString(secao, "xCondUso"));
      det.nProt = ini.readString(secao, "nProt");
      det.xJust = ini.readString(secao, "xJust");
    }
  }
  // The result is true even when no event was found, so callers that need one must check
  // Evento.Count().
  return true;
}

}  // namespace talvora::fiscal
