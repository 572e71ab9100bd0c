#pragma once
#include <functional>

#include "platform/base/Date.h"

// The main run loop: the main thread runs the main queue's blocks and the
// main timers here. The app runs it until asked to stop; tests run it until a
// condition holds.
namespace platform::dispatch {

// All of these but stopMain() are called on the main thread.

// Runs the main run loop until stopMain(). A stop asked while the loop is
// not running ends the next run at once.
void runMain();
// Any thread may ask.
void stopMain();
// Runs the main run loop until `predicate` holds or `timeout` seconds of real
// time have passed (negative: no limit); answers whether the predicate held.
// The predicate is checked before each block and at least every few
// milliseconds while idle, so work done off the main queue is seen too.
// Never waits a test's outcome by sleeping: call this instead.
bool runMainUntil(const std::function<bool()>& predicate, base::TimeInterval timeout = 10.0);
// Runs every main-queue block that is ready now (including those they post),
// then returns the number run.
int drainMain();

}  // namespace platform::dispatch

namespace platform {
using dispatch::runMainUntil;
}
