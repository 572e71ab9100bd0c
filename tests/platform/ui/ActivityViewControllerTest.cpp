/*
 * Drives a share sheet holding a plain text, an item source and an app activity, then completes it
 * as a user's choice would. The completion handler writes to a journal, and taking the entries
 * also clears them, so tests take once after presenting to drop what the presentation logged.
 * Further cases cover the tablet popover and a provider that makes its item on request.
 */
#include <gtest/gtest.h>

#include "ControllerJournal.h"
#include "platform/ui/Activity.h"
#include "platform/ui/ActivityItemProvider.h"
#include "platform/ui/ActivityViewController.h"
#include "platform/ui/Device.h"
#include "platform/ui/PopoverPresentationController.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace {

namespace ui = platform::ui;
using platform::base::Any;
using platform::testing::ControllerJournal;
using platform::testing::RecordingController;
using platform::testing::showInWindow;
using Entries = std::vector<std::string>;

// A source that sets the mail subject when asked for mail.
struct Source : ui::ActivityItemSource {
  Any activityViewControllerPlaceholderItem(ui::ActivityViewController&) override { return Any(""); }
  Any activityViewController(ui::ActivityViewController& sheet, const ui::ActivityType& type) override {
    if (type == ui::ActivityTypeMail) sheet.setValue(Any("Subject"), "subject");
    // An empty Any means there is nothing for this destination, and the sheet drops it from the
    // list. Messages therefore get just the plain text.
    return type == ui::ActivityTypeMessage ? Any() : Any("link");
  }
};

// An app-supplied activity that keeps the items handed to it, so that a test can compare them.
struct Print : ui::Activity {
  std::vector<Any> items;
  std::string activityType() const override { return "app.print"; }
  void prepareWithActivityItems(const std::vector<Any>& activityItems) override { items = activityItems; }
};

// Members are initialised in the order written, which matters here: the screen needs the journal,
// the window needs the screen, and the sheet needs print.
struct ActivityViewControllerTest : ::testing::Test {
  std::shared_ptr<ControllerJournal> journal = std::make_shared<ControllerJournal>();
  std::shared_ptr<RecordingController> screen = std::make_shared<RecordingController>(journal, "S");
  std::shared_ptr<ui::Window> window = showInWindow(screen);
  std::shared_ptr<Print> print = std::make_shared<Print>();
  std::shared_ptr<ui::ActivityViewController> sheet =
      ui::ActivityViewController::initWithActivityItems({Any("text"), std::make_shared<Source>()}, {print});

  void SetUp() override {
    sheet->setCompletionWithItemsHandler([this](const std::optional<ui::ActivityType>& type, bool completed,
                                                const std::vector<Any>&, const platform::base::ErrorPtr&) {
      // Notes whether the sheet is still presented at the moment of the call, so a handler run
      // before the dismissal would change the entry and fail the comparison.
      journal->add("handler " + type.value_or("none") + (completed ? " completed" : " cancelled") +
                   (screen->presentedViewController() ? " (sheet up)" : ""));
    });
  }
  // The device object is shared, so a changed idiom would otherwise reach later tests.
  void TearDown() override { ui::Device::currentDevice().reset(); }
};

TEST_F(ActivityViewControllerTest, ItemsComeFromValuesAndSourcesForEachDestination) {
  // The source's placeholder is an empty string, not an empty Any, so it keeps its place in the
  // list.
  EXPECT_EQ(sheet->placeholderItems(), (std::vector<Any>{Any("text"), Any("")}));
  // Must come before the subject check, because asking for the mail items is what makes the source
  // set the subject.
  EXPECT_EQ(sheet->itemsForActivityType(ui::ActivityTypeMail), (std::vector<Any>{Any("text"), Any("link")}));
  EXPECT_EQ(sheet->valueForKey("subject"), Any("Subject"));
  EXPECT_EQ(sheet->itemsForActivityType(ui::ActivityTypeMessage), (std::vector<Any>{Any("text")}));
}

