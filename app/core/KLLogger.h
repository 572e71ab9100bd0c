#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/base/Format.h"

namespace lumidor {

class KLRemoteLogger;
class KLLogBudget;

// The app's logger. A full line carries the UTC time, the calling function
// and its line; when remote logging is configured every full line also goes
// to the remote logger. The short forms write "LEVEL: message" to the
// system log alone.
class KLLogger {
 public:
  static KLLogger& sharedInstance();

  // The full form. Every line is written whatever its level.
  template <class... Args>
  static void log(std::uint64_t level, const char* function, int line, std::string_view format, const Args&... args) {
    logMessage(level, function, line, platform::base::format(format, args...));
  }
  static void logMessage(std::uint64_t level, const char* function, int line, const std::string& message);

  template <class... Args>
  static void logDebug(std::string_view format, const Args&... args) {
    logShort(0, platform::base::format(format, args...));
  }
  template <class... Args>
  static void logInfo(std::string_view format, const Args&... args) {
    logShort(1, platform::base::format(format, args...));
  }
  template <class... Args>
  static void logError(std::string_view format, const Args&... args) {
    logShort(3, platform::base::format(format, args...));
  }

  const std::array<std::string, 4>& logLevelTranslations() const { return logLevelTranslations_; }
  std::uint64_t logLevel() const;
  // Stores levels 0 (debug) to 4 (none); larger values are ignored.
  void setLogLevel(std::uint64_t level);
  std::shared_ptr<KLRemoteLogger> remoteLogger() const;
  void setRemoteLogger(std::shared_ptr<KLRemoteLogger> remoteLogger);

 private:
  KLLogger();
  static void logShort(std::size_t levelIndex, const std::string& message);
  std::shared_ptr<KLRemoteLogger> remoteLoggerForLine();
  // Writes a finished line to the remote logger and the system log, unless
  // the budget this thread writes under refuses it.
  static void emit(const std::string& text, bool full);
  friend class KLLogBudget;

  const std::array<std::string, 4> logLevelTranslations_{"DEBUG", "INFO", "WARN", "ERROR"};
  mutable std::mutex mutex_;
  std::uint64_t logLevel_ = 2;
  std::shared_ptr<KLRemoteLogger> remoteLogger_;
};

// What one source may write to the log. A peer that floods (a push stream
// sending junk) would otherwise fill the log and its rolled-over copy with
// its lines alone, and the app's own lines before it would be gone. Each
// window of `windowSeconds` takes at most `bytesPerWindow` of the source's
// lines; the lines past it are counted, and one line tells how many were
// left out, before the source's first line of a later window or when the
// source ends (flush).
class KLLogBudget {
 public:
  KLLogBudget(std::string source, std::size_t bytesPerWindow, double windowSeconds);

  // While a scope lives, every line its thread writes through KLLogger is
  // the budget's (a null budget: none).
  class Scope {
   public:
    explicit Scope(KLLogBudget* budget);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    KLLogBudget* previous_;
  };

  // Writes `line` as it stands to the system log when the budget takes it.
  void write(const std::string& line);
  // Says how many lines were left out since the last such line, if any.
  void flush();
  // A new window with nothing left out.
  void reset();

  const std::string& source() const { return source_; }
  std::size_t bytesPerWindow() const { return bytesPerWindow_; }

 private:
  friend class KLLogger;
  // Whether a line of `bytes` may be written now; when lines were left out
  // before it, *dropped tells how many.
  bool admit(std::size_t bytes, std::size_t* droppedLines, std::size_t* droppedBytes);
  void note(std::size_t lines, std::size_t bytes);

  const std::string source_;
  const std::size_t bytesPerWindow_;
  const double windowSeconds_;
  std::mutex mutex_;
  double windowStart_ = -1;
  std::size_t used_ = 0;
  std::size_t droppedLines_ = 0;
  std::size_t droppedBytes_ = 0;
};

}  // namespace lumidor

// The full form with the calling function and line filled in.
#define KLLog(level, ...) ::lumidor::KLLogger::log((level), __PRETTY_FUNCTION__, __LINE__, __VA_ARGS__)
