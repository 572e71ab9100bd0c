#pragma once
#include <mutex>
#include <string>

#include "platform/base/Any.h"

namespace lumidor {

// One playable resource of a channel, film or recording. Least form for
// now: the fields the request layer reads (the signing request is sent to
// originSrc); its JSON key table and the player's use of it come with
// playback.
class KLMediaResource {
 public:
  KLMediaResource() = default;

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
};

}  // namespace lumidor
