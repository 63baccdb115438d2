#pragma once

namespace dvel {

// Has the allocator keep freed memory for the next allocation instead of giving it back to the
// system at once. Loading, saving and synchronising the page database allocate and free buffers
// of the database's size many times; memory handed back and asked for again costs a page fault
// for every 4 KiB touched, which made up nearly half of a large synchronisation. Called once at
// the start of a program, before anything is allocated in bulk.
void KeepFreedMemoryForReuse();

}  // namespace dvel
