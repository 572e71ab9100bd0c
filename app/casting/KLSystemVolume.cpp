/*
 * Turns the system's volume notifications into a direction and a level. The constructor takes the
 * starting level from the audio session and registers; a notification with a numeric level is then
 * compared with the last one and passed to the callback.
 */
#include "casting/KLSystemVolume.h"

#include "casting/FlingLog.h"
#include "platform/base/Format.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/AudioSession.h"
#include "platform/media/MediaConstants.h"

namespace lumidor {

namespace media = platform::media;

std::optional<KLSystemVolumeChange> systemVolumeChangeFromRawValue(std::int64_t rawValue) {
  // Checked before the cast, so 2 gives down while -1 and 3 give nothing.
  if (rawValue < 0 || rawValue > 2) return std::nullopt;
  return static_cast<KLSystemVolumeChange>(rawValue);
}

KLSystemVolume::KLSystemVolume() : currentVolumeLevel(media::AudioSession::sharedInstance().outputVolume()) {
  platform::foundation::NotificationCenter::defaultCenter().addObserver(
      this, media::AVSystemController_SystemVolumeDidChangeNotification, nullptr,
      [this](const platform::foundation::Notification& notification) { systemVolumeDidChange(notification); });
}

KLSystemVolume::~KLSystemVolume() {
  FLING_LOG("KLSystemVolume ♻️.", "deinit");
  // The registered lambda holds this, so it must be gone before the object is.
  platform::foundation::NotificationCenter::defaultCenter().removeObserver(this);
}

void KLSystemVolume::systemVolumeDidChange(const platform::foundation::Notification& notification) {
  const platform::base::Any* parameter = notification.userInfo.find(media::AVSystemController_AudioVolumeNotificationParameter);
  if (!parameter || !parameter->isNumber()) return;
  const float level = static_cast<float>(parameter->doubleValue());
  FLING_LOG(platform::base::format("Volume %@, currentLevel: %@", level, currentVolumeLevel), "systemVolumeDidChange(_:)");
  // From 0.5 to 0.4 is down. An equal level between the ends matches neither branch, so the
  // earlier direction stays and is reported again.
  if (level < currentVolumeLevel || (level == 0 && currentVolumeLevel == 0)) {
    lastSoundVolumeChange = KLSystemVolumeChange::down;
  } else if (level > currentVolumeLevel || (level == 1 && currentVolumeLevel == 1)) {
    lastSoundVolumeChange = KLSystemVolumeChange::up;
  }
  currentVolumeLevel = level;
  if (systemVolumeChangedCallback) systemVolumeChangedCallback(lastSoundVolumeChange, level);
}

}  // namespace lumidor
