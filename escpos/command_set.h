// Command sets: the bytes of one printer family for what the POS printer asks
// (fonts, alignment, barcodes, QR codes, logo, drawer, page mode, status and
// identification queries). TOrvaPosPrinterClass is the plain-text family and
// the base of the others.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "escpos/pos_types.h"
#include "platform/imagem_monocromatica.h"

namespace talvora::escpos {

class TOrvaPosPrinter;

struct TOrvaPosComandos {
  std::string Zera;
  std::string PuloDeLinha;
  std::string EspacoEntreLinhasPadrao;
  std::string EspacoEntreLinhas;
  std::string FonteNormal;
  std::string FonteA;
  std::string FonteB;
  std::string LigaNegrito;
  std::string DesligaNegrito;
  std::string LigaExpandido;
  std::string DesligaExpandido;
  std::string LigaAlturaDupla;
  std::string DesligaAlturaDupla;
  std::string LigaSublinhado;
  std::string DesligaSublinhado;
  std::string LigaItalico;
  std::string DesligaItalico;
  std::string LigaCondensado;
  std::string DesligaCondensado;
  std::string LigaInvertido;
  std::string DesligaInvertido;
  std::string AlinhadoEsquerda;
  std::string AlinhadoCentro;
  std::string AlinhadoDireita;
  std::string CorteTotal;
  std::string CorteParcial;
  std::string Beep;
  std::string LigaModoPagina;
  std::string DesligaModoPagina;
  std::string ImprimePagina;
};

struct TOrvaPosRazaoColunaFonte {
  double Condensada = 0.75;
  double Expandida = 2;
};

class TOrvaPosPrinterClass {
 public:
  explicit TOrvaPosPrinterClass(TOrvaPosPrinter& AOwner);
  virtual ~TOrvaPosPrinterClass() = default;
  TOrvaPosPrinterClass(const TOrvaPosPrinterClass&) = delete;
  TOrvaPosPrinterClass& operator=(const TOrvaPosPrinterClass&) = delete;

  TOrvaPosComandos Cmd;
  TOrvaPosRazaoColunaFonte RazaoColunaFonte;
  std::string ModeloStr = "Texto";
  std::vector<std::string> TagsNaoSuportadas;

  virtual std::string TraduzirTagBloco(const std::string& ATag, const std::string& ConteudoBloco);
  virtual std::string ComandoCodBarras(const std::string& ATag, const std::string& ACodigo);
  virtual std::string ComandoQrCode(const std::string& ACodigo);
  virtual std::string ComandoEspacoEntreLinhas(unsigned char Espacos);
  virtual std::string ComandoPaginaCodigo(TOrvaPosPaginaCodigo APagCodigo);
  virtual std::string ComandoLogo();
  virtual std::string ComandoGaveta(int NumGaveta = 1);
  virtual std::string ComandoInicializa();
  virtual std::string ComandoPuloLinhas(int NLinhas);
  virtual std::string ComandoFonte(TOrvaPosTipoFonte TipoFonte, bool Ligar);
  virtual std::string ComandoConfiguraModoPagina();
  virtual void Configurar();
  virtual void LerStatus(TOrvaPosPrinterStatus& AStatus);
  virtual std::string LerInfo();

