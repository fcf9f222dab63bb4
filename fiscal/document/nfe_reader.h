// The NF-e/NFC-e document reader: fills a document tree from the XML text of a
// document, bare (NFe) or processed (nfeProc), group by group and by layout
// version. It reads what it finds and leaves what is missing as it was; only a
// document without the Id or versao attribute of infNFe is refused.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "fiscal/document/leitor.h"
#include "fiscal/document/nfe.h"
#include "platform/currency.h"
#include "platform/datetime.h"

namespace talvora::fiscal {

class TNFeR {
 public:
  // The tree stays with its owner and must outlive the reader.
  explicit TNFeR(TNFe& AOwner);
  TNFeR(const TNFeR&) = delete;
  TNFeR& operator=(const TNFeR&) = delete;

  // The caller puts the document text into Leitor.Arquivo before LerXml.
  TLeitor Leitor;
  TNFe& NFe;

  // Fills the tree from Leitor.Arquivo and returns true. Raises EOrvaDFeException
  // "Não encontrei o atributo: Id" or "...: versao" before touching the tree; a
  // malformed date or item number raises EConvertError with the tree partly read.
  bool LerXml();
  // Fills the tree as LerXml would with `documento` in Leitor.Arquivo, reading
  // it where it stands (a document may be many megabytes); Arquivo is left as
  // it was. `documento` must not change meanwhile.
  bool LerXml(std::string_view documento);
  // Fills the tree as LerXml would from Leitor.Arquivo holding keepWindows1252
  // of `texto`, reading `texto` where it stands when it is so already (a
  // document may be many megabytes); Arquivo is left as it was. `texto` must
  // not change meanwhile.
  bool LerXmlDoTexto(std::string_view texto);

 private:
  // Leaf reads of the current group, by the field types of the reader.
  std::string lerTexto(const std::string& tag);
  std::string lerDigitos(const std::string& tag);
  int lerInteiro(const std::string& tag);
  Currency lerValor(const std::string& tag);
  double lerReal(const std::string& tag);
  TDateTime lerData(const std::string& tag);
  TDateTime lerDataHora(const std::string& tag);
  TDateTime lerHora(const std::string& tag);
  template <class E>
  E lerCodigo(E (*conversor)(bool&, std::string_view), const std::string& tag) {
    bool ok = false;
    return conversor(ok, lerTexto(tag));
  }
  // A code read as a number first, so that leading zeros and stray characters
  // do not keep it from converting.
  template <class E>
  E lerCodigoNumerico(E (*conversor)(bool&, std::string_view), const std::string& tag) {
    bool ok = false;
    return conversor(ok, std::to_string(lerInteiro(tag)));
  }

  // Calls `ler` for each group `tag` of level nivel-1, in order, with the group
  // cut into level nivel; `ler` cuts its sub-groups below that level. Grupo is
  // left empty.
  void paraCada(int nivel, const std::string& tag, const std::function<void()>& ler);
  // Clears `colecao` and adds one item to it for each group `tag`, handing the
  // item to `ler` while its group is the current one.
  template <class Colecao, class Ler>
  void lerCada(int nivel, const std::string& tag, Colecao& colecao, Ler ler) {
    colecao.Clear();
    paraCada(nivel, tag, [&] { ler(colecao.Add()); });
  }

  bool versao3() const { return NFe.infNFe.Versao() >= 3; }
  bool versao4() const { return NFe.infNFe.Versao() >= 4; }

  void LerIde();
  void LerNFref();
  void LerEmit();
  void LerAvulsa();
  void LerDest();
  // The street part that addresses and pick-up and delivery places share.
  template <class Local>
  void LerLogradouro(Local& local);
  template <class Ender>
  void LerEndereco(Ender& ender);
  void LerLocal(const std::string& grupo, TLocal& local);
  void LerAutXML();

  // The document, fixed as the reader's text; the groups from the items on
  // are read from it as Windows-1252 keeps it, made into `convertido` unless
  // `em1252` says it is so already.
  void lerDocumento(std::string_view documento, bool em1252, std::string& convertido);
  void lerItensEFechamento(std::string_view texto1252);

  // Items (nfe_reader_itens.cpp).
  void LerItens(std::string_view texto1252);
  void LerItem(std::string_view item);
  void LerProd(TProd& prod);
  void LerDI(TProd& prod);
  void LerDetExport(TProd& prod);
  void LerVeicProd(TveicProd& veic);
  void LerComb(TComb& comb);
  void LerImposto(TDetCollectionItem& det);
  void LerICMS(TICMS& icms);
  void LerIPI(TIPI& ipi);
  void LerISSQN(TISSQN& iss);

  // The groups after the items (nfe_reader_fechamento.cpp).
  void LerTotal();
  void LerTransp();
  template <class Veiculo>
  void LerVeiculo(Veiculo& veiculo);
  void LerCobr();
  void LerPag();
  void LerInfAdic();
  void LerExporta();
  void LerCompra();
  void LerCana();
  void LerSignature();
  void LerInfNFeSupl();
  void LerProtNFe();

  // The quote of the document's attributes, as its version attribute shows it.
  char aspas_ = '"';
};

}  // namespace talvora::fiscal
