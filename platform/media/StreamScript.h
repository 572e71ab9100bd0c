#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Date.h"
#include "platform/base/Error.h"
#include "platform/ui/Geometry.h"

// How the stream at an address behaves when the native player model plays
// it. Tests and the simulated middleware's catalogue write these; the
// StreamCatalogue hands them to each asset when it is made.
namespace platform::media {

// One option of a media-selection group (an audio language, a subtitle).
struct MediaOptionScript {
  std::string displayName;
  std::optional<std::string> extendedLanguageTag;
  std::string mediaType;             // AVMediaTypeAudio, AVMediaTypeSubtitle, AVMediaTypeClosedCaption...
  bool playable = true;
  std::optional<std::string> title;  // the common-metadata title, when the stream names the option
};

// The player waits `duration` seconds of clock time when playback reaches `at`.
struct StallScript {
  double at = 0;
  double duration = 0;
};

struct StreamScript {
  // Seconds of a video on demand; ignored for a live stream.
  double duration = 3600;
  bool live = false;
  // The wall-clock date of position 0 (the stream's programme date). A live
  // stream without one counts from the moment its item became ready; a video
  // on demand without one has no current date.
  std::optional<base::Date> programDate;
  // Clock seconds from the first key request (or the item's attachment to a
  // player) until the keys are loaded and the item can be ready.
  double loadDelay = 0.1;

  // Keys fail to load with this error, and the item fails with it.
  base::ErrorPtr loadFailure;
  // Keys load but the asset is not playable; the item fails.
  bool playable = true;
  // Playback reaching `failureAt` seconds fails the item with `playbackFailure`
  // (domain AVFoundationErrorDomain, code -11800 when not given).
  std::optional<double> failureAt;
  base::ErrorPtr playbackFailure;
  std::vector<StallScript> stalls;

  bool hasVideo = true;
  ui::Size presentationSize{1920, 1080};
  // Clock seconds after the item became ready until its picture's size is
  // known (a decoder learns it from the first frame); zero until then.
  double presentationSizeDelay = 0;
  // Seeks with tolerance land on these key frames.
  double keyFrameInterval = 2;
  // What the access log reports.
  double segmentDuration = 6;
  double indicatedBitrate = 2500000;

  std::vector<MediaOptionScript> audibleOptions;
  std::optional<std::size_t> audibleDefault;
  std::vector<MediaOptionScript> legibleOptions;
  std::optional<std::size_t> legibleDefault;
};

}  // namespace platform::media
