/*
 * Keeps the playback category and output volume of one shared session behind a mutex. Setters
 * check their input before changing state, and a volume change is also announced through the
 * notification centre after the lock is released.
 */
#include "platform/media/AudioSession.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/NotificationCenter.h"
#include "platform/media/MediaConstants.h"

namespace platform::media {

AudioSession& AudioSession::sharedInstance() {
  // Never deleted, so code running during static destruction can still use it.
  static AudioSession* session = new AudioSession();
  return *session;
}

bool AudioSession::setCategory(const std::string& category, base::ErrorPtr* error) {
  std::lock_guard lock(mutex_);
  bool known = category == AVAudioSessionCategoryAmbient || category == AVAudioSessionCategorySoloAmbient ||
               category == AVAudioSessionCategoryPlayback;
  // A refusal leaves category_ as it was. While refuses_ is set its code is reported even for an
  // unknown category.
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

float AudioSession::outputVolume() const {
  std::lock_guard lock(mutex_);
  return outputVolume_;
}

void AudioSession::setOutputVolumeForTesting(float level) {
  // std::clamp would let NaN through; it is dropped here without a notification.
  if (std::isnan(level)) return;
  level = std::clamp(level, 0.0f, 1.0f);
  {
    std::lock_guard lock(mutex_);
    outputVolume_ = level;
  }
  base::Dictionary info;
  info.set(AVSystemController_AudioVolumeNotificationParameter, level);
  info.set(AVSystemController_AudioVolumeChangeReasonNotificationParameter, "ExplicitVolumeChange");
  foundation::NotificationCenter::defaultCenter().post(AVSystemController_SystemVolumeDidChangeNotification, nullptr,
                                                      std::move(info));
}

}  // namespace platform::media
