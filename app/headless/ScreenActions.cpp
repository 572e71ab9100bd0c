#include "headless/ScreenActions.h"

#include <cxxabi.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <typeinfo>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "channeldata/KLUserChannel.h"
#include "core/KLImageHelper.h"
#include "core/Util.h"
#include "middleware/records/KLUser.h"
#include "middleware/signin/KLUserManager.h"
#include "platform/components/ProgressOverlay.h"
#include "platform/components/SwipeView.h"
#include "platform/components/WeakTargetTimer.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Control.h"
#include "platform/ui/ActivityViewController.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/IndexPath.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/SwipeGestureRecognizer.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/UIDriver.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "playback/KLBasePlayerViewController.h"
#include "platform/media/MediaEngine.h"
#include "platform/media/Player.h"
#include "platform/media/PlayerLayer.h"
#include "playback/KLLivePlayerViewController.h"
#include "playback/KLMediaPlayerManager.h"
#include "playback/KLMediaResourceManager.h"
#include "playback/KLNativeMediaPlayer.h"
#include "shell/KLBaseViewController.h"
#include "shell/help/KLHelpOverlayView.h"
#include "shell/home/KLWidget.h"

namespace lumidor::headless {
namespace {

namespace ui = platform::ui;
using ViewPtr = std::shared_ptr<ui::View>;

std::shared_ptr<ui::Window> window() { return ui::Application::sharedApplication().keyWindow(); }

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// A failure with the screen it happened on, so a script's author sees what
// was there instead.
std::string failure(const std::string& message) {
  const std::string outline = screenOutline();
  if (outline.empty()) return message + " (no screen is shown)";
  return message + "; the screen shows:\n" + outline;
}

// What shows `text` to the user: its accessibility label first (icons have
// no text), then a text, a button's title, a field's placeholder.
ViewPtr findShown(const ui::UIDriver& driver, const std::string& text, bool includeHidden = false) {
  if (auto view = driver.findByLabel(text, includeHidden)) return view;
  if (auto view = driver.findByText(text, includeHidden)) return view;
  if (auto view = driver.find(
          [&](const ui::View& view) {
            auto field = dynamic_cast<const ui::TextField*>(&view);
            return field && field->placeholder() == text;
          },
          includeHidden)) {
    return view;
  }
  // An alert draws its title, message and buttons itself.
  if (auto alert = driver.topScreen<ui::AlertController>()) {
    bool shows = alert->title() == text || alert->message() == text;
    for (const auto& action : alert->actions()) shows = shows || action->title() == text;
    if (shows) return alert->view();
  }
  return nullptr;
}

// How long a tap or a long press waits for what covers its view (a loader
// over a screen still loading) to go.
constexpr double kCoveredWait = 15;
// How long a tap looks for what it names to show.
constexpr double kAppearWait = 10;

// What a finger put on the middle of what shows of `view` would touch;
// nothing when none of it shows.
ViewPtr hitAtMiddle(const ui::UIDriver& driver, const ui::View& view) {
  auto shown = driver.window();
  auto rect = driver.visibleRectInWindow(view);
  return shown && rect ? shown->hitTest(rect->mid(), nullptr) : nullptr;
}

// Whether something else lies over the middle of what shows of `view`: a
// finger put there would touch that instead. A view that lets touches
// through to what holds it (a cell's text) is not covered by its holder.
bool isCovered(const ui::UIDriver& driver, const ui::View& view) {
  auto hit = hitAtMiddle(driver, view);
  return !hit || !(hit->isDescendantOfView(&view) || view.isDescendantOfView(hit.get()));
}

// An operator's message arrives when it will (the loading overlay's
// information state, which goes by itself a few seconds later), and a
// screen's tips show when its content has come in: when either lies over
// what the user wants to touch, the user puts it away first (the tips by
// their close-all button).
void putAwayWhatCovers(ui::UIDriver& driver, const ui::View& view) {
  namespace components = platform::components;
  if (!isCovered(driver, view)) return;
  auto hit = hitAtMiddle(driver, view);
  if (!hit) return;
  for (auto over = hit; over; over = over->superview()) {
    auto tips = std::dynamic_pointer_cast<KLHelpOverlayView>(over);
    if (!tips || !tips->closeAllButton()) continue;
    driver.tap(tips->closeAllButton());
    driver.finishGestures();
    driver.settle();
    return;
  }
  auto overlay = components::ProgressOverlay::sharedView();
  if (!overlay || overlay->state() != components::ProgressOverlayState::info) return;
  if (!hit->isDescendantOfView(overlay.get())) return;
  components::ProgressOverlay::dismiss();
  driver.settle();
}

// Whether a list is turning a page or gliding.
bool listMoving(const ui::ScrollView& list) { return list.isScrollAnimating() || list.isDecelerating(); }

// Whether `view`, or a list that holds it, is moving: a page turning to a
// category, a list still gliding.
bool isMoving(const ui::View& view) {
  for (const ui::View* at = &view; at; at = at->superview().get()) {
    auto* list = dynamic_cast<const ui::ScrollView*>(at);
    if (list && listMoving(*list)) return true;
  }
  return false;
}

// How long a list's glide is waited for at most before a picture.
constexpr double kListRestWait = 5;

// Whether a list of the window (of `within` alone when given) is moving.
bool anyListMoving(const ui::UIDriver& driver, const ui::View* within = nullptr) {
  for (const auto& list : driver.findAll<ui::ScrollView>()) {
    if ((!within || list->isDescendantOfView(within)) && listMoving(*list)) return true;
  }
  return false;
}

// A finger on a moving list stops it where it is, and a loader over a list
// takes the drag or swipe meant for it: a person waits for the list to come
// to rest and for the loader to go (putting tips or a notice away) before
// dragging or swiping it. Whatever else lies over it (a bar over its edge)
// stays.
void readyToDrag(ui::UIDriver& driver, const ui::View& list) {
  auto ready = [&] {
    if (isMoving(list)) return false;
    putAwayWhatCovers(driver, list);
    auto hit = hitAtMiddle(driver, list);
    auto loader = platform::components::ProgressOverlay::sharedView();
    return !hit || !loader || !hit->isDescendantOfView(loader.get());
  };
  if (!ready()) driver.runUntil(ready, kCoveredWait);
}

template <class Act>
std::string onWindow(Act act) {
  auto shown = window();
  if (!shown) return failure("Nothing can be done");
  ui::UIDriver driver(shown);
  driver.settle();
  std::string result = act(driver);
  driver.settle();
  return result;
}

bool isTextInput(const ui::View& view) {
  return dynamic_cast<const ui::TextField*>(&view) || dynamic_cast<const ui::TextView*>(&view);
}

// The scroll views a user could drag, the innermost first.
std::vector<std::shared_ptr<ui::ScrollView>> draggableLists(const ui::UIDriver& driver) {
  auto lists = driver.findAll<ui::ScrollView>();
  lists.erase(std::remove_if(lists.begin(), lists.end(),
                             [](const auto& list) { return !list->isScrollEnabled() || dynamic_cast<ui::TextView*>(list.get()); }),
              lists.end());
  std::reverse(lists.begin(), lists.end());
  return lists;
}

}  // namespace

std::string pickOn(const std::string& text) {
  return onWindow([&](ui::UIDriver& driver) {
    for (const auto& wheel : driver.findAll<ui::PickerView>()) {
      auto delegate = wheel->delegate();
      for (long row = 0; row < wheel->numberOfRowsInComponent(0); ++row) {
        std::optional<std::string> shows = delegate ? delegate->titleForRow(*wheel, row, 0) : std::nullopt;
        if (!shows && delegate) {
          if (auto view = delegate->viewForRow(*wheel, row, 0, nullptr)) {
            shows = ui::UIDriver::textOf(*view);
            if (!shows || shows->empty()) shows = view->accessibilityLabel();
          }
        }
        if (shows && *shows == text) {
          wheel->spinToRow(row, 0);
          return std::string();
        }
      }
    }
    return failure("No wheel on the screen offers " + quoted(text));
  });
}

namespace {

// The window's screens, from its root down through children and presented
// screens, parents first.
std::vector<std::shared_ptr<ui::ViewController>> screensOf(ui::UIDriver& driver) {
  std::vector<std::shared_ptr<ui::ViewController>> screens;
  if (auto root = driver.window()->rootViewController()) screens.push_back(root);
  for (std::size_t i = 0; i < screens.size(); ++i) {
    for (const auto& child : screens[i]->childViewControllers()) screens.push_back(child);
    if (auto presented = screens[i]->presentedViewController()) screens.push_back(presented);
  }
  return screens;
}

// The last of the window's screens of type T that `accepts`: a sign-out
// leaves the screens before it inert under the one shown now, so the last
// one found is the one on screen.
template <class T, class Accepts>
std::shared_ptr<T> lastScreen(ui::UIDriver& driver, Accepts accepts) {
  std::shared_ptr<T> found;
  for (const auto& screen : screensOf(driver)) {
    if (auto typed = std::dynamic_pointer_cast<T>(screen); typed && accepts(*typed)) found = typed;
  }
  return found;
}

// The screen on show that answers `operation`: the root container presents
// screens for the others, the content screen opens the players, as the
// base screen's routes do.
std::shared_ptr<KLBaseViewController> lastScreenAnswering(ui::UIDriver& driver,
                                                          KLBaseViewControllerDelegate::Operation operation) {
  return lastScreen<KLBaseViewController>(driver,
                                          [operation](KLBaseViewController& base) { return base.respondsTo(operation); });
}

}  // namespace

std::string openLivePlayer() {
  return onWindow([&](ui::UIDriver& driver) {
    auto content = lastScreenAnswering(driver, KLBaseViewControllerDelegate::Operation::presentLivePlayerViewControllerWithProgramId);
    if (!content) return failure("No screen can open the live player");
    static_cast<KLBaseViewControllerDelegate&>(*content).presentLivePlayerViewControllerWithProgramId(platform::base::Any());
    return std::string();
  });
}

std::string playingChannelId(platform::base::Any* channelId) {
  return onWindow([&](ui::UIDriver& driver) {
    auto player = lastScreen<KLLivePlayerViewController>(driver, [](KLLivePlayerViewController&) { return true; });
    if (!player || !player->currentChannel()) return failure("No live player is playing a channel");
    *channelId = player->currentChannel()->id();
    return std::string();
  });
}

std::string openParentalUnlock() {
  return onWindow([&](ui::UIDriver& driver) {
    auto container = lastScreenAnswering(driver, KLBaseViewControllerDelegate::Operation::presentViewController);
    auto unlock = ui::ClassRegistry::makeViewController("KLParentalControlViewController");
    if (!container || !unlock) return failure("No screen can open the parental unlock");
    static_cast<KLBaseViewControllerDelegate&>(*container).presentViewController(unlock);
    return std::string();
  });
}

std::string shownScreenName() {
  auto shown = window();
  if (!shown) return std::string();
  auto top = shown->topViewController();
  if (std::dynamic_pointer_cast<ui::AlertController>(top)) return "alert";
  if (std::dynamic_pointer_cast<ui::ActivityViewController>(top)) return "share-sheet";
  auto front = shown->frontScreen();
  if (!front) return "screen";
  // The class's name without its prefix and "ViewController", in the
  // words the walk tells the screens by.
  int status = 0;
  char* demangled = abi::__cxa_demangle(typeid(*front).name(), nullptr, nullptr, &status);
  std::string name = status == 0 && demangled ? demangled : typeid(*front).name();
  std::free(demangled);
  if (const auto colons = name.rfind("::"); colons != std::string::npos) name.erase(0, colons + 2);
  for (const char* prefix : {"KOL", "KL"}) {
    if (name.rfind(prefix, 0) == 0) {
      name.erase(0, std::strlen(prefix));
      break;
    }
  }
  for (const char* suffix : {"ViewController", "Controller"}) {
    const std::size_t length = std::strlen(suffix);
    if (name.size() > length && name.compare(name.size() - length, length, suffix) == 0) {
      name.erase(name.size() - length);
      break;
    }
  }
  static const std::map<std::string, std::string> told = {
      {"Dashboard", "home"},          {"ContentOptions", "options"},     {"ContentOptionsProduct", "film"},
      {"ContentOptionsPurchaseMovie", "purchase"}, {"ContentOptionsSubscription", "subscription"},
      {"LivePlayer", "live"},         {"MoviePlayer", "film-player"},    {"Epg", "guide"},
      {"VODBrowse", "films"},         {"ContentSearch", "search"},       {"ParentalControl", "parental-lock"},
      {"MyTV", "whats-on"},           {"LoginUsersList", "profiles"},    {"Login", "sign-in"},
      {"Authentication", "sign-in"},  {"SettingsDetailTable", "settings"}, {"Advertising", "film-ad"},
  };
  if (const auto it = told.find(name); it != told.end()) return it->second;
  // Else its words in lower case, joined by dashes: "MyContent" is "my-content".
  std::string words;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (std::isupper(c) && i > 0 && (std::islower(static_cast<unsigned char>(name[i - 1])) ||
                                     (i + 1 < name.size() && std::islower(static_cast<unsigned char>(name[i + 1]))))) {
      words += '-';
    }
    if (std::isalnum(c)) words += static_cast<char>(std::tolower(c));
  }
  return words.empty() ? "screen" : words;
}

