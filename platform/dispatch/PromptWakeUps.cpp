#include "platform/dispatch/PromptWakeUps.h"

#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>

namespace platform::dispatch {

namespace {
// The kernel's struct sched_attr as of its second size (glibc has no
// wrapper for sched_getattr / sched_setattr).
struct SchedAttr {
  std::uint32_t size;
  std::uint32_t policy;
  std::uint64_t flags;
  std::int32_t nice;
  std::uint32_t priority;
  std::uint64_t runtime;  // a fair thread's time slice, since Linux 6.12
  std::uint64_t deadline;
  std::uint64_t period;
  std::uint32_t utilMin;
  std::uint32_t utilMax;
};
}  // namespace

void askForPromptWakeUps() {
#if defined(SYS_sched_getattr) && defined(SYS_sched_setattr)
  static thread_local bool asked = false;
  if (asked) return;
  asked = true;
  SchedAttr attr{};
  if (syscall(SYS_sched_getattr, 0, &attr, sizeof attr, 0) != 0) return;
  // Only the ordinary policy has a slice to shorten; a real-time or idle
  // thread is left as it is.
  if (attr.policy != SCHED_OTHER && attr.policy != SCHED_BATCH) return;
  SchedAttr wanted{};
  wanted.size = sizeof wanted;
  wanted.policy = attr.policy;
  wanted.nice = attr.nice;  // a nice of 0 here would ask to raise a lowered thread, and be refused
  wanted.runtime = kPromptWakeUpSliceNs;
  syscall(SYS_sched_setattr, 0, &wanted, 0);
#endif
}

}  // namespace platform::dispatch
