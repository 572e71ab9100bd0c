/*
 * Puts full-size cast controls or a small round summary over a screen and passes their events to
 * the cast session's manager. A device must be connected before content can play; playing, or a
 * successful reconnection, registers the listeners that bring volume and connection changes back
 * to the views. Minimising the controls saves the session to the state file, and the summary reads
 * its content from that file, not from the live session. The summary's look-ups run on a
 * background queue and its picture is set on the main queue. Dismissing drops the manager until
 * another one is set.
 */
#include "casting/FlingToolbox.h"

#include "platform/base/SystemLog.h"

#include "casting/CastSummaryView.h"
#include "casting/FlingControlsView.h"
#include "model/FlingDeviceProtocol.h"
#include "casting/FlingLog.h"
#include "casting/FlingManager.h"
#include "casting/KLGoogleCast.h"
#include "channeldata/KLChannelManager.h"
#include "channeldata/KLUserChannel.h"
#include "core/KLLocalizationManager.h"
#include "core/KLThemeManager.h"
#include "core/Util.h"
#include "store/KLMovieManager.h"
#include "middleware/records/KLMovie.h"
#include "platform/base/Console.h"
#include "platform/cast/CastSocket.h"
#include "platform/base/Format.h"
#include "platform/base/SystemLog.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Layer.h"
#include "platform/ui/NibRegistry.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Label.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/View.h"
#include "core/KLImageHelper.h"


