/*
 * Collects log lines in a bounded queue and posts them as one form to the configured address each
 * time a repeating timer fires. log() appends and evicts the oldest lines when a bound is passed;
 * sendLogs() copies the waiting lines into a request but leaves them queued, and
 * p_completeUpload() removes them once the upload has succeeded. The mutex guards the queue and
 * the counters that tie the two ends of an upload together. One failed upload ends both queueing
 * and sending. The object must be owned by a shared_ptr, because the timer and the upload refer
 * back to it.
 */
#include "core/KLRemoteLogger.h"

#include <sys/utsname.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

#include "core/KLConfigurationManager.h"
#include "core/KLUpstream.h"
#include "core/Networking.h"
#include "core/String+MD5.h"
#include "platform/base/Clock.h"
#include "platform/base/Console.h"
#include "platform/base/Format.h"
#include "platform/dispatch/Timer.h"
#include "platform/foundation/Bundle.h"
#include "platform/net/URL.h"

namespace lumidor {

namespace {

using platform::base::Console::print;

// The salt shared with the log endpoint. It is assembled when the object is
// made rather than kept as one literal, so it does not stand out in the binary.
std::string makeSalt() {
  constexpr std::array<std::uint8_t, 10> masked{0x0e, 0x2f, 0x75, 0x26, 0x14, 0x33, 0x70, 0x3a, 0x12, 0x38};
  constexpr std::uint8_t mask = 0x42;
  std::string salt;
  salt.reserve(masked.size());
  for (std::uint8_t c : masked) salt.push_back(static_cast<char>(c ^ mask));
  return salt;
}

struct DeviceName {
  const char* identifier;
  const char* name;
};

// Searched from the top for an exact match; an identifier that is not listed is reported as it
// stands.
constexpr DeviceName kDeviceNames[] = {
    {"iPod5,1", "iPod Touch 5"},
    {"iPhone3,1", "iPhone 4"},        {"iPhone3,2", "iPhone 4"},        {"iPhone3,3", "iPhone 4"},
    {"iPhone4,1", "iPhone 4S"},
    {"iPhone5,1", "iPhone 5"},        {"iPhone5,2", "iPhone 5"},
    {"iPhone5,3", "iPhone 5C"},       {"iPhone5,4", "iPhone 5C"},
    {"iPhone6,1", "iPhone 5S"},       {"iPhone6,2", "iPhone 5S"},
    {"iPhone7,2", "iPhone 6"},
    {"iPhone7,1", "iPhone 6 Plus"},
    {"iPhone8,1", "iPhone 6s"},
    {"iPhone8,2", "iPhone 6s Plus"},
    {"iPhone9,1", "iPhone 7"},        {"iPhone9,3", "iPhone 7"},
    {"iPhone9,2", "iPhone 7 Plus"},   {"iPhone9,4", "iPhone 7 Plus"},
    {"iPhone8,4", "iPhone SE"},
    {"iPhone10,1", "iPhone 8"},       {"iPhone10,4", "iPhone 8"},
    {"iPhone10,2", "iPhone 8 Plus"},  {"iPhone10,5", "iPhone 8 Plus"},
    {"iPhone10,3", "iPhone X"},       {"iPhone10,6", "iPhone X"},
    {"iPad2,1", "iPad 2"},            {"iPad2,2", "iPad 2"},            {"iPad2,3", "iPad 2"},
    {"iPad2,4", "iPad 2"},
    {"iPad2,5", "iPad Mini"},         {"iPad2,6", "iPad Mini"},         {"iPad2,7", "iPad Mini"},
    {"iPad3,1", "iPad 3"},            {"iPad3,2", "iPad 3"},            {"iPad3,3", "iPad 3"},
    {"iPad3,4", "iPad 4"},            {"iPad3,5", "iPad 4"},            {"iPad3,6", "iPad 4"},
    {"iPad4,1", "iPad Air"},          {"iPad4,2", "iPad Air"},          {"iPad4,3", "iPad Air"},
    {"iPad4,4", "iPad Mini"},         {"iPad4,5", "iPad Mini"},         {"iPad4,6", "iPad Mini"},
    {"iPad4,7", "iPad Mini"},         {"iPad4,8", "iPad Mini"},         {"iPad4,9", "iPad Mini"},
    {"iPad5,1", "iPad Air 2"},        {"iPad5,3", "iPad Air 2"},        {"iPad5,4", "iPad Air 2"},
    {"iPad5,2", "iPad Mini 4"},
    {"iPad6,3", "iPad Pro (9,7 inch)"},  {"iPad6,4", "iPad Pro (9,7 inch)"},
    {"iPad6,7", "iPad Pro (12,9 inch)"}, {"iPad6,8", "iPad Pro (12,9 inch)"},
    {"iPad6,11", "iPad (5th gen)"},      {"iPad6,12", "iPad (5th gen)"},
    {"iPad7,1", "iPad Pro (12.9-inch, 2nd gen)"}, {"iPad7,2", "iPad Pro (12.9-inch, 2nd gen)"},
    {"iPad7,3", "iPad Pro (10.5-inch)"},          {"iPad7,4", "iPad Pro (10.5-inch)"},
    {"x86_64", "Simulator"},          {"i386", "Simulator"},
};

}  // namespace

// The address is copied here, so a later change of the configuration does not reach this logger.
// At least one pending line is allowed, so log() can always keep the newest.
KLRemoteLogger::KLRemoteLogger(std::size_t maxPendingLines, std::size_t maxPendingBytes)
    : salt_(makeSalt()),
      remoteURL_(KLConfigurationManager::sharedInstance().REMOTE_LOGGING_URL()),
      maxPendingLines_(std::max<std::size_t>(1, maxPendingLines)),
      maxPendingBytes_(maxPendingBytes) {}

KLRemoteLogger::~KLRemoteLogger() {
  if (flushTimer_) flushTimer_->invalidate();
}

void KLRemoteLogger::log(const std::string& line) {
  std::lock_guard lock(mutex_);
  // Once an upload has failed, new lines are turned away; those already waiting stay in the list.
  if (failedToSendBefore_) return;
  logList_.push_back(line);
  pendingBytes_ += line.size();
  // The oldest lines go first until both bounds hold. The newest stays even when it alone exceeds
  // the byte bound: with a bound of 100, a 60-byte line followed by one of 150 leaves just the
  // 150.
  while (logList_.size() > maxPendingLines_ || (pendingBytes_ > maxPendingBytes_ && logList_.size() > 1)) {
    pendingBytes_ -= logList_.front().size();
    logList_.pop_front();
    // A line the running upload carries has gone out already; any other is lost.
    if (inFlight_ > 0) {
      // If an upload took 5 lines and 2 of them are evicted here, inFlight_ falls to 3, and
      // completion removes 3 lines instead of reaching into those logged after the copy was made.
      --inFlight_;
    } else {
      ++dropped_;
    }
  }
}

void KLRemoteLogger::startSendingLogs(platform::base::TimeInterval interval) {
  std::lock_guard lock(mutex_);
  // A second call changes nothing, not even the interval.
  if (flushTimer_) return;
  // The timer holds the logger weakly; the logger invalidates it when it goes.
  std::weak_ptr<KLRemoteLogger> weak = weak_from_this();
  flushTimer_ = platform::dispatch::Timer::scheduled(interval, true, [weak](platform::dispatch::Timer& timer) {
    if (auto self = weak.lock()) {
      self->sendLogs();
    } else {
      timer.invalidate();
    }
  });
}

std::vector<std::string> KLRemoteLogger::pendingLines() const {
  std::lock_guard lock(mutex_);
  return {logList_.begin(), logList_.end()};
}

std::size_t KLRemoteLogger::droppedLines() const {
  std::lock_guard lock(mutex_);
  return dropped_;
}

std::string KLRemoteLogger::droppedLinesNotice(std::size_t count) {
  return platform::base::format("Remote log: %lu older lines were dropped while uploads waited.",
                                static_cast<unsigned long>(count));
}

bool KLRemoteLogger::isSending() const {
  std::lock_guard lock(mutex_);
  return flushTimer_ != nullptr;
}

platform::base::TimeInterval KLRemoteLogger::sendInterval() const {
  std::lock_guard lock(mutex_);
  return flushTimer_ ? flushTimer_->timeInterval() : 0;
}

bool KLRemoteLogger::failedToSendBefore() const {
  std::lock_guard lock(mutex_);
  return failedToSendBefore_;
}

bool KLRemoteLogger::isUploading() const {
  std::lock_guard lock(mutex_);
  return uploading_;
}

// Hashes the timestamp text followed by the salt. sendLogs() passes the very text it sends as
// "param", so the two fields belong together.
std::string KLRemoteLogger::tokenForTimestamp(std::string_view timestamp) const {
  return md5(std::string(timestamp) + salt_);
}

std::string KLRemoteLogger::timestampText(platform::base::Date date) {
  // The inner cast drops the fraction of a second: 1500000000.7 counts as 1500000000, which is
  // 59682F00 in hexadecimal.
  auto seconds = static_cast<std::uint64_t>(static_cast<std::int64_t>(date.timeIntervalSince1970()));
  return platform::base::format("%X", seconds);
}

std::string KLRemoteLogger::deviceNameForIdentifier(std::string_view identifier) {
  for (const auto& entry : kDeviceNames) {
    if (identifier == entry.identifier) return entry.name;
  }
  return std::string(identifier);
}

std::string KLRemoteLogger::hardwareIdentifier() {
  struct utsname info {};
  if (uname(&info) != 0) return {};
  return info.machine;
}

std::string KLRemoteLogger::deviceField() {
  // Without a device UID the hardware name is left out as well.
  std::string uid = KLUpstream::deviceUID();
  if (uid.empty()) return "Device Unknown";
  return deviceNameForIdentifier(hardwareIdentifier()) + "_" + uid;
}

std::string KLRemoteLogger::bundleIdentifierField() {
  std::string identifier = platform::foundation::Bundle::main().bundleIdentifier();
  return identifier.empty() ? "unknown" : identifier;
}

void KLRemoteLogger::sendLogs() {
  std::string timestamp;
  std::string logField;
  std::size_t count = 0;
  {
    // Timestamp, text and counters are taken in one locked step, so they describe the same set of
    // lines. The request is built after the lock is released, so threads that log do not wait for
    // it.
    std::lock_guard lock(mutex_);
    if (failedToSendBefore_) return;
    // One upload at a time: the next cycle takes what is waiting then.
    if (uploading_) return;
    timestamp = timestampText(platform::base::Clock::currentDate());
    count = logList_.size();
    if (count > 0) {
      // The notice goes ahead of the lines because the dropped ones were older than those still
      // waiting.
      if (dropped_ > 0) logField += "\n" + droppedLinesNotice(dropped_);
      for (const auto& line : logList_) logField += "\n" + line;
      uploading_ = true;
      inFlight_ = count;
      // Kept apart from dropped_, which can grow while the upload runs: with 3 told and 2 more
      // dropped meanwhile, completion leaves 2 for the next notice.
      droppedTold_ = dropped_;
    }
  }
  if (count == 0) {
    print("Not all requirements meet. Not sending to remote any logs");
    return;
  }

  // uploading_ is set by now, so every way out from here has to reach p_completeUpload(), which
  // clears it.
  auto url = platform::net::URL::parse(remoteURL_);
  if (!url || url->scheme().empty()) {
    // An address that makes no URL fails like a transport error.
    p_completeUpload(count, true);
    return;
  }
  const std::vector<std::pair<std::string, std::string>> fields{
      {"device", deviceField()},
      {"token", tokenForTimestamp(timestamp)},
      {"param", timestamp},
      {"log", logField},
      {"c", bundleIdentifierField()},
  };
  Networking networking;
  auto request = Networking::formPostRequest(*url, fields);
  // The handler holds the logger, so it outlives the upload even if its owner lets go.
  // shared_from_this() throws when no shared_ptr owns the object.
  auto self = shared_from_this();
  auto task = networking.session->dataTaskWithRequest(
      std::move(request), [self, count](std::optional<platform::net::Data>, platform::net::HTTPURLResponsePtr,
                                        platform::base::ErrorPtr error) { self->p_completeUpload(count, error != nullptr); });
  task->resume();
}

// Takes the mutex itself, so callers must not hold it.
void KLRemoteLogger::p_completeUpload(std::size_t sentCount, bool transportFailed) {
  {
    std::lock_guard lock(mutex_);
    uploading_ = false;
    // Lines the bound dropped meanwhile were among those carried.
    const std::size_t carried = std::min(inFlight_, sentCount);
    inFlight_ = 0;
    if (transportFailed) {
      // The lines and the dropped count stay as they were, but sendLogs() returns early from now
      // on.
      failedToSendBefore_ = true;
    } else {
      // Only what this upload carried: lines logged meanwhile wait for the next.
      for (std::size_t i = 0; i < carried && !logList_.empty(); ++i) {
        // The carried lines are still at the front, since log() appends at the back and evicts
        // from the front.
        pendingBytes_ -= logList_.front().size();
        logList_.pop_front();
      }
      // The minimum keeps the unsigned count from wrapping below zero.
      dropped_ -= std::min(dropped_, droppedTold_);
    }
    droppedTold_ = 0;
  }
  if (transportFailed) {
    print("Failed to sent logs, will abort sending logs!");
    print("Failed to send logs to remote endpoint. Will preserve it and send with next request");
  } else {
    print("Logs sent successfully");
  }
}

}  // namespace lumidor
