// The debug screen, driven as a user would: the log file list behind row 0's
// detail button, sharing and clearing the ".log" files of the documents
// folder, and the table's frame on a phone and a tablet.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ConsoleCapture.h"
#include "settings/DebugTableViewController.h"
#include "settings/KOLDebugViewController.h"
#include "platform/base/Any.h"
#include "platform/base/Clock.h"
#include "platform/base/Paths.h"
#include "platform/components/ProgressOverlay.h"
#include "support/SourceTree.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/net/URL.h"
#ifdef LUMIDOR_TESTS_DRAW
#include "platform/render/Renderer.h"
#endif
#include "platform/ui/ActivityViewController.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/IndexPath.h"
#include "platform/ui/Label.h"
#include "platform/ui/PopoverPresentationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/UIDriver.h"
#include "platform/ui/Window.h"
#include "support/ScreenTest.h"

namespace {

namespace ui = platform::ui;
namespace fs = std::filesystem;
using lumidor::DebugTableViewController;
using lumidor::KOLDebugViewController;
using platform::components::ProgressOverlay;
using platform::components::ProgressOverlayState;

// Fixture that drives the screen through taps and reads back alerts, share sheets and the progress
// overlay. Tests usually write their files first, then open the screen, act and look. Files made
// undeletable are remembered here, so that they can be released when the test ends.
class DebugScreen : public platform::testing::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    docs_ = platform::base::Paths::documents();
    // Tests sharing a process share the home: start from an empty folder.
    for (const auto& entry : fs::directory_iterator(docs_)) fs::remove_all(entry.path());
  }
  void TearDown() override {
    // Protection has to be lifted again, or the folder cleaning in the next SetUp would throw on
    // these entries.
    for (const auto& path : immutable_) setImmutable(path, false);
    std::error_code ec;
    // The error code form keeps a path that is already gone from throwing during teardown.
    for (const auto& path : readOnly_) fs::permissions(path, fs::perms::owner_all, ec);
    ScreenTest::TearDown();
  }

  // The debug screen as the window's root, settled.
  void open() {
    screen_ = show<KOLDebugViewController>();
    ASSERT_TRUE(screen_->debugTableViewController());
  }
  std::shared_ptr<DebugTableViewController> tableScreen() const { return screen_->debugTableViewController(); }
  std::shared_ptr<ui::TableView> table() const { return tableScreen()->tableView(); }

  void write(const std::string& name) { std::ofstream(fs::path(docs_) / name) << "log line\n"; }
  bool exists(const std::string& name) const { return fs::exists(fs::path(docs_) / name); }

  // What the user does.
  void tapLogFilesButton() {
    // Row 0 of section 0 carries the detail button that opens the list.
    auto cell = table()->cellForRowAtIndexPath(ui::IndexPath::indexPathForRow(0, 0));
    ASSERT_TRUE(cell) << driver().outline();
    ui::Rect accessory = cell->accessoryRect();
    ASSERT_FALSE(accessory.isEmpty());
    // Taps the middle of the accessory area instead of calling the table's delegate, so the route
    // from touch to handler is tested too.
    driver().tapAt(cell, accessory.mid());
    driver().settle();
  }
  void tapButton(const std::string& label) {
    auto button = driver().findByLabel(label);
    // A failed assertion leaves only this helper; the calling test carries on with its next line.
    ASSERT_TRUE(button) << driver().explain("no button " + label);
    ASSERT_TRUE(driver().tap(button));
    driver().settle();
  }
  void press(const std::string& title) {
    ASSERT_TRUE(driver().pressAlertButton(title)) << driver().explain("no alert button " + title);
    driver().settle();
  }

  // What the user sees.
  std::shared_ptr<ui::AlertController> alert() const { return topScreen<ui::AlertController>(); }
  std::shared_ptr<ui::ActivityViewController> sheet() const { return topScreen<ui::ActivityViewController>(); }
  static std::vector<std::string> buttonTitles(const ui::AlertController& alert) {
    std::vector<std::string> out;
    // An action without a title is listed as empty text, which keeps the positions of the others
    // intact.
    for (const auto& action : alert.actions()) out.push_back(action->title().value_or(""));
    return out;
  }
  static ProgressOverlayState overlayState() {
    // An overlay that is not visible reports hidden, whatever state the shared view may still
    // hold.
    return ProgressOverlay::isVisible() ? ProgressOverlay::sharedView()->state() : ProgressOverlayState::hidden;
  }
  // Reads the text without looking at visibility, so tests check the state next to it.
  static std::optional<std::string> overlayText() { return ProgressOverlay::sharedView()->status(); }

  // Makes the file impossible to delete (the immutable flag needs the
  // right to set it); false when this machine does not allow it.
  bool setImmutable(const std::string& path, bool on) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd < 0) return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
      // The current flags are read first and only the immutable bit is changed, so other
      // attributes of the file survive.
      flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
      ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
  }
  // The log "name" cannot be deleted: an immutable file where that is
  // allowed (as root), else a read-only folder of that name with a file in it.
  bool makeUndeletable(const std::string& name) {
    // Tries the immutable flag first. If that is refused, the file gives way to a folder of the
    // same name: it is not empty, and without write permission its content cannot be removed, so
    // deleting the folder fails too. False means that neither way works here, and the caller
    // should skip its test.
    const std::string path = (fs::path(docs_) / name).string();
    write(name);
    if (setImmutable(path, true)) {
      immutable_.push_back(path);
      return true;
    }
    fs::remove(path);
    fs::create_directory(path);
    std::ofstream(fs::path(path) / "inside") << "x";
    // Read and execute remain, so the folder can still be listed and entered; taking away write
    // permission is what blocks deletion inside it.
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_exec);
    // Recorded before the trial below, so that permissions are restored even if the answer turns
    // out to be false.
    readOnly_.push_back(path);
    std::error_code ec;
    fs::remove(fs::path(path) / "inside", ec);  // did that stop us?
    // No error means that the trial deletion was allowed, as it can be for a privileged user, so
    // the folder offers no protection.
    if (!ec) return false;
    return true;
  }

  std::string docs_;
  std::shared_ptr<KOLDebugViewController> screen_;
  std::vector<std::string> immutable_, readOnly_;
};

