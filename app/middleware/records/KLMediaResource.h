#pragma once
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Any.h"
#include "platform/base/Error.h"
#include "model/KLMediaResourceProtocol.h"

namespace lumidor {

// One playable resource of a channel, film or recording: the stored
// address, its protocol stack and device profiles, and, once the middleware
// signed it, the signed address with its expiry. Records are shared between
// the caches and the players, so every field is read and written under the
// record's lock. Screens and stores reach it through KLMediaResourceProtocol.
class KLMediaResource : public KLMediaResourceProtocol {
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
  bool needsTokenization() const override {
    std::lock_guard lock(mutex_);
    return needsTokenization_;
  }
  void setNeedsTokenization(bool needsTokenization) override {
    std::lock_guard lock(mutex_);
    needsTokenization_ = needsTokenization;
  }
  platform::base::Any capabilities() const override {
    std::lock_guard lock(mutex_);
    return capabilities_;
  }
  void setCapabilities(platform::base::Any capabilities) override {
    std::lock_guard lock(mutex_);
    capabilities_ = std::move(capabilities);
  }
  platform::base::Any offset() const override {
    std::lock_guard lock(mutex_);
    return offset_;
  }
  void setOffset(platform::base::Any offset) override {
    std::lock_guard lock(mutex_);
    offset_ = std::move(offset);
  }

  // The address to play: the signed one while its signature holds, else
  // the stored one.
  std::string src() const override;
  // Replaces the stored address (the signed one stays as it is).
  void setSrc(std::string src) override {
    std::lock_guard lock(mutex_);
    src_ = std::move(src);
  }
  // The stored address, never the signed one: where the signing request goes.
  std::string originSrc() const override {
    std::lock_guard lock(mutex_);
    return src_;
  }
  void setOriginSrc(std::string originSrc) override { setSrc(std::move(originSrc)); }
  // The signed address and its expiry (milliseconds since 1970); none until signed.
  std::optional<std::string> tokenizedSrc() const {
    std::lock_guard lock(mutex_);
    return tokenizedSrc_;
  }
  std::optional<double> expiresAt() const {
    std::lock_guard lock(mutex_);
    return expiresAt_;
  }
  // A record of its own with the same fields, signature included.
  std::shared_ptr<KLMediaResource> copy() const {
    auto c = std::make_shared<KLMediaResource>();
    std::lock_guard lock(mutex_);
    c->src_ = src_;
    c->tokenizedSrc_ = tokenizedSrc_;
    c->expiresAt_ = expiresAt_;
    c->duration_ = duration_;
    c->isMobileMedia_ = isMobileMedia_;
    c->isHls_ = isHls_;
    c->protocol_ = protocol_;
    c->profiles_ = profiles_;
    c->needsTokenization_ = needsTokenization_;
    c->capabilities_ = capabilities_;
    c->offset_ = offset_;
    return c;
  }
  // No expiry, or one before now (the app's clock).
  bool isExpired() const override;
  // Takes "url" and "expiresAt" of the signing answer; a missing entry
  // clears its field.
  void updateWithTokenizedData(const platform::base::Any& data) override;
  // Length in milliseconds (a number; Null when unknown).
  platform::base::Any duration() const override {
    std::lock_guard lock(mutex_);
    return duration_;
  }
  void setDuration(platform::base::Any duration) override {
    std::lock_guard lock(mutex_);
    duration_ = std::move(duration);
  }
  bool isMobileMedia() const override {
    std::lock_guard lock(mutex_);
    return isMobileMedia_;
  }
  void setIsMobileMedia(bool value) {
    std::lock_guard lock(mutex_);
    isMobileMedia_ = value;
  }
  bool isHls() const override {
    std::lock_guard lock(mutex_);
    return isHls_;
  }
  void setIsHls(bool value) {
    std::lock_guard lock(mutex_);
    isHls_ = value;
  }

 private:
  mutable std::mutex mutex_;
  std::string src_;
  std::optional<std::string> tokenizedSrc_;
  std::optional<double> expiresAt_;
  platform::base::Any duration_;
  bool isMobileMedia_ = false;
  bool isHls_ = false;
  std::string protocol_;
  std::vector<std::string> profiles_;
  bool needsTokenization_ = false;
  platform::base::Any capabilities_, offset_;
};

}  // namespace lumidor
