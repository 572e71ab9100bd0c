#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Any.h"

namespace platform::foundation {

// Names the platform posts, with the platform's own texts.
inline constexpr const char* UIApplicationDidBecomeActiveNotification = "UIApplicationDidBecomeActiveNotification";
inline constexpr const char* UIApplicationWillResignActiveNotification = "UIApplicationWillResignActiveNotification";
inline constexpr const char* UIApplicationDidEnterBackgroundNotification =
    "UIApplicationDidEnterBackgroundNotification";
inline constexpr const char* UIApplicationWillTerminateNotification = "UIApplicationWillTerminateNotification";
inline constexpr const char* UIApplicationWillEnterForegroundNotification =
    "UIApplicationWillEnterForegroundNotification";
inline constexpr const char* UIApplicationDidReceiveMemoryWarningNotification =
    "UIApplicationDidReceiveMemoryWarningNotification";
inline constexpr const char* UIKeyboardWillShowNotification = "UIKeyboardWillShowNotification";
inline constexpr const char* UIKeyboardDidShowNotification = "UIKeyboardDidShowNotification";
inline constexpr const char* UIKeyboardWillHideNotification = "UIKeyboardWillHideNotification";
inline constexpr const char* UIKeyboardDidHideNotification = "UIKeyboardDidHideNotification";
inline constexpr const char* UIKeyboardWillChangeFrameNotification = "UIKeyboardWillChangeFrameNotification";
inline constexpr const char* UIKeyboardDidChangeFrameNotification = "UIKeyboardDidChangeFrameNotification";
inline constexpr const char* AVPlayerItemDidPlayToEndTimeNotification = "AVPlayerItemDidPlayToEndTimeNotification";
inline constexpr const char* NSUserDefaultsDidChangeNotification = "NSUserDefaultsDidChangeNotification";

struct Notification {
  std::string name;
  const void* object = nullptr;  // the sender's identity; may be null
  base::Dictionary userInfo;
};

// Identifies one registration, for removing just that one.
struct NotificationToken {
  std::uint64_t id = 0;
  explicit operator bool() const { return id != 0; }
  bool operator==(const NotificationToken&) const = default;
};

// Delivers notifications synchronously on the posting thread, to every
// matching registration in the order they were made.
//
// Removal is a barrier: once removeObserver returns, no delivery to the
// removed registrations starts on any thread, and deliveries that were
// already running on other threads have finished. So an observer may
// unregister in its destructor and be sure no callback still touches it.
// (Called from inside one of the observer's own callbacks, removal does not
// wait for that callback.) Two threads that each remove, from inside a
// callback, the observer the other one is delivering to would wait for each
// other: don't.
class NotificationCenter {
 public:
  using Callback = std::function<void(const Notification&)>;

  NotificationCenter();
  ~NotificationCenter();
  NotificationCenter(const NotificationCenter&) = delete;
  NotificationCenter& operator=(const NotificationCenter&) = delete;

  static NotificationCenter& defaultCenter();

  // `observer` is the identity used to remove the registration later (may be
  // null for registrations removed by token only). An empty name matches
  // every name; a null `object` matches every sender.
  NotificationToken addObserver(const void* observer, std::string name, const void* object, Callback callback);
  // Every notification of every sender.
  NotificationToken addObserver(const void* observer, Callback callback);

  void post(const Notification& notification);
  void post(std::string name, const void* object = nullptr, base::Dictionary userInfo = {});

  // Every registration of `observer`.
  void removeObserver(const void* observer);
  // The registrations of `observer` for `name` (empty: any name) and
  // `object` (null: any sender).
  void removeObserver(const void* observer, std::string_view name, const void* object);
  void removeObserver(NotificationToken token);

 private:
  struct Registration;
  using RegistrationPtr = std::shared_ptr<Registration>;
  template <class Pred>
  void removeWhere(Pred pred);

  std::mutex mutex_;
  std::vector<RegistrationPtr> registrations_;
  std::uint64_t nextId_ = 1;
};

}  // namespace platform::foundation
