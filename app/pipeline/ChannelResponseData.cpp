/*
 * Reads one channel's JSON into plain fields and its stream arrays into parsed media resources.
 * userChanges and isHidden are left untouched, as they do not come from this JSON.
 */
#include "pipeline/ChannelResponseData.h"

namespace lumidor {

// The match is exact, so "Video" gives unknown (1) where "video" gives 8.
std::int8_t ChannelTypeOptions::fromWord(const std::string& word) {
  if (word == "video") return video;
  if (word == "audio") return audio;
  if (word == "mosaic") return mosaic;
  return unknown;
}

namespace {
// A value that is not an array gives nothing, while an empty array gives an empty list. Each
// element adds one resource, so the count matches the array.
std::optional<ChannelResponseData::Streams> streamsOf(const JSON& value) {
  auto list = value.array();
  if (!list) return std::nullopt;
  ChannelResponseData::Streams streams;
  streams.reserve(list->size());
  for (const auto& element : *list) {
    auto resource = std::make_shared<MediaResourceResponseData>();
    resource->parse(element);
    streams.push_back(std::move(resource));
  }
  return streams;
}
}  // namespace

void ChannelResponseData::parse(const JSON& j) {
  activated = j["activated"].number();
  ageRating = j["ageRating"].int64();
  isBroadcasting = j["broadcasting"].boolValue();
  deactivated = j["deactivated"].number();
  isHd = j["hd"].boolValue();
  icon = j["icon"].string();
  poster = j["poster"].string();
  // Overwrites the default of -1 even when the key is missing, as uid does with its own default.
  id = j["id"].intValue();
  isInstantRecordable = j["instantRecordable"].boolValue();
  isLocalRecordable = j["localRecordable"].boolValue();
  name = j["name"].string();
  number = j["number"].int64();
  hasPauseAndResume = j["pauseAndResume"].boolValue();
  previewDuration = j["previewDuration"].number();
  isProgramRecordable = j["programRecordable"].boolValue();
  hasTimeshift = j["timeshift"].boolValue();
  uid = j["uid"].stringValue();
  hasVoidEpgPopup = j["voidEpgPopup"].boolValue();
  // Without a type word, or without a stream array below, the field keeps its earlier value.
  if (auto word = j["type"].string()) type = ChannelTypeOptions::fromWord(*word);
  if (auto list = streamsOf(j["streams"])) streams = std::move(list);
  if (auto list = streamsOf(j["pipStreams"])) pipStreams = std::move(list);
}

}  // namespace lumidor
