/*
 * Shows a small debug table with the log files in the documents folder and the app's version, and
 * lets the user list, share or delete those files. Nothing is cached: showing, sharing and
 * deleting each read the folder again through logFileNames, and logFileURLs turns the names into
 * file addresses. Both return nullopt when the folder cannot be found or read and an empty list
 * when it holds no logs, and the actions answer both with the same notice. Alerts and the share
 * sheet go through presentingScreen(), because the table may be embedded in another screen.
 */
#include "settings/DebugTableViewController.h"

#include <cstdlib>
#include <string_view>

#include "core/Util.h"
#include "pavkit/Pavkit.h"
#include "platform/base/Any.h"
#include "platform/base/Console.h"
#include "platform/base/FileUtil.h"
#include "platform/base/Paths.h"
#include "platform/ui/ActivityViewController.h"
#include "platform/ui/Button.h"
#include "platform/ui/IndexPath.h"
#include "platform/ui/Label.h"
#include "platform/ui/PopoverPresentationController.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"

namespace lumidor {

namespace ui = platform::ui;
using platform::base::Console::print;

namespace {

constexpr const char* kNoLogFiles = "No log files found.";
constexpr const char* kCellIdentifier = "DebugCell";
constexpr double kHeaderHeight = 60;

bool endsWith(std::string_view text, std::string_view suffix) {
  // The length is checked first because the subtraction is unsigned and would wrap for a shorter
  // text. For "app.log" it compares from 7 - 4 = 3, which is ".log"; "log" fails at the length
  // check.
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The documents folder of the user domain, "~" expanded; empty when the
// platform finds none.
std::string documentsDirectory() {
  std::string path = platform::base::Paths::documents();
  // Only a leading "~" is replaced: with HOME set to "/home/me", "~/Documents" becomes
  // "/home/me/Documents". Without HOME the path is returned unexpanded.
  if (!path.empty() && path[0] == '~') {
    if (const char* home = std::getenv("HOME")) path = std::string(home) + path.substr(1);
  }
  return path;
}

// The destinations a log file is no use for: every posting site, messages,
// printing, the pasteboard, contacts, the photo library and the reading list.
std::vector<ui::ActivityType> excludedActivityTypes() {
  return {ui::ActivityTypePostToFacebook, ui::ActivityTypePostToTwitter,      ui::ActivityTypePostToWeibo,
          ui::ActivityTypeMessage,        ui::ActivityTypePrint,              ui::ActivityTypeCopyToPasteboard,
          ui::ActivityTypeAssignToContact, ui::ActivityTypeSaveToCameraRoll,  ui::ActivityTypeAddToReadingList,
          ui::ActivityTypePostToFlickr,   ui::ActivityTypePostToVimeo,        ui::ActivityTypePostToTencentWeibo};
}

}  // namespace

void DebugTableViewController::registerStoryboard() {
  ui::StoryboardDefinition definition;
  // The scene is stored as a factory, so each instantiation makes a new controller.
  definition.scenes[kIdentifier] = [] { return std::make_shared<DebugTableViewController>(); };
  ui::Storyboard::registerStoryboard(kStoryboardName, std::move(definition));
}

DebugTableViewController::DebugTableViewController() : TableViewController(ui::TableViewStyle::plain) {}

void DebugTableViewController::viewDidLoad() {
  TableViewController::viewDidLoad();
  // The storyboard's layout: two cells' worth of rows and a header with the buttons.
  auto table = tableView();
  // Registered so that cellForRowAtIndexPath can use the dequeued cell without a null check. The
  // value1 style provides the detail label that shows the version.
  table->registerClassForCellReuseIdentifier(
      [] { return std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::value1, kCellIdentifier); },
      kCellIdentifier);

  // The width is the table's at load time, and the flexible mask lets the header follow later
  // changes. The buttons span 10 to 150 and 160 to 300, and end at 50 within the height of 60.
  auto header = std::make_shared<ui::View>(ui::Rect(0, 0, table->bounds().size.width, kHeaderHeight));
  header->setAutoresizingMask(ui::AutoresizingFlexibleWidth);
  auto share = std::make_shared<ui::Button>(ui::ButtonType::system, ui::Rect(10, 10, 140, 40));
  share->setTitle("Share logs", ui::ControlStateNormal);
  share->setAccessibilityLabel("debug share logs");
  auto clear = std::make_shared<ui::Button>(ui::ButtonType::system, ui::Rect(160, 10, 140, 40));
  clear->setTitle("Clear logs", ui::ControlStateNormal);
  clear->setAccessibilityLabel("debug clear logs");
  header->addSubview(share);
  header->addSubview(clear);
  table->setTableHeaderView(header);
  // Kept because shareLogs anchors the iPad popover to this button.
  shareButton_ = share;

