/*
 * Turns a row of the printer table into a ready component and drives it for framed reports, the
 * test page, the drawer, order tickets and pictures. The class methods first load the
 * configuration, which creates the component and keeps the row's feed, then name the job, then
 * print. That order is needed because imprimirMoldurado uses the component without testing that
 * there is one. The only state shared between objects is the component factory, one for the
 * process.
 */
#include "sales/servidor_impressao.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/datetime.h"
#include "registry/controller_brivel.h"
#include "registry/model_caixa.h"
#include "registry/model_empresa.h"

namespace talvora::sales {
namespace {

TControllerServidorImpressao::TFabricaPosPrinter& fabricaPosPrinter() {
  static TControllerServidorImpressao::TFabricaPosPrinter f;
  return f;
}

std::unique_ptr<escpos::TOrvaPosPrinter> novaPosPrinter() {
  if (fabricaPosPrinter()) return fabricaPosPrinter()();
  return std::make_unique<escpos::TOrvaPosPrinter>();
}

}  // namespace

// The language number is checked against both ends of the known range before it is cast to the
// enumeration. A number outside it throws, and no half-configured component reaches the caller.
std::unique_ptr<escpos::TOrvaPosPrinter> posPrinterDoTrabalho(const app::TModelImpressoras& d) {
  auto p = novaPosPrinter();
  if (d.IMP_LINGUAGEM < static_cast<int>(escpos::ppTexto) || d.IMP_LINGUAGEM > static_cast<int>(escpos::ppEscDiebold))
    throw escpos::EOrvaDeviceException("Linguagem de impressora desconhecida: " + std::to_string(d.IMP_LINGUAGEM));
  p->setModelo(static_cast<escpos::TOrvaPosPrinterModelo>(d.IMP_LINGUAGEM));
  p->setPorta(d.IMP_PORTA);
  p->LinhasBuffer = 0;
  p->EspacoEntreLinhas = 0;
  p->ColunasFonteNormal = d.IMP_COLUNAS;
  // Only the value 1 turns the cutter on; whatever else the row holds leaves it off.
  p->CortaPapel = d.IMP_CORTAPAPEL == 1;
  p->ControlePorta = true;
  // The lines built for this component carry tags such as </ce> and <n>, which must be translated
  // into printer commands and not printed as text.
  p->setTraduzirTags(true);
  p->setIgnorarTags(false);
  // This code page has the accented letters of Portuguese, which the headers and receipts use.
  p->PaginaDeCodigo = escpos::TOrvaPosPaginaCodigo::pc850;
  return p;
}

namespace {

// Each line ends with CR LF; the component takes the UTF-8 text to the code page.
std::string texto(const std::vector<std::string>& linhas) {
  std::string t;
  for (const auto& l : linhas) t += l + "\r\n";
  return t;
}

}  // namespace

TControllerServidorImpressao::TControllerServidorImpressao() = default;
TControllerServidorImpressao::~TControllerServidorImpressao() = default;

void TControllerServidorImpressao::setFabricaPosPrinter(TFabricaPosPrinter fabrica) {
  fabricaPosPrinter() = std::move(fabrica);
}

void TControllerServidorImpressao::carregaConfiguracoes(const app::TModelImpressoras& ADados) {
  // The old component is destroyed here, so a pointer obtained earlier from getPosPrinter must not
  // be used after this call.
  OrvaPosPrinter1 = posPrinterDoTrabalho(ADados);
  FEspaco = ADados.IMP_ESPACO;
}

void TControllerServidorImpressao::imprimirMoldurado(const std::vector<std::string>& linhas, int espaco) {
  // The company is read at every printout, so a change shows on the next one.
  const app::TModelEmpresa empresa;
  std::vector<std::string> todas{
      "</fa></ce><e><n><s><c>" + empresa.FANTASIA + "</c></s></n></e>",
      "</fb></ce>Endereço: " + empresa.LOGRADOURO + "," + empresa.NUMERO + "," + empresa.BAIRRO + " " +
          empresa.CIDADE + "/" + empresa.UF,
      "</fb>Data/Hora: " + FormatDateTime("dd/mm/yyy hh:mm:ss", Now()),
      "</fn></linha_simples>",
  };
  todas.insert(todas.end(), linhas.begin(), linhas.end());
  todas.push_back("</fn></ce></linha_simples>");
  // Text, feed, cut and drawer pulse go as one: no other station's ticket
  // lands between them, and the printer is waited for once.
  OrvaPosPrinter1->IniciarTrabalho();
  // If a step fails, what the job gathered is dropped and the same error goes on to the caller.
  // ConcluirTrabalho is reached only when all four steps went through.
  try {
    OrvaPosPrinter1->Imprimir(texto(todas), false, true, true, 1);
    OrvaPosPrinter1->PularLinhas(espaco);
    OrvaPosPrinter1->CortarPapel(false);
    OrvaPosPrinter1->AbrirGaveta(1);
  } catch (...) {
    OrvaPosPrinter1->DescartarTrabalho();
    throw;
  }
  OrvaPosPrinter1->ConcluirTrabalho();
}

bool TControllerServidorImpressao::imprimirRelatorio(const std::vector<std::string>& ADados,
                                                    const std::string& documento) {
  auto& brivel = app::TControllerBrivel::GetInstance();
  // Leaves before a component is created, so a station without a printer gets no error.
  if (!brivel.hasImpressora()) return false;
  carregaConfiguracoes(app::TModelImpressoras(brivel.getCodigoImpressora()));
  // The name must be set after the configuration is loaded: loading replaces the component, and a
  // name given before would go with the old one.
  OrvaPosPrinter1->Device().setNomeDocumento(documento);
  imprimirMoldurado(ADados, FEspaco);
  return false;
}

bool TControllerServidorImpressao::testeImpressao(const app::TModelImpressoras& ADados, const std::string& AMsg) {
  carregaConfiguracoes(ADados);
  OrvaPosPrinter1->Device().setNomeDocumento("Teste de impressão - " + AMsg);
  std::vector<std::string> linhas{"</zera>", "</linha_dupla>", "</fn></ce>TESTE DE IMPRESSAO",
                                  "<n>Impressora : " + AMsg + "</N>", "</fb><e><n>TESTE OK</n></e>"};
  // These feeds and the cut are tags inside the text, so they depend on the tag translation that
  // posPrinterDoTrabalho turns on.
  for (int i = 0; i < 6; ++i) linhas.push_back("</pular_linhas>");
  linhas.push_back("</corte_total>");
  imprimirMoldurado(linhas, FEspaco);
  return false;
}

void TControllerServidorImpressao::abrirGaveta(const app::TModelImpressoras& ADados) {
  carregaConfiguracoes(ADados);
  OrvaPosPrinter1->Device().setNomeDocumento("Abertura da gaveta");
  OrvaPosPrinter1->AbrirGaveta(1);
}

void imprimirTextoDireto(escpos::TOrvaPosPrinter& posPrinter, const std::vector<std::string>& linhas, int copias,
                         const std::string& documento) {
  // With no copies asked for, the component is left untouched, its job name included.
  if (copias <= 0) return;
  posPrinter.Device().setNomeDocumento(documento);
  posPrinter.Imprimir(texto(linhas), false, true, true, copias);
}

// The plain-text language is the lowest one accepted, hence the strict comparison. The upper end
// is the one posPrinterDoTrabalho checks, so a printer that passes here is not refused there for
// its language.
bool imprimeImagens(const app::TModelImpressoras& impressora) {
  return impressora.IMP_LINGUAGEM > static_cast<int>(escpos::ppTexto) &&
         impressora.IMP_LINGUAGEM <= static_cast<int>(escpos::ppEscDiebold);
}

// A column count of zero or less counts as not filled in and gives the wide roll: 32 gives 58,
// while 33 and 0 give 80.
int larguraDoPapelMm(const app::TModelImpressoras& impressora) {
  return impressora.IMP_COLUNAS > 0 && impressora.IMP_COLUNAS <= 32 ? 58 : 80;
}

// Scales the width known at 203 dpi and rounds it to the nearest multiple of 8. On the 80 mm roll,
// 203 dpi gives 576; 300 dpi gives about 851.2 dots, or 106.4 bytes, hence 106 bytes and 848 dots.
// The lower limit of 8 keeps the width from reaching zero, even for a dpi of 0.
int pontosNaLargura(const app::TModelImpressoras& impressora, int dpi) {
  const int a203 = larguraDoPapelMm(impressora) == 58 ? 384 : 576;
  // Whole bytes of dots: a raster row is sent in bytes.
  return std::max(8, static_cast<int>(std::lround(a203 * static_cast<double>(dpi) / 203 / 8)) * 8);
}

void imprimirImagem(const app::TModelImpressoras& impressora, const TImagemMonocromatica& imagem,
                    const std::string& documento) {
  auto p = posPrinterDoTrabalho(impressora);
  p->Device().setNomeDocumento(documento);
  // A negative feed in the row counts as none.
  p->LinhasEntreCupons = std::max(0, impressora.IMP_ESPACO);
  p->ImprimirImagem(imagem);
}

}  // namespace talvora::sales
