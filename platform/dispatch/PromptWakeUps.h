#pragma once

namespace platform::dispatch {

// Asks the kernel's scheduler to wake the calling thread promptly after it
// waited: a thread of the app's spends its life handing work to another and
// waiting for the answer, and on a machine whose every core is busy a woken
// thread with the default time slice waits behind another program's whole
// slice (milliseconds) at each hand-off. A short slice gives it an earlier
// deadline, so it runs when woken; it gets no more of the processor than
// before. Keeps the thread's policy and nice value. Once a thread; threads
// it then starts take it over. Where the kernel has no such slice (before
// Linux 6.12) the request changes nothing, and a refusal is ignored.
void askForPromptWakeUps();

// The slice asked for, in nanoseconds (the shortest the kernel allows).
inline constexpr unsigned long long kPromptWakeUpSliceNs = 100'000;

}  // namespace platform::dispatch
