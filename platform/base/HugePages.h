#pragma once
#include <cstddef>

namespace platform::base {

// Asks the system to back a large buffer about to be written with huge
// pages (Linux's transparent huge pages, which the system gives where a
// program asks for them): filling it then takes a fault per 2 MB instead of
// one per 4 KB page, and on a virtual machine each fault is dear. Only the
// whole 2 MB pages inside the buffer are asked for; a buffer under 4 MB is
// left as it is. Call it before the buffer is first written.
void adviseHugePages(void* data, std::size_t bytes);

// Asks the system to back the whole pages of a buffer about to be written
// now, in one call, instead of a fault per page on first touch (Linux's
// MADV_POPULATE_WRITE): on a virtual machine each fault is dear, and
// filling a fresh picture of a few megabytes took milliseconds of them. What
// the buffer holds is left as it is. Only advice: where the system cannot,
// the pages come on first touch as before.
void populatePages(void* data, std::size_t bytes);

// Makes room for `count` elements in a buffer about to be filled (a vector,
// a string) and asks for huge pages for all of that room.
template <class Buffer>
void reserveInHugePages(Buffer& buffer, std::size_t count) {
  buffer.reserve(count);
  adviseHugePages(buffer.data(), buffer.capacity() * sizeof(*buffer.data()));
}

}  // namespace platform::base