void settleScreen() {
  auto shown = window();
  if (!shown) return;
  ui::UIDriver driver(shown);
  driver.settle();
  // A list still gliding (the menu on its way to the item chosen, a page
  // turning) is let come to rest, as a person sees the screen once it stops.
  if (anyListMoving(driver)) driver.runUntil([&] { return !anyListMoving(driver); }, kListRestWait);
}

std::string screenOutline() {
  auto shown = window();
  return shown ? ui::UIDriver(shown).outline() : std::string();
}

// A point of `view` (in its own coordinates) that a finger reaches: its
// middle, else a point near one of its corners (a backdrop whose middle a
// popup covers); nothing when all are covered.
std::optional<ui::Point> reachablePoint(const ui::UIDriver& driver, const std::shared_ptr<ui::View>& view) {
  auto shown = driver.window();
  auto rect = driver.visibleRectInWindow(*view);
  if (!shown || !rect) return std::nullopt;
  const double dx = rect->size.width * 0.1;
  const double dy = rect->size.height * 0.1;
  const ui::Point candidates[] = {rect->mid(),
                                  {rect->origin.x + dx, rect->origin.y + dy},
                                  {rect->origin.x + rect->size.width - dx, rect->origin.y + dy},
                                  {rect->origin.x + dx, rect->origin.y + rect->size.height - dy},
                                  {rect->origin.x + rect->size.width - dx, rect->origin.y + rect->size.height - dy}};
  for (const auto& point : candidates) {
    auto hit = shown->hitTest(point, nullptr);
    if (hit && (hit->isDescendantOfView(view.get()) || view->isDescendantOfView(hit.get()))) {
      return view->convertPointFromView(point, nullptr);
    }
  }
  return std::nullopt;
}

