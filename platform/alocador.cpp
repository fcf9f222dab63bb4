#include "platform/alocador.h"

#include <cstdlib>  // defines __GLIBC__ on the GNU C library

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace talvora {

void reterMemoriaLiberada() {
#if defined(__GLIBC__)
  // Up to 64 MB of free space at the top of the heap stays for reuse, and
  // blocks up to 32 MB come from the heap rather than from mappings of their
  // own that each free would unmap.
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
#endif
}

}  // namespace talvora
