#include "platform/MemoryReuse.h"

#if __has_include(<malloc.h>)
#include <malloc.h>
#endif

namespace dvel {

void KeepFreedMemoryForReuse() {
#if defined(M_MMAP_THRESHOLD) && defined(M_TRIM_THRESHOLD)
  // Blocks up to this size (the largest the allocator takes) come from the heap and are reused;
  // larger ones are mapped on their own. The heap keeps up to twice as much free at its top
  // before it shrinks.
  constexpr int kReusedUpTo = 32 << 20;
  mallopt(M_MMAP_THRESHOLD, kReusedUpTo);
  mallopt(M_TRIM_THRESHOLD, 2 * kReusedUpTo);
#endif
}

}  // namespace dvel
