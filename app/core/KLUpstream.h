#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/base/Any.h"
#include "platform/base/Error.h"

namespace platform::ui {
class Image;
}

namespace lumidor {

// What the ground of the app asks of the rooms above it: who is signed in,
// the region and the device (sign-in), and the few middleware requests the
// configuration, the theme and the picture cache make. Sign-in and the REST
// manager install the answers when the program starts; an answer not
// installed gives nothing (no user, no region, no device id, no reply).
class KLUpstream {
 public:
  using ThemeSuccess = std::function<void(const std::optional<platform::base::Any::Data>& data,
                                          const platform::base::Any& status)>;
  using ThemeFailure = std::function<void(platform::base::ErrorPtr error)>;

  struct Answers {
    std::function<platform::base::Any()> currentUserId;
    // The signed-in profile's chosen language, when it has one.
    std::function<std::optional<std::string>()> currentUserLanguage;
    std::function<platform::base::Any()> region;
    std::function<std::string()> deviceUID;
    std::function<void(std::int64_t deviceType)> setDeviceType;
    std::function<std::optional<platform::base::Dictionary>()> requestConfiguration;
    std::function<void(ThemeSuccess success, ThemeFailure failure)> requestThemePackage;
    std::function<std::shared_ptr<platform::ui::Image>(const std::string& url)> requestImageForUrl;
  };

  // Installing happens while the program starts, before any question: the
  // answers are read afterwards from any thread without a lock.
  static Answers& installed();

  static platform::base::Any currentUserId();
  static std::optional<std::string> currentUserLanguage();
  static platform::base::Any region();
  static std::string deviceUID();
  static void setDeviceType(std::int64_t deviceType);
  static std::optional<platform::base::Dictionary> requestConfiguration();
  static void requestThemePackage(ThemeSuccess success, ThemeFailure failure);
  static std::shared_ptr<platform::ui::Image> requestImageForUrl(const std::string& url);
};

}  // namespace lumidor