TEST_F(DebugScreen, TheLogFilesButtonListsTheLogFilesInAnAlert) {
  write("a.log");
  write("notes.txt");
  write("b.log");
  open();
  tapLogFilesButton();
  auto shown = alert();
  ASSERT_TRUE(shown) << driver().outline();
  EXPECT_EQ(shown->title(), "Log files");
  // Each name gets a leading space and its own line; the text file is left out.
  EXPECT_EQ(shown->message(), " a.log\n b.log\n");
  EXPECT_EQ(buttonTitles(*shown), std::vector<std::string>{"OK"});
  press("OK");
  EXPECT_FALSE(alert());
}

#ifdef LUMIDOR_TESTS_DRAW
// The screen as a person sees it: every label's laid-out text is in the
// picture where the layout put it. LUMIDOR_UPDATE_DOC_PICTURES=1 refreshes
// the picture docs/UI.md shows.
TEST_F(DebugScreen, ItsPictureShowsEveryLabelsText) {
  write("a.log");
  open();
  auto picture = platform::render::Renderer().render(*window());
  // Bounds are in points and the picture in pixels, so the screen's scale converts between them.
  EXPECT_EQ(picture.width(), static_cast<int>(window()->bounds().width() * ui::Screen::mainScreen().scale()));
  int labels = 0;
  for (const auto& label : driver().findAll<ui::Label>()) {
    const auto& layout = label->textLayout();
    // A label without laid-out lines has nothing to draw and is not counted.
    if (layout.lines.empty()) continue;
    ++labels;
    const ui::Point origin = label->lineOrigin(0);
    // Only the first line is examined, converted from the label's own coordinates to the window's,
    // where the picture was taken.
    const ui::Rect line = label->convertRectToView(
        ui::Rect(origin.x, origin.y, layout.lines[0].width, layout.lines[0].height), nullptr);
    // The colour just inside the label's top left corner serves as background, and ink is whatever
    // differs from it within the line.
    const auto background = picture.colorAt(label->convertPointToView({0.5, 0.5}, nullptr));
    ASSERT_TRUE(background);
    EXPECT_GT(picture.inkIn(line, *background), 20) << driver().explain("no text drawn for \"" + *label->text() + "\"");
  }
  // Guards against passing because the loop found no labels with text.
  EXPECT_GE(labels, 3) << driver().outline();
  // An unset or empty variable leaves the documentation picture untouched.
  if (const char* update = std::getenv("LUMIDOR_UPDATE_DOC_PICTURES"); update && *update) {
    ASSERT_TRUE(picture.writePNG(lumidor_test::sourcePath("docs/debug-screen.png")));
  }
}
#endif

TEST_F(DebugScreen, OtherRowsDetailButtonsDoNothing) {
  write("a.log");
  open();
  // The handler is called directly, first with another row and then with another section, so both
  // parts of the index path have to match.
  tableScreen()->accessoryButtonTappedForRowWithIndexPath(*table(), ui::IndexPath::indexPathForRow(1, 0));
  tableScreen()->accessoryButtonTappedForRowWithIndexPath(*table(), ui::IndexPath::indexPathForRow(0, 1));
  driver().settle();
  EXPECT_FALSE(alert());
  EXPECT_EQ(overlayState(), ProgressOverlayState::hidden);
}

