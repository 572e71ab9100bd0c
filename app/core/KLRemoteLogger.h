#pragma once
#include <cstddef>
#include <deque>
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
//
// While an upload stalls the list waits, but never beyond kMaxPendingLines
// or kMaxPendingBytes: the oldest lines go first and are counted, and the
// next upload begins with a line saying how many were dropped.
class KLRemoteLogger : public std::enable_shared_from_this<KLRemoteLogger> {
 public:
  static constexpr std::size_t kMaxPendingLines = 10000;
  static constexpr std::size_t kMaxPendingBytes = 4 * 1024 * 1024;

  explicit KLRemoteLogger(std::size_t maxPendingLines = kMaxPendingLines,
                          std::size_t maxPendingBytes = kMaxPendingBytes);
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
  // Lines dropped for the bound and not yet told in an upload.
  std::size_t droppedLines() const;
  // The line an upload begins with after `count` lines were dropped.
  static std::string droppedLinesNotice(std::size_t count);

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
  const std::size_t maxPendingLines_;
  const std::size_t maxPendingBytes_;
  mutable std::mutex mutex_;
  std::shared_ptr<platform::dispatch::Timer> flushTimer_;
  std::deque<std::string> logList_;
  std::size_t pendingBytes_ = 0;
  std::size_t inFlight_ = 0;     // lines at the front the running upload carries
  std::size_t dropped_ = 0;      // dropped and not yet told
  std::size_t droppedTold_ = 0;  // told by the running upload
  bool failedToSendBefore_ = false;
  bool uploading_ = false;
};

}  // namespace lumidor
