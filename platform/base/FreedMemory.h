#pragma once

namespace platform::base {

// Hands the pages the allocator keeps of what was freed back to the system
// now, rather than after its decay: after a large buffer is dropped (a body
// refused at its limit) the process's resident memory falls at once. Works
// with jemalloc (the programs' allocator) and with glibc's; a few
// milliseconds, so only after freeing megabytes.
void returnFreedMemory();

}  // namespace platform::base
