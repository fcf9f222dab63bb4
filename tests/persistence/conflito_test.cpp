// A work that meets update conflicts runs again after short random pauses that
// grow, for a bounded time; the conflict met after that, and any other error,
// passes on.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "persistence/errors.h"
#include "persistence/facade.h"

namespace talvora::persistence {
namespace {

using std::chrono::milliseconds;

EDatabaseError conflito() { return EDatabaseError("update conflicts with concurrent update", 335544336L); }

TEST(RepetirEmConflito, TentaDeNovoComPausasQueCrescemAteOPrazo) {
  // Many conflicts in a row, more than any fixed count, are outlasted.
  int vezes = 0;
  const auto inicio = std::chrono::steady_clock::now();
  EXPECT_EQ(repetirEmConflito([&] {
              if (++vezes <= 12) throw conflito();
              return 7;
            }),
            7);
  EXPECT_EQ(vezes, 13);
  // Each retry waited: at least 1 ms each.
  EXPECT_GE(std::chrono::steady_clock::now() - inicio, milliseconds(12));

  // Random, never zero, never above the ceiling of its round, and the ceiling grows.
  for (int conflitos = 1; conflitos <= 10; ++conflitos) {
    const milliseconds teto(2 << std::min(conflitos, 7));
    for (int i = 0; i < 50; ++i) {
      const milliseconds p = pausaAposConflito(conflitos);
      EXPECT_GE(p, milliseconds(1));
      EXPECT_LE(p, teto);
    }
  }

  // Conflicts that outlast the time allowed pass on in the shop's words,
  // the engine's text kept for the log; other errors at once.
  vezes = 0;
  try {
    repetirEmConflito(
        [&]() -> int {
          ++vezes;
          throw conflito();
        },
        milliseconds(50));
    ADD_FAILURE() << "the conflict did not pass on";
  } catch (const EConflitoEntreCaixas& e) {
    EXPECT_STREQ(e.what(), kOutroCaixaGravando);
    EXPECT_EQ(e.textoMotor(), "update conflicts with concurrent update");
    EXPECT_TRUE(e.isUpdateConflict());
  }
  EXPECT_GT(vezes, 1);
  vezes = 0;
  EXPECT_THROW(repetirEmConflito([&]() -> int {
                 ++vezes;
                 throw EDatabaseError("table unknown", 335544580L);
               }),
               EDatabaseError);
  EXPECT_EQ(vezes, 1);
}

}  // namespace
}  // namespace talvora::persistence
