// jemalloc's settings, read by the allocator from this symbol of the program
// when it starts. Linked into every program built with jemalloc.
//
// oversize_threshold:0 keeps allocations of 8 MB and more (a day of guide
// as it arrives and as it is parsed, a tablet's frame at scale 2) in the
// thread's arena like any other, instead of an arena of their own that hands
// their pages back to the system as soon as they are freed: there, every
// such buffer was faulted in page by page again, and a week of guide spent
// a third of its time on it. Their pages now go back with the arena's usual
// decay, and resident memory stays as it was.
extern "C" {
__attribute__((used, visibility("default"))) const char* malloc_conf = "oversize_threshold:0";
}
