#pragma once
#include <cstdint>
#include <functional>
#include <optional>

namespace platform::foundation {
struct Notification;
}

namespace lumidor {

enum class KLSystemVolumeChange : std::int64_t { unknown = 0, up = 1, down = 2 };
std::optional<KLSystemVolumeChange> systemVolumeChangeFromRawValue(std::int64_t rawValue);

// Watches the phone's output volume and tells in which direction a hardware
// key moved it: at either end of the range a press still counts (down at 0,
// up at 1). Main thread only.
class KLSystemVolume {
 public:
  KLSystemVolume();
  ~KLSystemVolume();
  KLSystemVolume(const KLSystemVolume&) = delete;
  KLSystemVolume& operator=(const KLSystemVolume&) = delete;

  KLSystemVolumeChange lastSoundVolumeChange = KLSystemVolumeChange::unknown;
  std::function<void(KLSystemVolumeChange direction, float level)> systemVolumeChangedCallback;
  float currentVolumeLevel = 0;

  void systemVolumeDidChange(const platform::foundation::Notification& notification);
};

}  // namespace lumidor
