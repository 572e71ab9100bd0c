#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::base {
class Dictionary;
}
namespace platform::net {
class URL;
}

namespace platform::ui {

class Window;
enum class UserInterfaceLayoutDirection : long;

// The orientations a window may take, as the platform numbers them.
enum InterfaceOrientationMask : std::uint64_t {
  InterfaceOrientationMaskPortrait = 1 << 1,
  InterfaceOrientationMaskPortraitUpsideDown = 1 << 2,
  InterfaceOrientationMaskLandscapeRight = 1 << 3,
  InterfaceOrientationMaskLandscapeLeft = 1 << 4,
  InterfaceOrientationMaskLandscape = InterfaceOrientationMaskLandscapeLeft | InterfaceOrientationMaskLandscapeRight,
  InterfaceOrientationMaskAll = InterfaceOrientationMaskPortrait | InterfaceOrientationMaskPortraitUpsideDown |
                                InterfaceOrientationMaskLandscape,
};

enum class ApplicationState { active, inactive, background };

class Application;

// What the application tells its delegate, in the order it happens.
class ApplicationDelegate {
 public:
  virtual ~ApplicationDelegate() = default;
  virtual bool didFinishLaunchingWithOptions(Application& application) { return true; }
  virtual void applicationDidBecomeActive(Application& application) {}
  virtual void applicationWillResignActive(Application& application) {}
  virtual void applicationDidEnterBackground(Application& application) {}
  virtual void applicationWillEnterForeground(Application& application) {}
  virtual void applicationWillTerminate(Application& application) {}
  virtual std::uint64_t supportedInterfaceOrientationsForWindow(Application& application,
                                                                const std::shared_ptr<Window>& window) {
    return InterfaceOrientationMaskAll;
  }
};

// The application object: its state, its delegate and the life-cycle
// transitions. Each transition calls the delegate, then posts the platform's
// notification of that name, on the main thread as the platform does.
class Application {
 public:
  static Application& sharedApplication();

  void setDelegate(std::shared_ptr<ApplicationDelegate> delegate);
  std::shared_ptr<ApplicationDelegate> delegate() const;
  ApplicationState applicationState() const;

  bool isStatusBarHidden() const;
  void setStatusBarHidden(bool hidden);
  bool isNetworkActivityIndicatorVisible() const;
  void setNetworkActivityIndicatorVisible(bool visible);

  // Launch: didFinishLaunching, then becoming active.
  bool launch();
  // Home button: resign active, enter the background.
  void enterBackground();
  // Back from the background: enter the foreground, become active.
  void enterForeground();
  void receiveMemoryWarning();
  // Ends the process's application: will-terminate, then the main run loop stops.
  void terminate();

  // The orientations the delegate allows for a window (all when there is no delegate).
  std::uint64_t supportedInterfaceOrientationsForWindow(const std::shared_ptr<Window>& window);

  // Windows (main thread). Windows register themselves when they are shown
  // or made key; the list keeps them weakly.
  std::shared_ptr<Window> keyWindow() const;
  std::vector<std::shared_ptr<Window>> windows() const;
  void registerWindow(const std::shared_ptr<Window>& window);
  void setKeyWindow(const std::shared_ptr<Window>& window);

  // Opening URLs. Every request is recorded; the answer comes from the
  // handler (tests set it), by default yes for http, https and the app's own
  // URL schemes (Info's CFBundleURLTypes). The completion runs on the main
  // queue on a later turn, as the platform calls it.
  using OpenURLHandler = std::function<bool(const net::URL& url)>;
  void openURL(const net::URL& url, const base::Dictionary& options, std::function<void(bool success)> completion);
  bool canOpenURL(const net::URL& url) const;
  std::vector<std::string> openedURLs() const;
  // An empty handler restores the default.
  void setOpenURLHandler(OpenURLHandler handler);

  // The direction of the interface (kept with the device's facts, which hold it too).
  UserInterfaceLayoutDirection userInterfaceLayoutDirection() const;
  void setUserInterfaceLayoutDirection(UserInterfaceLayoutDirection direction);

  long applicationIconBadgeNumber() const;
  void setApplicationIconBadgeNumber(long number);

 private:
  Application();
  struct State;
  std::unique_ptr<State> state_;
};

// Runs the app: makes the delegate, launches, and runs the main run loop
// until the application terminates. Answers the process's exit status.
int ApplicationMain(std::function<std::shared_ptr<ApplicationDelegate>()> makeDelegate);

}  // namespace platform::ui
