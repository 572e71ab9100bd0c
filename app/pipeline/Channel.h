#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/KLChannelProtocol.h"
#include "pipeline/MediaResource.h"
#include "platform/records/ManagedObject.h"

namespace lumidor {

class ChannelChange;
class ChannelResponseData;

// A stored channel of the newer road's channel list (entity "Channel"), with
// its streams and picture-in-picture streams as MediaResource members. The
// user's change of it is kept as a keyed archive of ChannelChange.
class Channel : public platform::records::ManagedObject, public KLChannelProtocol {
 public:
  using ManagedObject::ManagedObject;
  static constexpr const char* kEntityName = "Channel";
  static std::string entityName() { return kEntityName; }
  // Makes contexts build Channel and MediaResource objects for their entities.
  static void registerEntityClass();

  // Fills this channel from a parsed one. Number, availability, age rating
  // and preview length only when present; the streams become new
  // MediaResource members inserted into this channel's context (none
  // without a context), added to those it has.
  void updateWithResponseData(const ChannelResponseData& response);

  // The channels, in order, with a stream that meets both masks: its
  // profiles share a bit with `profileMask` and its protocols with
  // `protocolMask` (a missing value counts as unknown, 1).
  static std::vector<std::shared_ptr<Channel>> filterByMediaResources(
      const std::vector<std::shared_ptr<Channel>>& channels, std::int8_t protocolMask, std::int8_t profileMask);

  std::optional<std::int64_t> id() const { return integerForKey("id"); }
  std::optional<std::string> uid() const { return stringForKey("uid"); }
  std::optional<std::string> name() const { return stringForKey("name"); }
  std::optional<std::int64_t> number() const { return integerForKey("number"); }
  std::optional<std::int64_t> type() const { return integerForKey("type"); }
  std::optional<std::string> icon() const { return stringForKey("icon"); }
  std::optional<std::string> poster() const { return stringForKey("poster"); }
  std::optional<std::int64_t> ageRating() const { return integerForKey("ageRating"); }
  std::optional<bool> isPurchased() const { return boolForKey("isPurchased"); }
  std::shared_ptr<ChannelChange> userChanges() const;
  void setUserChanges(const std::shared_ptr<ChannelChange>& change);
  std::vector<MediaResourcePtr> mediaResources() const;
  std::vector<MediaResourcePtr> pipMediaResources() const;

  // KLChannelProtocol
  platform::base::Any channelId() const override { return valueForKey("id"); }
  void setChannelId(platform::base::Any) override {}
  std::optional<std::string> channelName() const override { return name(); }
  std::optional<std::string> channelIconUrl() const override;
  platform::base::Any channelNumber() const override;
  std::optional<std::string> channelAudioLanguage() const override;
  std::optional<std::string> channelSubtitleLanguage() const override;
  bool isMosaic() const override;
};

using ChannelPtr = std::shared_ptr<Channel>;

}  // namespace lumidor