 protected:
  TOrvaPosPrinter& FpOwner;
};

// Builds a byte string from byte values: B({0x1B, 0x40}).
std::string B(std::initializer_list<int> bytes);
// A picture as ESC/POS raster bit images (GS v 0, normal density), in stripes
// of at most kLinhasPorFaixaRaster rows, so a receipt as long as any never
// exceeds the height one command may give nor the printer's receive buffer.
constexpr int kLinhasPorFaixaRaster = 256;
std::string ComandoImagemRaster(const TImagemMonocromatica& AImagem);
// Bit n of a status byte the printer answered.
inline bool bit(unsigned char b, int n) { return (b >> n) & 1; }

// The bits of one byte of a status answer that a family always sends alike:
// those of `mascara` are `valor`.
struct TBitsFixos {
  unsigned char mascara = 0, valor = 0;
};
// A status answer is the family's only when it came whole (`tamanho` bytes)
// and each byte has the family's fixed bits (`fixos`, from the first byte
// on): line noise, a clone or a printer of another family answers what no
// status of the family is, and reading it would tell a cover open or paper
// out that nobody saw. Raises for such an answer, which the families read as
// no answer (stErroLeitura).
void ConferirRespostaStatus(const std::string& resposta, size_t tamanho, std::initializer_list<TBitsFixos> fixos);
// A family's status read by `ler` into a copy of `AStatus`: when a query
// fails (a time-out, an answer that is no status of the family) AStatus
// gets stErroLeitura alone, nothing of the answers read before it.
void LerStatusOuErro(TOrvaPosPrinterStatus& AStatus, const std::function<void(TOrvaPosPrinterStatus&)>& ler);

// The Epson barcode command (GS w, GS h, GS H, GS k). With `PrefixoSubconjunto`
// code128 data gets its subset ("{A", "{B", "{C") in front and subset C is packed
// in digit pairs; without it the data goes as it came and every code128 tag is
// plain code128 (the families that choose the subset themselves).
std::string ComandoCodBarrasEpson(const TOrvaConfigBarras& cfg, const std::string& ATag, const std::string& ACodigo,
                                  bool PrefixoSubconjunto);

class TOrvaEscPosEpson : public TOrvaPosPrinterClass {
 public:
  explicit TOrvaEscPosEpson(TOrvaPosPrinter& AOwner);
  std::string ComandoCodBarras(const std::string& ATag, const std::string& ACodigo) override;
  std::string ComandoQrCode(const std::string& ACodigo) override;
  std::string ComandoPaginaCodigo(TOrvaPosPaginaCodigo APagCodigo) override;
  std::string ComandoLogo() override;
  std::string ComandoGaveta(int NumGaveta = 1) override;
  std::string ComandoFonte(TOrvaPosTipoFonte TipoFonte, bool Ligar) override;
  std::string ComandoConfiguraModoPagina() override;
  void LerStatus(TOrvaPosPrinterStatus& AStatus) override;
  std::string LerInfo() override;
};

class TOrvaEscDiebold : public TOrvaEscPosEpson {
 public:
  explicit TOrvaEscDiebold(TOrvaPosPrinter& AOwner);
  std::string ComandoCodBarras(const std::string& ATag, const std::string& ACodigo) override;
  std::string ComandoQrCode(const std::string& ACodigo) override;
  std::string ComandoLogo() override;
  std::string LerInfo() override;
};

class TOrvaEscBematech : public TOrvaPosPrinterClass {
 public:
  explicit TOrvaEscBematech(TOrvaPosPrinter& AOwner);
  std::string ComandoCodBarras(const std::string& ATag, const std::string& ACodigo) override;
  std::string ComandoQrCode(const std::string& ACodigo) override;
  std::string ComandoPaginaCodigo(TOrvaPosPaginaCodigo APagCodigo) override;
  std::string ComandoLogo() override;
  std::string ComandoGaveta(int NumGaveta = 1) override;
  std::string ComandoInicializa() override;
  void LerStatus(TOrvaPosPrinterStatus& AStatus) override;
  std::string LerInfo() override;
};

class TOrvaEscElgin : public TOrvaEscBematech {
 public:
  explicit TOrvaEscElgin(TOrvaPosPrinter& AOwner);
  std::string ComandoQrCode(const std::string& ACodigo) override;
  void LerStatus(TOrvaPosPrinterStatus& AStatus) override;
};

class TOrvaEscDaruma : public TOrvaPosPrinterClass {
 public:
  explicit TOrvaEscDaruma(TOrvaPosPrinter& AOwner);
  std::string ComandoCodBarras(const std::string& ATag, const std::string& ACodigo) override;
  std::string ComandoQrCode(const std::string& ACodigo) override;
  std::string ComandoLogo() override;
  std::string ComandoGaveta(int NumGaveta = 1) override;
  std::string ComandoInicializa() override;
  void Configurar() override;
  void LerStatus(TOrvaPosPrinterStatus& AStatus) override;
  std::string LerInfo() override;

 private:
  std::string ComandoConfiguracao(char condensado) const;
  bool FConfigurada = false;
};

class TOrvaEscEpsonP2 : public TOrvaPosPrinterClass {
 public:
  explicit TOrvaEscEpsonP2(TOrvaPosPrinter& AOwner);
};

}  // namespace talvora::escpos
