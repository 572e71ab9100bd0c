#pragma once
#include <mutex>
#include <string>

#include "platform/base/Error.h"

// The shared audio session's role: the category the app plays in.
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

 private:
  AudioSession() = default;
  mutable std::mutex mutex_;
  std::string category_ = AVAudioSessionCategorySoloAmbient;
  bool refuses_ = false;
};

}  // namespace platform::media
