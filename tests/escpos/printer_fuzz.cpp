// Fuzz target: tagged text of any shape through every family and code page, and
// any bytes as the printer's answers to the status and identification queries.
// Input: one byte choosing family and code page, the text, a 0xFF, the answers.
#include <cstddef>
#include <cstdint>
#include <string>

#include "escpos/pos_printer.h"
#include "fakes.h"

using namespace talvora::escpos;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string entrada(reinterpret_cast<const char*>(data), size);
  const auto escolha = static_cast<unsigned char>(entrada[0]);
  const std::string resto = entrada.substr(1);
  const size_t corte = resto.find('\xFF');
  const std::string texto = resto.substr(0, corte);
  const std::string respostas = corte == std::string::npos ? std::string() : resto.substr(corte + 1);

  TOrvaPosPrinter p(std::make_shared<testing::SpoolerFalso>());
  // Time passes only by the driver's own pauses, so a silent answer costs nothing.
  int64_t agora = 0;
  p.Device().Tempo =
      RelogioDispositivo{[&](int ms) { agora += ms; }, [&] { return agora; }, [](int, int) { return false; }};
  p.setModelo(static_cast<TOrvaPosPrinterModelo>(escolha % 7));
  p.PaginaDeCodigo = static_cast<TOrvaPosPaginaCodigo>(escolha / 7 % 7);
  p.setPorta("DLL");
  size_t lido = 0;
  p.Device().HookLeString = [&](int quantos, int) {
    const std::string parte = respostas.substr(std::min(lido, respostas.size()), static_cast<size_t>(quantos));
    lido += parte.size();
    return parte;
  };
  std::string enviado;
  p.OnEnviarStringDevice = [&](const std::string& s, bool& tratado) {
    enviado += s;
    tratado = true;
  };
  try {
    p.Ativar();
    p.Imprimir(texto, true);
    p.LerStatusImpressora(2);
    p.LerInfoImpressora();
  } catch (const std::exception&) {
    // Refusals are fine; crashes, leaks and undefined behaviour are not.
  }
  return 0;
}
