#pragma once
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/Date.h"

namespace platform::dispatch {
class Timer;
}

namespace lumidor {

// Collects the logger's full lines and uploads them to REMOTE_LOGGING_URL
// as a form POST every interval (the logger starts it with 10 seconds):
// the device's name and id, a token (MD5 of the time stamp and a shared
// salt), the time stamp, the lines and the app's bundle identifier.
//
// After an upload fails in transport the logger stops for the process: it
// keeps the lines it holds, takes no new ones and sends nothing more. Any
// HTTP answer counts as delivered.
//
// Lines arrive from any thread, the timer fires on the main run loop and
// the upload completes on the URL session's queue, so the list and the
// flags have one lock. One upload at a time: a cycle that comes while an
// upload runs waits for the next interval, so no line goes out twice, and
// a delivered upload removes exactly the lines it carried.
class KLRemoteLogger : public std::enable_shared_from_this<KLRemoteLogger> {
 public:
  KLRemoteLogger();
  ~KLRemoteLogger();
  KLRemoteLogger(const KLRemoteLogger&) = delete;
  KLRemoteLogger& operator=(const KLRemoteLogger&) = delete;

  // Appends a line, unless the logger has stopped after a failure.
  void log(const std::string& line);
  // Schedules the repeating send timer on the main run loop; does nothing
  // when a timer exists already.
  void startSendingLogs(platform::base::TimeInterval interval);
  // One send cycle; returns without waiting for the upload.
  void sendLogs();

  const std::string& remoteURL() const { return remoteURL_; }
  std::vector<std::string> pendingLines() const;
  bool isSending() const;  // the timer exists
  platform::base::TimeInterval sendInterval() const;
  bool failedToSendBefore() const;
  bool isUploading() const;

  // The "token" field: lower-case hex MD5 of the time stamp's text and the salt.
  std::string tokenForTimestamp(std::string_view timestamp) const;
  // The "param" field: whole seconds since 1970 in upper-case hexadecimal.
  static std::string timestampText(platform::base::Date date);
  // The marketing name of a hardware identifier ("iPad6,11" → "iPad (5th
  // gen)"); the identifier itself when it has none.
  static std::string deviceNameForIdentifier(std::string_view identifier);
  // This machine's hardware identifier (uname's machine field).
  static std::string hardwareIdentifier();
  // The "device" field: name, "_", device id; "Device Unknown" without an id.
  static std::string deviceField();
  // The "c" field: the bundle identifier, or "unknown".
  static std::string bundleIdentifierField();

 private:
  void p_completeUpload(std::size_t sentCount, bool transportFailed);

  const std::string salt_;
  const std::string remoteURL_;
  mutable std::mutex mutex_;
  std::shared_ptr<platform::dispatch::Timer> flushTimer_;
  std::vector<std::string> logList_;
  bool failedToSendBefore_ = false;
  bool uploading_ = false;
};

}  // namespace lumidor
