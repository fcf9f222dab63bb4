// TOrvaPosPrinter: prints tagged text on a thermal printer. It converts the
// text to the printer's code page, replaces each tag by the bytes of the chosen
// family and sends the result through its device; it also feeds, cuts, pulses
// the drawer, reads status and identification, and keeps an optional log.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "escpos/command_set.h"
#include "escpos/device.h"
#include "escpos/pos_types.h"
#include "escpos/tag_processor.h"

namespace talvora::escpos {

// Lines waiting to be printed; every change is reported to the owner.
class TOrvaLinhasBuffer {
 public:
  void Add(const std::string& linha);
  void AddStrings(const std::vector<std::string>& linhas);
  void Clear();
  size_t Count() const { return FLinhas.size(); }
  const std::vector<std::string>& Linhas() const { return FLinhas; }
  std::function<void()> OnChange;

 private:
  std::vector<std::string> FLinhas;
};

class TOrvaPosPrinter {
 public:
  // `tratado` true: the callback took care of the line or the bytes.
  using GravarLogFn = std::function<void(const std::string& linha, bool& tratado)>;
  using EnviarStringFn = std::function<void(const std::string& bytes, bool& tratado)>;

  // Without a spooler the device uses the system's (CUPS).
  explicit TOrvaPosPrinter(std::shared_ptr<IRawSpooler> spooler = nullptr);
  ~TOrvaPosPrinter();
  TOrvaPosPrinter(const TOrvaPosPrinter&) = delete;
  TOrvaPosPrinter& operator=(const TOrvaPosPrinter&) = delete;

  TOrvaPosPrinterModelo Modelo() const { return FModelo; }
  void setModelo(TOrvaPosPrinterModelo valor);
  const std::string& Porta() const { return FDevice.Porta(); }
  // Another port may be another printer: its status is asked again.
  void setPorta(const std::string& valor) {
    FDevice.setPorta(valor);
    FStatus = TRespostaStatus::NaoPerguntado;
  }
  TOrvaDevice& Device() { return FDevice; }
  TOrvaPosPrinterClass& Comandos() { return *FPosPrinterClass; }

  TOrvaPosPaginaCodigo PaginaDeCodigo = pc850;
  int ColunasFonteNormal = 48;
  unsigned char EspacoEntreLinhas = 0;
  int LinhasEntreCupons = 0;
  bool CortaPapel = true;
  bool TraduzirTags() const { return FTagProcessor.TraduzirTags; }
  void setTraduzirTags(bool v) { FTagProcessor.TraduzirTags = v; }
  bool IgnorarTags() const { return FTagProcessor.IgnorarTags; }
  void setIgnorarTags(bool v) { FTagProcessor.IgnorarTags = v; }
  int LinhasBuffer = 0;
  bool ControlePorta = false;
  bool VerificarImpressora = false;
  std::string ArqLOG;
  GravarLogFn OnGravarLog;
  EnviarStringFn OnEnviarStringDevice;

  TOrvaConfigBarras ConfigBarras;
  TOrvaConfigQRCode ConfigQRCode;
  TOrvaConfigLogo ConfigLogo;
  TOrvaConfigGaveta ConfigGaveta;
  TOrvaConfigModoPagina ConfigModoPagina;

  bool Ativo() const { return FDevice.Ativo(); }
  // Opens or closes the port alone; Ativar and Desativar also log and configure.
  void setAtivo(bool v) { FDevice.setAtivo(v); }
  TOrvaLinhasBuffer& Buffer() { return FBuffer; }
  int Colunas() const;
  int ColunasFonteCondensada() const;
  int ColunasFonteExpandida() const;
  const TOrvaPosFonte& FonteStatus() const { return FFonteStatus; }
  TOrvaPosTipoAlinhamento Alinhamento() const { return FAlinhamento; }
  bool Inicializada() const { return FInicializada; }
  bool ModoPagina() const { return FModoPagina; }
  const std::vector<std::string>& TagsNaoSuportadas() const { return FPosPrinterClass->TagsNaoSuportadas; }

