// The short time slice the app's threads ask the scheduler for.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <thread>

#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/PromptWakeUps.h"

namespace platform::dispatch {
namespace {

struct Attr {
  std::uint32_t size;
  std::uint32_t policy;
  std::uint64_t flags;
  std::int32_t nice;
  std::uint32_t priority;
  std::uint64_t runtime, deadline, period;
  std::uint32_t utilMin, utilMax;
};

struct Sched {
  std::uint32_t policy = 0;
  std::int32_t nice = 0;
  std::uint64_t slice = 0;
};

// The calling thread's policy, nice value and slice as the kernel reports
// them (the kernel struct's first fields).
std::optional<Sched> current() {
  Attr attr{};
  if (syscall(SYS_sched_getattr, 0, &attr, sizeof attr, 0) != 0) return std::nullopt;
  return Sched{attr.policy, attr.nice, attr.runtime};
}

template <class F>
auto onAThreadOfItsOwn(F f) {
  decltype(f()) out{};
  std::thread([&] { out = f(); }).join();
  return out;
}

// Kernels before 6.12 keep no slice of a thread's own and report none.
bool kernelReportsSlices() {
  auto plain = onAThreadOfItsOwn([] { return current(); });
  return plain && plain->slice > 0;
}

TEST(PromptWakeUps, AThreadAskingGetsTheShortSliceAndKeepsItsNiceValue) {
  if (!kernelReportsSlices()) GTEST_SKIP() << "this kernel keeps no time slice of a thread's own";
  const auto asked = onAThreadOfItsOwn([] {
    // A slice of its own first: a thread takes over its maker's, and the
    // test's main thread may have asked already.
    Attr longer{};
    longer.size = sizeof longer;
    longer.runtime = 3'000'000;
    EXPECT_EQ(syscall(SYS_sched_setattr, 0, &longer, 0), 0);
    // A thread already made nicer (as a background one may be) must not be
    // asked back to 0: an ordinary user may not raise a thread again.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 4);
    askForPromptWakeUps();
    return current();
  });
  ASSERT_TRUE(asked);
  EXPECT_EQ(asked->slice, kPromptWakeUpSliceNs);
  EXPECT_EQ(asked->nice, 4);
  EXPECT_EQ(asked->policy, static_cast<std::uint32_t>(SCHED_OTHER));
}

TEST(PromptWakeUps, TheQueuesThreadsAskedForIt) {
  if (!kernelReportsSlices()) GTEST_SKIP() << "this kernel keeps no time slice of a thread's own";
  for (auto queue : {global(QoS::UserInitiated), global(QoS::Background), makeSerial("prompt-wake-ups")}) {
    std::optional<Sched> seen;
    queue->sync([&] { seen = current(); });
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->slice, kPromptWakeUpSliceNs);
  }
}

}  // namespace
}  // namespace platform::dispatch
