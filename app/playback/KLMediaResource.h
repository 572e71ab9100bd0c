#pragma once
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Any.h"
#include "platform/base/Error.h"

namespace lumidor {

// One playable resource of a channel, film or recording. Least form for
// now: the fields the request layer reads (the signing request is sent to
// originSrc); its JSON key table and the player's use of it come with
// playback.
class KLMediaResource {
 public:
  KLMediaResource() = default;

  // The mapper's initialiser: "src" (also kept as originSrc),
  // "protocolStack" (no value, "" and "null" give ""), "profiles" (a text
  // split at ","), "capabilities", "offset", "signOauth"; isHls and
  // isMobileMedia follow from the protocol and profiles. nullptr, and the
  // mapper's error, when it cannot be mapped.
  static std::shared_ptr<KLMediaResource> initWithDictionary(const platform::base::Any& dictionary,
                                                             platform::base::ErrorPtr* error);
  // One record per element of a JSON array; nullopt, and the error, when
  // the value is not an array or an element cannot be mapped. No value (a
  // missing key, JSON null) gives nullopt without an error.
  static std::optional<std::vector<std::shared_ptr<KLMediaResource>>> arrayOfModelsFromArray(
      const platform::base::Any& array, platform::base::ErrorPtr* error);

  std::string protocol() const {
    std::lock_guard lock(mutex_);
    return protocol_;
  }
  std::vector<std::string> profiles() const {
    std::lock_guard lock(mutex_);
    return profiles_;
  }
  bool needsTokenization() const {
    std::lock_guard lock(mutex_);
    return needsTokenization_;
  }
  platform::base::Any capabilities() const {
    std::lock_guard lock(mutex_);
    return capabilities_;
  }
  platform::base::Any offset() const {
    std::lock_guard lock(mutex_);
    return offset_;
  }

  // The stream or image address (signed once the middleware signed it).
  std::string src() const {
    std::lock_guard lock(mutex_);
    return src_;
  }
  void setSrc(std::string src) {
    std::lock_guard lock(mutex_);
    src_ = std::move(src);
  }
  // The unsigned source address, a full URL.
  std::string originSrc() const {
    std::lock_guard lock(mutex_);
    return originSrc_;
  }
  void setOriginSrc(std::string originSrc) {
    std::lock_guard lock(mutex_);
    originSrc_ = std::move(originSrc);
  }
  // Length in milliseconds (a number; Null when unknown).
  platform::base::Any duration() const {
    std::lock_guard lock(mutex_);
    return duration_;
  }
  void setDuration(platform::base::Any duration) {
    std::lock_guard lock(mutex_);
    duration_ = std::move(duration);
  }
  bool isMobileMedia() const {
    std::lock_guard lock(mutex_);
    return isMobileMedia_;
  }
  void setIsMobileMedia(bool value) {
    std::lock_guard lock(mutex_);
    isMobileMedia_ = value;
  }
  bool isHls() const {
    std::lock_guard lock(mutex_);
    return isHls_;
  }
  void setIsHls(bool value) {
    std::lock_guard lock(mutex_);
    isHls_ = value;
  }

 private:
  mutable std::mutex mutex_;
  std::string src_, originSrc_;
  platform::base::Any duration_;
  bool isMobileMedia_ = false;
  bool isHls_ = false;
  std::string protocol_;
  std::vector<std::string> profiles_;
  bool needsTokenization_ = false;
  platform::base::Any capabilities_, offset_;
};

}  // namespace lumidor
