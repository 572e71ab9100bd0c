// What the simulated middleware needs to know about its HTTP server library
// beyond the library's own interface.
#pragma once

#include <cstddef>

namespace httplib {
class TaskQueue;
}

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

// A server's workers, started as connections need them, up to `maxWorkers`.
// Each kept-alive connection holds a worker, so a server needs many; made all
// at once, they delayed a server's first answer by seconds under the thread
// sanitizer (each thread's start is costly there) and cost every test's
// middleware their start.
httplib::TaskQueue* newGrowingTaskQueue(std::size_t maxWorkers);

}  // namespace lumidor::sim