  // The buttons keep their handlers and belong to this controller's own view, so a strong pointer
  // would form a cycle.
  std::weak_ptr<DebugTableViewController> weak =
      std::static_pointer_cast<DebugTableViewController>(shared_from_this());
  share->addTarget(
      this,
      [weak](ui::Control& sender, const ui::Event*) {
        if (auto self = weak.lock()) self->shareLogs(&sender);
      },
      ui::ControlEventTouchUpInside);
  clear->addTarget(
      this,
      [weak](ui::Control& sender, const ui::Event*) {
        if (auto self = weak.lock()) self->clearLogs(&sender);
      },
      ui::ControlEventTouchUpInside);
}

void DebugTableViewController::viewDidAppear(bool animated) { TableViewController::viewDidAppear(animated); }

void DebugTableViewController::didReceiveMemoryWarning() { TableViewController::didReceiveMemoryWarning(); }

long DebugTableViewController::numberOfRowsInSection(ui::TableView&, long section) { return section == 0 ? 2 : 0; }

std::shared_ptr<ui::TableViewCell> DebugTableViewController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                                  const ui::IndexPath& indexPath) {
  auto cell = tableView.dequeueReusableCellWithIdentifier(kCellIdentifier);
  if (indexPath.row() == 0) {
    cell->textLabel()->setText("Log files");
    // A reused cell may still carry the version text, so it is cleared. For the same reason both
    // branches set the accessory type and the accessibility label.
    if (auto detail = cell->detailTextLabel()) detail->setText(std::nullopt);
    cell->setAccessoryType(ui::TableViewCellAccessoryType::detailButton);
    cell->setAccessibilityLabel("debug log files");
  } else {
    cell->textLabel()->setText("Version");
    if (auto detail = cell->detailTextLabel()) {
      // Version 2.1 with build 345 reads "2.1 (345)"; a missing value counts as empty text.
      detail->setText(pavkit::Pavkit::appVersion().value_or("") + " (" + pavkit::Pavkit::appBuild().value_or("") +
                      ")");
    }
    cell->setAccessoryType(ui::TableViewCellAccessoryType::none);
    cell->setAccessibilityLabel("debug version");
  }
  // Tapping a row does nothing; the list of files opens from the detail button of the first row.
  cell->setSelectionStyle(ui::TableViewCellSelectionStyle::none);
  return cell;
}

void DebugTableViewController::accessoryButtonTappedForRowWithIndexPath(ui::TableView&,
                                                                        const ui::IndexPath& indexPath) {
  if (indexPath.section() == 0 && indexPath.row() == 0) showLogFiles();
}

// Finds the screen to present from: the nearest view controller above this table in the view tree,
// or this one when the table is not embedded. The search starts at the table's parent view, since
// the table itself would lead back to this controller. viewIfLoaded keeps the search from loading
// the view.
std::shared_ptr<ui::ViewController> DebugTableViewController::presentingScreen() {
  auto table = viewIfLoaded();
  for (ui::View* view = table ? table->superviewPointer() : nullptr; view; view = view->superviewPointer()) {
    if (auto* owner = dynamic_cast<ui::ViewController*>(view->viewControllerResponder())) {
      return owner->shared_from_this();
    }
  }
  return shared_from_this();
}

std::optional<std::vector<std::string>> DebugTableViewController::logFileNames() {
  const std::string folder = documentsDirectory();
  if (folder.empty()) {
    print("Failed to find user domain documents directory");
    // nullopt says that the folder could not be found or read, unlike an empty list, which says
    // that it was read and holds no logs.
    return std::nullopt;
  }
  auto names = platform::base::FileUtil::listDirectory(folder);
  if (!names) {
    print("Failed to get contents of directory at path: " + folder);
    return std::nullopt;
  }
  std::vector<std::string> logs;
  for (auto& name : *names) {
    // The comparison is case-sensitive, so "APP.LOG" is not listed. The name is moved out, as the
    // full directory listing is not used again.
    if (endsWith(name, ".log")) logs.push_back(std::move(name));
  }
  return logs;
}

