#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/records/ManagedObject.h"
#include "model/KLMediaResourceProtocol.h"

namespace lumidor {

class MediaResourceResponseData;

// A stored stream of a channel (entity "MediaResource"). An entity keeps no
// signature: it is never expired and ignores signature answers.
class MediaResource : public platform::records::ManagedObject, public KLMediaResourceProtocol {
 public:
  using ManagedObject::ManagedObject;
  using Any = platform::base::Any;
  static constexpr const char* kEntityName = "MediaResource";
  static std::string entityName() { return kEntityName; }
  static void registerEntityClass();

  // Fills the resource from a parsed one: the signed address while it holds,
  // else the raw one; the option sets, offset and duration only when present;
  // signOAuth always.
  void updateWithResponseData(const MediaResourceResponseData& response);

  std::optional<std::int64_t> provider() const { return integerForKey("provider"); }
  std::optional<std::int64_t> protocolStack() const { return integerForKey("protocolStack"); }
  std::optional<std::int64_t> profiles() const { return integerForKey("profiles"); }
  std::optional<std::string> storedSrc() const { return stringForKey("src"); }
  std::optional<std::string> other() const { return stringForKey("other"); }
  std::optional<std::string> streamProtocol() const { return stringForKey("streamProtocol"); }
  std::optional<std::string> dialect() const { return stringForKey("dialect"); }
  std::optional<std::string> oTag() const { return stringForKey("oTag"); }
  std::optional<bool> signOAuth() const { return boolForKey("signOAuth"); }

  // KLMediaResourceProtocol
  std::string src() const override { return stringForKey("src").value_or(""); }
  void setSrc(std::string src) override { setValue(Any(std::move(src)), "src"); }
  std::string originSrc() const override { return src(); }
  void setOriginSrc(std::string) override {}
  Any capabilities() const override { return valueForKey("capabilities"); }
  void setCapabilities(Any capabilities) override { setValue(capabilities, "capabilities"); }
  Any duration() const override { return valueForKey("duration"); }
  void setDuration(Any duration) override { setValue(duration, "duration"); }
  Any offset() const override { return valueForKey("offset"); }
  void setOffset(Any offset) override { setValue(offset, "offset"); }
  bool needsTokenization() const override { return signOAuth().value_or(false); }
  void setNeedsTokenization(bool) override {}
  bool isExpired() const override { return false; }
  bool isHls() const override;
  bool isMobileMedia() const override;
  void updateWithTokenizedData(const platform::base::Any&) override {}
};

using MediaResourcePtr = std::shared_ptr<MediaResource>;

}  // namespace lumidor