namespace {

// Taps `view` as a finger does: what came over it by itself is put away
// first, and a loader over it is waited for. False when something still
// covers it, or when it went meanwhile (bars that hid while a loader lay
// over them).
bool touch(ui::UIDriver& driver, const ViewPtr& view) {
  putAwayWhatCovers(driver, *view);
  if (isCovered(driver, *view)) {
    std::optional<ui::Point> point;
    driver.runUntil([&] {
      putAwayWhatCovers(driver, *view);
      return (point = reachablePoint(driver, view)).has_value() || !driver.isVisible(*view);
    }, kCoveredWait);
    if (!point || !driver.isVisible(*view)) return false;
    driver.tapAt(view, *point);
  } else {
    driver.tap(view);
  }
  driver.finishGestures();
  return true;
}

// The player on show, when its bars have hidden themselves and `view` lies
// on its screen.
std::shared_ptr<KLBasePlayerViewController> playerWithHiddenBars(ui::UIDriver& driver, const ui::View& view) {
  auto player = lastScreen<KLBasePlayerViewController>(driver, [](KLBasePlayerViewController& p) { return p.isViewLoaded(); });
  if (!player || !player->infoBarBottomView() || !player->infoBarBottomView()->isHidden()) return nullptr;
  return view.isDescendantOfView(player->view().get()) ? player : nullptr;
}

// Whether a tap on `view` would work the control it lies on: a title's
// button, a row's switch; what is no control takes any tap.
bool isEnabled(const ui::View& view) {
  for (const ui::View* at = &view; at; at = at->superview().get()) {
    if (auto* control = dynamic_cast<const ui::Control*>(at)) return control->isEnabled();
  }
  return true;
}

// Whether a list of the screen `view` lies on (the nearest screen's view
// that holds it) is turning a page or gliding: the screen's buttons act on
// it, and one tapped while it moves may be about to change.
bool isScreenMoving(const ui::UIDriver& driver, const ui::View& view) {
  if (isMoving(view)) return true;
  const ui::View* screen = &view;
  while (screen->superview() && !screen->viewControllerResponder()) screen = screen->superview().get();
  return anyListMoving(driver, screen);
}

bool isReadyToTap(const ui::UIDriver& driver, const ui::View& view) {
  return isEnabled(view) && !isScreenMoving(driver, view);
}

// A player's bars hide by themselves a few seconds after they show: what
// shows `text` on them is brought back as a person does, by a tap on the
// picture. Answers whether it shows then (at once when it already does).
bool bringBarsBack(ui::UIDriver& driver, const std::string& text) {
  if (findShown(driver, text)) return true;
  auto hidden = findShown(driver, text, true);
  auto player = hidden ? playerWithHiddenBars(driver, *hidden) : nullptr;
  auto picture = player ? player->view()->viewWithTag(KLBasePlayerViewController::kPlayerViewTag) : nullptr;
  if (!picture || !driver.isVisible(*picture) || !touch(driver, picture)) return false;
  // Shown a moment later, once the bars have slid in; else a caller that
  // still waits tries again.
  return driver.runUntil([&] { return findShown(driver, text) != nullptr; }, 3);
}

}  // namespace

