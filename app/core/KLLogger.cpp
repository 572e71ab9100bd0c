/*
 * Formats log lines and passes them to the system log, and full lines also to a remote logger made
 * on first need. Both forms meet in emit(), which first asks the byte budget bound to the calling
 * thread, if there is one, and drops the line when the budget refuses it. A budget counts what it
 * refuses and reports it with the next line it admits or on flush(). The logger and each budget
 * guard their changing fields with their own mutex, and lines are written after it is released.
 */
#include "core/KLLogger.h"

#include <chrono>

#include "core/KLConfigurationManager.h"
#include "core/KLRemoteLogger.h"
#include "core/Util.h"
#include "platform/base/Clock.h"
#include "platform/base/SystemLog.h"

namespace lumidor {

namespace {
constexpr double kRemoteLogInterval = 10.0;

// The budget the lines this thread writes are charged to.
thread_local KLLogBudget* currentBudget = nullptr;

// Seconds on a clock that never jumps: a budget's windows follow elapsed
// time, not the date the app shows.
double elapsedSeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

KLLogger& KLLogger::sharedInstance() {
  // Never deleted, so lines written while the process exits still find a logger.
  static KLLogger* instance = new KLLogger();
  return *instance;
}

KLLogger::KLLogger() = default;

std::uint64_t KLLogger::logLevel() const {
  std::lock_guard lock(mutex_);
  return logLevel_;
}

void KLLogger::setLogLevel(std::uint64_t level) {
  if (level > 4) return;
  std::lock_guard lock(mutex_);
  logLevel_ = level;
}

std::shared_ptr<KLRemoteLogger> KLLogger::remoteLogger() const {
  std::lock_guard lock(mutex_);
  return remoteLogger_;
}

void KLLogger::setRemoteLogger(std::shared_ptr<KLRemoteLogger> remoteLogger) {
  std::lock_guard lock(mutex_);
  remoteLogger_ = std::move(remoteLogger);
}

std::shared_ptr<KLRemoteLogger> KLLogger::remoteLoggerForLine() {
  std::string url = KLConfigurationManager::sharedInstance().REMOTE_LOGGING_URL();
  if (url.empty()) return nullptr;
  std::shared_ptr<KLRemoteLogger> logger;
  bool made = false;
  {
    // Two threads writing their first lines together make one remote logger.
    std::lock_guard lock(mutex_);
    // A logger given through setRemoteLogger is used as it is; only one made here has its timer
    // started below.
    if (!remoteLogger_) {
      remoteLogger_ = std::make_shared<KLRemoteLogger>();
      made = true;
    }
    logger = remoteLogger_;
  }
  if (made) logger->startSendingLogs(kRemoteLogInterval);
  return logger;
}

void KLLogger::logMessage(std::uint64_t /*level*/, const char* function, int line, const std::string& message) {
  std::string time =
      Util::sharedUtil().stringFromDate(platform::base::Clock::currentDate(), true, "HH:mm:ss:SSSS");
  std::string text = platform::base::format("[%@ UTC] %s line %d Message: %@", time, function ? function : "",
                                            line, message);
  emit(text, true);
}

void KLLogger::logShort(std::size_t levelIndex, const std::string& message) {
  const auto& names = sharedInstance().logLevelTranslations_;
  // The message is already formatted: a "%" in it is written as it stands.
  emit(names[levelIndex] + ": " + message, false);
}

void KLLogger::emit(const std::string& text, bool full) {
  if (KLLogBudget* budget = currentBudget) {
    std::size_t lines = 0;
    std::size_t bytes = 0;
    // The counts stay 0 unless the line is admitted, so the note about earlier losses comes out
    // just before the line that got through.
    const bool admitted = budget->admit(text.size() + 1, &lines, &bytes);
    if (lines > 0) budget->note(lines, bytes);
    if (!admitted) return;
  }
  if (full) {
    if (auto remote = sharedInstance().remoteLoggerForLine()) remote->log(text);
  }
  platform::base::SystemLog::write(text);
}

// ---- KLLogBudget ----

KLLogBudget::KLLogBudget(std::string source, std::size_t bytesPerWindow, double windowSeconds)
    : source_(std::move(source)), bytesPerWindow_(bytesPerWindow), windowSeconds_(windowSeconds) {}

// Scopes nest: the destructor puts back the outer budget. A scope must therefore end on the thread
// that opened it, and the budget must outlive it.
KLLogBudget::Scope::Scope(KLLogBudget* budget) : previous_(currentBudget) { currentBudget = budget; }

KLLogBudget::Scope::~Scope() { currentBudget = previous_; }

bool KLLogBudget::admit(std::size_t bytes, std::size_t* droppedLines, std::size_t* droppedBytes) {
  std::lock_guard lock(mutex_);
  const double now = elapsedSeconds();
  // A negative start means no window is open; the first line opens one at its own time.
  if (windowStart_ < 0 || now - windowStart_ >= windowSeconds_) {
    windowStart_ = now;
    used_ = 0;
  }
  // With a limit of 100 and 70 used, a line charged 40 is refused, yet one charged 20 after it
  // still fits and carries the note. A line charged more than the whole limit is refused even in a
  // fresh window.
  if (used_ + bytes > bytesPerWindow_) {
    ++droppedLines_;
    droppedBytes_ += bytes;
    return false;
  }
  used_ += bytes;
  *droppedLines = droppedLines_;
  *droppedBytes = droppedBytes_;
  droppedLines_ = 0;
  droppedBytes_ = 0;
  return true;
}

void KLLogBudget::note(std::size_t lines, std::size_t bytes) {
  // The note is the logger's own line, never charged to the budget it tells of.
  Scope none(nullptr);
  KLLog(2, "%@: %lu lines (%lu bytes) not logged.", source_, static_cast<unsigned long>(lines),
        static_cast<unsigned long>(bytes));
}

void KLLogBudget::write(const std::string& line) {
  std::size_t lines = 0;
  std::size_t bytes = 0;
  const bool admitted = admit(line.size() + 1, &lines, &bytes);
  if (lines > 0) note(lines, bytes);
  if (admitted) platform::base::SystemLog::write(line);
}

void KLLogBudget::flush() {
  std::size_t lines = 0;
  std::size_t bytes = 0;
  {
    std::lock_guard lock(mutex_);
    // Taken and zeroed in one locked step, so a line admitted on another thread cannot report the
    // same losses again.
    std::swap(lines, droppedLines_);
    std::swap(bytes, droppedBytes_);
  }
  if (lines > 0) note(lines, bytes);
}

void KLLogBudget::reset() {
  std::lock_guard lock(mutex_);
  windowStart_ = -1;
  used_ = 0;
  droppedLines_ = 0;
  droppedBytes_ = 0;
}

}  // namespace lumidor
