/*
 * Turns text with layout tags and single commands into the byte stream of one printer family,
 * sends it through the device and judges whether the printer took it. Text waits in a line buffer
 * until a print call joins it, converts its code page, evens out line ends, decodes the tags and
 * hands the result to EnviarStringDevice, the gate where an open job collects bytes instead of
 * sending them. Tag decoding calls back into the printer, which asks the current family object for
 * commands and updates font, alignment and page-mode state as it goes. FInicializada remembers
 * whether the printer still needs its start-up sequence. With ControlePorta on, the port opens for
 * a send, the receipt is confirmed and the port closes again; with it off, Ativar has to come
 * before printing.
 */
#include "escpos/pos_printer.h"

#include <cmath>

#include "platform/codepage.h"
#include "platform/datetime.h"
#include "platform/driver_log.h"
#include "platform/text.h"
#include "platform/text_fill.h"
#include "platform/unicode.h"

namespace talvora::escpos {

namespace {

const char* kCRLF = "\r\n";

std::string simNao(bool b) { return b ? "SIM" : "NAO"; }

// Booleans in tag content as the platform reads them: a number (0 false, any
// other true) or the words True and False in any case.
bool lerBooleano(const std::string& texto, bool& valor) {
  const std::string t = trim(texto);
  long long n = 0;
  if (tryStrToInt(t, n)) {
    valor = n != 0;
    return true;
  }
  // The comma operator stores the value and then yields true, so the word "false" still reports a
  // successful read. Text that is neither a number nor one of the two words leaves valor as it
  // was.
  if (equalsIgnoreCase(t, "true")) return valor = true, true;
  if (equalsIgnoreCase(t, "false")) return valor = false, true;
  return false;
}

// Text that is not a number leaves valor untouched, so a settings tag with bad content keeps the
// setting it had.
void lerInteiro(const std::string& texto, int& valor) {
  long long n = 0;
  if (tryStrToInt(texto, n)) valor = static_cast<int>(n);
}

std::string somente(std::string_view texto, bool (*aceita)(unsigned char)) {
  std::string out;
  for (char c : texto)
    if (aceita(static_cast<unsigned char>(c))) out += c;
  return out;
}

bool ehCode39(unsigned char c) {
  return c == ' ' || c == '$' || c == '%' || c == '*' || c == '+' || c == '-' || c == '.' || c == '/' ||
         (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z');
}
bool ehAscii(unsigned char c) { return c <= 127; }
bool ehCodabar(unsigned char c) {
  return c == '$' || c == '+' || c == '-' || c == '.' || c == '/' || c == ':' || (c >= '0' && c <= '9') ||
         (c >= 'A' && c <= 'D') || (c >= 'a' && c <= 'd');
}

// The match is exact and includes the angle brackets, so tags must arrive here in lower case.
bool ehTagCodBarras(const std::string& tag) {
  static const char* const kTags[] = {"<ean8>",    "<ean13>",  "<std>",      "<inter>",    "<code11>",
                                      "<code39>",  "<code93>", "<code128>",  "<upca>",     "<upce>",
                                      "<codabar>", "<msi>",    "<code128a>", "<code128b>", "<code128c>"};
  for (const char* t : kTags)
    if (tag == t) return true;
  return false;
}

// Barcode content as each symbology accepts it, cut to 255 bytes.
std::string prepararCodBarras(const std::string& tag, const std::string& conteudo) {
  // The fixed lengths of 11, 12 and 7 digits are one short of a full UPC-A, EAN-13 and EAN-8
  // symbol: the check digit is not part of them.
  std::string c;
  if (tag == "<upca>")
    c = CompletarAEsquerda(ApenasDigitos(conteudo), 11, '0');
  else if (tag == "<ean13>")
    c = CompletarAEsquerda(ApenasDigitos(conteudo), 12, '0');
  else if (tag == "<ean8>")
    c = CompletarAEsquerda(ApenasDigitos(conteudo), 7, '0');
  else if (tag == "<inter>") {
    c = ApenasDigitos(conteudo);
    // This content must have an even number of digits, so an odd count gets a leading zero:
    // "12345" becomes "012345".
    if (c.size() % 2) c.insert(c.begin(), '0');
  } else if (tag == "<upce>" || tag == "<code128c>" || tag == "<std>" || tag == "<code11>" || tag == "<msi>")
    c = ApenasDigitos(conteudo);
  else if (tag == "<code39>")
    c = somente(conteudo, ehCode39);
  else if (tag == "<code93>")
    c = somente(conteudo, ehAscii);
  else if (tag == "<codabar>")
    c = somente(conteudo, ehCodabar);
  else
    c = conteudo;
  return c.substr(0, 255);
}

// What keeps the printer from printing, as the refusal names it; null when nothing does.
const char* impedimentoDoStatus(const TOrvaPosPrinterStatus& st) {
  // The first match wins, so an open cover with no paper is reported as the open cover. Low paper,
  // an open drawer and a failed status read are not in the list and do not stop a print.
  return st.Contains(stTampaAberta) ? "com Tampa Aberta"
         : st.Contains(stSemPapel)  ? "Sem Papel"
         : st.Contains(stOffLine)   ? "Desligada"
         : st.Contains(stErro)      ? "em Erro"
                                    : nullptr;
}

std::string nomesDoStatus(const TOrvaPosPrinterStatus& s) {
  std::string out;
  // The loop relies on the states being numbered without gaps from 0 to stErroLeitura; one added
  // after that would be missing from the log.
  for (int i = 0; i <= static_cast<int>(stErroLeitura); ++i) {
    const auto st = static_cast<TOrvaPosTipoStatus>(i);
    if (s.Contains(st)) out += std::string(NomeStatus(st)) + ", ";
  }
  return out;
}

}  // namespace

const char* NomeStatus(TOrvaPosTipoStatus s) {
  switch (s) {
    case stErro: return "stErro";
    case stNaoSerial: return "stNaoSerial";
    case stPoucoPapel: return "stPoucoPapel";
    case stSemPapel: return "stSemPapel";
    case stGavetaAberta: return "stGavetaAberta";
    case stImprimindo: return "stImprimindo";
    case stOffLine: return "stOffLine";
    case stTampaAberta: return "stTampaAberta";
    case stErroLeitura: return "stErroLeitura";
  }
  // Reached for a value outside the enumeration; the empty text keeps callers that build a string
  // from the result working.
  return "";
}

const char* NomeModelo(TOrvaPosPrinterModelo m) {
  switch (m) {
    case ppTexto: return "ppTexto";
    case ppEscPosEpson: return "ppEscPosEpson";
    case ppEscBematech: return "ppEscBematech";
    case ppEscDaruma: return "ppEscDaruma";
    case ppEscVox: return "ppEscVox";
    case ppEscDiebold: return "ppEscDiebold";
    case ppEscEpsonP2: return "ppEscEpsonP2";
  }
  return "";
}

// ---- buffer ----

void TOrvaLinhasBuffer::Add(const std::string& linha) {
  FLinhas.push_back(linha);
  // The handler runs once the line is stored, and the printer's handler may print and empty the
  // buffer before this returns.
  if (OnChange) OnChange();
}

// The block raises one change after its last line, so a flush cannot split it, even when it is
// longer than the buffer limit.
void TOrvaLinhasBuffer::AddStrings(const std::vector<std::string>& linhas) {
  FLinhas.insert(FLinhas.end(), linhas.begin(), linhas.end());
  if (OnChange) OnChange();
}

void TOrvaLinhasBuffer::Clear() {
  // Clearing an empty buffer raises no change.
  if (FLinhas.empty()) return;
  FLinhas.clear();
  if (OnChange) OnChange();
}

// ---- creation and family ----

TOrvaPosPrinter::TOrvaPosPrinter(std::shared_ptr<IRawSpooler> spooler) : FDevice(std::move(spooler)) {
  // The plain text family is installed at once, so FPosPrinterClass can be used before a model is
  // chosen.
  FPosPrinterClass = CriarComandos(ppTexto);
  PreencherTabelaDeTags(FTagProcessor);
  // This callback and the next two capture this, so the printer must stay at the same address for
  // as long as they are set.
  FTagProcessor.OnTraduzirTag = [this](const std::string& tag) { return TraduzirTag(tag); };
  FTagProcessor.OnTraduzirTagBloco = [this](const std::string& tag, const std::string& conteudo) {
    return TraduzirTagBloco(tag, conteudo);
  };
  FBuffer.OnChange = [this] { BufferMudou(); };
}

TOrvaPosPrinter::~TOrvaPosPrinter() {
  // Detached first so that no buffer change can start a print during destruction. Lines still
  // buffered and bytes of an open job are not sent here.
  FBuffer.OnChange = nullptr;
  try {
    if (FDevice.Ativo()) FDevice.Desativar();
  } catch (...) {
    // The port is released with the device either way.
  }
}

std::unique_ptr<TOrvaPosPrinterClass> TOrvaPosPrinter::CriarComandos(TOrvaPosPrinterModelo m) {
  switch (m) {
    case ppEscPosEpson: return std::make_unique<TOrvaEscPosEpson>(*this);
    case ppEscBematech: return std::make_unique<TOrvaEscBematech>(*this);
    case ppEscDaruma: return std::make_unique<TOrvaEscDaruma>(*this);
    case ppEscVox: return std::make_unique<TOrvaEscElgin>(*this);
    case ppEscDiebold: return std::make_unique<TOrvaEscDiebold>(*this);
    case ppEscEpsonP2: return std::make_unique<TOrvaEscEpsonP2>(*this);
    // ppTexto has no case of its own: it uses the base class.
    default: return std::make_unique<TOrvaPosPrinterClass>(*this);
  }
}

void TOrvaPosPrinter::setModelo(TOrvaPosPrinterModelo valor) {
  if (valor == FModelo) return;
  // The port closes while the old family object is still in place, so the closing log entry names
  // the model that was in use.
  if (FDevice.Ativo()) Desativar();
  GravarLog(std::string("SetModelo(") + NomeModelo(valor) + ")");
  FPosPrinterClass = CriarComandos(valor);
  FModelo = valor;
  // What was learned about the old model's answers says nothing about the new one, so the status
  // request may be tried again.
  FStatus = TRespostaStatus::NaoPerguntado;
}

int TOrvaPosPrinter::ColunasFonteCondensada() const {
  // Dividing by the width ratio gives the columns that fit, and the fraction is cut because part
  // of a column cannot be printed: 48 normal columns with a ratio of 0.7 give 68.57, so 68.
  return static_cast<int>(std::trunc(ColunasFonteNormal / FPosPrinterClass->RazaoColunaFonte.Condensada));
}

int TOrvaPosPrinter::ColunasFonteExpandida() const {
  return static_cast<int>(std::trunc(ColunasFonteNormal / FPosPrinterClass->RazaoColunaFonte.Expandida));
}

int TOrvaPosPrinter::Colunas() const {
  // Condensed is tested first, so it decides the width when expanded is on as well.
  if (FFonteStatus.Contains(ftCondensado)) return ColunasFonteCondensada();
  if (FFonteStatus.Contains(ftExpandido)) return ColunasFonteExpandida();
  return ColunasFonteNormal;
}

// ---- open and close ----

void TOrvaPosPrinter::GravarMoldura(const char* titulo) {
  std::string porta;
  switch (FDevice.DeviceType()) {
    case dtFile: porta = "  - Arquivo: " + FDevice.Porta(); break;
    case dtHook: porta = "  - DLL....: " + FDevice.Porta(); break;
    case dtSerial: porta = "  - Serial.: " + FDevice.Porta() + " - " + FDevice.DeviceToString(false); break;
    default: porta = "  - Porta..: " + FDevice.Porta(); break;
  }
  const std::string traco(80, '-');
  // Both flags are off because the frame holds real line breaks that must stay as such, and its
  // title already carries the time.
  GravarLog(kCRLF + traco + kCRLF + titulo + FormatDateTime("dd/mm/yy hh:nn:ss:zzz", Now()) + kCRLF +
                "  - Modelo.: " + FPosPrinterClass->ModeloStr + kCRLF +
                "  - TimeOut: " + std::to_string(FDevice.TimeOut()) + kCRLF + porta + kCRLF + traco,
            false, false);
}

void TOrvaPosPrinter::Ativar() {
  if (FDevice.Ativo()) return;
  GravarMoldura("ATIVAR - ");
  FDevice.Ativar();
  FPosPrinterClass->Configurar();
  // A newly opened port starts as not initialised, so the next send puts the start-up sequence in
  // front of its data.
  FInicializada = false;
}

void TOrvaPosPrinter::Desativar() {
  GravarMoldura("DESATIVAR - ");
  FDevice.Desativar();
  FInicializada = false;
}

// ---- printing ----

std::string TOrvaPosPrinter::CodificarPaginaDeCodigo(const std::string& ATexto) const {
  switch (PaginaDeCodigo) {
    case pcNone: {
      // Plain ASCII: accents dropped, anything else unprintable becomes a blank
      // (one per character, so columns stay where they were).
      std::string out;
      for (char32_t c : utf8Decode(foldAccents(ATexto))) {
        // Backspace, line feed and carriage return survive. Other control characters, ESC among
        // them, turn into blanks, so in this mode printer commands have to come from tags, which
        // are decoded after this step.
        const bool mantem = (c >= 32 && c <= 126) || c == 8 || c == 10 || c == 13;
        out += mantem ? static_cast<char>(c) : ' ';
      }
      return out;
    }
    case pc437: return utf8ToCodePage(keepWindows1252(ATexto), CodePage::Cp437);
    case pc850: return utf8ToCodePage(keepWindows1252(ATexto), CodePage::Cp850);
    case pc852: return utf8ToCodePage(keepWindows1252(ATexto), CodePage::Cp852);
    case pc860: return utf8ToCodePage(keepWindows1252(ATexto), CodePage::Cp860);
    case pc1252: return utf8ToCodePage(ATexto, CodePage::Cp1252);
    case pcUTF8: return keepWindows1252(ATexto);
  }
  return ATexto;
}

void TOrvaPosPrinter::Imprimir(const std::string& AString, bool PulaLinha, bool DecodificarTags, bool CodificarPagina,
                               int Copias) {
  const std::string& pulo = FPosPrinterClass->Cmd.PuloDeLinha;
  std::string texto;
  try {
    // Without ControlePorta the caller owns the port and must have opened it; with it, a closed
    // port is opened on the next line.
    if (!ControlePorta && !FDevice.Ativo()) throw EPosPrinterException("Não está Ativo");
    if (!FDevice.Ativo()) Ativar();
    if (VerificarImpressora) {
      if (const char* erro = impedimentoDoStatus(LerStatusImpressora(1)))
        throw EPosPrinterException(std::string("Impressora ") + erro);
    }
    // Buffered lines come out ahead of AString, and each gets its line break here. AString gets
    // one at the end if PulaLinha asks for it.
    for (const std::string& linha : FBuffer.Linhas()) texto += linha + pulo;
    texto += AString;
  } catch (...) {
    // A refused print also drops the buffered lines, so they cannot turn up at the head of a later
    // ticket.
    FBuffer.Clear();
    throw;
  }
  // Emptied before the send, so a failure further down does not bring these lines back.
  FBuffer.Clear();

  GravarLog("Imprimir, Copias:" + std::to_string(Copias) + ", DecodificarTags:" + simNao(DecodificarTags) +
            ", TraduzirTags:" + simNao(TraduzirTags()));
  GravarLog(texto, true);

  // Conversion must come before the tags are decoded: commands are raw bytes that a code page
  // conversion would change.
  if (CodificarPagina) texto = CodificarPaginaDeCodigo(texto);

  std::string normalizado;
  normalizado.reserve(texto.size());
  // CR LF, a lone CR and a lone LF each become one family line break, so "a\r\nb\rc\n" gets three.
  // This also has to precede tag decoding, or the "\r" of </cr> and any 10 or 13 inside a
  // command's parameters would be replaced.
  for (size_t i = 0; i < texto.size(); ++i) {
    if (texto[i] == '\r') {
      if (i + 1 < texto.size() && texto[i + 1] == '\n') ++i;
      normalizado += pulo;
    } else if (texto[i] == '\n') {
      normalizado += pulo;
    } else {
      normalizado += texto[i];
    }
  }
  texto = std::move(normalizado);

  if (DecodificarTags) texto = FTagProcessor.DecodificarTagsFormatacao(texto);
  if (PulaLinha) texto += pulo;
  // Tags were decoded once, so the copies carry identical bytes. Each copy is a send of its own,
  // with its own opening, confirmation and closing under ControlePorta unless a job is collecting;
  // zero or fewer copies send nothing.
  for (int i = 0; i < Copias; ++i) EnviarStringDevice(texto, true);
}

void TOrvaPosPrinter::ImprimirLinha(const std::string& AString) { Imprimir(AString, true, true, true, 1); }

void TOrvaPosPrinter::ImprimirCmd(const std::string& AString) {
  // Waiting text goes out first so the command acts after it. The command itself skips code page
  // conversion and tag decoding.
  if (FBuffer.Count() > 0) Imprimir("");
  EnviarStringDevice(AString);
}

void TOrvaPosPrinter::IniciarTrabalho() {
  GravarLog("IniciarTrabalho");
  // An engaged FTrabalho, even an empty one, is what makes EnviarStringDevice collect. Starting
  // again while a job is open drops what it had gathered.
  FTrabalho = std::string();
}

void TOrvaPosPrinter::ConcluirTrabalho() {
  if (!FTrabalho) return;
  GravarLog("ConcluirTrabalho");
  std::string bytes = std::move(*FTrabalho);
  // The job must be closed before the send, or EnviarStringDevice would append the bytes to it
  // again. If the send fails the job is already gone, so the caller has to build it anew.
  FTrabalho.reset();
  EnviarStringDevice(std::move(bytes), true);
}

void TOrvaPosPrinter::DescartarTrabalho() { FTrabalho.reset(); }

void TOrvaPosPrinter::EnviarStringDevice(std::string AString, bool Impressao) {
  // A command that is empty in the current family ends here without opening the port.
  if (AString.empty()) return;
  // Collecting comes before any port or start-up handling, so those are settled once, when the
  // whole job is sent.
  if (FTrabalho) {
    *FTrabalho += AString;
    return;
  }
  auto fecharSeControlado = [this] {
    if (!ControlePorta) return;
    GravarLog("Desativando a porta: " + FDevice.Porta());
    FDevice.Desativar();
    // On a serial line the flag outlives the close, so the start-up sequence is not repeated for
    // the next send; on other ports the next opening counts as new.
    if (!FDevice.IsSerialPort()) FInicializada = false;
  };
  try {
    if (!FDevice.Ativo()) {
      GravarLog("Ativando a porta: " + FDevice.Porta());
      FDevice.Ativar();
    }
    if (!FInicializada) {
      const std::string inicializa = FPosPrinterClass->ComandoInicializa();
      // Data that already holds the start-up sequence, as </zera> produces, does not get a second
      // one. A bare reset goes out as it is and leaves the flag off, so the send after it carries
      // the sequence.
      if (AString.find(inicializa) != std::string::npos) {
        FInicializada = true;
      } else if (AString != FPosPrinterClass->Cmd.Zera) {
        GravarLog("EnviarStringDevice - Inicializando: " + inicializa, true);
        AString = inicializa + AString;
        FInicializada = true;
      }
    }
    bool tratado = false;
    // A handler that sets tratado takes over the send: the device is not written to and no receipt
    // is confirmed.
    if (OnEnviarStringDevice) OnEnviarStringDevice(AString, tratado);
    if (tratado) {
      GravarLog("OnEnviarStringDevice( " + AString + ")", true);
    } else {
      GravarLog("EnviarStringDevice( " + AString + ")", true);
      FDevice.EnviaString(AString);
      // With the port kept open there is no confirmation, since the device stays in use after this
      // send.
      if (ControlePorta) ConfirmarRecebimento(Impressao);
    }
  } catch (...) {
    try {
      fecharSeControlado();
    } catch (...) {
      // The send's own error is the one the caller needs to see.
    }
    throw;
  }
  // This close stands outside the try block, so its failure reaches the caller and does not lead
  // to a second attempt to close.
  fecharSeControlado();
}

// The port closes after this send: a network printer must show that it took
// the bytes, or the send failed. A send that prints (a ticket, a picture, a
// job) is first followed by one status request of the families that answer
// it, on the connection still open: the answer comes after the printer read
// every byte before the request, so paper out, cover open, offline or an
// error then mean it holds the ticket, which may come out once it is put
// right. A printer that does not answer within the family's wait leaves
// nothing saying otherwise: the send counts as it did without the request.
// When the confirmation of a send not asked so fails, the status is asked
// on a connection of its own, the first one being spent; one that did not
// answer on the ticket's connection is not asked again. A printer that has
// not answered the first request of the component's job (the copies of a
// ticket) is not asked after the next sends: each would cost the same wait
// for nothing.
void TOrvaPosPrinter::ConfirmarRecebimento(bool Impressao) {
  const bool perguntar = RespondeStatus() && PortaRespondeStatus() && FStatus != TRespostaStatus::NuncaRespondeu;
  bool perguntou = false;
  if (Impressao && perguntar) {
    perguntou = true;
    TOrvaPosPrinterStatus status;
    try {
      // The port is already open here, and LerStatusImpressora leaves it so, which keeps the
      // connection that the confirmation below needs.
      status = LerStatusImpressora(1);
    } catch (const std::exception&) {
      status = {stErroLeitura};
    }
    const bool respondeu = !status.Contains(stErroLeitura);
    // Silence is recorded as NuncaRespondeu only when nothing was known before. A printer that
    // answered once stays at Respondeu and is asked again even after a lost answer.
    if (respondeu)
      FStatus = TRespostaStatus::Respondeu;
    else if (FStatus == TRespostaStatus::NaoPerguntado)
      FStatus = TRespostaStatus::NuncaRespondeu;
    if (const char* impedimento = respondeu ? impedimentoDoStatus(status) : nullptr) {
      // For a TCP port the first four characters of the name are left out of the message.
      const std::string porta = FDevice.IsTCPPort() ? FDevice.Porta().substr(4) : FDevice.Porta();
      // A separate exception type tells the caller that the ticket may still come out, so sending
      // it again could print it twice.
      throw EOrvaImpressoraRetida(std::string("Impressora ") + impedimento + ": a impressora em " + porta +
                                  " recebeu o texto inteiro, mas não o imprime agora: ele pode sair quando a "
                                  "impressora for normalizada");
    }
  }
  try {
    FDevice.ConfirmarRecebimento();
  } catch (const EOrvaDeviceException& e) {
    // Remembered so that adding the printer's state to the message does not lose the fact that it
    // holds the text.
    const bool retida = dynamic_cast<const EOrvaImpressoraRetida*>(&e) != nullptr;
    const char* impedimento = nullptr;
    if (perguntar && !perguntou) {
      try {
        // Closing the spent connection makes LerStatusImpressora open one of its own, which it
        // also closes when done.
        FDevice.Desativar();
        impedimento = impedimentoDoStatus(LerStatusImpressora(1));
      } catch (const std::exception&) {
        // A printer that does not answer has nothing more to say.
      }
    }
    // The status added nothing, so the device's own exception goes on unchanged.
    if (!impedimento) throw;
    const std::string texto = std::string("Impressora ") + impedimento + ": " + e.what();
    if (retida) throw EOrvaImpressoraRetida(texto);
    throw EPosPrinterException(texto);
  }
}

bool TOrvaPosPrinter::RespondeStatus() const { return FModelo != ppTexto && FModelo != ppEscEpsonP2; }

bool TOrvaPosPrinter::PortaRespondeStatus() const {
  return FDevice.IsSerialPort() || FDevice.IsTCPPort() || FDevice.IsDLLPort();
}

void TOrvaPosPrinter::BufferMudou() {
  // A limit of zero or less turns automatic flushing off. The count must exceed the limit: with
  // 10, the eleventh line prints all eleven. Imprimir then clears the buffer, which calls this
  // again with a count of zero and ends here.
  if (LinhasBuffer <= 0 || FBuffer.Count() <= static_cast<size_t>(LinhasBuffer)) return;
  GravarLog("Esvaziando Buffer: " + std::to_string(FBuffer.Count()) + " linhas");
  // No extra line break is asked for because every buffered line gets its own in Imprimir.
  Imprimir("", false, true, true, 1);
}

// ---- paper, drawer and printer state ----

void TOrvaPosPrinter::PularLinhas(int NumLinhas) {
  GravarLog("PularLinhas(" + std::to_string(NumLinhas) + ")");
  // Zero stands for the configured gap between tickets, not for no feed.
  if (NumLinhas == 0) NumLinhas = LinhasEntreCupons;
  ImprimirCmd(FPosPrinterClass->ComandoPuloLinhas(NumLinhas));
}

void TOrvaPosPrinter::CortarPapel(bool Parcial) {
  GravarLog(std::string("CortarPapel(") + (Parcial ? "Parcial" : "Total") + ")");
  ImprimirCmd(Parcial ? FPosPrinterClass->Cmd.CorteParcial : FPosPrinterClass->Cmd.CorteTotal);
  // The pause follows bytes handed over for sending; inside a job they are only collected, so
  // there is nothing to wait for.
  if (!FTrabalho) FDevice.Tempo.Sleep(500);
}

void TOrvaPosPrinter::ImprimirImagem(const TImagemMonocromatica& AImagem) {
  GravarLog("ImprimirImagem(" + std::to_string(AImagem.largura) + "x" + std::to_string(AImagem.altura) + ")");
  if (FModelo == ppTexto || FModelo == ppEscEpsonP2)
    throw EPosPrinterException(std::string("A linguagem ") + FPosPrinterClass->ModeloStr + " não imprime imagens");
  // These checks come before the buffer is flushed, so a picture refused here leaves the waiting
  // lines in place.
  if (!ControlePorta && !FDevice.Ativo()) throw EPosPrinterException("Não está Ativo");
  if (VerificarImpressora) {
    if (const char* erro = impedimentoDoStatus(LerStatusImpressora(1)))
      throw EPosPrinterException(std::string("Impressora ") + erro);
  }
  const TOrvaPosComandos& cmd = FPosPrinterClass->Cmd;
  if (FBuffer.Count() > 0) Imprimir("");
  // Alignment, picture, feed and cut form one send, so they share one confirmation and no other
  // send can fall between them.
  EnviarStringDevice(cmd.AlinhadoEsquerda + ComandoImagemRaster(AImagem) +
                         FPosPrinterClass->ComandoPuloLinhas(LinhasEntreCupons) +
                         (CortaPapel ? cmd.CorteTotal : std::string()),
                     true);
}

void TOrvaPosPrinter::AbrirGaveta(int NumGaveta) {
  GravarLog("AbrirGaveta");
  ImprimirCmd(FPosPrinterClass->ComandoGaveta(NumGaveta));
  if (!FTrabalho) FDevice.Tempo.Sleep(500);
}

void TOrvaPosPrinter::LimparFonte() {
  // Font B is a choice of typeface and outlives the clearing of styles; the tags </fa> and </fb>
  // switch it.
  const bool fonteB = FFonteStatus.Contains(ftFonteB);
  FFonteStatus = TOrvaPosFonte{ftNormal};
  FFonteStatus.Set(ftFonteB, fonteB);
}

void TOrvaPosPrinter::Zerar() {
  GravarLog("Zerar");
  ImprimirCmd(FPosPrinterClass->Cmd.Zera);
  // Inicializar then sends the start-up sequence by itself, and EnviarStringDevice recognises it
  // and does not add another.
  FInicializada = false;
  LimparFonte();
  Inicializar();
}

void TOrvaPosPrinter::Inicializar() {
  GravarLog("Inicializar");
  ImprimirCmd(FPosPrinterClass->ComandoInicializa());
  FInicializada = true;
}

void TOrvaPosPrinter::Reset() {
  GravarLog("Reset");
  ImprimirCmd(FPosPrinterClass->Cmd.Zera);
  // Unlike Zerar, this leaves the start-up sequence to the next send.
  FInicializada = false;
  LimparFonte();
}

TOrvaPosPrinterStatus TOrvaPosPrinter::LerStatusImpressora(int Tentativas) {
  // Zero and negative counts still make one attempt.
  if (Tentativas < 2) Tentativas = 1;
  GravarLog("LerStatusImpressora( " + std::to_string(Tentativas) + " )");
  TOrvaPosPrinterStatus status;
  if (PortaRespondeStatus()) {
    // The port is left as it was found, on the error path too: one opened for this question is
    // closed again, one already open stays open.
    const bool estavaAtivo = FDevice.Ativo();
    FDevice.Ativar();
    try {
      for (int i = 0; i < Tentativas; ++i) {
        // Cleared for each attempt, so flags from a failed read do not mix with the next. If every
        // attempt fails, the last result is returned with stErroLeitura set.
        status = {};
        FPosPrinterClass->LerStatus(status);
        if (!status.Contains(stErroLeitura)) break;
      }
    } catch (...) {
      if (!estavaAtivo) FDevice.Desativar();
      throw;
    }
    if (!estavaAtivo) FDevice.Desativar();
    // For drawers wired the other way round, the reported open state is flipped.
    if (ConfigGaveta.SinalInvertido) status.Set(stGavetaAberta, !status.Contains(stGavetaAberta));
  } else {
    // No port is opened here, and this state is no obstacle to printing, so VerificarImpressora
    // does not block output to ports that cannot answer.
    status = {stNaoSerial};
  }
  GravarLog("   " + nomesDoStatus(status));
  return status;
}

std::string TOrvaPosPrinter::LerInfoImpressora() {
  GravarLog("LerInfoImpressora");
  // Checked before opening: opening a file port would empty the file.
  if (!PortaRespondeStatus())
    throw EPosPrinterException("Leitura de Informações só disponivel em Portas Seriais ou TCP");
  const bool estavaAtivo = FDevice.Ativo();
  FDevice.Ativar();
  std::string info;
  try {
    info = FPosPrinterClass->LerInfo();
  } catch (...) {
    if (!estavaAtivo) FDevice.Desativar();
    throw;
  }
  if (!estavaAtivo) FDevice.Desativar();
  if (!info.empty()) GravarLog("   " + info);
  return info;
}

// BytesToRead has two meanings: the number of bytes to wait for or, with WaitForTerminator, the
// code of the byte that ends the answer. The request goes straight to the device, so it neither
// joins an open job nor triggers the start-up sequence.
std::string TOrvaPosPrinter::TxRx(const std::string& ACmd, unsigned char BytesToRead, int ATimeOut,
                                  bool WaitForTerminator) {
  // Input only: a ticket still leaving a serial line before the request goes on.
  FDevice.LimparEntrada();
  GravarLog("TX -> " + ACmd, true);
  // The device's own time-out is replaced for this exchange and put back on success and on
  // failure, so later sends keep theirs.
  const int anterior = FDevice.TimeOutMilissegundos();
  FDevice.setTimeOutMilissegundos(ATimeOut);
  std::string resposta;
  try {
    FDevice.EnviaString(ACmd);
    FDevice.Tempo.Sleep(10);
    if (WaitForTerminator)
      resposta = FDevice.LeString(ATimeOut, 0, std::string(1, static_cast<char>(BytesToRead)));
    else
      resposta = FDevice.LeString(ATimeOut, BytesToRead);
  } catch (...) {
    FDevice.setTimeOutMilissegundos(anterior);
    throw;
  }
  FDevice.setTimeOutMilissegundos(anterior);
  GravarLog("RX <- " + resposta, true);
  return resposta;
}

// ---- tags ----

void TOrvaPosPrinter::RetornarTags(std::vector<std::string>& AStringList, bool IncluiAjuda) const {
  FTagProcessor.RetornarTags(AStringList, IncluiAjuda);
}

void TOrvaPosPrinter::ImprimirTags() {
  std::vector<std::string> tags;
  RetornarTags(tags, true);
  // The tag names sit inside <ignorar_tags> so that they print as text instead of being carried
  // out.
  std::vector<std::string> linhas{"</zera><c><ignorar_tags>"};
  linhas.insert(linhas.end(), tags.begin(), tags.end());
  linhas.push_back("</ignorar_tags>");
  linhas.push_back("</corte_total>");
  // With a buffer limit set, this may already print the whole list; the call below then has no
  // lines left to add.
  FBuffer.AddStrings(linhas);
  Imprimir("");
}

std::string TOrvaPosPrinter::MudarFonte(TOrvaPosTipoFonte tipo, bool ligar) {
  std::string r = FPosPrinterClass->ComandoFonte(tipo, ligar);
  // The state changes while the text is being decoded, so later tags in the same text see it: a
  // </linha_simples> after <e> is drawn with the expanded column count.
  FFonteStatus.Set(tipo, ligar);
  return r;
}

std::string TOrvaPosPrinter::TraduzirTag(const std::string& ATag) {
  TOrvaPosPrinterClass& c = *FPosPrinterClass;
  const TOrvaPosComandos& cmd = c.Cmd;
  struct Fonte {
    const char* tag;
    TOrvaPosTipoFonte tipo;
    bool ligar;
  };
  // </fa> and </fb> are both switches in spite of their closing form: font A is simply font B
  // turned off.
  static constexpr Fonte kFontes[] = {
      {"<e>", ftExpandido, true},     {"</e>", ftExpandido, false},  {"<a>", ftAlturaDupla, true},
      {"</a>", ftAlturaDupla, false}, {"<n>", ftNegrito, true},      {"</n>", ftNegrito, false},
      {"<s>", ftSublinhado, true},    {"</s>", ftSublinhado, false}, {"<c>", ftCondensado, true},
      {"</c>", ftCondensado, false},  {"<i>", ftItalico, true},      {"</i>", ftItalico, false},
      {"</fa>", ftFonteB, false},     {"</fb>", ftFonteB, true},     {"<in>", ftInvertido, true},
      {"</in>", ftInvertido, false},
  };

  // A tag that matches nothing below yields empty text and so disappears from the output.
  std::string r;
  bool achou = false;
  for (const Fonte& f : kFontes) {
    if (ATag == f.tag) {
      r = MudarFonte(f.tipo, f.ligar);
      achou = true;
      break;
    }
  }
  // The feed comes in either case; CortaPapel decides only about the cut, so a printer without one
  // still leaves a gap.
  auto pulaECorta = [&](const std::string& corte) {
    return c.ComandoPuloLinhas(LinhasEntreCupons) + (CortaPapel ? corte : std::string());
  };
  if (achou) {
  } else if (ATag == "</fn>") {
    r = cmd.FonteNormal;
    LimparFonte();
  } else if (ATag == "</ae>") {
    r = cmd.AlinhadoEsquerda;
    FAlinhamento = alEsquerda;
  } else if (ATag == "</ce>") {
    r = cmd.AlinhadoCentro;
    FAlinhamento = alCentro;
  } else if (ATag == "</ad>") {
    r = cmd.AlinhadoDireita;
    FAlinhamento = alDireita;
  } else if (ATag == "</linha_simples>")
    r = std::string(static_cast<size_t>(std::max(0, Colunas())), '-');
  else if (ATag == "</linha_dupla>")
    r = std::string(static_cast<size_t>(std::max(0, Colunas())), '=');
  else if (ATag == "</pular_linhas>")
    r = c.ComandoPuloLinhas(LinhasEntreCupons);
  else if (ATag == "</logo>")
    r = ConfigLogo.IgnorarLogo ? std::string() : c.ComandoLogo();
  else if (ATag == "</corte_parcial>")
    r = pulaECorta(cmd.CorteParcial);
  else if (ATag == "</corte_total>")
    r = pulaECorta(cmd.CorteTotal);
  else if (ATag == "</abre_gaveta>")
    r = c.ComandoGaveta(1);
  else if (ATag == "</beep>")
    r = cmd.Beep;
  else if (ATag == "</zera>") {
    // The start-up sequence travels with the reset, which is why the flag can be set at once.
    r = cmd.Zera + c.ComandoInicializa();
    FInicializada = true;
    LimparFonte();
  } else if (ATag == "</lf>")
    r = c.ComandoPuloLinhas(1);
  else if (ATag == "</cr>")
    r = "\r";
  else if (ATag == "</reset>") {
    r = cmd.Zera;
    FInicializada = false;
    LimparFonte();
  } else if (ATag == "<mp>") {
    r = cmd.LigaModoPagina;
    FModoPagina = true;
  } else if (ATag == "</mp>") {
    // The page has to be printed while page mode is still on, so the command to leave it comes
    // second.
    r = cmd.ImprimePagina + cmd.DesligaModoPagina;
    FModoPagina = false;
  } else if (ATag == "</mp_imprimir>")
    r = cmd.ImprimePagina;
  else if (ATag == "</mp_configurar>")
    r = c.ComandoConfiguraModoPagina();

  GravarLog("TraduzirTag(" + ATag + ") -> " + r, true);
  return r;
}

std::string TOrvaPosPrinter::TraduzirTagBloco(const std::string& ATag, const std::string& ConteudoBloco) {
  std::string r = FPosPrinterClass->TraduzirTagBloco(ATag, ConteudoBloco);
  // Content returned unchanged is the family's sign that it does not handle the tag, and the
  // shared translation takes over.
  if (r == ConteudoBloco) r = TraduzirTagBlocoPadrao(ATag, ConteudoBloco);
  GravarLog("TraduzirTagBloco(" + ATag + ", " + ConteudoBloco + ") -> " + r, true);
  return r;
}

std::string TOrvaPosPrinter::TraduzirTagBlocoPadrao(const std::string& ATag, const std::string& c) {
  // A negative column count would become a huge number as size_t, so it is raised to zero first.
  // The width follows the font in force at this point of the text.
  const size_t colunas = static_cast<size_t>(std::max(0, Colunas()));
  if (ATag == "<ad>") return CompletarAEsquerda(c, colunas);
  if (ATag == "<ae>") return CompletarADireita(c, colunas);
  if (ATag == "<ce>") return CentralizarTexto(c, colunas);
  if (ehTagCodBarras(ATag)) return FPosPrinterClass->ComandoCodBarras(ATag, prepararCodBarras(ATag, c));
  if (ATag == "<qrcode>") return FPosPrinterClass->ComandoQrCode(c);
  // Content that is not a number opens drawer 1.
  if (ATag == "<abre_gaveta>") return FPosPrinterClass->ComandoGaveta(static_cast<int>(strToIntDef(c, 1)));

  bool b = false;
  int n = 0;
  // From here on the tags change settings and print nothing. The settings stay in force after this
  // text, for later prints as well.
  if (ATag == "<barra_mostrar>") {
    if (lerBooleano(c, b)) ConfigBarras.MostrarCodigo = b;
  } else if (ATag == "<barra_largura>")
    lerInteiro(c, ConfigBarras.LarguraLinha);
  else if (ATag == "<barra_altura>")
    lerInteiro(c, ConfigBarras.Altura);
  else if (ATag == "<qrcode_tipo>") {
    // The current value is read first so that content that is not a number hands the same value
    // back to the setter.
    n = ConfigQRCode.Tipo();
    lerInteiro(c, n);
    ConfigQRCode.setTipo(n);
  } else if (ATag == "<qrcode_largura>") {
    n = ConfigQRCode.LarguraModulo();
    lerInteiro(c, n);
    ConfigQRCode.setLarguraModulo(n);
  } else if (ATag == "<qrcode_error>") {
    n = ConfigQRCode.ErrorLevel();
    lerInteiro(c, n);
    ConfigQRCode.setErrorLevel(n);
  } else if (ATag == "<mp_direcao>") {
    n = 0;
    lerInteiro(c, n);
    // A number outside 0 to 3 falls back to left to right instead of keeping the earlier direction
    // as the neighbouring tags do: 7 gives left to right.
    ConfigModoPagina.Direcao = n >= 0 && n <= 3 ? static_cast<TOrvaPosDirecao>(n) : dirEsquerdaParaDireita;
  } else if (ATag == "<mp_esquerda>")
    lerInteiro(c, ConfigModoPagina.Esquerda);
  else if (ATag == "<mp_topo>")
    lerInteiro(c, ConfigModoPagina.Topo);
  else if (ATag == "<mp_largura>")
    lerInteiro(c, ConfigModoPagina.Largura);
  else if (ATag == "<mp_altura>")
    lerInteiro(c, ConfigModoPagina.Altura);
  else if (ATag == "<mp_espaco>")
    lerInteiro(c, ConfigModoPagina.EspacoEntreLinhas);
  else if (ATag == "<logo_imprimir>") {
    // The tag says whether to print the logo while the setting says whether to skip it, hence the
    // negation.
    if (lerBooleano(c, b)) ConfigLogo.IgnorarLogo = !b;
  } else if (ATag == "<logo_kc1>")
    lerInteiro(c, ConfigLogo.KeyCode1);
  else if (ATag == "<logo_kc2>")
    lerInteiro(c, ConfigLogo.KeyCode2);
  else if (ATag == "<logo_fatorx>")
    lerInteiro(c, ConfigLogo.FatorX);
  else if (ATag == "<logo_fatory>")
    lerInteiro(c, ConfigLogo.FatorY);
  else
    return c;  // "<ignorar_tags>" and anything else: the content as it stands
  return {};
}

// ---- log ----

void TOrvaPosPrinter::GravarLog(const std::string& AString, bool Traduz, bool AdicionaTempo) {
  // Returns before any formatting when neither a file nor a handler would receive the line.
  if (ArqLOG.empty() && !OnGravarLog) return;
  std::string linha = Traduz ? TraduzirControles(AString) : AString;
  if (OnGravarLog) {
    bool tratado = false;
    // The handler gets the line without a time stamp and, by setting tratado, keeps it out of the
    // file.
    OnGravarLog(linha, tratado);
    if (tratado) return;
  }
  if (AdicionaTempo) linha = "-- " + FormatDateTime("dd/mm hh:nn:ss:zzz", Now()) + " - " + linha;
  AcrescentarLinhaAoLog(ArqLOG, linha);
}

}  // namespace talvora::escpos