namespace lumidor {

namespace ui = platform::ui;
namespace dispatch = platform::dispatch;
using platform::base::Any;
using platform::base::Dictionary;
using platform::base::Error;
using platform::base::ErrorPtr;

namespace {
const char* boolText(bool b) { return b ? "true" : "false"; }
}  // namespace

// The parent view is held weakly, so each use has to lock it first. The toolbox itself must be
// owned by a shared_ptr: the callbacks are built from weak_from_this(), and without a shared owner
// they would find no toolbox and do nothing.
FlingToolbox::FlingToolbox(const std::shared_ptr<ui::View>& superView) : superView_(superView) {}

FlingToolbox::~FlingToolbox() { FLING_LOG("FlingToolbox ♻️", "deinit"); }

// Creates the manager on first use with the theme's fling option. Once the manager has been
// dropped this returns null instead of making a new one, so callers must check the result. Code
// that must not create a manager as a side effect reads flingManager_ directly.
std::shared_ptr<FlingManager> FlingToolbox::flingManager() {
  if (!flingManager_ && !managerDropped_) flingManager_ = FlingManager::make(KLThemeManager::sharedInstance().featureFling());
  return flingManager_;
}

void FlingToolbox::setFlingManager(std::shared_ptr<FlingManager> manager) {
  flingManager_ = std::move(manager);
  // Setting null counts as dropping the manager, so the next flingManager() call stays null;
  // setting a real manager lifts that block again, even after dismiss().
  managerDropped_ = !flingManager_;
}

bool FlingToolbox::showFlingControls() {
  if (KLThemeManager::sharedInstance().featureFling() == 0) {
    FLING_LOG("Fling disbled by Theme.", "showFlingControls()");
    return false;
  }
  // The nib is registered before it is asked for by name on the next line.
  FlingControlsView::registerNib();
  auto objects = ui::NibRegistry::loadNibNamed(FlingControlsView::kNibName, nullptr);
  auto controls = objects.empty() ? nullptr : std::dynamic_pointer_cast<FlingControlsView>(objects.front());
  auto superView = superView_.lock();
  // Checked before the old controls are touched, so a failed load or a closed screen leaves what
  // is already showing in place.
  if (!controls || !superView) return false;
  // The controls shown before go: left on the screen they would cover the
  // new ones, steering nothing.
  if (flingControlsView_) flingControlsView_->removeFromSuperview();
  flingControlsView_ = controls;
  const ui::Rect superFrame = superView->frame();
  // The origin is 0,0 and not the parent's own origin, because a subview's frame is measured
  // inside its parent.
  controls->setFrame(ui::Rect(0, 0, superFrame.size.width, superFrame.size.height));
  controls->setCenter(ui::Point(superFrame.size.width / 2, superFrame.size.height / 2));
  auto manager = flingManager();
  if (manager && manager->connectedDevice) {
    if (auto label = controls->deviceLabel.lock()) label->setText(manager->connectedDevice->name());
  } else {
    FLING_LOG("No device available.", "showFlingControls()");
  }
  superView->addSubview(controls);
  // The callbacks live on the controls object, so every newly loaded instance needs its own
  // registration. The manager's listeners are not set here; playContent() and a successful
  // reconnection do that.
  registerFlingControlsCallbacks();
  return true;
}

void FlingToolbox::registerFlingControlsCallbacks() {
  FLING_LOG("Registering Fling controls View callbacks", "registerFlingControlsCallbacks()");
  if (!flingControlsView_) return;
  std::weak_ptr<FlingToolbox> weak = weak_from_this();
  // A disconnect chosen in the controls ends the session and also deletes the stored state, so a
  // later restoreStoredState() finds nothing to reconnect to. Minimising, below, does the opposite
  // and saves the state.
  flingControlsView_->disconnectCallback = [weak] {
    auto self = weak.lock();
    if (!self) return;
    if (auto manager = self->flingManager()) {
      manager->disconnectDevice();
      manager->removeStoredState();
    }
    if (auto controls = self->flingControlsView_) controls->removeFromSuperview();
    self->flingControlsView_.reset();
  };
  flingControlsView_->minimizeCallback = [weak] {
    auto self = weak.lock();
    if (!self) return;
    FLING_LOG("Minimize Pressed", "registerFlingControlsCallbacks()");
    // Saving must come before updateSummaryView() below, which reads the content id and type back
    // from the stored state. Without a saved state the summary just set up would be removed again
    // at once.
    if (auto manager = self->flingManager()) manager->persistCurrentState();
    if (auto controls = self->flingControlsView_) controls->removeFromSuperview();
    self->flingControlsView_.reset();
    if (!self->castSummaryView_) self->setupCastSummary();
    self->updateSummaryView();
  };
  flingControlsView_->volumeChangedCallback = [weak](bool muted, float level) {
    auto self = weak.lock();
    if (!self) return;
    FLING_LOG(platform::base::format("Volume changed. Volume level: %@, isMuted: %@", level, boolText(muted)),
                "registerFlingControlsCallbacks()");
    // Only the level is passed on; the muted flag is just logged. The fields are read directly so
    // that moving the slider never creates a manager.
    if (self->flingManager_ && self->flingManager_->currentCastProvider) self->flingManager_->currentCastProvider->setVolume(level);
  };
}

void FlingToolbox::registerFlingManagerCallbacks() {
  platform::base::Console::print("\n\nREGISTERING MANAGER CALLBACKS\n\n");
  std::weak_ptr<FlingToolbox> weak = weak_from_this();
  auto manager = flingManager();
  if (!manager) return;
  // Progress is only logged, so this listener needs no reference to the toolbox.
  manager->progressDidChange([](float progress) {
    FLING_LOG(platform::base::format("Progress changed: %@", progress), "registerFlingManagerCallbacks()");
  });
  manager->volumeLevelDidChange([weak](float level, bool muted) {
    FLING_LOG(platform::base::format("Volume changed. Volume level: %@, isMuted: %@", level, boolText(muted)),
                "registerFlingManagerCallbacks()");
    auto self = weak.lock();
    if (!self || !self->flingControlsView_) return;
    // The icon shows silence while muted, but the slider keeps the real level. At level 0.4 and
    // muted, the icon gets 0 and the slider 0.4, so the level to return to stays visible.
    self->flingControlsView_->updateVolumeIcon(muted ? 0 : level);
    if (auto slider = self->flingControlsView_->volumeSlider.lock()) slider->setValue(level);
  });
  // The screen holds the toolbox; the handlers only refer to it, so a
  // screen that closes without dismissing leaks nothing.
  manager->contentDidChange([weak](std::shared_ptr<CastingContent> content) {
    FLING_LOG("ContentDidChange: " + (content ? content->description() : std::string("nil")), "registerFlingManagerCallbacks()");
    if (auto self = weak.lock()) self->updateSummaryView();
  });
  manager->deviceStatusDidChange([weak](CastDeviceStatus status, const ErrorPtr& error) {
    if (auto self = weak.lock()) self->deviceStatusChanged(status, error);
  });
}

// Updates the views first and tells the screen's own callback last. Connecting with an error shows
// that error in the controls; connecting without one, or being connected, clears the message. On a
// disconnection the cast views are already gone when the callback runs.
void FlingToolbox::deviceStatusChanged(CastDeviceStatus status, const ErrorPtr& error) {
  FLING_LOG("Cast Device status changed:)", "registerFlingManagerCallbacks()");
  if (status == CastDeviceStatus::connected) FLING_LOG("Connected", "registerFlingManagerCallbacks()");
  // A dropped connection tried again keeps the controls, which say why
  // until it is back (or the cast ends).
  if (flingControlsView_ && (status == CastDeviceStatus::connecting || status == CastDeviceStatus::connected))
    flingControlsView_->setStatus(status == CastDeviceStatus::connecting && error
                                      ? std::optional<std::string>(error->localizedDescription())
                                      : std::nullopt);
  if (status == CastDeviceStatus::disconnected) {
    FLING_LOG("Disconnected! Error: " + (error ? error->localizedDescription() : std::string("unknown")),
                "registerFlingManagerCallbacks()");
    removeCastViews();
  }
  if (castDeviceStatusChanged_) castDeviceStatusChanged_(status, error);
}

namespace {

// The cast layer's reason as a sentence: capital first, full stop last.
std::string sentence(std::string text) {
  // An empty text has no first or last character to look at, so it must leave before front() and
  // back() are called.
  if (text.empty()) return text;
  // Only the plain letters a to z are raised; a digit, a capital or the first byte of an accented
  // letter stays as it is. "connection lost" becomes "Connection lost." and "Timed out!" is
  // returned unchanged.
  if (text.front() >= 'a' && text.front() <= 'z') text.front() = static_cast<char>(text.front() - 'a' + 'A');
  if (text.back() != '.' && text.back() != '!' && text.back() != '?') text += '.';
  return text;
}

}  // namespace

void FlingToolbox::tellCastEnded(const std::shared_ptr<ui::ViewController>& screen, const ErrorPtr& error) {
  // An ending without an error shows no alert.
  if (!error) return;
  FLING_LOG("The cast ended: " + error->localizedDescription(), "tellCastEnded(_:)");
  auto& texts = KLLocalizationManager::sharedInstance();
  // A receiver that sent what cannot be read (garbage, a length of gigabytes)
  // is told as what it means to the person; the bytes stay in the log line.
  const bool unreadable = error->domain() == platform::cast::kCastErrorDomain &&
                          error->code() == platform::cast::kCastErrorProtocol;
  Util::sharedUtil().showAlertViewInController(
      screen, texts.getLocalisationForKey("RAZIV_FLING_FLING_FAILED_TEXT", std::nullopt),
      unreadable ? texts.getLocalisationForKey("RAZIV_FLING_RECEIVER_UNREADABLE_TEXT", std::nullopt)
                 : sentence(error->localizedDescription()),
      Util::AlertButtonOK, std::function<void()>(), nullptr, nullptr);
}

void FlingToolbox::showCastSummaryView() {
  if (!castSummaryView_) setupCastSummary();
  updateSummaryView();
}

bool FlingToolbox::hasStoredState() {
  auto manager = flingManager();
  return manager && manager->lastState().has_value();
}

bool FlingToolbox::hasConnectedDevice() {
  auto manager = flingManager();
  return manager && manager->connectedDevice != nullptr;
}

std::string FlingToolbox::connectedDeviceName() {
  auto manager = flingManager();
  return manager ? manager->connectedDeviceName().value_or(std::string()) : std::string();
}

// Reconnects from the stored state. Success registers the manager's listeners, since this path
// does not go through playContent(). The completion still runs if the toolbox has gone in the
// meantime, and a missing data dictionary reaches it as an empty one.
void FlingToolbox::connectiWithLastKnownDevice(ReconnectCompletion completion) {
  FLING_LOG("Connecting with last known device", "connectiWithLastKnownDevice(_:)");
  auto manager = flingManager();
  if (!manager) return;
  std::weak_ptr<FlingToolbox> weak = weak_from_this();
  manager->connectWithLastKnownDevice([weak, completion](bool connected, const FlingManager::Data& data, const ErrorPtr& error) {
    FLING_LOG(std::string("Is Connected? ") + boolText(connected), "connectiWithLastKnownDevice(_:)");
    if (auto self = weak.lock()) {
      if (!connected) {
        // A failed attempt deletes the stored state, so the next restore does not try the same
        // receiver again. The field is used directly, so a manager dropped during the attempt is
        // not replaced.
        if (self->flingManager_) self->flingManager_->removeStoredState();
      } else {
        self->registerFlingManagerCallbacks();
      }
    }
    if (completion) completion(connected, data.value_or(Dictionary()), error);
  });
}

// Chooses between three cases: with no stored state a leftover summary is removed; with a device
// already connected nothing is started; otherwise a reconnection is tried. The connected block
// runs only after that reconnection succeeds, not when a device was connected beforehand.
void FlingToolbox::restoreStoredState(const std::string& logPrefix, std::function<void()> connected) {
  auto write = [](const std::string& line) { platform::base::SystemLog::write(line); };
  if (!hasStoredState()) {
    if (castSummaryView_) {
      castSummaryView_->removeFromSuperview();
      castSummaryView_ = nullptr;
    }
    return;
  }
  if (hasConnectedDevice()) {
    write(logPrefix + " Device connected ... show summary View");
    return;
  }
  write(logPrefix + " Trying to connect with last known device.");
  connectiWithLastKnownDevice([logPrefix, connected, write](bool success, const Dictionary&, const ErrorPtr& error) {
    if (!success) {
      write(logPrefix + " Failed to connect with last known device :/ Error: " +
            (error ? error->localizedDescription() : std::string("(null)")));
      return;
    }
    write(logPrefix + " Device connected successfully");
    if (connected) connected();
  });
}

void FlingToolbox::connectWithDevice(const std::shared_ptr<FlingDeviceProtocol>& device, ConnectCompletion callback) {
  auto manager = flingManager();
  if (!manager) return;
  manager->connectWithDevice(device, [callback](bool connected, const FlingManager::Data& data, const ErrorPtr& error) {
    if (callback) callback(connected, data.value_or(Dictionary()), error);
  });
}

void FlingToolbox::playContent(const std::shared_ptr<KLFlingData>& data, const std::shared_ptr<FlingDeviceProtocol>& toDevice,
                               PlayCompletion callback) {
  // This check also guarantees that flingManager_ is set, which is why it is used below without a
  // null test.
  if (!hasConnectedDevice()) {
    if (callback) callback(false, Error::make("Kol", -1, "No device connected. Connect with device first."));
    return;
  }
  flingManager_->flingContent(data, toDevice, std::move(callback));
  FLING_LOG("Registering FlingManager Callbacks", "playContent(_:toDevice:callback:)");
  registerFlingManagerCallbacks();
}

void FlingToolbox::persistCurrentState() {
  auto manager = flingManager();
  if (!manager) return;
  auto outcome = manager->persistCurrentState();
  FLING_LOG(std::string("Persisting current state:") + boolText(outcome.first), "persistCurrentState()");
}

void FlingToolbox::setupCastSummary() {
  if (castSummaryView_) {
    FLING_LOG("Cast summary view already present!", "setupCastSummary()");
    return;
  }
  auto superView = superView_.lock();
  if (!superView) return;
  const ui::Rect superFrame = superView->frame();
  auto summary = std::make_shared<CastSummaryView>(
      ui::Rect(superFrame.size.width - 110, superFrame.size.height - 240, 100, 100));
  summary->cornerRadius = static_cast<float>(summary->frame().size.width / 2);
  summary->layer()->setCornerRadius(summary->frame().size.width / 2);
  summary->addShadow();
  summary->addBorder(2);
  // It keeps to the right and bottom edges when the window changes size.
  summary->setAutoresizingMask(ui::AutoresizingFlexibleLeftMargin | ui::AutoresizingFlexibleTopMargin);
  summary->setAccessibilityLabel("cast summary");
  // The toolbox owns the summary and the summary owns its recognizers, so a strong reference in
  // their blocks would form a cycle and keep all of them alive.
  std::weak_ptr<FlingToolbox> weak = weak_from_this();
  summary->addGestureRecognizer(std::make_shared<ui::PanGestureRecognizer>(this, [weak](ui::GestureRecognizer& recognizer) {
    if (auto self = weak.lock()) self->castSummaryMove(recognizer);
  }));
  auto tap = std::make_shared<ui::TapGestureRecognizer>(this, [weak](ui::GestureRecognizer& recognizer) {
    if (auto self = weak.lock()) self->castSummaryTap(recognizer);
  });
  summary->addGestureRecognizer(tap);
  castSummaryView_ = summary;
  superView->addSubview(summary);
}

std::shared_ptr<KLUserChannel> FlingToolbox::channelById(std::int64_t channelId) {
  ErrorPtr error;
  return KLChannelManager::getChannelById(Any(channelId), &error);
}

std::shared_ptr<KLMovie> FlingToolbox::movieByContentId(std::int64_t contentId) {
  ErrorPtr error;
  // The movie look-up takes its id as text, unlike the channel look-up, which takes the number
  // wrapped in an Any. The error is not passed on; callers see only a null result.
  auto movie = KLMovieManager::getMovieById(std::to_string(contentId), &error);
  if (!movie) {
    FLING_LOG(platform::base::format("Failed to get movie with contentId: %@", contentId), "movieByContentId(_:)");
    return nullptr;
  }
  FLING_LOG("==== GOT movie: " + movie->title().value_or(""), "movieByContentId(_:)");
  return movie;
}

// Type 1 is looked up as a channel and gives its icon, type 5 as a movie and gives its cover;
// other types have no picture. It waits for the middleware and is called on a worker, so it must
// not touch the toolbox's fields or views.
std::optional<std::string> FlingToolbox::imageUrlFor(const CastingContent& content) {
  if (content.contentType == 1) {
    auto channel = channelById(content.contentId);
    if (!channel) {
      platform::base::Console::print(platform::base::format("Faild to get channel for channelId: %@", content.contentId));
      return std::nullopt;
    }
    return channel->iconUrl();
  }
  if (content.contentType == 5) {
    auto movie = movieByContentId(content.contentId);
    if (!movie) {
      FLING_LOG(platform::base::format("Failed to get movie with contentId %@", content.contentId), "currentlyCastingContent()");
      return std::nullopt;
    }
    FLING_LOG("got movie: " + movie->title().value_or("") + " with CoverUrl: " + movie->coverUrl().value_or(""),
              "currentlyCastingContent()");
    return movie->coverUrl();
  }
  return std::nullopt;
}

// Builds a new object from the stored state on each call, so the caller may change it or hand it
// to a worker freely. Both the id and the type must be present as integers, otherwise the result
// is null.
std::shared_ptr<CastingContent> FlingToolbox::currentlyCastingContent() {
  auto manager = flingManager();
  auto state = manager ? manager->lastState() : std::nullopt;
  const Any* id = state ? state->find(FlingManager::kKeyContentId) : nullptr;
  const Any* type = state ? state->find(FlingManager::kKeyContentType) : nullptr;
  if (!id || !id->isInt() || !type || !type->isInt()) {
    FLING_LOG("Channel icon cannot be found.", "currentlyCastingContent()");
    return nullptr;
  }
  // The type comes first here, while the tap callback takes the id first. Both are integers, so
  // swapping them would still compile.
  auto content = std::make_shared<CastingContent>(*type->getInt(), *id->getInt());
  FLING_LOG(platform::base::format("\ncontentType: %@\n", content->contentType), "currentlyCastingContent()");
  return content;
}

void FlingToolbox::updateSummaryView() {
  if (!castSummaryView_) {
    FLING_LOG("No cast summary view present. Setup view first.", "updateSummaryView()");
    return;
  }
  // Hidden until the picture has been requested, then faded in by the block below.
  castSummaryView_->setAlpha(0);
  auto content = currentlyCastingContent();
  if (!content) {
    FLING_LOG("Casting Summary view without icon, o really? 👏", "updateSummaryView()");
    castSummaryView_->removeFromSuperview();
    castSummaryView_.reset();
    return;
  }
  // The channel and film look-ups wait for the middleware: on a worker; the
  // picture and the fade in follow on the main queue.
  const std::uint64_t update = ++summaryUpdate_;
  std::weak_ptr<FlingToolbox> weak = weak_from_this();
  dispatch::global()->async([weak, content, update] {
    // The worker fills in the address before it queues the main block, so the two never use the
    // object at the same time.
    content->imageUrl = imageUrlFor(*content);
    dispatch::main()->async([weak, content, update] {
      auto self = weak.lock();
      // Drops results that come too late. If updates 1 and 2 overlap and the look-up for 1
      // finishes last, 1 no longer equals the counter's 2, so the older picture cannot replace the
      // newer one. The summary may also have been removed during the wait.
      if (!self || update != self->summaryUpdate_ || !self->castSummaryView_) return;
      auto summary = self->castSummaryView_;
      KLImageHelper::loadImage(content->imageUrl.value_or(std::string()), summary->imageView(), 0);
      ui::View::animateWithDuration(0.3, [summary] { summary->setAlpha(1); });
    });
  });
}

void FlingToolbox::castSummaryMove(ui::GestureRecognizer& recognizer) {
  if (!castSummaryView_) {
    FLING_LOG("No cast summary view present. Setup view first.", "castSummaryMove(_:)");
    return;
  }
  auto superView = superView_.lock();
  if (!superView) return;
  const ui::Point location = recognizer.locationInView(superView.get());
  const ui::Size size = castSummaryView_->frame().size;
  // A rectangle from the finger right and down by half the summary's size stands for the part of
  // the view beyond its centre. In a parent of 375 by 667 at 0,0, a finger at 300, 400 reaches
  // 350, 450 and moves the summary; one at 330, 400 reaches 380, so the summary stays where it
  // was.
  const ui::Rect finger(location.x, location.y, size.width / 2, size.height / 2);
  if (superView->frame().containsRect(finger)) castSummaryView_->setCenter(location);
}

void FlingToolbox::castSummaryTap(ui::GestureRecognizer&) {
  auto content = currentlyCastingContent();
  // The look-ups wait for the middleware: on a worker. The screen's block
  // needs only the id and the type, so it runs at once rather than after them.
  if (content) {
    const CastingContent looked = *content;
    dispatch::global()->async([looked] { (void)imageUrlFor(looked); });
  }
  if (content && castSummaryTapCallback_) castSummaryTapCallback_(Any(content->contentId), Any(content->contentType));
  // The summary goes even when no content was found. This follows the callback, so a summary that
  // the callback itself puts up is removed too.
  if (castSummaryView_) castSummaryView_->removeFromSuperview();
  castSummaryView_.reset();
}

// Leaves the device and clears both views, but does not itself delete the stored state. In this
// class that is done only by the controls' disconnect and by a failed reconnection.
void FlingToolbox::removeCastViews() {
  if (auto manager = flingManager()) manager->leaveDevice();
  if (flingControlsView_) flingControlsView_->removeFromSuperview();
  flingControlsView_.reset();
  if (castSummaryView_) castSummaryView_->removeFromSuperview();
  castSummaryView_.reset();
}

// The order matters: removeCastViews() still needs the manager to leave the device, so tearing
// down and releasing come after it. The flag set last keeps a late call to flingManager() from
// creating a new one for a closed screen.
void FlingToolbox::dismiss() {
  FLING_LOG("dismiss", "dismiss()");
  removeCastViews();
  if (flingManager_) flingManager_->tearDown();
  flingManager_.reset();
  managerDropped_ = true;
}

}  // namespace lumidor