std::string tapOn(const std::string& text) {
  return onWindow([&](ui::UIDriver& driver) {
    // A few tries: bars brought back may hide again while a loader lies
    // over what is on them.
    for (int attempt = 0; attempt < 3; ++attempt) {
      auto view = findShown(driver, text);
      if (!view && bringBarsBack(driver, text)) view = findShown(driver, text);
      if (!view && attempt > 0) driver.runUntil([&] { return bringBarsBack(driver, text); }, kCoveredWait);
      // A page still turning brings it into view once it rests.
      if (!view && anyListMoving(driver)) {
        driver.runUntil([&] { return !anyListMoving(driver); }, kCoveredWait);
        view = findShown(driver, text);
      }
      // What comes a moment after its screen (a film's options after its
      // details) is waited for, as a person looks for it before giving up.
      if (!view && attempt == 0) driver.runUntil([&] { return (view = findShown(driver, text)) != nullptr; }, kAppearWait);
      if (!view && !(view = findShown(driver, text))) return failure("Nothing on the screen shows " + quoted(text));
      // A person waits until what he taps is enabled and the screen it lies
      // on has stopped moving (a finger on a list still turning its page
      // stops it; a panel's buttons wait for its page to rest), then taps
      // what shows the text once it has.
      if (!isReadyToTap(driver, *view)) {
        driver.runUntil([&] {
          view = findShown(driver, text);
          // Bars that hid meanwhile (a player's button disabled while its
          // stream loads outlasts them on a busy machine) come back as a
          // person brings them.
          if (!view && bringBarsBack(driver, text)) view = findShown(driver, text);
          return view && isReadyToTap(driver, *view);
        }, kCoveredWait);
        if (!view) return failure("Nothing on the screen shows " + quoted(text) + " once its screen came to rest");
        if (!isEnabled(*view)) return failure(quoted(text) + " stays disabled");
      }
      if (touch(driver, view)) return std::string();
      if (driver.isVisible(*view)) break;
    }
    return failure("Something covers " + quoted(text));
  });
}

std::string longPressOn(const std::string& text) {
  return onWindow([&](ui::UIDriver& driver) {
    auto view = findShown(driver, text);
    if (!view) return failure("Nothing on the screen shows " + quoted(text));
    putAwayWhatCovers(driver, *view);
    if (isCovered(driver, *view) && !driver.runUntil([&] {
          putAwayWhatCovers(driver, *view);
          return !isCovered(driver, *view);
        }, kCoveredWait))
      return failure("Something covers " + quoted(text));
    // Held as a person does, until the press is taken: a recogniser has
    // begun (or failed), or a home card that counts its own half second
    // (its row holds the touch back a moment first) has run its long press.
    std::shared_ptr<KLWidgetItem> card;
    for (auto at = view; at && !card; at = at->superview()) card = std::dynamic_pointer_cast<KLWidgetItem>(at);
    driver.longPress(view, 0.6, [card] { return !card || card->longPressed(); });
    return std::string();
  });
}

std::string swipeOn(const std::string& direction, const std::optional<std::string>& text) {
  std::uint32_t bit = 0;
  if (direction == "left") bit = ui::SwipeGestureRecognizerDirectionLeft;
  if (direction == "right") bit = ui::SwipeGestureRecognizerDirectionRight;
  if (direction == "up") bit = ui::SwipeGestureRecognizerDirectionUp;
  if (direction == "down") bit = ui::SwipeGestureRecognizerDirectionDown;
  if (!bit) return "A swipe goes left, right, up or down, not " + quoted(direction);
  return onWindow([&](ui::UIDriver& driver) {
    ViewPtr view = driver.root();
    if (text) {
      view = findShown(driver, *text);
      if (!view) return failure("Nothing on the screen shows " + quoted(*text));
      readyToDrag(driver, *view);
    }
    driver.swipe(view, bit);
    driver.finishGestures();
    return std::string();
  });
}

std::string typeInto(const std::string& text, const std::optional<std::string>& field) {
  return onWindow([&](ui::UIDriver& driver) {
    ViewPtr target;
    if (field) {
      target = findShown(driver, *field);
      if (!target || !isTextInput(*target)) return failure("No field on the screen shows " + quoted(*field));
    } else {
      target = driver.find([](const ui::View& view) { return isTextInput(view) && view.isFirstResponder(); });
      if (!target) target = driver.find([](const ui::View& view) { return isTextInput(view); });
      if (!target) return failure("No field on the screen takes text");
    }
    if (!driver.typeText(target, text)) return failure("The field would not take text");
    return std::string();
  });
}

std::string clearField(const std::string& field) {
  return onWindow([&](ui::UIDriver& driver) {
    auto target = std::dynamic_pointer_cast<ui::TextField>(findShown(driver, field));
    if (!target) return failure("No field on the screen shows " + quoted(field));
    target->setText(std::string());
    return std::string();
  });
}

std::string pressReturn() {
  return onWindow([&](ui::UIDriver& driver) {
    if (!driver.pressReturn()) return failure("No field is being edited to press return in");
    return std::string();
  });
}

namespace {

// The table called `table` (label or identifier), else the first one shown.
std::shared_ptr<ui::TableView> findList(const ui::UIDriver& driver, const std::optional<std::string>& table) {
  if (!table) return driver.findFirst<ui::TableView>();
  auto view = driver.findByLabel(*table);
  if (!view) view = driver.findByIdentifier(*table);
  return std::dynamic_pointer_cast<ui::TableView>(view);
}

}  // namespace

std::string selectNextRow(const std::optional<std::string>& table) {
  return onWindow([&](ui::UIDriver& driver) {
    auto list = findList(driver, table);
    if (!list) return failure(table ? "No list on the screen is called " + quoted(*table) : "No list is on the screen");
    // A list still loading marks its row once its rows arrive.
    driver.runUntil([&] { return list->indexPathForSelectedRow().has_value(); }, kCoveredWait);
    auto selected = list->indexPathForSelectedRow();
    if (!selected) {
      // Nothing marked (just after midnight the programme on air began the
      // day before, so today's list has none): the list's first row is the
      // one after it.
      for (long section = 0; section < list->numberOfSections(); ++section) {
        if (list->numberOfRowsInSection(section) == 0) continue;
        if (!driver.selectRow(list, ui::IndexPath::indexPathForRow(0, section))) {
          return failure("The list's first row could not be touched");
        }
        return std::string();
      }
      return failure("The list has no rows");
    }
    ui::IndexPath next = ui::IndexPath::indexPathForRow(selected->row() + 1, selected->section());
    if (next.row() >= list->numberOfRowsInSection(next.section())) {
      next = ui::IndexPath::indexPathForRow(0, next.section() + 1);
      if (next.section() >= list->numberOfSections() || list->numberOfRowsInSection(next.section()) == 0) {
        // The selected row is the list's last (late in the day the programme
        // on air is the day's last): its neighbour before it, if any.
        if (selected->row() == 0) return failure("No row neighbours the selected one");
        next = ui::IndexPath::indexPathForRow(selected->row() - 1, selected->section());
      }
    }
    if (!driver.selectRow(list, next)) return failure("The row after the selected one could not be touched");
    return std::string();
  });
}

