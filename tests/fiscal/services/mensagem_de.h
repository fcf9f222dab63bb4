// The message of the fiscal exception a call raises, for tests that compare it.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "fiscal/common/dfe_exception.h"

namespace talvora::testing {

// "(nada levantado)" when the call raises nothing.
inline std::string mensagemDe(const std::function<void()>& f) {
  try {
    f();
  } catch (const fiscal::EOrvaDFeException& e) {
    return e.what();
  }
  return "(nada levantado)";
}

// How a call ended: the class of what it raised ("SemResposta", "NaoEnviado",
// "Configuracao" (a setting of the shop to correct), "RespostaRecusada", "EOrvaDFeException", or "(nada levantado)"),
// its text, and what went to the log (stderr) meanwhile.
struct FalhaDaChamada {
  std::string classe;
  std::string texto;
  std::string log;
};

inline FalhaDaChamada falhaDe(const std::function<void()>& f) {
  FalhaDaChamada r{"(nada levantado)", {}, {}};
  ::testing::internal::CaptureStderr();
  try {
    f();
  } catch (const fiscal::EOrvaDFeSemResposta& e) {
    r = {"SemResposta", e.what(), {}};
  } catch (const fiscal::EOrvaDFeConfiguracao& e) {
    r = {"Configuracao", e.what(), {}};
  } catch (const fiscal::EOrvaDFeNaoEnviado& e) {
    r = {"NaoEnviado", e.what(), {}};
  } catch (const fiscal::EOrvaDFeRespostaRecusada& e) {
    r = {"RespostaRecusada", e.what(), {}};
  } catch (const fiscal::EOrvaDFeException& e) {
    r = {"EOrvaDFeException", e.what(), {}};
  } catch (...) {
    ::testing::internal::GetCapturedStderr();
    throw;
  }
  r.log = ::testing::internal::GetCapturedStderr();
  return r;
}

// The log line of a transport failure: the transport's text, its line breaks
// as " | ".
inline std::string linhaDoLog(const std::string& texto) {
  std::string r;
  for (size_t i = 0; i < texto.size(); ++i) {
    if (texto.compare(i, 2, "\r\n") == 0) {
      r += " | ";
      ++i;
    } else {
      r += texto[i];
    }
  }
  while (r.size() >= 3 && r.compare(r.size() - 3, 3, " | ") == 0) r.resize(r.size() - 3);
  return r;
}

}  // namespace talvora::testing
