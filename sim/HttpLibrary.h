// What the simulated middleware needs to know about its HTTP server library
// beyond the library's own interface.
#pragma once

namespace lumidor::sim {

// Builds the tables the HTTP library keeps in function-local statics (the
// methods a request line may name, the pattern of a status line, the
// matcher of a route's "."), once per process, on the calling thread. The
// library is not built with ThreadSanitizer: a thread that finds such a
// table already built passes its guard by a load the sanitizer cannot see,
// and is reported as racing the thread that built it. Built here, before a
// server starts its threads, the tables reach every later thread through
// that thread's start. Call it before starting a server or client thread.
void warmUpHttpLibrary();

}  // namespace lumidor::sim
