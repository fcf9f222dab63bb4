// The one place where the point of sale meets the thermal-printer driver: it
// sets a printer component up from a row of the printer table, frames a
// printout's tagged lines with the company header and a footer, prints, feeds,
// cuts and pulses the cash drawer, all as one send (one connection or one
// spooler job). Created by the caller for one job. It
// catches nothing: a failed printout reaches the caller as the device's error,
// and the steps after the failing one are not done.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "escpos/pos_printer.h"
#include "platform/imagem_monocromatica.h"

namespace talvora::app {
class TModelImpressoras;
}

namespace talvora::sales {

class TControllerServidorImpressao {
 public:
  TControllerServidorImpressao();
  ~TControllerServidorImpressao();
  TControllerServidorImpressao(const TControllerServidorImpressao&) = delete;
  TControllerServidorImpressao& operator=(const TControllerServidorImpressao&) = delete;

  // Replaces the component by a fresh one set up from the row, so every job
  // starts from the component's initial settings.
  void carregaConfiguracoes(const app::TModelImpressoras& ADados);
  // The lines, framed, on this station's printer; nothing when it has none.
  // A spooler job carries the name `documento` (the document and its table
  // or sale, as a person reads it in the queue).
  bool imprimirRelatorio(const std::vector<std::string>& ADados, const std::string& documento);
  // The test page on the given printer, whatever printer the station has.
  bool testeImpressao(const app::TModelImpressoras& ADados, const std::string& AMsg);
  void abrirGaveta(const app::TModelImpressoras& ADados);
  // Null until a configuration created one.
  escpos::TOrvaPosPrinter* getPosPrinter() const { return OrvaPosPrinter1.get(); }

  // Creates the component of each job; tests give it a spooler and a clock
  // of their own. An empty factory brings back the plain component.
  using TFabricaPosPrinter = std::function<std::unique_ptr<escpos::TOrvaPosPrinter>()>;
  static void setFabricaPosPrinter(TFabricaPosPrinter fabrica);

 private:
  void imprimirMoldurado(const std::vector<std::string>& linhas, int espaco);

  std::unique_ptr<escpos::TOrvaPosPrinter> OrvaPosPrinter1;
  int FEspaco = 0;
};

// The component of one job on the printer of the row, set up as every
// job's. A job of several sends (the copies of an order ticket) goes
// through one: what it learnt of the printer at the first (that it never
// answers its status) spares the wait at the next.
std::unique_ptr<escpos::TOrvaPosPrinter> posPrinterDoTrabalho(const app::TModelImpressoras& impressora);
// Prints the text of an order ticket as it stands (no header, footer, cut or
// drawer), `copias` times, through the job's component; a spooler job
// carries the name `documento`.
void imprimirTextoDireto(escpos::TOrvaPosPrinter& posPrinter, const std::vector<std::string>& linhas, int copias,
                         const std::string& documento);

// A printer of an ESC/POS language prints a picture (the DANFCE) through this
// driver, whatever its port (network, serial, USB, a raw queue): no printer
// driver is needed. The plain-text one has no pictures.
bool imprimeImagens(const app::TModelImpressoras& impressora);
// The dots across the printable width of the printer's roll at `dpi`: 80 mm
// paper prints 72 mm (576 dots at 203 dpi), 58 mm paper 48 mm (384). A
// printer of up to 32 columns has the 58 mm roll.
int larguraDoPapelMm(const app::TModelImpressoras& impressora);
int pontosNaLargura(const app::TModelImpressoras& impressora, int dpi);
// The picture on the printer of the row, then fed (`IMP_ESPACO` lines) and
// cut (`IMP_CORTAPAPEL`) as a coupon ends, in one job named `documento`.
void imprimirImagem(const app::TModelImpressoras& impressora, const TImagemMonocromatica& imagem,
                    const std::string& documento);

}  // namespace talvora::sales
