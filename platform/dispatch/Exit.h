#pragma once
#include <functional>

#include "platform/base/Date.h"

// The end of a process that runs queues: what was handed to them is done
// before static storage and the libraries' own exit clean-up are torn down.
namespace platform::dispatch {

// The last step of an orderly exit, on the main thread once its run loop is
// done: waits until every block handed to a queue other than the main one
// has run, with the blocks those queue in turn (pending disk writes among
// them), or until `timeout` seconds of real time passed. Then no block
// starts on those queues any more: a block handed over afterwards is kept
// and never run, and a sync on a serial queue never returns. What lives in
// static storage (function-local statics, the libraries' own exit clean-up)
// is torn down once main returns, so no worker may still be at work then.
// Answers whether every block had run in time.
bool finishWorkers(base::TimeInterval timeout);

// Runs the main queue until no block handed to a queue other than the main
// one is queued or running (the blocks those queue in turn included), or
// until `timeout` seconds of real time passed. Unlike finishWorkers the
// workers stay open. A test program waits so between tests: what one test
// left running ends before the next one's home and singletons are set up.
// Answers whether they were idle in time.
bool waitForWorkers(base::TimeInterval timeout);

// Work the exit hands over before it waits: each hook runs on the main
// thread as every finishWorkers starts, and what it queues is waited for
// with the rest, within the same timeout (an engine closing what still runs
// threads of its own, to be joined on a worker). Usable from any thread.
void beforeFinishingWorkers(std::function<void()> hook);

}  // namespace platform::dispatch
