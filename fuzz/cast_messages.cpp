// What a cast receiver sends: the TLS stream's bytes cut into frames by the
// cast layer's reader, each message handed to a device manager (connection,
// receiver and application namespaces) and its text read as the media
// channel, the session's custom channel and its content report read them. The first
// byte seeds the sizes of the pieces the bytes arrive in.
//
// Beyond "no crash": any cut gives the same messages as the whole stream,
// and a message written again reads back the same.
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "casting/KLGoogleCast.h"
#include "platform/cast/CastFrame.h"
#include "platform/cast/DeviceManager.h"
#include "platform/cast/MediaControlChannel.h"

namespace {

namespace cast = platform::cast;

std::vector<cast::CastEnvelope> frames(const std::vector<std::string_view>& pieces, bool* failed) {
  cast::FrameReader reader;
  std::vector<cast::CastEnvelope> out;
  for (std::string_view piece : pieces) {
    reader.append(piece);
    while (auto envelope = reader.next()) out.push_back(std::move(*envelope));
  }
  *failed = reader.failed();
  return out;
}

bool same(const cast::CastEnvelope& a, const cast::CastEnvelope& b) {
  return a.sourceId == b.sourceId && a.destinationId == b.destinationId && a.nameSpace == b.nameSpace &&
         a.binary == b.binary && a.payload == b.payload;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  lumidor::fuzz::Input input(data, size);
  const std::uint8_t seed = input.byte();
  const std::string_view stream = input.rest();

  bool wholeFailed = false;
  bool splitFailed = false;
  const auto whole = frames({stream}, &wholeFailed);
  const auto split = frames(lumidor::fuzz::pieces(stream, seed), &splitFailed);
  const std::string detail = "stream of " + std::to_string(stream.size()) + " bytes";
  LUMIDOR_FUZZ_CHECK(wholeFailed == splitFailed, detail);
  LUMIDOR_FUZZ_CHECK(whole.size() == split.size(), detail);
  for (std::size_t i = 0; i < whole.size() && i < split.size(); ++i) LUMIDOR_FUZZ_CHECK(same(whole[i], split[i]), detail);

  cast::MediaControlChannel media;  // added to no device manager: it reads, never sends
  // Not connected, so it sends nothing; every message is addressed to it.
  auto manager = cast::DeviceManager::make(std::make_shared<cast::Device>(), "tv.lumidor.app");
  for (const auto& envelope : whole) {
    cast::CastEnvelope toUs = envelope;
    toUs.destinationId = "*";
    manager->receive(toUs);
    cast::FrameReader again;
    again.append(cast::encodeFrame(envelope));
    auto back = again.next();
    LUMIDOR_FUZZ_CHECK(back && same(*back, envelope), "a message written again");
    media.didReceiveTextMessage(envelope.payload);
    if (auto status = media.mediaStatus(); status && status->mediaInformation)
      lumidor::KLGoogleCast::contentFromCustomData(status->mediaInformation->customData);
    lumidor::KolCastChannel::progressValue(envelope.payload);
    lumidor::KLGoogleCast::contentFromCustomData(envelope.payload);
  }
  return 0;
}
