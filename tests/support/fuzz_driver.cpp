// Stand-in for libFuzzer when the compiler has none: feeds the target seeded
// random inputs and mutations of earlier ones. Arguments: the number of runs,
// then any seed files (a sample answer, say) to start the pool from.
// Built with clang, the same targets link libFuzzer itself instead.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
  const long runs = argc > 1 ? std::atol(argv[1]) : 10000;
  std::mt19937 rng(1);
  std::vector<std::string> pool = {"", "<", "<a>b</a>", "<?xml version=\"1.0\"?><x a=\"1\">&amp;&#65;</x>"};
  for (int a = 2; a < argc; ++a) {
    std::ifstream in(argv[a], std::ios::binary);
    pool.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const std::string alphabet = "<>/=\"' &;#xX0123456789abcdefghijklmnopqrstuvwxyz\n\t?!-[]CDATA";
  for (long i = 0; i < runs; ++i) {
    std::string s = pool[rng() % pool.size()];
    const int edits = 1 + static_cast<int>(rng() % 8);
    for (int e = 0; e < edits; ++e) {
      const size_t pos = s.empty() ? 0 : rng() % (s.size() + 1);
      switch (rng() % 4) {
        case 0: s.insert(pos, 1, alphabet[rng() % alphabet.size()]); break;
        case 1: if (!s.empty() && pos < s.size()) s.erase(pos, 1 + rng() % 4); break;
        case 2: s.insert(pos, 1, static_cast<char>(rng() % 256)); break;
        case 3: if (!pool.empty()) s.insert(pos, pool[rng() % pool.size()].substr(0, 32)); break;
      }
    }
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(s.data()), s.size());
    if (pool.size() < 256 && rng() % 16 == 0) pool.push_back(s.substr(0, 4096));
  }
  return 0;
}
