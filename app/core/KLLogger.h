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

  const std::array<std::string, 4> logLevelTranslations_{"DEBUG", "INFO", "WARN", "ERROR"};
  mutable std::mutex mutex_;
  std::uint64_t logLevel_ = 2;
  std::shared_ptr<KLRemoteLogger> remoteLogger_;
};

}  // namespace lumidor

// The full form with the calling function and line filled in.
#define KLLog(level, ...) ::lumidor::KLLogger::log((level), __PRETTY_FUNCTION__, __LINE__, __VA_ARGS__)