std::string selectRow(long row, const std::optional<std::string>& table) {
  return onWindow([&](ui::UIDriver& driver) {
    auto list = findList(driver, table);
    if (!list) return failure(table ? "No list on the screen is called " + quoted(*table) : "No list is on the screen");
    long left = row - 1;
    for (long section = 0; section < list->numberOfSections(); ++section) {
      const long rows = list->numberOfRowsInSection(section);
      if (left < rows) {
        if (!driver.selectRow(list, ui::IndexPath::indexPathForRow(left, section))) {
          return failure("Row " + std::to_string(row) + " could not be touched");
        }
        return std::string();
      }
      left -= rows;
    }
    return failure("The list has no row " + std::to_string(row));
  });
}

namespace {

bool isDraggable(const ui::ScrollView& list) {
  return list.isScrollEnabled() && !dynamic_cast<const ui::TextView*>(&list);
}

// Whether a finger could find `view` by scrolling: nothing above it is
// hidden or see-through, only out of view.
bool isInShownTree(const ui::View& view) {
  for (const ui::View* at = &view; at; at = at->superview().get()) {
    if (at->isHidden() || at->alpha() <= 0.01) return false;
  }
  return true;
}

// The draggable lists that hold `view`, the outermost first.
std::vector<std::shared_ptr<ui::ScrollView>> listsHolding(const ui::View& view);

// Whether `view` lies on the page a paged list holding it rests on: a page
// is turned by a swipe of the user's choosing, never to find something.
bool onShownPages(const ui::View& view) {
  for (const auto& list : listsHolding(view)) {
    if (!list->isPagingEnabled()) continue;
    const ui::Rect target = view.convertRectToView(view.bounds(), list.get());
    const ui::Rect shown = list->bounds();
    const bool across = target.origin.x < shown.origin.x + shown.size.width &&
                        target.origin.x + target.size.width > shown.origin.x;
    const bool down = target.origin.y < shown.origin.y + shown.size.height &&
                      target.origin.y + target.size.height > shown.origin.y;
    if (!across || !down) return false;
  }
  return true;
}

// What shows `text` somewhere in the screen's tree, out of view or not,
// on the pages shown.
ViewPtr findAnywhere(const ui::UIDriver& driver, const std::string& text) {
  auto all = driver.findAll(
      [&](const ui::View& view) {
        if (!isInShownTree(view)) return false;
        if (view.accessibilityLabel() == text) return true;
        if (auto shows = ui::UIDriver::textOf(view); shows && *shows == text) return true;
        auto field = dynamic_cast<const ui::TextField*>(&view);
        return field && field->placeholder() == text;
      },
      true);
  for (const auto& view : all) {
    if (onShownPages(*view)) return view;
  }
  return nullptr;
}

// The draggable lists that hold `view`, the outermost first.
std::vector<std::shared_ptr<ui::ScrollView>> listsHolding(const ui::View& view) {
  std::vector<std::shared_ptr<ui::ScrollView>> lists;
  for (auto at = view.superview(); at; at = at->superview()) {
    auto list = std::dynamic_pointer_cast<ui::ScrollView>(at);
    if (list && isDraggable(*list)) lists.insert(lists.begin(), list);
  }
  return lists;
}

// Drags `list` so that `view`, inside it, lies within what it shows (as
// little as that takes, along the axes it scrolls on).
void dragIntoView(ui::UIDriver& driver, const std::shared_ptr<ui::ScrollView>& list, const ui::View& view) {
  readyToDrag(driver, *list);
  const ui::Rect shown = list->bounds();
  const ui::Rect target = view.convertRectToView(view.bounds(), list.get());
  const ui::Size content = list->contentSize();
  const ui::EdgeInsets inset = list->contentInset();
  auto along = [](double offset, double from, double length, double visible, double lowest, double highest) {
    if (from >= offset && from + length <= offset + visible) return offset;
    // Centred where it fits, at its start where it does not.
    double wanted = length < visible ? from - (visible - length) / 2 : from;
    return std::clamp(wanted, lowest, std::max(lowest, highest));
  };
  ui::Point offset = list->contentOffset();
  if (list->canScrollHorizontally()) {
    offset.x = along(offset.x, target.origin.x, target.size.width, shown.size.width, -inset.left,
                     content.width + inset.right - shown.size.width);
  }
  if (list->canScrollVertically()) {
    offset.y = along(offset.y, target.origin.y, target.size.height, shown.size.height, -inset.top,
                     content.height + inset.bottom - shown.size.height);
  }
  if (offset == list->contentOffset()) return;
  driver.dragScrollView(list, offset);
  driver.settle();
}

// At its end a paged list may be loading its next page: whether it grew
// past `content` within a little while.
bool grewPast(ui::UIDriver& driver, const std::shared_ptr<ui::ScrollView>& list, ui::Size content) {
  return driver.runUntil([&] {
    list->layoutIfNeeded();
    return list->contentSize() != content;
  }, 5);
}

// Drags the lists that hold `view` (but a paged one) so that all of it shows.
void dragWholeIntoView(ui::UIDriver& driver, const ui::View& view) {
  for (const auto& list : listsHolding(view)) {
    if (!list->isPagingEnabled() && driver.isVisible(*list)) dragIntoView(driver, list, view);
  }
}

// "VOD Cell 44" is one of a numbered run: its words before the number, and
// the number.
std::optional<std::pair<std::string, long>> numbered(const std::string& text) {
  std::size_t digits = text.size();
  while (digits > 0 && text[digits - 1] >= '0' && text[digits - 1] <= '9') --digits;
  if (digits == text.size() || digits == 0 || text.size() - digits > 9) return std::nullopt;
  return std::make_pair(text.substr(0, digits), std::stol(text.substr(digits)));
}

// The number of a shown view of the run `stem`, by its label or its text.
std::optional<long> numberInRun(const ui::View& view, const std::string& stem) {
  for (const std::string& shows : {view.accessibilityLabel().value_or(""), ui::UIDriver::textOf(view).value_or("")}) {
    auto run = numbered(shows);
    if (run && run->first == stem) return run->second;
  }
  return std::nullopt;
}

// A lazy list makes (or loads) the rows it is about to show only: the
// target of a numbered run ("VOD Cell 44") is found by dragging the list
// that shows its neighbours ("VOD Cell 0" to "VOD Cell 19") toward it, its
// end included, where the list may load its next page.
bool dragRunToward(ui::UIDriver& driver, const std::string& text) {
  auto run = numbered(text);
  if (!run) return false;
  const auto& [stem, wanted] = *run;
  auto kin = driver.findAll([&](const ui::View& view) { return numberInRun(view, stem).has_value(); });
  // The run is the one on the page shown: a neighbouring page of a pager
  // may hold a run of the same names.
  if (!kin.empty()) readyToDrag(driver, *kin.front());
  std::stable_partition(kin.begin(), kin.end(), [](const ViewPtr& view) { return onShownPages(*view); });
  std::shared_ptr<ui::ScrollView> list;
  for (const auto& view : kin) {
    auto holders = listsHolding(*view);
    if (!holders.empty()) {
      list = holders.back();
      break;
    }
  }
  if (!list) return false;
  auto shownNumbers = [&] {
    std::vector<long> numbers;
    for (const auto& view : driver.findAll([&](const ui::View& v) { return v.isDescendantOfView(list.get()); })) {
      if (auto number = numberInRun(*view, stem)) numbers.push_back(*number);
    }
    return numbers;
  };
  auto numbers = shownNumbers();
  const bool forward = numbers.empty() || wanted > *std::max_element(numbers.begin(), numbers.end());
  const bool across = !list->canScrollVertically() && list->canScrollHorizontally();
  for (int page = 0; page < 400; ++page) {
    if (findShown(driver, text)) return true;
    const ui::Point before = list->contentOffset();
    const ui::Size size = list->bounds().size;
    const ui::Size content = list->contentSize();
    const ui::EdgeInsets inset = list->contentInset();
    ui::Point next = before;
    if (across) {
      const double last = std::max(-inset.left, content.width + inset.right - size.width);
      next.x = forward ? std::min(before.x + size.width * 0.8, last) : std::max(before.x - size.width * 0.8, -inset.left);
    } else {
      const double last = std::max(-inset.top, content.height + inset.bottom - size.height);
      next.y = forward ? std::min(before.y + size.height * 0.8, last) : std::max(before.y - size.height * 0.8, -inset.top);
    }
    if (next == before) {
      if (!forward || !grewPast(driver, list, content)) break;
      continue;
    }
    readyToDrag(driver, *list);
    driver.dragScrollView(list, next);
    driver.settle();
  }
  return findShown(driver, text) != nullptr;
}

// Once something shows `text`, its lists are dragged so that all of it
// shows, as a thumb does before touching it (a sliver at a list's edge
// is no place to tap).
std::string shownWhole(ui::UIDriver& driver, const std::string& text) {
  if (auto view = findShown(driver, text)) dragWholeIntoView(driver, *view);
  return std::string();
}

}  // namespace

