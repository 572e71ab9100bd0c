/*
 * Sends load, seek and status requests on the media namespace and turns the receiver's answers
 * into a stored MediaStatus and delegate calls. Requests pass through send(), which stamps them
 * with an id from the device manager; load() also remembers its id in pendingLoad_. Answers come
 * back through didReceiveTextMessage(), which matches that id to tell the outcome of the load from
 * other traffic. Seeking depends on a status having arrived first, since it needs the media
 * session id found there.
 */
#include "platform/cast/MediaControlChannel.h"

#include <nlohmann/json.hpp>

#include "platform/cast/CastFrame.h"
#include "platform/cast/CastSocket.h"
#include "platform/cast/DeviceManager.h"

namespace platform::cast {

MediaControlChannel::MediaControlChannel() : CastChannel(kNamespaceMedia) {}

// Writes the id into the caller's request before serialising it. Without a device manager, or when
// the text cannot be sent, the answer is 0, which callers treat as "no request under way".
long MediaControlChannel::send(nlohmann::json& request) {
  auto manager = deviceManager();
  if (!manager) return 0;
  long id = manager->nextRequestID();
  request["requestId"] = id;
  return sendTextMessage(request.dump()) ? id : 0;
}

long MediaControlChannel::loadMedia(const MediaInformation& information, bool autoplay) {
  return load(information, autoplay, nullptr);
}

long MediaControlChannel::loadMedia(const MediaInformation& information, bool autoplay, double playPosition) {
  return load(information, autoplay, &playPosition);
}

// A load is addressed to a running application, so it needs the manager's application session id.
// The position comes as a pointer to tell "none given" from an explicit 0: with null, currentTime
// is left out of the request.
long MediaControlChannel::load(const MediaInformation& information, bool autoplay, const double* position) {
  auto manager = deviceManager();
  if (!manager || !manager->applicationSessionID()) return 0;
  nlohmann::json request = {{"type", "LOAD"},
                            {"sessionId", *manager->applicationSessionID()},
                            {"media", mediaInformationToJson(information)},
                            {"autoplay", autoplay}};
  if (position) request["currentTime"] = *position;
  long id = send(request);
  // One load is tracked at a time. If load 7 is followed by load 8, an answer to 7 no longer
  // matches and is not reported as a load result. A failed send leaves the earlier id in place.
  if (id) pendingLoad_ = id;
  return id;
}

long MediaControlChannel::seekToTimeInterval(double position) {
  // The media session id comes from the last status, so a seek before the first MEDIA_STATUS, or
  // after one with an empty list, sends nothing.
  if (!mediaStatus_) return 0;
  nlohmann::json request = {{"type", "SEEK"}, {"mediaSessionId", mediaStatus_->mediaSessionID}, {"currentTime", position}};
  return send(request);
}

long MediaControlChannel::requestStatus() {
  nlohmann::json request = {{"type", "GET_STATUS"}};
  return send(request);
}

void MediaControlChannel::didReceiveTextMessage(const std::string& text) {
  // With exceptions switched off, malformed text yields a discarded value, and the message is
  // dropped.
  auto message = nlohmann::json::parse(text, nullptr, false);
  if (message.is_discarded() || !message.is_object()) return;
  auto typeIt = message.find("type");
  if (typeIt == message.end() || !typeIt->is_string()) return;
  const std::string& type = typeIt->get_ref<const std::string&>();
  // A missing or non-integer request id counts as 0, which never matches a pending load.
  long requestID = 0;
  if (auto it = message.find("requestId"); it != message.end() && it->is_number_integer()) requestID = it->get<long>();
  // Locked once, so the delegate stays alive through the callbacks below.
  auto delegate = delegate_.lock();

  if (type == "LOAD_FAILED" || type == "LOAD_CANCELLED" || type == "INVALID_REQUEST" || type == "INVALID_PLAYER_STATE") {
    // Some of these types can answer other requests too, so the id decides whether it was the load
    // that failed.
    if (requestID == 0 || requestID != pendingLoad_) return;
    // Cleared before the delegate is called: a delegate that starts a new load from the callback
    // would otherwise have its new id wiped.
    pendingLoad_ = 0;
    std::string reason;
    if (auto it = message.find("reason"); it != message.end() && it->is_string()) reason = it->get<std::string>();
    auto error = castError(kCastErrorLoadFailed, "The media could not be loaded (" + type + (reason.empty() ? "" : ", " + reason) + ").");
    if (delegate) delegate->mediaControlChannelDidFailToLoad(*this, error);
    return;
  }
  if (type != "MEDIA_STATUS") return;
  auto statuses = message.find("status");
  if (statuses == message.end() || !statuses->is_array()) return;
  bool metadataChanged = false;
  if (statuses->empty()) {
    mediaStatus_.reset();
  } else {
    const auto& s = (*statuses)[0];
    if (!s.is_object()) return;
    auto status = std::make_shared<MediaStatus>();
    // Starts from a copy of the last status, so a message holding just playerState "PAUSED" keeps
    // the known position and media. The copy is a new object; pointers handed out earlier by
    // mediaStatus() do not change under their holders.
    if (mediaStatus_) *status = *mediaStatus_;
    if (auto it = s.find("mediaSessionId"); it != s.end() && it->is_number_integer()) status->mediaSessionID = it->get<long>();
    if (auto it = s.find("playerState"); it != s.end() && it->is_string()) status->playerState = mediaPlayerStateFromString(it->get<std::string>());
    if (auto it = s.find("idleReason"); it != s.end() && it->is_string()) status->idleReason = it->get<std::string>();
    if (auto it = s.find("currentTime"); it != s.end() && it->is_number()) status->streamPosition = it->get<double>();
    if (auto it = s.find("playbackRate"); it != s.end() && it->is_number()) status->playbackRate = it->get<double>();
    // An explicit null clears the custom data, while a missing key keeps the earlier value.
    if (auto it = s.find("customData"); it != s.end()) status->customData = it->is_null() ? std::string() : it->dump();
    if (auto it = s.find("media"); it != s.end() && it->is_object()) {
      status->mediaInformation = mediaInformationFromJson(*it);
      metadataChanged = true;
    }
    mediaStatus_ = status;
  }
  // The new status is already stored here, so a delegate reading mediaStatus() sees it. Load
  // completion is told first, then the status update, then the metadata. An empty status list
  // still completes the load, with session id 0.
  if (requestID != 0 && requestID == pendingLoad_) {
    pendingLoad_ = 0;
    if (delegate) delegate->mediaControlChannelDidCompleteLoad(*this, mediaStatus_ ? mediaStatus_->mediaSessionID : 0);
  }
  if (delegate) delegate->mediaControlChannelDidUpdateStatus(*this);
  if (metadataChanged && delegate) delegate->mediaControlChannelDidUpdateMetadata(*this);
}

}  // namespace platform::cast
