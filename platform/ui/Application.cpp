/*
 * Keeps one process-wide application record and drives its life cycle from launch to termination.
 * The accessors and the transitions share one mutex-guarded state block, and the lock is held only
 * while a field is read or written. Delegate calls, notifications and URL handlers run with it
 * released, because they may call straight back into the application. A transition takes the
 * delegate once, changes the state at a fixed point between the calls, and posts each notification
 * after the matching delegate call. ApplicationMain ties it together: install the delegate,
 * launch, then run the main loop until it is stopped.
 */
#include "platform/ui/Application.h"

#include <mutex>

#include "platform/base/Any.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/net/URL.h"
#include "platform/ui/Device.h"
#include "platform/ui/Window.h"

namespace platform::ui {

namespace fn = platform::foundation;

// The mutex guards all the fields below it. It is not recursive, so a method holding it must not
// call another method that locks. The delegate is owned here, while windows are held weakly and
// vanish from the results once their owners release them.
struct Application::State {
  mutable std::mutex mutex;
  std::shared_ptr<ApplicationDelegate> delegate;
  ApplicationState state = ApplicationState::inactive;
  bool statusBarHidden = false;
  bool networkActivityVisible = false;
  std::vector<std::weak_ptr<Window>> windows;
  std::weak_ptr<Window> keyWindow;
  std::vector<std::string> openedURLs;
  OpenURLHandler openURLHandler;
  long badgeNumber = 0;
};

// Allocated once and never deleted, so the reference stays valid even while other static objects
// are being destroyed at exit.
Application& Application::sharedApplication() {
  static Application* app = new Application();
  return *app;
}

Application::Application() : state_(std::make_unique<State>()) {}

void Application::setDelegate(std::shared_ptr<ApplicationDelegate> delegate) {
  std::lock_guard lock(state_->mutex);
  state_->delegate = std::move(delegate);
}

std::shared_ptr<ApplicationDelegate> Application::delegate() const {
  std::lock_guard lock(state_->mutex);
  return state_->delegate;
}

ApplicationState Application::applicationState() const {
  std::lock_guard lock(state_->mutex);
  return state_->state;
}

bool Application::isStatusBarHidden() const {
  std::lock_guard lock(state_->mutex);
  return state_->statusBarHidden;
}

void Application::setStatusBarHidden(bool hidden) {
  std::lock_guard lock(state_->mutex);
  state_->statusBarHidden = hidden;
}

bool Application::isNetworkActivityIndicatorVisible() const {
  std::lock_guard lock(state_->mutex);
  return state_->networkActivityVisible;
}

void Application::setNetworkActivityIndicatorVisible(bool visible) {
  std::lock_guard lock(state_->mutex);
  state_->networkActivityVisible = visible;
}

namespace {
void post(const char* name) { fn::NotificationCenter::defaultCenter().post(name, &Application::sharedApplication()); }
}  // namespace

// The state is still what it was before the call (inactive on a first launch) while
// didFinishLaunching runs, and turns active before applicationDidBecomeActive. A false answer from
// the delegate does not stop activation; it is only handed back to the caller. With no delegate
// the answer is true.
bool Application::launch() {
  auto d = delegate();
  bool ok = d ? d->didFinishLaunchingWithOptions(*this) : true;
  {
    std::lock_guard lock(state_->mutex);
    state_->state = ApplicationState::active;
  }
  if (d) d->applicationDidBecomeActive(*this);
  post(fn::UIApplicationDidBecomeActiveNotification);
  return ok;
}

// Two steps, each with its state set before its callbacks: code told of resigning reads inactive,
// code told of the background reads background. Both calls go to the delegate fetched at the top,
// even if a callback installs another one.
void Application::enterBackground() {
  auto d = delegate();
  {
    std::lock_guard lock(state_->mutex);
    state_->state = ApplicationState::inactive;
  }
  if (d) d->applicationWillResignActive(*this);
  post(fn::UIApplicationWillResignActiveNotification);
  {
    std::lock_guard lock(state_->mutex);
    state_->state = ApplicationState::background;
  }
  if (d) d->applicationDidEnterBackground(*this);
  post(fn::UIApplicationDidEnterBackgroundNotification);
}

void Application::enterForeground() {
  auto d = delegate();
  // Runs before the state changes, so after enterBackground() the delegate and the observers of
  // this step still read background; the state then goes straight to active.
  if (d) d->applicationWillEnterForeground(*this);
  post(fn::UIApplicationWillEnterForegroundNotification);
  {
    std::lock_guard lock(state_->mutex);
    state_->state = ApplicationState::active;
  }
  if (d) d->applicationDidBecomeActive(*this);
  post(fn::UIApplicationDidBecomeActiveNotification);
}

void Application::receiveMemoryWarning() { post(fn::UIApplicationDidReceiveMemoryWarningNotification); }

void Application::terminate() {
  if (auto d = delegate()) d->applicationWillTerminate(*this);
  post(fn::UIApplicationWillTerminateNotification);
  // Comes last so that the delegate and the notification are dealt with before the main loop is
  // told to stop.
  dispatch::stopMain();
}

std::uint64_t Application::supportedInterfaceOrientationsForWindow(const std::shared_ptr<Window>& window) {
  auto d = delegate();
  return d ? d->supportedInterfaceOrientationsForWindow(*this, window) : InterfaceOrientationMaskAll;
}

std::shared_ptr<Window> Application::keyWindow() const {
  std::lock_guard lock(state_->mutex);
  return state_->keyWindow.lock();
}

std::vector<std::shared_ptr<Window>> Application::windows() const {
  std::lock_guard lock(state_->mutex);
  std::vector<std::shared_ptr<Window>> windows;
  for (auto& weak : state_->windows) {
    if (auto window = weak.lock()) windows.push_back(window);
  }
  return windows;
}

// A window already listed keeps its place, so the order is that of first registration. Expired
// entries are dropped here, which stops the list growing as windows come and go; windows() merely
// skips them.
void Application::registerWindow(const std::shared_ptr<Window>& window) {
  if (!window) return;
  std::lock_guard lock(state_->mutex);
  std::erase_if(state_->windows, [](auto& weak) { return weak.expired(); });
  for (auto& weak : state_->windows) {
    if (weak.lock() == window) return;
  }
  state_->windows.push_back(window);
}

void Application::setKeyWindow(const std::shared_ptr<Window>& window) {
  // Must come before the lock below, since registerWindow takes the same mutex. A null window is
  // ignored there, and the assignment then clears the key window.
  registerWindow(window);
  std::lock_guard lock(state_->mutex);
  state_->keyWindow = window;
}

namespace {
// http, https and the schemes the app declares for itself.
bool opensByDefault(const net::URL& url) {
  // Schemes compare without regard to case, so both sides are lowered: a declared "MyApp" matches
  // a URL whose scheme is "myapp".
  std::string scheme = url.scheme();
  for (auto& c : scheme) c = char(std::tolower(static_cast<unsigned char>(c)));
  if (scheme == "http" || scheme == "https") return true;
  base::Any types = fn::Bundle::main().objectForInfoDictionaryKey("CFBundleURLTypes");
  if (const auto* list = types.getArray()) {
    for (const auto& type : *list) {
      const auto* dict = type.getDictionary();
      const base::Any* schemes = dict ? dict->find("CFBundleURLSchemes") : nullptr;
      const auto* names = schemes ? schemes->getArray() : nullptr;
      // An entry of the wrong shape, or one without schemes, is passed over and the search goes on
      // with the next.
      if (!names) continue;
      for (const auto& name : *names) {
        const auto* text = name.getString();
        if (!text) continue;
        std::string lower = *text;
        for (auto& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
        if (lower == scheme) return true;
      }
    }
  }
  return false;
}
}  // namespace

void Application::openURL(const net::URL& url, const base::Dictionary&, std::function<void(bool)> completion) {
  OpenURLHandler handler;
  {
    std::lock_guard lock(state_->mutex);
    // Recorded before the answer is known, so refused URLs are listed too.
    state_->openedURLs.push_back(url.absoluteString());
    // Copied so that it can run unlocked; a handler may then read openedURLs() or replace itself.
    handler = state_->openURLHandler;
  }
  bool success = handler ? handler(url) : opensByDefault(url);
  // The answer is settled now and carried into the later turn, so changing the handler in between
  // does not alter it.
  if (completion) dispatch::main()->async([completion = std::move(completion), success] { completion(success); });
}

// Asks the same handler as openURL but records nothing, so a handler with side effects has them on
// a mere query as well.
bool Application::canOpenURL(const net::URL& url) const {
  OpenURLHandler handler;
  {
    std::lock_guard lock(state_->mutex);
    handler = state_->openURLHandler;
  }
  return handler ? handler(url) : opensByDefault(url);
}

std::vector<std::string> Application::openedURLs() const {
  std::lock_guard lock(state_->mutex);
  return state_->openedURLs;
}

void Application::setOpenURLHandler(OpenURLHandler handler) {
  std::lock_guard lock(state_->mutex);
  state_->openURLHandler = std::move(handler);
}

UserInterfaceLayoutDirection Application::userInterfaceLayoutDirection() const {
  return Device::currentDevice().userInterfaceLayoutDirection();
}

void Application::setUserInterfaceLayoutDirection(UserInterfaceLayoutDirection direction) {
  Device::currentDevice().setUserInterfaceLayoutDirection(direction);
}

long Application::applicationIconBadgeNumber() const {
  std::lock_guard lock(state_->mutex);
  return state_->badgeNumber;
}

void Application::setApplicationIconBadgeNumber(long number) {
  std::lock_guard lock(state_->mutex);
  state_->badgeNumber = number;
}

// An empty factory, or one returning null, runs the application without a delegate. The result of
// launch() is not consulted: the loop runs and the exit status is 0 either way.
int ApplicationMain(std::function<std::shared_ptr<ApplicationDelegate>()> makeDelegate) {
  auto& app = Application::sharedApplication();
  app.setDelegate(makeDelegate ? makeDelegate() : nullptr);
  app.launch();
  dispatch::runMain();
  return 0;
}

}  // namespace platform::ui
