#include "platform/ui/Application.h"

#include <mutex>

#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/NotificationCenter.h"

namespace platform::ui {

namespace fn = platform::foundation;

struct Application::State {
  mutable std::mutex mutex;
  std::shared_ptr<ApplicationDelegate> delegate;
  ApplicationState state = ApplicationState::inactive;
  bool statusBarHidden = false;
  bool networkActivityVisible = false;
};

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
  dispatch::stopMain();
}

std::uint64_t Application::supportedInterfaceOrientationsForWindow(const std::shared_ptr<Window>& window) {
  auto d = delegate();
  return d ? d->supportedInterfaceOrientationsForWindow(*this, window) : InterfaceOrientationMaskAll;
}

int ApplicationMain(std::function<std::shared_ptr<ApplicationDelegate>()> makeDelegate) {
  auto& app = Application::sharedApplication();
  app.setDelegate(makeDelegate ? makeDelegate() : nullptr);
  app.launch();
  dispatch::runMain();
  return 0;
}

}  // namespace platform::ui