std::string scrollTo(const std::string& text) {
  return onWindow([&](ui::UIDriver& driver) {
    if (findShown(driver, text)) return shownWhole(driver, text);
    // What a screen is still filling in (home's promotions come after its
    // channels) is given a moment to arrive before lists are paged for it.
    driver.runUntil([&] { return findAnywhere(driver, text) != nullptr; }, 5);
    // Out of view in lists that hold it: each is dragged just far enough,
    // the outermost first, and no other list is touched.
    // A list still growing to hold it (home lays its promotions in after
    // they arrive) stops a drag short: it is dragged again once it grew.
    for (int attempt = 0; attempt < 5; ++attempt) {
      auto target = findAnywhere(driver, text);
      if (!target) break;
      dragWholeIntoView(driver, *target);
      if (findShown(driver, text) || driver.runUntil([&] { return findShown(driver, text) != nullptr; }, 1)) {
        return shownWhole(driver, text);
      }
    }
    if (dragRunToward(driver, text)) return shownWhole(driver, text);
    // Nothing on the screen tells which list would bring it: page by page
    // down (and right) each list in view, as a thumb would, then from its
    // start again, until the text shows or the list ends.
    for (const auto& list : draggableLists(driver)) {
      for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1) driver.dragScrollView(list, {0, 0});
        for (int page = 0; page < 200; ++page) {
          if (findShown(driver, text)) return shownWhole(driver, text);
          const ui::Point before = list->contentOffset();
          const ui::Size size = list->bounds().size;
          const ui::Size content = list->contentSize();
          ui::Point next = before;
          if (content.height > size.height) next.y = std::min(before.y + size.height * 0.8, content.height - size.height);
          else if (content.width > size.width) next.x = std::min(before.x + size.width * 0.8, content.width - size.width);
          if (next.x == before.x && next.y == before.y) {
            if (!grewPast(driver, list, content)) break;
            continue;
          }
          readyToDrag(driver, *list);
          driver.dragScrollView(list, next);
          driver.settle();
        }
        if (findShown(driver, text)) return shownWhole(driver, text);
      }
    }
    return failure("No list of the screen brings " + quoted(text) + " into view");
  });
}

