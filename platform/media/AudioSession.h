#pragma once
#include <mutex>
#include <string>

#include "platform/base/Error.h"

// The shared audio session's role: the category the app plays in, and the
// system's output volume.
namespace platform::media {

inline constexpr const char* AVAudioSessionCategoryAmbient = "AVAudioSessionCategoryAmbient";
inline constexpr const char* AVAudioSessionCategorySoloAmbient = "AVAudioSessionCategorySoloAmbient";
inline constexpr const char* AVAudioSessionCategoryPlayback = "AVAudioSessionCategoryPlayback";

class AudioSession {
 public:
  static AudioSession& sharedInstance();

  // False, with an error, for a category the session does not know or while
  // a test makes the session refuse changes.
  bool setCategory(const std::string& category, base::ErrorPtr* error);
  std::string category() const;
  void setRefusesChangesForTesting(bool refuses);

  // The system's output volume, 0 to 1 (half at start).
  float outputVolume() const;
  // What a hardware volume key does: sets the level (clamped to 0...1) and
  // posts AVSystemController_SystemVolumeDidChangeNotification with the level,
  // on the calling thread, even when the level did not change (a key pressed
  // at either end of the range still reports).
  void setOutputVolumeForTesting(float level);

 private:
  AudioSession() = default;
  mutable std::mutex mutex_;
  std::string category_ = AVAudioSessionCategorySoloAmbient;
  bool refuses_ = false;
  float outputVolume_ = 0.5f;
};

}  // namespace platform::media
