/*
 * Starts the application and turns its life-cycle changes into event-bus messages and saves of the
 * record database. Launch sets up the managers, analytics, audio and crash reporting before it
 * shows a window, so the first screen finds them ready. The record stack is created on demand
 * behind a mutex and shared by the life-cycle saves and the SDK. The SDK's link to it is installed
 * during static initialization, but it looks up the running delegate only when a context is asked
 * for.
 */
#include "root/KLAppDelegate.h"
#include "pipeline/KolvaneSdk.h"

#include "core/KLCacheManager.h"
#include "core/KLConfigurationManager.h"
#include "core/KLEventManager.h"
#include "root/KLInitializationManager.h"
#include "core/KLLogger.h"
#include "core/KLPersistentStorage.h"
#include "core/KOLCoreDataStack.h"
#include "middleware/rest/KolURLProtocol.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/AudioSession.h"
#include "platform/services/AnalyticsTracker.h"
#include "platform/services/CrashReporter.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace lumidor {

namespace fn = platform::foundation;
namespace ui = platform::ui;

namespace {
constexpr double kDiskCacheAgeLimit = 172800;  // two days
constexpr double kAnalyticsDispatchInterval = 120;
constexpr const char* kFreshStartPreference = "cache_fresh_start_preference";
}  // namespace

// The observer is registered under this object's address, so the entry must go before the address
// becomes invalid.
KLAppDelegate::~KLAppDelegate() { fn::NotificationCenter::defaultCenter().removeObserver(this); }

std::shared_ptr<KLAppDelegate> KLAppDelegate::current() {
  // Null when there is no delegate or when it is of another class, so callers have to check.
  return std::dynamic_pointer_cast<KLAppDelegate>(ui::Application::sharedApplication().delegate());
}

bool KLAppDelegate::didFinishLaunchingWithOptions(ui::Application& application) {
  application.setStatusBarHidden(true);
  // Registered before the managers exist, so that requests they make can already pass through it.
  platform::net::URLProtocol::registerClass(KolURLProtocol::protocolClass());
  // Called for its effect: the first call builds the managers, including the configuration that
  // the tracking ID below is read from.
  KLInitializationManager::sharedInstance();
  KLPersistentStorage::sharedInstance().setDiskCacheAgeLimit(kDiskCacheAgeLimit);

  auto& analytics = platform::services::Analytics::sharedInstance();
  analytics.setTrackUncaughtExceptions(true);
  analytics.setDispatchInterval(kAnalyticsDispatchInterval);
  analytics.setLogLevel(platform::services::Analytics::none);
  analytics.trackerWithTrackingId(KLConfigurationManager::sharedInstance().ANALYTICS_TRACKING_ID());

  // The notification centre keeps the handler, and the weak pointer stops it from keeping the
  // delegate alive.
  std::weak_ptr<KLAppDelegate> weak = weak_from_this();
  fn::NotificationCenter::defaultCenter().addObserver(this, fn::NSUserDefaultsDidChangeNotification, nullptr,
                                                      [weak](const fn::Notification&) {
                                                        if (auto self = weak.lock()) self->p_manageAppSettings();
                                                      });

  // A refused category is only logged, and the launch goes on.
  if (!platform::media::AudioSession::sharedInstance().setCategory(platform::media::AVAudioSessionCategoryPlayback,
                                                                  nullptr)) {
    KLLog(1, "Faild to set audio session category for playback.");
  }

  platform::services::CrashReporter::start({"CrashReportingKit"});
  p_showMainStoryboard();
  return true;
}

void KLAppDelegate::p_showMainStoryboard() {
  // A delegate made without a storyboard name launches without a window.
  if (mainStoryboardName_.empty()) return;
  // The screen's size, and its new size when it turns (a resized desktop window).
  window = std::make_shared<ui::Window>();
  mainStoryboard_ = ui::Storyboard::storyboardWithName(mainStoryboardName_);
  window->setRootViewController(mainStoryboard_->instantiateInitialViewController());
  window->makeKeyAndVisible();
}

void KLAppDelegate::applicationWillResignActive(ui::Application&) {}

void KLAppDelegate::applicationDidEnterBackground(ui::Application&) {
  // Messaging is told to stop before the records are saved. If nothing has used the stack yet,
  // coreDataStack() creates it here.
  KLEventManager::postEvent(KLEventMessagingClientStop);
  coreDataStack()->saveContext();
}

void KLAppDelegate::applicationWillEnterForeground(ui::Application&) {
  // Posted on the return from the background and not from applicationDidBecomeActive, so neither
  // the launch nor a short interruption sends it.
  KLEventManager::postEvent(KLEventApplicationDidBecomeActive);
  KLEventManager::postEvent(KLEventMessagingClientStart);
}

void KLAppDelegate::applicationDidBecomeActive(ui::Application&) {}

void KLAppDelegate::applicationWillTerminate(ui::Application&) {
  KLEventManager::postEvent(KLEventMessagingClientStop);
  coreDataStack()->saveContext();
  // The process ends next: what was stored must be on disk first.
  KLPersistentStorage::waitForPendingWrites();
}

std::uint64_t KLAppDelegate::supportedInterfaceOrientationsForWindow(ui::Application&,
                                                                     const std::shared_ptr<ui::Window>&) {
  return ui::InterfaceOrientationMaskLandscape;
}

std::shared_ptr<KOLCoreDataStack> KLAppDelegate::coreDataStack() {
  // The lock covers both the check and the creation, so two threads asking at once get the same
  // stack.
  std::lock_guard lock(stackMutex_);
  if (!coreDataStack_) coreDataStack_ = std::make_shared<KOLCoreDataStack>();
  return coreDataStack_;
}

void KLAppDelegate::p_manageAppSettings() {
  auto& defaults = fn::UserDefaults::standard();
  if (!defaults.boolForKey(kFreshStartPreference)) return;
  KLLog(1, "Will remove all cached data.");
  // The cache is cleared before the switch is turned off, so if the app ends in between, the
  // switch is still on and the clearing is done again later.
  KLCacheManager::sharedInstance().clearCache();
  // This write announces one more change; the switch then reads NO.
  defaults.setObject(false, kFreshStartPreference);
}

namespace {
// The SDK keeps its records in the running app's stack.
const bool kAppGivesSdkItsRecords = [] {
  KolvaneSdk::neighbours().appRecordContext = []() -> std::shared_ptr<platform::records::ManagedObjectContext> {
    // Looked up anew at each call; without a running delegate of this class the SDK gets a null
    // context.
    auto app = KLAppDelegate::current();
    auto stack = app ? app->coreDataStack() : nullptr;
    return stack ? stack->context() : nullptr;
  };
  return true;
}();
}  // namespace

}  // namespace lumidor
