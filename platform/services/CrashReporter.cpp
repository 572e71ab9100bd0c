/*
 * Writes at most one crash report per process, then passes the crash on to the handler that was
 * there before. start() fills the file-level state the handlers rely on: the report path and the
 * replaced handlers. After that, a signal or an uncaught exception goes through writeReport and on
 * to the saved handler.
 */
#include "platform/services/CrashReporter.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <mutex>

#include "platform/base/Paths.h"

namespace platform::services::CrashReporter {
namespace {

constexpr int kSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};
// Indexed like kSignals, which is how onSignal finds the action it replaced.
struct sigaction g_previous[sizeof kSignals / sizeof kSignals[0]];
std::atomic<bool> g_started{false};
std::atomic<bool> g_reporting{false};
// Prepared at start, so the handler does no allocation.
char g_reportPath[4096];
std::terminate_handler g_previousTerminate = nullptr;

void writeAll(int fd, const char* text) {
  std::size_t len = std::strlen(text);
  while (len > 0) {
    ssize_t n = ::write(fd, text, len);
    if (n <= 0) return;
    text += n;
    len -= static_cast<std::size_t>(n);
  }
}

// Only async-signal-safe calls from here on.
void writeReport(const char* what) {
  // Only the first caller writes. An uncaught exception usually ends in abort(), whose SIGABRT
  // enters onSignal; without this flag that second pass would truncate the report and lose the
  // first reason.
  if (g_reporting.exchange(true)) return;
  int fd = ::open(g_reportPath, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return;
  writeAll(fd, "Crash report\nReason: ");
  writeAll(fd, what);
  writeAll(fd, "\nCall stack:\n");
  void* frames[64];
  int count = backtrace(frames, 64);
  // Writes straight to the descriptor, whereas backtrace_symbols would allocate its result.
  backtrace_symbols_fd(frames, count, fd);
  ::close(fd);
}

const char* signalName(int sig) {
  switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGABRT: return "SIGABRT";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    default: return "signal";
  }
}

void onSignal(int sig, siginfo_t* info, void* context) {
  writeReport(signalName(sig));
  // Hand the signal on as if we had never been there.
  for (std::size_t i = 0; i < std::size(kSignals); ++i) {
    if (kSignals[i] != sig) continue;
    struct sigaction& prev = g_previous[i];
    // This flag tells which of the two handler signatures the saved action uses.
    if (prev.sa_flags & SA_SIGINFO) {
      if (prev.sa_sigaction) {
        prev.sa_sigaction(sig, info, context);
        return;
      }
    } else if (prev.sa_handler != SIG_DFL && prev.sa_handler != SIG_IGN) {
      prev.sa_handler(sig);
      return;
    }
    // The old action is put back first, so the raised signal does not return here. The signal is
    // blocked while its handler runs, so the raised one arrives once this returns.
    sigaction(sig, &prev, nullptr);
    raise(sig);
    return;
  }
}

void onTerminate() {
  writeReport("uncaught exception");
  if (g_previousTerminate) g_previousTerminate();
  // Reached when there was no previous handler or when it returned; a terminate handler must not
  // return.
  std::abort();
}

}  // namespace

std::string reportsDirectory() { return base::Paths::join(base::Paths::caches(), "CrashReports"); }

void start(const std::vector<std::string>& kits) {
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  // Installing twice would save onSignal as its own predecessor, and it would then call itself
  // without end.
  if (g_started) return;
  std::string dir = reportsDirectory();
  ::mkdir(dir.c_str(), 0700);
  // Must be filled before the handlers go in. The time in the name is that of the start, not of
  // the crash.
  std::snprintf(g_reportPath, sizeof g_reportPath, "%s/crash-%lld-%d.txt", dir.c_str(),
                static_cast<long long>(std::time(nullptr)), static_cast<int>(::getpid()));
  for (std::size_t i = 0; i < std::size(kSignals); ++i) {
    struct sigaction action {};
    action.sa_sigaction = onSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    sigaction(kSignals[i], &action, &g_previous[i]);
  }
  g_previousTerminate = std::set_terminate(onTerminate);
  // The first backtrace loads the unwinder (and allocates); do it now, not
  // inside a signal handler.
  void* warm[4];
  backtrace(warm, 4);
  g_started = true;
  (void)kits;
}

bool isStarted() { return g_started; }

}  // namespace platform::services::CrashReporter
