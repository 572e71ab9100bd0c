/*
 * Converts media records to the JSON of the media channel and back. Writing fills in the fields
 * with their defaults and leaves out what is unset, such as the content id or the metadata.
 * Reading is lenient: a field that is missing or has the wrong type keeps the record's default, so
 * odd input does not raise an error.
 */
#include "platform/cast/MediaInformation.h"

#include <nlohmann/json.hpp>

namespace platform::cast {

namespace {
// None, and a value outside the enum, fall through the switch to "NONE".
const char* streamTypeName(MediaStreamType type) {
  switch (type) {
    case MediaStreamType::Buffered: return "BUFFERED";
    case MediaStreamType::Live: return "LIVE";
    case MediaStreamType::None: break;
  }
  return "NONE";
}
}  // namespace

nlohmann::json mediaInformationToJson(const MediaInformation& information) {
  nlohmann::json media = nlohmann::json::object();
  if (information.contentID) media["contentId"] = *information.contentID;
  media["streamType"] = streamTypeName(information.streamType);
  media["contentType"] = information.contentType;
  if (information.metadata) {
    nlohmann::json metadata = {{"metadataType", information.metadata->metadataType},
                               {"title", information.metadata->title},
                               {"subtitle", information.metadata->subtitle}};
    nlohmann::json images = nlohmann::json::array();
    for (const auto& image : information.metadata->images)
      images.push_back({{"url", image.url}, {"width", image.width}, {"height", image.height}});
    metadata["images"] = images;
    media["metadata"] = metadata;
  }
  media["duration"] = information.streamDuration;
  if (!information.customData.empty()) {
    // The custom data is stored as text and must be parsed to nest as JSON instead of being sent
    // as a quoted string. Text that does not parse is left out, and the rest of the media is still
    // sent.
    auto custom = nlohmann::json::parse(information.customData, nullptr, false);
    if (!custom.is_discarded()) media["customData"] = custom;
  }
  return media;
}

// Null comes back just for a value that is not an object; an empty object gives a record with
// default values.
std::shared_ptr<MediaInformation> mediaInformationFromJson(const nlohmann::json& media) {
  if (!media.is_object()) return nullptr;
  auto information = std::make_shared<MediaInformation>();
  if (auto it = media.find("contentId"); it != media.end() && it->is_string()) information->contentID = it->get<std::string>();
  if (auto it = media.find("streamType"); it != media.end() && it->is_string()) {
    const auto& t = it->get_ref<const std::string&>();
    // A stream type other than the two known names becomes None.
    information->streamType = t == "BUFFERED" ? MediaStreamType::Buffered : t == "LIVE" ? MediaStreamType::Live : MediaStreamType::None;
  }
  if (auto it = media.find("contentType"); it != media.end() && it->is_string()) information->contentType = it->get<std::string>();
  if (auto it = media.find("duration"); it != media.end() && it->is_number()) information->streamDuration = it->get<double>();
  // Without a metadata object the pointer stays null, which tells "no metadata" from metadata with
  // empty fields.
  if (auto it = media.find("metadata"); it != media.end() && it->is_object()) {
    auto metadata = std::make_shared<MediaMetadata>();
    const auto& m = *it;
    if (auto t = m.find("title"); t != m.end() && t->is_string()) metadata->title = t->get<std::string>();
    if (auto t = m.find("subtitle"); t != m.end() && t->is_string()) metadata->subtitle = t->get<std::string>();
    if (auto t = m.find("metadataType"); t != m.end() && t->is_number_integer()) metadata->metadataType = t->get<int>();
    if (auto images = m.find("images"); images != m.end() && images->is_array()) {
      for (const auto& image : *images) {
        // An image is of no use without its address, so such entries are skipped and the rest of
        // the list is kept.
        if (!image.is_object() || !image.contains("url") || !image["url"].is_string()) continue;
        Image i;
        i.url = image["url"].get<std::string>();
        // Sizes must be JSON integers: 480 is taken, while 480.0 or "480" leaves the width at 0.
        if (image.contains("width") && image["width"].is_number_integer()) i.width = image["width"].get<int>();
        if (image.contains("height") && image["height"].is_number_integer()) i.height = image["height"].get<int>();
        metadata->images.push_back(i);
      }
    }
    information->metadata = metadata;
  }
  // Kept as serialised text, the form mediaInformationToJson() parses again. A JSON string
  // therefore keeps its quotes here. Null counts as no custom data.
  if (auto it = media.find("customData"); it != media.end() && !it->is_null()) information->customData = it->dump();
  return information;
}

// The match is exact and case-sensitive, so "playing" gives Unknown just as an unfamiliar state
// does.
MediaPlayerState mediaPlayerStateFromString(const std::string& state) {
  if (state == "IDLE") return MediaPlayerState::Idle;
  if (state == "PLAYING") return MediaPlayerState::Playing;
  if (state == "PAUSED") return MediaPlayerState::Paused;
  if (state == "BUFFERING") return MediaPlayerState::Buffering;
  return MediaPlayerState::Unknown;
}

}  // namespace platform::cast