TEST_F(ActivityViewControllerTest, CompletingDismissesTheSheetThenCallsTheHandler) {
  screen->presentViewController(sheet, false);
  journal->take();
  EXPECT_EQ(screen->presentedViewController(), sheet);
  EXPECT_TRUE(sheet->completeWithActivityType(std::string(ui::ActivityTypePostToTwitter), true));
  EXPECT_EQ(journal->take(), (Entries{"handler " + std::string(ui::ActivityTypePostToTwitter) + " completed"}));
  EXPECT_EQ(screen->presentedViewController(), nullptr);

  // The same sheet can be presented again after it was dismissed. Completing with no type and
  // false gives "handler none cancelled".
  screen->presentViewController(sheet, false);
  sheet->completeWithActivityType(std::nullopt, false);
  EXPECT_EQ(journal->take(), (Entries{"handler none cancelled"}));
}

TEST_F(ActivityViewControllerTest, ExcludedTypesAreRefusedAndAppActivitiesArePerformed) {
  sheet->setExcludedActivityTypes({ui::ActivityTypePostToFacebook});
  screen->presentViewController(sheet, false);
  journal->take();
  // A refused type returns false and does not reach the handler, so the journal stays empty.
  EXPECT_FALSE(sheet->completeWithActivityType(std::string(ui::ActivityTypePostToFacebook), true));
  EXPECT_TRUE(journal->take().empty());
  EXPECT_TRUE(sheet->completeWithActivityType(std::string("app.print"), true));
  // "app.print" is neither mail nor message, so the source answers "link" and the activity
  // receives both items.
  EXPECT_EQ(print->items, (std::vector<Any>{Any("text"), Any("link")}));
  EXPECT_EQ(print->finished(), true);
}

TEST_F(ActivityViewControllerTest, IsAPopoverOnATablet) {
  ui::Device::currentDevice().setUserInterfaceIdiom(ui::UserInterfaceIdiom::pad);
  // Created after the idiom changes, since the popover controller depends on the idiom at
  // creation. The fixture's sheet was made earlier and has none.
  auto tabletSheet = ui::ActivityViewController::initWithActivityItems({Any("x")});
  ASSERT_NE(tabletSheet->popoverPresentationController(), nullptr);
  EXPECT_EQ(sheet->popoverPresentationController(), nullptr);  // made on a phone
}

}  // namespace

// An item made only when a destination asks: it knows which one it serves.
struct Provider : ui::ActivityItemProvider {
  Provider() : ActivityItemProvider(Any("placeholder")) {}
  Any item() override {
    // Empty until a destination has asked, hence the "nobody" fallback.
    const auto type = activityType();
    return type == ui::ActivityTypeMessage ? Any() : Any("for " + type.value_or("nobody"));
  }
};

TEST(ActivityItemProviderTest, StandsInWithItsPlaceholderAndMakesTheItemPerDestination) {
  auto provider = std::make_shared<Provider>();
  // Without an override of item(), the provider hands over its placeholder as the real item, so 7
  // appears in each list.
  auto plain = std::make_shared<ui::ActivityItemProvider>(Any(7));
  auto sheet = ui::ActivityViewController::initWithActivityItems({provider, plain});
  EXPECT_FALSE(provider->activityType());
  EXPECT_EQ(sheet->placeholderItems(), (std::vector<Any>{Any("placeholder"), Any(7)}));
  EXPECT_EQ(sheet->itemsForActivityType(ui::ActivityTypeMail), (std::vector<Any>{Any("for " + std::string(ui::ActivityTypeMail)), Any(7)}));
  // The provider still holds the type it was last asked for after the call returns.
  EXPECT_EQ(provider->activityType(), ui::ActivityTypeMail);
  // No item for a destination leaves it out.
  EXPECT_EQ(sheet->itemsForActivityType(ui::ActivityTypeMessage), (std::vector<Any>{Any(7)}));
}
