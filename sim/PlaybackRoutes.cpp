#include <atomic>
#include <chrono>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "sim/Middleware.h"
#include "sim/Playback.h"
#include "sim/Routes.h"
#include "sim/Streams.h"

namespace lumidor::sim {

namespace {

std::atomic<int> lifetimeSeconds{3600};

// The signing answer for the stream at `base`: its playlist at
// `playlistPath`, with the asked query kept and the stream's signature
// (token= and expires=) added; sim/StreamRoutes.cpp serves it until then.
Response signedAnswer(const Streams& streams, const Request& r, const std::string& base,
                      const std::string& playlistPath) {
  const auto signature = streams.sign(base);
  std::string url = r.server + playlistPath + "?";
  if (!r.query.empty()) url += r.query + "&";
  url += signature.query;
  Response out = Response::json({{"url", url}, {"expiresAt", signature.expiresAtMs}});
  // Each play is signed anew: a stored signature would outlive its expiry.
  out.headers.emplace_back("Cache-Control", "no-store");
  return out;
}

}  // namespace

void setSignatureLifetime(int seconds) { lifetimeSeconds = seconds; }
int signatureLifetime() { return lifetimeSeconds.load(); }

void installPlaybackRoutes(Middleware& sim) {
  // The addresses of signed resources (channels, mosaics, recordings and
  // catch-up, films) are where they are signed; the signed address names
  // the playlist beside it.
  Streams& streams = sim.streams();
  for (const char* kind : {"live", "mosaic"}) {
    const std::string prefix = std::string("/streams/") + kind + "/";
    sim.addRoute("GET", prefix + "{channelId}/index.m3u8", [&streams, prefix](const Request& r) {
      const std::string base = prefix + percentEncode(r.pathParams.at("channelId"));
      return signedAnswer(streams, r, base, base + "/playlist.m3u8");
    });
  }
  sim.addRoute("GET", "/streams/recordings/{recordingId}/index.m3u8", [&streams](const Request& r) {
    const std::string base = "/streams/recordings/" + percentEncode(r.pathParams.at("recordingId"));
    return signedAnswer(streams, r, base, base + "/playlist.m3u8");
  });
  sim.addRoute("GET", "/streams/signed-ads/{adId}/index.m3u8", [&streams](const Request& r) {
    const std::string base = "/streams/signed-ads/" + percentEncode(r.pathParams.at("adId"));
    return signedAnswer(streams, r, base, base + "/playlist.m3u8");
  });
  sim.addRoute("GET", "/vod/{contentInfoId}/{mediaId}/film.m3u8", [&streams](const Request& r) {
    const std::string base =
        "/vod/" + percentEncode(r.pathParams.at("contentInfoId")) + "/" + percentEncode(r.pathParams.at("mediaId")) + "/film";
    return signedAnswer(streams, r, base, base + "-playlist.m3u8");
  });
}

}  // namespace lumidor::sim
