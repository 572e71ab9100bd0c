#include <atomic>
#include <chrono>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "sim/Middleware.h"
#include "sim/Playback.h"
#include "sim/Routes.h"

namespace lumidor::sim {

namespace {

std::atomic<int> lifetimeSeconds{3600};

long long signingNowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The signing answer for the stream at `path`: the playlist beside the
// signed address, with the asked query kept and a token and expiry added.
Response signedAnswer(const Request& r, const std::string& streamPath) {
  const long long expiresAt = signingNowMs() + static_cast<long long>(lifetimeSeconds.load()) * 1000;
  const std::string token =
      std::to_string(std::hash<std::string>{}(streamPath + r.session.value_or(Session{}).tokenKey));
  std::string url = r.server + streamPath + "?";
  if (!r.query.empty()) url += r.query + "&";
  url += "token=" + token + "&expires=" + std::to_string(expiresAt);
  return Response::json({{"url", url}, {"expiresAt", expiresAt}});
}

}  // namespace

void setSignatureLifetime(int seconds) { lifetimeSeconds = seconds; }
int signatureLifetime() { return lifetimeSeconds.load(); }

void installPlaybackRoutes(Middleware& sim) {
  // The addresses of signed resources (channels, mosaics, recordings and
  // catch-up, films) are where they are signed; the signed address names
  // the playlist.
  sim.addRoute("GET", "/streams/live/{channelId}/index.m3u8", [](const Request& r) {
    return signedAnswer(r, "/streams/live/" + percentEncode(r.pathParams.at("channelId")) + "/playlist.m3u8");
  });
  sim.addRoute("GET", "/streams/mosaic/{channelId}/index.m3u8", [](const Request& r) {
    return signedAnswer(r, "/streams/mosaic/" + percentEncode(r.pathParams.at("channelId")) + "/playlist.m3u8");
  });
  sim.addRoute("GET", "/streams/recordings/{recordingId}/index.m3u8", [](const Request& r) {
    return signedAnswer(r, "/streams/recordings/" + percentEncode(r.pathParams.at("recordingId")) + "/playlist.m3u8");
  });
  sim.addRoute("GET", "/vod/{contentInfoId}/{mediaId}/film.m3u8", [](const Request& r) {
    return signedAnswer(r, "/vod/" + percentEncode(r.pathParams.at("contentInfoId")) + "/" +
                               percentEncode(r.pathParams.at("mediaId")) + "/film-playlist.m3u8");
  });
}

}  // namespace lumidor::sim