namespace {

// The first text shown in `view` or inside it.
std::optional<std::string> shownTextIn(const ui::UIDriver& driver, const ViewPtr& view) {
  if (auto text = ui::UIDriver::textOf(*view); text && !text->empty()) return text;
  for (const auto& inside : driver.findAll([&](const ui::View& v) { return v.isDescendantOfView(view.get()); })) {
    if (auto text = ui::UIDriver::textOf(*inside); text && !text->empty()) return text;
  }
  return std::nullopt;
}

// The rows of a list, over its sections.
std::optional<long> rowsOf(ui::View& view) {
  if (auto* table = dynamic_cast<ui::TableView*>(&view)) {
    long rows = 0;
    for (long section = 0; section < table->numberOfSections(); ++section) rows += table->numberOfRowsInSection(section);
    return rows;
  }
  if (auto* grid = dynamic_cast<ui::CollectionView*>(&view)) {
    long items = 0;
    for (long section = 0; section < grid->numberOfSections(); ++section) items += grid->numberOfItemsInSection(section);
    return items;
  }
  if (auto* swipe = dynamic_cast<platform::components::SwipeView*>(&view)) return swipe->numberOfItems();
  return std::nullopt;
}

std::string withThousands(long number) {
  std::string digits = std::to_string(number < 0 ? -number : number);
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<std::size_t>(at), ",");
  return (number < 0 ? "-" : "") + digits;
}

// What the last wait-for saw, by the name it waited for: a status that
// hides by itself may be gone by the next step on a busy machine, and a
// person who saw it still tells it. Main thread only.
struct Seen {
  std::string name;
  std::optional<std::string> text;
};
Seen& lastSeen() {
  static Seen seen;
  return seen;
}

// How many of what shows `text`: the rows of the list it is or lies in,
// else the views showing it.
std::optional<long> countShown(const ui::UIDriver& driver, const std::string& text) {
  auto view = findShown(driver, text);
  if (!view) view = driver.findByIdentifier(text);
  if (!view) return std::nullopt;
  for (auto at = view; at; at = at->superview()) {
    if (auto rows = rowsOf(*at)) return rows;
  }
  return static_cast<long>(driver.findAll([&](const ui::View& v) {
    return v.accessibilityLabel() == text || ui::UIDriver::textOf(v) == text;
  }).size());
}

}  // namespace

std::string tellFromScreen(const std::string& line, std::string* told) {
  return onWindow([&](ui::UIDriver& driver) {
    std::string out;
    for (std::size_t at = 0; at < line.size();) {
      const std::size_t open = line.find('{', at);
      const std::size_t close = open == std::string::npos ? open : line.find('}', open);
      if (close == std::string::npos) {
        out += line.substr(at);
        break;
      }
      out += line.substr(at, open - at);
      const std::string name = line.substr(open + 1, close - open - 1);
      if (name == "profile") {
        auto user = KLUserManager::sharedInstance().getCurrentUser();
        if (!user || !user->name()) return failure("No profile is signed in to name");
        out += *user->name();
      } else if (!name.empty() && name[0] == '#') {
        auto count = countShown(driver, name.substr(1));
        // A list still filling shows its rows a moment later.
        if (count == 0L) {
          driver.runUntil([&] { return (count = countShown(driver, name.substr(1))) != 0L; }, kCoveredWait);
        }
        if (!count) return failure("Nothing on the screen shows " + quoted(name.substr(1)) + " to count");
        out += withThousands(*count);
      } else {
        auto textShown = [&]() -> std::optional<std::string> {
          auto view = findShown(driver, name);
          if (!view) view = driver.findByIdentifier(name);
          return view ? shownTextIn(driver, view) : std::nullopt;
        };
        auto text = textShown();
        if (!text && lastSeen().name == name) text = lastSeen().text;
        // A screen still filling shows its texts a moment later; bars that
        // hid themselves are brought back to read them.
        if (!text) {
          driver.runUntil([&] {
            bringBarsBack(driver, name);
            return (text = textShown()).has_value();
          }, kCoveredWait);
        }
        if (!text) return failure("Nothing on the screen shows " + quoted(name) + " with a text");
        out += *text;
      }
      at = close + 1;
    }
    if (told) *told = out;
    return std::string();
  });
}

std::string pressAlert(const std::string& button) {
  return onWindow([&](ui::UIDriver& driver) {
    if (!driver.isAlertShown()) return failure("No alert is shown to press " + quoted(button));
    if (!driver.pressAlertButton(button)) return failure("The alert has no button " + quoted(button));
    return std::string();
  });
}

std::string goBack() {
  return onWindow([&](ui::UIDriver& driver) {
    auto top = driver.window() ? driver.window()->topViewController() : nullptr;
    if (!top) return failure("There is no screen to go back from");
    // As the window's Escape: the app's own stack (the container's screens)
    // goes back one screen; dismissing what presents the container would
    // leave the app for the profile list.
    if (driver.window()->pressEscapeKey()) return std::string();
    if (auto navigation = top->navigationController(); navigation && navigation->viewControllers().size() > 1) {
      navigation->popViewControllerAnimated(true);
      return std::string();
    }
    if (top->presentingViewController()) {
      top->presentingViewController()->dismissViewControllerAnimated(true);
      return std::string();
    }
    return failure("There is no screen to go back to");
  });
}

std::string waitFor(const std::string& text, double seconds) {
  return onWindow([&](ui::UIDriver& driver) {
    // What comes on bars that have hidden meanwhile is looked at as a
    // person does, with the bars brought back. Its text is read the moment
    // it shows: the screen may move on before the wait returns.
    std::optional<std::string> seen;
    if (driver.runUntil(
            [&] {
              if (!bringBarsBack(driver, text)) return false;
              auto view = findShown(driver, text);
              seen = view ? shownTextIn(driver, view) : std::nullopt;
              return true;
            },
            seconds)) {
      lastSeen() = {text, seen};
      return std::string();
    }
    char waited[32];
    std::snprintf(waited, sizeof waited, "%g", seconds);
    return failure("Nothing showed " + quoted(text) + " within " + waited + " s");
  });
}

std::string waitGone(const std::string& text, double seconds) {
  return onWindow([&](ui::UIDriver& driver) {
    if (driver.runUntil([&] { return findShown(driver, text) == nullptr; }, seconds)) return std::string();
    char waited[32];
    std::snprintf(waited, sizeof waited, "%g", seconds);
    return failure("Something still showed " + quoted(text) + " after " + waited + " s");
  });
}

// Runs the app until no loader spins over the screen; with `alertTells`,
// or until an alert is in front.
std::string waitLoaded(double seconds, bool alertTells);

