#include "core/KLLogger.h"

#include "core/KLConfigurationManager.h"
#include "core/KLRemoteLogger.h"
#include "core/Util.h"
#include "platform/base/Clock.h"
#include "platform/base/SystemLog.h"

namespace lumidor {

namespace {
constexpr double kRemoteLogInterval = 10.0;
}

KLLogger& KLLogger::sharedInstance() {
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
  auto& self = sharedInstance();
  std::string time =
      Util::sharedUtil().stringFromDate(platform::base::Clock::currentDate(), true, "HH:mm:ss:SSSS");
  std::string text = platform::base::format("[%@ UTC] %s line %d Message: %@", time, function ? function : "",
                                            line, message);
  if (auto remote = self.remoteLoggerForLine()) remote->log(text);
  platform::base::SystemLog::write(text);
}

void KLLogger::logShort(std::size_t levelIndex, const std::string& message) {
  const auto& names = sharedInstance().logLevelTranslations_;
  // The message is already formatted: a "%" in it is written as it stands.
  platform::base::SystemLog::write(names[levelIndex] + ": " + message);
}

}  // namespace lumidor
