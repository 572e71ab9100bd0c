#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/net/URL.h"
#include "platform/ui/TableViewController.h"

namespace platform::ui {
class Button;
class Control;
}  // namespace platform::ui

namespace lumidor {

// The debug screen's table: it lists, shares and deletes the ".log" files of
// the documents folder. Made from the storyboard "DebugTableViewStoryboard"
// (identifier "DebugTableViewController"); its rows and buttons are laid out
// in code when its view loads: row 0 of section 0 lists the log files
// through its detail button, and the header holds the share and clear
// buttons. Everything runs on the main thread, file work included.
class DebugTableViewController : public platform::ui::TableViewController {
 public:
  static constexpr const char* kStoryboardName = "DebugTableViewStoryboard";
  static constexpr const char* kIdentifier = "DebugTableViewController";

  // Registers the storyboard with the platform's registry (again: the
  // latest registration stands).
  static void registerStoryboard();

  DebugTableViewController();

  // The share button of the header (weak: the header owns it).
  std::shared_ptr<platform::ui::Button> shareButton() const { return shareButton_.lock(); }

  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;
  void didReceiveMemoryWarning() override;

  long numberOfSectionsInTableView(platform::ui::TableView& tableView) override { return 1; }
  long numberOfRowsInSection(platform::ui::TableView& tableView, long section) override;
  std::shared_ptr<platform::ui::TableViewCell> cellForRowAtIndexPath(platform::ui::TableView& tableView,
                                                                     const platform::ui::IndexPath& indexPath) override;
  // Row 0 of section 0 shows the list of log files; other rows do nothing.
  void accessoryButtonTappedForRowWithIndexPath(platform::ui::TableView& tableView,
                                                const platform::ui::IndexPath& indexPath) override;

  // Opens the share sheet with the log files.
  void shareLogs(platform::ui::Control* sender);
  // Asks for confirmation, then deletes the log files.
  void clearLogs(platform::ui::Control* sender);

  // The names in the documents folder that end in ".log", in the folder's
  // listing order; nullopt (with a console line) when the folder cannot be
  // found or read.
  static std::optional<std::vector<std::string>> logFileNames();
  // File addresses of those names; nullopt (with a console line) when there
  // is no list.
  static std::optional<std::vector<platform::net::URL>> logFileURLs();

 private:
  void showLogFiles();
  void deleteLogFiles();
  // The screen that presents for this one. Only the table of this screen is
  // hosted, so it is detached from the screen hierarchy; as the platform
  // does for a detached screen, presentations go through the screen whose
  // view hosts the table (this screen when there is none).
  std::shared_ptr<platform::ui::ViewController> presentingScreen();

  std::weak_ptr<platform::ui::Button> shareButton_;
};

}  // namespace lumidor