TEST_F(DebugScreen, SharingOffersTheLogFilesWithoutTheExcludedDestinations) {
  write("a.log");
  write("notes.txt");
  write("b.log");
  open();
  tapButton("debug share logs");
  auto shown = sheet();
  ASSERT_TRUE(shown) << driver().outline();
  std::vector<std::string> paths;
  for (const auto& item : shown->activityItems()) {
    // The items must be file URLs wrapped in an Any; another alternative in the variant would
    // throw here.
    auto url = std::get<platform::base::Any>(item).getObject<platform::net::URL>();
    ASSERT_TRUE(url);
    EXPECT_EQ(url->scheme(), "file");
    paths.push_back(url->path());
  }
  EXPECT_EQ(paths, (std::vector<std::string>{docs_ + "/a.log", docs_ + "/b.log"}));
  EXPECT_TRUE(shown->applicationActivities().empty());
  const std::vector<ui::ActivityType> excluded = {
      ui::ActivityTypePostToFacebook, ui::ActivityTypePostToTwitter,       ui::ActivityTypePostToWeibo,
      ui::ActivityTypeMessage,        ui::ActivityTypePrint,               ui::ActivityTypeCopyToPasteboard,
      ui::ActivityTypeAssignToContact, ui::ActivityTypeSaveToCameraRoll,   ui::ActivityTypeAddToReadingList,
      ui::ActivityTypePostToFlickr,   ui::ActivityTypePostToVimeo,         ui::ActivityTypePostToTencentWeibo};
  // Compared as a list, so order counts as well as content.
  EXPECT_EQ(shown->excludedActivityTypes(), excluded);
  // Mail is not excluded: the tester sends the files that way.
  EXPECT_TRUE(shown->completeWithActivityType(std::string(ui::ActivityTypeMail), true));
}

TEST_F(DebugScreen, OnATabletTheSheetHangsFromTheShareButton) {
  // Idiom and screen size are set before the screen is opened, so that it is built as a tablet
  // screen from the start.
  ui::Device::currentDevice().setUserInterfaceIdiom(ui::UserInterfaceIdiom::pad);
  ui::Screen::mainScreen().setBoundsSize({1024, 768});
  write("a.log");
  open();
  tapButton("debug share logs");
  auto shown = sheet();
  ASSERT_TRUE(shown);
  auto popover = shown->popoverPresentationController();
  ASSERT_TRUE(popover);
  // The popover needs an anchor on a tablet, and it must be the very button that was tapped.
  EXPECT_EQ(popover->sourceView(), tableScreen()->shareButton());
}

TEST_F(DebugScreen, ClearingAsksAndDeletesOnlyTheLogFiles) {
  write("a.log");
  write("notes.txt");
  write("b.log");
  open();
  tapButton("debug clear logs");
  auto confirm = alert();
  ASSERT_TRUE(confirm);
  EXPECT_EQ(confirm->title(), "Completely confident ?");
  EXPECT_EQ(confirm->message(), "");
  // The order matters: Cancel comes first and the deleting choice second.
  EXPECT_EQ(buttonTitles(*confirm), (std::vector<std::string>{"Cancel", "OK"}));
  press("OK");
  EXPECT_FALSE(exists("a.log"));
  EXPECT_FALSE(exists("b.log"));
  EXPECT_TRUE(exists("notes.txt"));
  EXPECT_EQ(overlayState(), ProgressOverlayState::success);
  // The number covers the deleted files only: two logs out of three files.
  EXPECT_EQ(overlayText(), "Deleted 2 log files.");
}

TEST_F(DebugScreen, CancellingTheConfirmationDeletesNothing) {
  write("a.log");
  open();
  tapButton("debug clear logs");
  // Goes through the same confirmation as the deleting test, so the pressed button is the only
  // difference.
  press("Cancel");
  EXPECT_TRUE(exists("a.log"));
  EXPECT_FALSE(alert());
  EXPECT_EQ(overlayState(), ProgressOverlayState::hidden);
}

