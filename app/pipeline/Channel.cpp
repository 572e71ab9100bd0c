#include "pipeline/Channel.h"

#include <mutex>

#include "pipeline/ChannelChange.h"
#include "pipeline/ChannelResponseData.h"
#include "pipeline/MediaResourceResponseData.h"
#include "platform/records/ManagedObjectContext.h"

namespace lumidor {

using platform::base::Any;
namespace records = platform::records;

void Channel::registerEntityClass() {
  static std::once_flag once;
  std::call_once(once, [] {
    ManagedObject::registerClass<Channel>(kEntityName);
    ManagedObject::registerClass<MediaResource>(MediaResource::kEntityName);
  });
}
void MediaResource::registerEntityClass() { Channel::registerEntityClass(); }

namespace {
template <class T>
Any valueOf(const std::optional<T>& value) {
  return value ? Any(*value) : Any();
}
Any textOf(const std::optional<std::string>& value) { return value ? Any(*value) : Any(); }
}  // namespace


void MediaResource::updateWithResponseData(const MediaResourceResponseData& response) {
  auto signedSrc = response.tokenizedSrc();
  setValue(textOf(signedSrc && !response.isExpired() ? signedSrc : response.backedSrc()), "src");
  if (auto bits = response.provider()) setValue(Any(*bits), "provider");
  if (auto bits = response.protocolStack()) setValue(Any(*bits), "protocolStack");
  if (auto bits = response.profiles()) setValue(Any(*bits), "profiles");
  setValue(response.capabilities(), "capabilities");
  setValue(textOf(response.other()), "other");
  if (auto offset = response.offset(); !offset.isNull()) setValue(offset, "offset");
  if (auto duration = response.duration(); !duration.isNull()) setValue(duration, "duration");
  setValue(textOf(response.protocol()), "streamProtocol");
  setValue(textOf(response.dialect()), "dialect");
  setValue(textOf(response.oTag()), "oTag");
  setValue(Any(response.needsTokenization()), "signOAuth");
}

bool MediaResource::isHls() const {
  auto bits = protocolStack();
  return bits && (*bits & (MediaResourceProtocolStackHls | MediaResourceProtocolStackMp4)) != 0;
}

bool MediaResource::isMobileMedia() const {
  auto bits = profiles();
  return bits && (*bits & (MediaResourceDeviceProfileMobileDevice | MediaResourceDeviceProfileTablet)) != 0;
}

void Channel::updateWithResponseData(const ChannelResponseData& response) {
  setValue(Any(response.id), "id");
  setValue(Any(response.uid), "uid");
  setValue(textOf(response.name), "name");
  if (response.number) setValue(Any(*response.number), "number");
  setValue(Any(response.type), "type");
  setValue(Any(response.isHd), "isHd");
  setValue(Any(response.isBroadcasting), "isBroadcasting");
  if (response.activated) setValue(Any(*response.activated), "activated");
  if (response.deactivated) setValue(Any(*response.deactivated), "deactivated");
  setValue(Any(response.isProgramRecordable), "isProgramRecordable");
  setValue(Any(response.hasTimeshift), "hasTimeshift");
  setValue(Any(response.hasPauseAndResume), "hasPauseAndResume");
  setValue(Any(response.isInstantRecordable), "isInstantRecordable");
  setValue(Any(response.hasVoidEpgPopup), "hasVoidEpgPopup");
  if (response.ageRating) setValue(Any(*response.ageRating), "ageRating");
  setValue(textOf(response.icon), "icon");
  setValue(textOf(response.poster), "poster");
  setValue(Any(response.isLocalRecordable), "isLocalRecordable");
  if (response.previewDuration) setValue(Any(*response.previewDuration), "previewDuration");
  setValue(Any(response.isHidden), "isHidden");

  if (auto context = managedObjectContext()) {
    auto add = [&](const std::optional<ChannelResponseData::Streams>& streams, const char* relationship) {
      if (!streams) return;
      for (const auto& stream : *streams) {
        auto resource = context->insertNewObject<MediaResource>(MediaResource::kEntityName);
        if (!resource || !stream) continue;
        resource->updateWithResponseData(*stream);
        addObject(resource, relationship);
      }
    };
    add(response.streams, "mediaResources");
    add(response.pipStreams, "pipMediaResources");
  }
  setUserChanges(response.userChanges);
}

std::shared_ptr<ChannelChange> Channel::userChanges() const {
  auto data = dataForKey("userChanges");
  if (!data) return nullptr;
  return ChannelChange::unarchive(*data);
}

void Channel::setUserChanges(const std::shared_ptr<ChannelChange>& change) {
  std::optional<Any::Data> data;
  if (change) data = change->archivedData();
  setValue(data ? Any(std::move(*data)) : Any(), "userChanges");
}

namespace {
template <class T>
std::vector<std::shared_ptr<T>> membersOf(const records::ManagedObject& object, const char* relationship) {
  std::vector<std::shared_ptr<T>> out;
  for (auto& member : object.objectsForKey(relationship)) {
    if (auto typed = std::dynamic_pointer_cast<T>(member)) out.push_back(std::move(typed));
  }
  return out;
}
}  // namespace

std::vector<MediaResourcePtr> Channel::mediaResources() const { return membersOf<MediaResource>(*this, "mediaResources"); }
std::vector<MediaResourcePtr> Channel::pipMediaResources() const {
  return membersOf<MediaResource>(*this, "pipMediaResources");
}

std::optional<std::string> Channel::channelIconUrl() const {
  if (auto logo = icon()) return logo;
  if (auto picture = poster(); picture && !picture->empty()) return picture;
  return std::nullopt;
}

Any Channel::channelNumber() const {
  if (auto change = userChanges(); change && change->numberChanged.value_or(false) && !change->number.isNull()) {
    return change->number;
  }
  return valueForKey("number");
}

std::optional<std::string> Channel::channelAudioLanguage() const {
  auto change = userChanges();
  return change ? change->audioLanguage : std::nullopt;
}

std::optional<std::string> Channel::channelSubtitleLanguage() const {
  auto change = userChanges();
  return change ? change->subtitleLanguage : std::nullopt;
}

bool Channel::isMosaic() const {
  auto kind = type();
  return kind && *kind == ChannelTypeOptions::mosaic;
}

std::vector<std::shared_ptr<Channel>> Channel::filterByMediaResources(const std::vector<std::shared_ptr<Channel>>& channels,
                                                                      std::int8_t protocolMask, std::int8_t profileMask) {
  std::vector<std::shared_ptr<Channel>> kept;
  for (const auto& channel : channels) {
    if (!channel) continue;
    for (const auto& member : channel->objectsForKey("mediaResources")) {
      const auto profiles = member->integerForKey("profiles").value_or(MediaResourceDeviceProfileUnknown);
      const auto protocols = member->integerForKey("protocolStack").value_or(MediaResourceProtocolStackUnknown);
      if ((profiles & profileMask) != 0 && (protocols & protocolMask) != 0) {
        kept.push_back(channel);
        break;
      }
    }
  }
  return kept;
}

}  // namespace lumidor
