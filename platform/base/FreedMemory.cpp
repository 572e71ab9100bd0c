#include "platform/base/FreedMemory.h"

#include <dlfcn.h>
#include <malloc.h>

#include <cstddef>

namespace platform::base {

namespace {

using Mallctl = int (*)(const char*, void*, std::size_t*, void*, std::size_t);

// jemalloc's control call when it is the program's allocator; looked up, as
// the library does not link the allocator itself (sanitized builds have none).
Mallctl mallctlOfProgram() {
  static const Mallctl found = reinterpret_cast<Mallctl>(dlsym(RTLD_DEFAULT, "mallctl"));
  return found;
}

}  // namespace

void returnFreedMemory() {
  if (Mallctl mallctl = mallctlOfProgram()) {
    // 4096 is MALLCTL_ARENAS_ALL: every arena's dirty and muzzy pages.
    mallctl("arena.4096.purge", nullptr, nullptr, nullptr, 0);
    return;
  }
  malloc_trim(0);
}

}  // namespace platform::base
