// Linked into every benchmark: the allocator set up as dvel and velctl set it up at their start.
#include "platform/MemoryReuse.h"

namespace {

const bool kSetUp = (dvel::KeepFreedMemoryForReuse(), true);

}  // namespace