TEST_F(DebugScreen, WithoutLogFilesEachActionSaysSo) {
  write("notes.txt");
  open();
  tapLogFilesButton();
  EXPECT_FALSE(alert());
  EXPECT_EQ(overlayState(), ProgressOverlayState::info);
  EXPECT_EQ(overlayText(), "No log files found.");
  // Dismissed after each check, so that the next overlay can only come from the next action.
  ProgressOverlay::dismiss();

  tapButton("debug share logs");
  EXPECT_FALSE(sheet());
  EXPECT_EQ(overlayState(), ProgressOverlayState::info);
  EXPECT_EQ(overlayText(), "No log files found.");
  ProgressOverlay::dismiss();

  tapButton("debug clear logs");
  // Clearing asks before it looks for files, so the notice about missing logs has to wait for OK.
  EXPECT_EQ(overlayState(), ProgressOverlayState::hidden);  // only after the confirmation
  press("OK");
  EXPECT_EQ(overlayState(), ProgressOverlayState::info);
  EXPECT_EQ(overlayText(), "No log files found.");
}

TEST_F(DebugScreen, ClearingStopsAtTheFirstFileThatCannotBeDeleted) {
  write("a.log");
  write("c.log");
  // Without a file that resists deletion there is no failure to observe, so the test is skipped
  // instead of failing.
  if (!makeUndeletable("b.log")) GTEST_SKIP() << "this machine lets every file be deleted";
  open();
  tapButton("debug clear logs");
  press("OK");
  // Files are handled in name order: a.log goes, b.log fails, and c.log is not reached although it
  // was created before b.log.
  EXPECT_FALSE(exists("a.log"));  // deleted before the failure
  EXPECT_TRUE(exists("b.log"));
  EXPECT_TRUE(exists("c.log"));  // never tried
  EXPECT_EQ(overlayState(), ProgressOverlayState::error);
  // The escapes are curly quotation marks and a curly apostrophe; plain ones would not compare
  // equal.
  EXPECT_EQ(overlayText(), "\u201c" "b.log\u201d couldn\u2019t be removed.");
}

TEST_F(DebugScreen, AnUnreadableDocumentsFolderIsReportedOnTheConsole) {
  // A file where the folder should be: the listing fails.
  fs::remove_all(docs_);
  std::ofstream(docs_) << "not a folder";
  // Capturing starts before the screen opens, so a message printed during opening would be counted
  // as well.
  lumidor::testing::ConsoleCapture console;
  open();
  tapLogFilesButton();
  EXPECT_EQ(overlayText(), "No log files found.");
  // The folder is read once per action: the count is 1 after listing and 2 after sharing.
  EXPECT_EQ(console.count("Failed to get contents of directory at path: " + docs_), 1u);
  ProgressOverlay::dismiss();

  tapButton("debug share logs");
  EXPECT_EQ(overlayState(), ProgressOverlayState::info);
  EXPECT_EQ(console.count("Failed to get contents of directory at path: " + docs_), 2u);
  // Matched letter for letter, so the expected text has to keep the spelling that the screen
  // prints.
  EXPECT_EQ(console.count("No log files or documents direcotry."), 1u);
  // Removes the plain file so that it no longer occupies the folder's path.
  fs::remove(docs_);
}

TEST_F(DebugScreen, TheTableFadesInBelowTheTopBar) {
  struct Case {
    const char* name;
    ui::UserInterfaceIdiom idiom;
    ui::Size screen;
    long topBar;
  };
  // Sizes are in points, and the last number is the height expected for the top bar on that kind
  // of device.
  const Case cases[] = {
      {"phone", ui::UserInterfaceIdiom::phone, {667, 375}, 30},
      {"tablet", ui::UserInterfaceIdiom::pad, {1024, 768}, 50},
  };
  for (const Case& c : cases) {
    ui::Device::currentDevice().setUserInterfaceIdiom(c.idiom);
    ui::Screen::mainScreen().setBoundsSize(c.screen);
    // Emptied for each case, so that a fade found afterwards belongs to the screen opened in this
    // round.
    ui::AnimationLog::shared().clear();
    open();
    EXPECT_EQ(screen_->topBarHeight(), c.topBar) << c.name;
    // The table fills what is left under the bar, less one point: 375 - 30 - 1 = 344 on the phone
    // and 768 - 50 - 1 = 717 on the tablet.
    EXPECT_EQ(table()->frame(), ui::Rect(0, c.topBar, c.screen.width, c.screen.height - c.topBar - 1)) << c.name;
    EXPECT_EQ(table()->superview(), screen_->view()) << c.name;
    // Opening lets the screen settle, so the fade has ended and the table is fully opaque.
    EXPECT_EQ(table()->alpha(), 1) << c.name;
    bool faded = false;
    // Other animations may be in the log too, so one request lasting 0.2 seconds is enough.
    for (const auto& request : ui::AnimationLog::shared().requests()) faded = faded || request.duration == 0.2;
    EXPECT_TRUE(faded) << c.name;
    // Only the table is hosted: the table screen is no child of the debug screen.
    EXPECT_TRUE(screen_->childViewControllers().empty()) << c.name;
  }
}

}  // namespace