namespace {

// How long a told screen's pictures are waited for at most.
constexpr double kImagesWait = 20;

// Whether a spinning activity indicator shows in the window, outside the
// loader (an image or a list still loading).
bool spinnerShown(const ui::UIDriver& driver) {
  auto shown = driver.window();
  if (!shown) return false;
  auto loader = platform::components::ProgressOverlay::sharedView();
  std::function<bool(const ui::View&)> spins = [&](const ui::View& view) {
    if (view.isHidden() || view.alpha() <= 0.01 || &view == loader.get()) return false;
    if (auto* indicator = dynamic_cast<const ui::ActivityIndicatorView*>(&view);
        indicator && indicator->isAnimating() && driver.visibleRectInWindow(view)) {
      return true;
    }
    for (const auto& subview : view.subviews()) {
      if (spins(*subview)) return true;
    }
    return false;
  };
  return spins(*shown);
}

// Whether a stream's picture is still to come in the window where a real
// engine plays: a player with an item but no picture yet shows a
// placeholder (its stream's name and position). The scripted model has no
// pictures.
bool pictureAwaited(const ui::UIDriver& driver) {
  if (platform::media::MediaEngineFactory::shared().kind() != platform::media::MediaEngineKind::mpv) return false;
  auto shown = driver.window();
  if (!shown) return false;
  std::function<bool(const ui::Layer&)> waits = [&](const ui::Layer& layer) {
    if (auto* player = dynamic_cast<const platform::media::PlayerLayer*>(&layer);
        player && player->player() && player->player()->currentItem() && !player->currentFrame()) {
      return true;
    }
    for (const auto& sublayer : layer.sublayers()) {
      if (sublayer && waits(*sublayer)) return true;
    }
    return false;
  };
  std::function<bool(const ui::View&)> awaited = [&](const ui::View& view) {
    if (view.isHidden() || view.alpha() <= 0.01) return false;
    if (const auto& layer = view.layerIfLoaded(); layer && waits(*layer) && driver.visibleRectInWindow(view)) return true;
    for (const auto& subview : view.subviews()) {
      if (awaited(*subview)) return true;
    }
    return false;
  };
  return awaited(*shown);
}

// Whether the player in front still shows the item before the content it
// was asked for last (the item it replaces plays on while the new address
// is signed and loaded): its picture is not yet the content the bars name.
bool earlierItemShown(const ui::UIDriver& driver) {
  auto shown = driver.window();
  if (!shown) return false;
  for (auto screen = shown->frontScreen(); screen; screen = screen->parentViewController()) {
    auto player = std::dynamic_pointer_cast<KLBasePlayerViewController>(screen);
    if (!player) continue;
    const auto& manager = player->mediaPlayerManager();
    auto native = manager ? std::dynamic_pointer_cast<KLNativeMediaPlayer>(manager->mediaPlayer()) : nullptr;
    if (!native || !native->moviePlayer() || !native->moviePlayer()->currentItem()) return false;
    // A channel picked whose play has not reached the player yet.
    if (auto live = std::dynamic_pointer_cast<KLLivePlayerViewController>(player);
        live && live->currentChannel() && manager->contentType() == KLPlayerContentTypeLive &&
        manager->contentId().stringValue() != live->currentChannel()->id().stringValue()) {
      return true;
    }
    const auto frame = manager->videoFrame();
    return frame.size.width <= 0 || frame.size.height <= 0;
  }
  return false;
}

}  // namespace

std::string waitLoaded(double seconds) { return waitLoaded(seconds, false); }

std::string waitTold(double seconds) { return waitLoaded(seconds, true); }

std::string waitLoaded(double seconds, bool alertTells) {
  return onWindow([&](ui::UIDriver& driver) {
    namespace components = platform::components;
    // A loader asked for with a delay counts from the moment it was asked.
    auto loaded = [&] {
      if (alertTells && driver.isAlertShown()) return true;
      const auto pending = Util::sharedUtil().hudTimer();
      if (pending && pending->isValid()) return false;
      auto loader = components::ProgressOverlay::sharedView();
      return !loader || loader->state() != components::ProgressOverlayState::spinner ||
             !components::ProgressOverlay::isVisible();
    };
    if (!driver.runUntil(loaded, seconds)) {
      char waited[32];
      std::snprintf(waited, sizeof waited, "%g", seconds);
      return failure(std::string("The loader still showed after ") + waited + " s");
    }
    // A screen about to be told has its pictures in too: no spinner of an
    // image still loading shows on it, and no picture it asked for is still
    // on its way (a poster loads without a spinner). One that never comes
    // leaves the screen told as it is, after a while.
    if (alertTells && !driver.isAlertShown()) {
      driver.runUntil(
          [&] {
            return !spinnerShown(driver) && !pictureAwaited(driver) && !earlierItemShown(driver) &&
                   KLImageHelper::loadsInFlight() == 0;
          },
          kImagesWait);
    }
    return std::string();
  });
}

std::string waitForShareSheet(double seconds) {
  return onWindow([&](ui::UIDriver& driver) {
    auto sheetInFront = [&] {
      auto top = driver.window() ? driver.window()->topViewController() : nullptr;
      return std::dynamic_pointer_cast<ui::ActivityViewController>(top) != nullptr;
    };
    if (driver.runUntil(sheetInFront, seconds)) return std::string();
    char waited[32];
    std::snprintf(waited, sizeof waited, "%g", seconds);
    return failure(std::string("No share sheet showed within ") + waited + " s");
  });
}

std::string tapIfShown(const std::string& text, double seconds) {
  bool shown = false;
  const std::string failed = onWindow([&](ui::UIDriver& driver) {
    shown = driver.runUntil([&] { return findShown(driver, text) != nullptr; }, seconds);
    return std::string();
  });
  if (!failed.empty()) return failed;
  return shown ? tapOn(text) : std::string();
}

std::string printOutline() {
  const std::string outline = screenOutline();
  if (outline.empty()) return "No screen is shown";
  std::printf("%s", outline.c_str());
  // Whole, before the next step: a test reading the output acts on it.
  std::fflush(stdout);
  return {};
}

std::string screenshot(const std::string& path) {
  auto shown = window();
  if (!shown) return "No screen is shown to picture";
  ui::UIDriver driver(shown);
  driver.settle();
  std::string error;
  if (!driver.snapshot(path, &error)) return "The screen's picture could not be written to " + path + ": " + error;
  return {};
}

}  // namespace lumidor::headless
