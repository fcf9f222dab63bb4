// The receipt printers' common base as the fiscal component sees it: the nine
// print operations it calls, the layout kind a new document takes, the PDF folder
// and the two-way link to the component. The NFC-e and NF-e printers derive from it.
#pragma once

#include <string>

#include "fiscal/document/conversao.h"

namespace talvora::fiscal {

class TNFe;
class TOrvaDFe;
class TOrvaNFe;

class TOrvaNFeDANFEClass {
 public:
  TOrvaNFeDANFEClass() = default;
  // Unlinks the component, so it never calls a printer that is gone.
  virtual ~TOrvaNFeDANFEClass();
  TOrvaNFeDANFEClass(const TOrvaNFeDANFEClass&) = delete;
  TOrvaNFeDANFEClass& operator=(const TOrvaNFeDANFEClass&) = delete;

  // The concrete printer's name, as the base's "not implemented" errors show it.
  virtual std::string ClassName() const { return "TOrvaNFeDANFEClass"; }

  TOrvaNFe* OrvaNFe() const { return FOrvaNFe; }
  // Links both ways; anything but an NF-e component raises and keeps the old link.
  void SetOrvaNFe(TOrvaDFe* AValue);

  // Trimmed, with a final separator; the executable's folder + "pdf" when empty.
  virtual std::string PathPDF() const;
  void SetPathPDF(const std::string& AValue);

  TfscTipoImpressao TipoDANFE = tiSemGeracao;

  // Each prints the given document, or without one the documents the printer
  // chooses from the linked component's list. The base raises for every one.
  virtual void ImprimirDANFE(const TNFe* NFE = nullptr);
  virtual void ImprimirDANFECancelado(const TNFe* NFE = nullptr);
  virtual void ImprimirDANFEResumido(const TNFe* NFE = nullptr);
  virtual void ImprimirDANFEPDF(const TNFe* NFE = nullptr);
  virtual void ImprimirDANFEResumidoPDF(const TNFe* NFE = nullptr);
  virtual void ImprimirEVENTO(const TNFe* NFE = nullptr);
  virtual void ImprimirEVENTOPDF(const TNFe* NFE = nullptr);
  virtual void ImprimirINUTILIZACAO(const TNFe* NFE = nullptr);
  virtual void ImprimirINUTILIZACAOPDF(const TNFe* NFE = nullptr);

 private:
  friend class TOrvaNFe;
  [[noreturn]] void naoImplementado(const std::string& operacao) const;

  TOrvaNFe* FOrvaNFe = nullptr;
  std::string FPathPDF;
};

}  // namespace talvora::fiscal
