#include "platform/media/AudioSession.h"

namespace platform::media {

AudioSession& AudioSession::sharedInstance() {
  static AudioSession* session = new AudioSession();
  return *session;
}

bool AudioSession::setCategory(const std::string& category, base::ErrorPtr* error) {
  std::lock_guard lock(mutex_);
  bool known = category == AVAudioSessionCategoryAmbient || category == AVAudioSessionCategorySoloAmbient ||
               category == AVAudioSessionCategoryPlayback;
  if (refuses_ || !known) {
    // The platform reports a refused category change in its OS-status domain.
    base::setError(error, base::Error::make("NSOSStatusErrorDomain", refuses_ ? 560030580 : -50,
                                            "The operation couldn\u2019t be completed."));
    return false;
  }
  category_ = category;
  return true;
}

std::string AudioSession::category() const {
  std::lock_guard lock(mutex_);
  return category_;
}

void AudioSession::setRefusesChangesForTesting(bool refuses) {
  std::lock_guard lock(mutex_);
  refuses_ = refuses;
}

}  // namespace platform::media
