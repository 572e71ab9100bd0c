/*
 * Fills stored channels and their streams from parsed responses and answers questions about them
 * from the record. updateWithResponseData writes the channel's own attributes through one setter,
 * then inserts a MediaResource per parsed stream and links the batch to the matching relationship.
 * The user's change lives as an archive in the userChanges attribute, which the number and
 * language getters decode again when asked. Class registration has to come before records are
 * fetched or inserted, because membersOf and the typed inserts depend on records being built as
 * these classes.
 */
#include "pipeline/Channel.h"

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "pipeline/ChannelChange.h"
#include "pipeline/ChannelResponseData.h"
#include "pipeline/MediaResourceResponseData.h"
#include "platform/records/ManagedObjectContext.h"

namespace lumidor {

using platform::base::Any;
namespace records = platform::records;

// One flag covers both classes, so registering through either type also prepares the other.
// Without the MediaResource entry a channel's members would not come back as that class and
// membersOf would drop them. CachedDataStore calls this from its constructor, and call_once turns
// repeated or concurrent calls into a single registration.
void Channel::registerEntityClass() {
  static std::once_flag once;
  std::call_once(once, [] {
    ManagedObject::registerClass<Channel>(kEntityName);
    ManagedObject::registerClass<MediaResource>(MediaResource::kEntityName);
  });
}
void MediaResource::registerEntityClass() { Channel::registerEntityClass(); }


namespace {
// The attributes a stream is filled with, in this order.
struct StreamFillKeys {
  // The enumerators index the name list below, so both must keep the same order: if src and
  // provider were swapped in one of them, at[K::src] would address provider. count stands last and
  // so equals the number of names, 12.
  enum : std::size_t {
    src, provider, protocolStack, profiles, capabilities, other, offset, duration, streamProtocol, dialect, oTag,
    signOAuth, count
  };
  static const records::AttributePositions<count>& positions() {
    static const records::AttributePositions<count> keys({"src", "provider", "protocolStack", "profiles",
                                                          "capabilities", "other", "offset", "duration",
                                                          "streamProtocol", "dialect", "oTag", "signOAuth"});
    return keys;
  }
};
}  // namespace

void MediaResource::updateWithResponseData(const MediaResourceResponseData& response) {
  using K = StreamFillKeys;
  const auto at = K::positions().of(*this);
  // The moves below empty this local, not the response, which stays usable for the caller.
  auto v = response.values();
  ValueSetter values(*this);
  values.set(at[K::src], std::move(v.src));
  // An absent provider, protocolStack, profiles, offset or duration leaves the stored value as it
  // was, while the unguarded attributes are written on every fill.
  if (v.provider) values.set(at[K::provider], *v.provider);
  if (v.protocolStack) values.set(at[K::protocolStack], *v.protocolStack);
  if (v.profiles) values.set(at[K::profiles], *v.profiles);
  values.set(at[K::capabilities], std::move(v.capabilities));
  values.set(at[K::other], std::move(v.other));
  if (v.offset) values.set(at[K::offset], *v.offset);
  if (v.duration) values.set(at[K::duration], *v.duration);
  values.set(at[K::streamProtocol], std::move(v.protocol));
  values.set(at[K::dialect], std::move(v.dialect));
  values.set(at[K::oTag], std::move(v.oTag));
  values.set(at[K::signOAuth], v.signOauth);
}

// One of the two bits is enough, so an MP4 stream also passes as HLS here; a stream with no stored
// protocolStack does not.
bool MediaResource::isHls() const {
  auto bits = protocolStack();
  return bits && (*bits & (MediaResourceProtocolStackHls | MediaResourceProtocolStackMp4)) != 0;
}

// A stream meant for tablets and other devices alike passes, since one shared bit suffices;
// missing profiles give false.
bool MediaResource::isMobileMedia() const {
  auto bits = profiles();
  return bits && (*bits & (MediaResourceDeviceProfileMobileDevice | MediaResourceDeviceProfileTablet)) != 0;
}

namespace {
// The attributes a channel is filled with, in this order.
struct ChannelFillKeys {
  // Paired by position with the names below, as for the streams: number is 3 here and the fourth
  // name there. A new attribute needs an entry in both lists, before count, and its own set call
  // in updateWithResponseData.
  enum : std::size_t {
    id, uid, name, number, type, isHd, isBroadcasting, activated, deactivated, isProgramRecordable, hasTimeshift,
    hasPauseAndResume, isInstantRecordable, hasVoidEpgPopup, ageRating, icon, poster, isLocalRecordable,
    previewDuration, isHidden, userChanges, count
  };
  static const records::AttributePositions<count>& positions() {
    static const records::AttributePositions<count> keys(
        {"id", "uid", "name", "number", "type", "isHd", "isBroadcasting", "activated", "deactivated",
         "isProgramRecordable", "hasTimeshift", "hasPauseAndResume", "isInstantRecordable", "hasVoidEpgPopup",
         "ageRating", "icon", "poster", "isLocalRecordable", "previewDuration", "isHidden", "userChanges"});
    return keys;
  }
};
}  // namespace

void Channel::updateWithResponseData(const ChannelResponseData& response) {
  using K = ChannelFillKeys;
  const auto at = K::positions().of(*this);
  // Archived before the lock is taken: it needs nothing of the record.
  std::optional<Any::Data> changes;
  if (response.userChanges) changes = response.userChanges->archivedData();
  {  // this channel's own values, under one taking of the lock
    // The enclosing braces end the setter, and with it the hold on the lock, before the context is
    // asked for and streams are inserted.
    ValueSetter values(*this);
    values.set(at[K::id], response.id);
    values.set(at[K::uid], response.uid);
    values.set(at[K::name], response.name);
    // With 12 stored and no number in the response, 12 stays. The same holds for activated,
    // deactivated, ageRating and previewDuration, whereas name, icon and poster are written
    // whether present or not.
    if (response.number) values.set(at[K::number], *response.number);
    values.set(at[K::type], response.type);
    values.set(at[K::isHd], response.isHd);
    values.set(at[K::isBroadcasting], response.isBroadcasting);
    if (response.activated) values.set(at[K::activated], *response.activated);
    if (response.deactivated) values.set(at[K::deactivated], *response.deactivated);
    values.set(at[K::isProgramRecordable], response.isProgramRecordable);
    values.set(at[K::hasTimeshift], response.hasTimeshift);
    values.set(at[K::hasPauseAndResume], response.hasPauseAndResume);
    values.set(at[K::isInstantRecordable], response.isInstantRecordable);
    values.set(at[K::hasVoidEpgPopup], response.hasVoidEpgPopup);
    if (response.ageRating) values.set(at[K::ageRating], *response.ageRating);
    values.set(at[K::icon], response.icon);
    values.set(at[K::poster], response.poster);
    values.set(at[K::isLocalRecordable], response.isLocalRecordable);
    if (response.previewDuration) values.set(at[K::previewDuration], *response.previewDuration);
    values.set(at[K::isHidden], response.isHidden);
    // As setUserChanges does.
    values.set(at[K::userChanges], changes ? Any(std::move(*changes)) : Any());
  }

  if (auto context = managedObjectContext()) {
    // Room for one relationship's new streams, kept by the thread from one
    // channel to the next (a list fills a thousand) and left empty.
    thread_local std::vector<std::shared_ptr<records::ManagedObject>> resources;
    auto add = [&](const std::optional<ChannelResponseData::Streams>& streams, const char* relationship) {
      if (!streams) return;
      // The relationship's destination, when it is the stream entity of the
      // context's model, is the entity the name finds: then no name is
      // looked up for each stream.
      const int index = this->entity().relationshipIndex(relationship);
      const records::EntityDescription* entity =
          index < 0 ? nullptr : this->entity().destinationOf(static_cast<std::size_t>(index));
      if (entity && entity->name() != MediaResource::kEntityName) entity = nullptr;
      resources.clear();
      resources.reserve(streams->size());
      for (const auto& stream : *streams) {
        std::shared_ptr<MediaResource> resource;
        // The entity found above is tried first; without one, or when that insert yields nothing,
        // the name is looked up instead. If both give nothing, the stream is left out.
        if (entity) resource = context->insertNewObject<MediaResource>(*entity);
        if (!resource) resource = context->insertNewObject<MediaResource>(MediaResource::kEntityName);
        if (!resource || !stream) continue;
        resource->updateWithResponseData(*stream);
        resources.push_back(std::move(resource));
      }
      // The streams are linked in one call once they are filled. Nothing here removes earlier
      // members, so a second fill with two streams takes a relationship from two members to four.
      addObjects(resources, relationship);
      // Emptying the vector drops its shared pointers, so the thread does not keep this channel's
      // streams alive, while the capacity remains for the next call.
      resources.clear();
    };
    add(response.streams, "mediaResources");
    add(response.pipStreams, "pipMediaResources");
  }
}

// Decodes the archive anew on each call, so editing the returned object does not alter the record
// until it is passed to setUserChanges.
std::shared_ptr<ChannelChange> Channel::userChanges() const {
  auto data = dataForKey("userChanges");
  if (!data) return nullptr;
  return ChannelChange::unarchive(*data);
}

// A null change, or one that yields no archive, clears the attribute.
void Channel::setUserChanges(const std::shared_ptr<ChannelChange>& change) {
  std::optional<Any::Data> data;
  if (change) data = change->archivedData();
  setValue(data ? Any(std::move(*data)) : Any(), "userChanges");
}

namespace {
// Copies the relationship's members into a typed list, skipping those that are not a T, so the
// result can be shorter than the relationship.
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

// A stored icon wins even when it is an empty string; the poster stands in only if there is no
// icon and the poster has text.
std::optional<std::string> Channel::channelIconUrl() const {
  if (auto logo = icon()) return logo;
  if (auto picture = poster(); picture && !picture->empty()) return picture;
  return std::nullopt;
}

// The user's number needs both the numberChanged flag and a value. With 12 stored, a change of
// number 5 gives 5 when flagged, but 12 when the flag is false or absent.
Any Channel::channelNumber() const {
  if (auto change = userChanges(); change && change->numberChanged.value_or(false) && !change->number.isNull()) {
    return change->number;
  }
  return valueForKey("number");
}

// Nothing is returned both when the channel has no user change and when the change names no
// language.
std::optional<std::string> Channel::channelAudioLanguage() const {
  auto change = userChanges();
  return change ? change->audioLanguage : std::nullopt;
}

std::optional<std::string> Channel::channelSubtitleLanguage() const {
  auto change = userChanges();
  return change ? change->subtitleLanguage : std::nullopt;
}

// Compares the whole value rather than testing a bit: 4 is a mosaic, 12 (mosaic and video
// together) is not.
bool Channel::isMosaic() const {
  auto kind = type();
  return kind && *kind == ChannelTypeOptions::mosaic;
}

// One stream has to meet both masks: a channel with one stream of the right profile and another of
// the right protocol is left out. Picture-in-picture streams are not consulted, and null channels
// are skipped.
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
        // Stops at the first fitting stream, so a channel with several of them is not added
        // repeatedly.
        break;
      }
    }
  }
  return kept;
}

}  // namespace lumidor
