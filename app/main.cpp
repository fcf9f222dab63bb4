// The Talvora program. The start-up (database, schema check, login, main
// window) lands here as its screens are built; for now it reports its version.
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("%s\n", TALVORA_VERSION);
    return 0;
  }
  std::printf("Talvora %s\n", TALVORA_VERSION);
  return 0;
}
