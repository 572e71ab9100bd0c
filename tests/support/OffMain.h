#pragma once
// Runs a blocking operation on a worker, as the screens do, while the main
// run loop keeps turning (a blocking manager call made on the main thread
// would wait for completions queued to it); answers the operation's result.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>

#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/RunLoop.h"

namespace platform::testing {

template <class T>
T offMain(std::function<T()> work, double timeoutSeconds = 120.0) {
  auto result = std::make_shared<T>();
  auto done = std::make_shared<std::atomic<bool>>(false);
  dispatch::global()->async([work = std::move(work), result, done] {
    *result = work();
    done->store(true);
  });
  EXPECT_TRUE(dispatch::runMainUntil([done] { return done->load(); }, timeoutSeconds)) << "the operation never ended";
  return *result;
}

}  // namespace platform::testing