  void Ativar();
  void Desativar();
  // Between these, every send (text, feeds, cut, drawer) is kept and goes
  // out at the end as one: one connection, one spooler job, one wait. The
  // pauses after a cut or a drawer pulse are left out, nothing coming after
  // them within the job. Descartar drops what was kept (after a failure).
  void IniciarTrabalho();
  void ConcluirTrabalho();
  void DescartarTrabalho();
  bool EmTrabalho() const { return FTrabalho.has_value(); }
  void Imprimir(const std::string& AString = "", bool PulaLinha = false, bool DecodificarTags = true,
                bool CodificarPagina = true, int Copias = 1);
  void ImprimirLinha(const std::string& AString);
  void ImprimirCmd(const std::string& AString);
  void PularLinhas(int NumLinhas = 0);
  void CortarPapel(bool Parcial = false);
  // A picture (a receipt drawn as a page) as raster bit images, then the
  // coupon's end (LinhasEntreCupons fed, cut when CortaPapel): one send, so
  // one connection or spooler job carries it whole. Raises as Imprimir, and
  // EPosPrinterException for the plain-text family, which has no pictures.
  void ImprimirImagem(const TImagemMonocromatica& AImagem);
  void AbrirGaveta(int NumGaveta = 1);
  void Zerar();
  void Inicializar();
  void Reset();
  TOrvaPosPrinterStatus LerStatusImpressora(int Tentativas = 1);
  std::string LerInfoImpressora();
  std::string TxRx(const std::string& ACmd, unsigned char BytesToRead = 1, int ATimeOut = 500,
                   bool WaitForTerminator = false);
  void RetornarTags(std::vector<std::string>& AStringList, bool IncluiAjuda = true) const;
  void ImprimirTags();
  void GravarLog(const std::string& AString, bool Traduz = false, bool AdicionaTempo = true);

  // The text as it leaves for the printer: taken to the code page of
  // PaginaDeCodigo (UTF-8 in, printer bytes out).
  std::string CodificarPaginaDeCodigo(const std::string& ATexto) const;

 private:
  // `Impressao`: the send prints (a ticket, a picture, a job), and the port
  // closing after it asks the status of a printer that answers it.
  void EnviarStringDevice(std::string AString, bool Impressao = false);
  void ConfirmarRecebimento(bool Impressao);
  // The family answers a status request; the port can carry the answer.
  bool RespondeStatus() const;
  bool PortaRespondeStatus() const;
  std::string TraduzirTag(const std::string& ATag);
  std::string TraduzirTagBloco(const std::string& ATag, const std::string& ConteudoBloco);
  std::string TraduzirTagBlocoPadrao(const std::string& ATag, const std::string& ConteudoBloco);
  std::string MudarFonte(TOrvaPosTipoFonte tipo, bool ligar);
  void LimparFonte();
  void BufferMudou();
  void GravarMoldura(const char* titulo);
  std::unique_ptr<TOrvaPosPrinterClass> CriarComandos(TOrvaPosPrinterModelo m);

  TOrvaDevice FDevice;
  TOrvaTagProcessor FTagProcessor;
  TOrvaLinhasBuffer FBuffer;
  std::unique_ptr<TOrvaPosPrinterClass> FPosPrinterClass;
  TOrvaPosPrinterModelo FModelo = ppTexto;
  TOrvaPosFonte FFonteStatus{ftNormal};
  TOrvaPosTipoAlinhamento FAlinhamento = alEsquerda;
  bool FInicializada = false;
  bool FModoPagina = false;
  std::optional<std::string> FTrabalho;
  // What the status request after a printed send got so far.
  enum class TRespostaStatus { NaoPerguntado, Respondeu, NuncaRespondeu };
  TRespostaStatus FStatus = TRespostaStatus::NaoPerguntado;
};

// Fills the tag table in the order the tag language lists it.
void PreencherTabelaDeTags(TOrvaTagProcessor& processador);

}  // namespace talvora::escpos