std::optional<std::vector<platform::net::URL>> DebugTableViewController::logFileURLs() {
  auto names = logFileNames();
  if (!names) {
    print("No log files or documents direcotry.");
    return std::nullopt;
  }
  const std::string folder = documentsDirectory();
  std::vector<platform::net::URL> urls;
  // The listing gives bare names, so the folder is put in front: "app.log" in "/docs" becomes
  // "/docs/app.log".
  for (const auto& name : *names) urls.push_back(platform::net::URL::fileURLWithPath(folder + "/" + name));
  return urls;
}

void DebugTableViewController::showLogFiles() {
  auto names = logFileNames();
  if (!names || names->empty()) {
    Util::showInfoStatus(kNoLogFiles);
    return;
  }
  std::string message;
  // One name per line, each after a space: "a.log" and "b.log" give " a.log\n b.log\n".
  for (const auto& name : *names) message += " " + name + "\n";
  Util::sharedUtil().showAlertViewInController(presentingScreen(), "Log files", message, Util::AlertButtonOK, nullptr,
                                               nullptr, nullptr);
}

void DebugTableViewController::shareLogs(ui::Control*) {
  auto urls = logFileURLs();
  if (!urls || urls->empty()) {
    Util::showInfoStatus(kNoLogFiles);
    return;
  }
  std::vector<ui::ActivityViewController::Item> items;
  for (const auto& url : *urls) items.emplace_back(platform::base::Any::object(std::make_shared<platform::net::URL>(url)));
  auto sheet = ui::ActivityViewController::initWithActivityItems(std::move(items));
  sheet->setExcludedActivityTypes(excludedActivityTypes());
  // On an iPad the share sheet is shown as a popover, which needs a view to point at; UIKit raises
  // an exception when it has no anchor.
  if (Util::isPad()) {
    // The popover controller exists only for the popover style, so when there is none the style is
    // set and the controller is asked for again below.
    if (!sheet->popoverPresentationController()) sheet->setModalPresentationStyle(ui::ModalPresentationStyle::popover);
    if (auto popover = sheet->popoverPresentationController()) {
      if (auto button = shareButton()) {
        popover->setSourceView(button);
        popover->setSourceRect(button->bounds());
      }
    }
  }
  presentingScreen()->presentViewController(sheet, true);
}

void DebugTableViewController::clearLogs(ui::Control*) {
  // The alert keeps the handler while it is open, and the weak pointer lets this screen go away in
  // the meantime; OK then deletes nothing.
  std::weak_ptr<DebugTableViewController> weak =
      std::static_pointer_cast<DebugTableViewController>(shared_from_this());
  // Only the OK handler removes files; the other callbacks are null, so Cancel just closes the
  // alert.
  Util::sharedUtil().showAlertViewInController(
      presentingScreen(), "Completely confident ?", "", Util::AlertButtonOK | Util::AlertButtonCancel,
      [weak] {
        if (auto self = weak.lock()) self->deleteLogFiles();
      },
      nullptr, nullptr);
}

void DebugTableViewController::deleteLogFiles() {
  // Read after the confirmation, so logs written while the alert was open are deleted too.
  auto urls = logFileURLs();
  if (!urls || urls->empty()) {
    Util::showInfoStatus(kNoLogFiles);
    return;
  }
  for (const auto& url : *urls) {
    platform::base::ErrorPtr error;
    // The first failure ends the run, and files already removed stay removed. If the second of
    // three cannot be deleted, the first is gone and the third is left untouched.
    if (!platform::base::FileUtil::removeItem(url.path(), &error)) {
      // A failure that brings no error object is shown with an empty text.
      Util::showLoaderWithError(error ? error->localizedDescription() : std::string());
      return;
    }
  }
  // Reached only when every removal succeeded, so the size of the list is the number of files
  // deleted.
  Util::showLoaderCompleted("Deleted " + std::to_string(urls->size()) + " log files.");
}

}  // namespace lumidor
