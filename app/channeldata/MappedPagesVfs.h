// An SQLite file layer for the guide database whose connections read pages
// through one memory map per database file that outlives the connections.
#pragma once

namespace lumidor {

// The name of the layer, registered with SQLite on the first call (not as
// the default). Everything but reading pages goes to SQLite's own file
// layer, locks included; a connection that asks for memory-mapped reads
// (PRAGMA mmap_size) gets them from the kept map of its file.
//
// Why: the guide store opens a connection for every operation, and each
// connection would otherwise copy every page it reads into a cache of its
// own (or map the file afresh and take a page fault for every page), so a
// question touching a few hundred pages paid for them again every time.
const char* mappedPagesVfsName();

}  // namespace lumidor
