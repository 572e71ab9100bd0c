// A pushed operator message waits for what a person must read first: the
// loading indicator's status, an alert, the track chooser.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/Util.h"
#include "middleware/push/KLPushedMessageBanner.h"
#include "platform/components/ProgressOverlay.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/View.h"
#include "support/ScreenTest.h"

namespace lumidor {
namespace {

namespace ui = platform::ui;
using platform::components::ProgressOverlay;
using platform::components::ProgressOverlayState;

// Runs the banner against a real screen and the shared progress overlay. The banner is used
// through static calls alone, so what it still holds would carry over from test to test unless it
// is reset.
class PushedMessageBanner : public platform::testing::ScreenTest {
 protected:
  void TearDown() override {
    // Comes before the base class takes the screen down, so no message is left waiting for a
    // screen that is going away.
    KLPushedMessageBanner::reset();
    ScreenTest::TearDown();
  }
  // The information banner showing now, or "".
  static std::string banner() {
    // The overlay is shared with the loader and with error and success notes. Only a visible one
    // in the info state counts as the operator's message; a wrong-PIN note therefore answers ""
    // here, though it has a status.
    auto overlay = ProgressOverlay::sharedView();
    if (!ProgressOverlay::isVisible() || overlay->state() != ProgressOverlayState::info) return "";
    return overlay->status().value_or("");
  }
};

TEST_F(PushedMessageBanner, WaitsUntilWhatIsInFrontGoes) {
  struct Case {
    const char* name;
    // Puts something in front and returns the function that removes it. For notes that go by
    // themselves that function does nothing, and the later wait covers their time on screen.
    std::function<std::function<void()>(ui::ViewController&)> putInFront;  // answers how it goes away
    std::string stillShown;                                                  // a status that stays meanwhile
  };
  const Case cases[] = {
      {"a wrong PIN",
       [](ui::ViewController&) {
         Util::showLoaderWithError("The PIN is not correct.");
         return std::function<void()>([] {});  // it goes by itself
       },
       "The PIN is not correct."},
      {"a purchase done",
       [](ui::ViewController&) {
         Util::showLoaderCompleted(std::string("Purchase complete."));
         return std::function<void()>([] {});
       },
       "Purchase complete."},
      {"the loader",
       [](ui::ViewController&) {
         Util::showLoader();
         return std::function<void()>([] { Util::hideLoader(); });
       },
       ""},
      {"an alert",
       [](ui::ViewController& screen) {
         auto alert = ui::AlertController::alertControllerWithTitle("Delete?", std::nullopt, ui::AlertControllerStyle::alert);
         alert->addAction(ui::AlertAction::actionWithTitle("OK", ui::AlertActionStyle::defaultStyle));
         screen.presentViewController(alert, false);
         return std::function<void()>([alert] { alert->dismissViewControllerAnimated(false); });
       },
       ""},
      {"the track chooser",
       [](ui::ViewController& screen) {
         // A plain view with the chooser's accessibility label stands in for the real one, so the
         // banner cannot be relying on the view's class.
         auto chooser = std::make_shared<ui::View>(screen.view()->bounds());
         chooser->setAccessibilityLabel("subtitles and audio");
         screen.view()->addSubview(chooser);
         return std::function<void()>([chooser] { chooser->removeFromSuperview(); });
       },
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto screen = show<ui::ViewController>();
    auto takeAway = c.putInFront(*screen);
    // Lets what is in front come up fully before the message arrives; otherwise the message could
    // find the screen still free.
    driver().settle();
    KLPushedMessageBanner::show(std::string("Operator news"));
    // Gives a message that fails to wait the time to appear. It must stay shorter than the notes'
    // own time on screen, or their status check below would fail.
    advance(1.0);
    EXPECT_EQ(banner(), "") << "the message came over " << c.name;
    if (!c.stillShown.empty()) {
      EXPECT_EQ(ProgressOverlay::sharedView()->status(), c.stillShown);
    }
    takeAway();
    // The message has to come without a second call to show, so the banner itself must notice that
    // the way is free.
    EXPECT_TRUE(driver().runUntil([] { return banner() == "Operator news"; }, 30)) << explain("no message");
    ProgressOverlay::dismiss();
    driver().settle();
    // Dismissing, settling and resetting leave the next case an empty overlay and no message from
    // this one.
    KLPushedMessageBanner::reset();
  }
}

TEST_F(PushedMessageBanner, WithNothingInFrontItShowsAtOnceAndSeveralShowInTurn) {
  show<ui::ViewController>();
  KLPushedMessageBanner::show(std::string("First"));
  KLPushedMessageBanner::show(std::string("Second"));
  // Asked without letting any time pass: the first message must be up when show returns, and the
  // second must not have replaced it.
  EXPECT_EQ(banner(), "First");
  EXPECT_TRUE(driver().runUntil([] { return banner() == "Second"; }, 30)) << "the second waits for the first";
}


// Every message the operator sends is shown as sent: one sent twice shows
// twice, and several that wait behind the loader all show in turn.
TEST_F(PushedMessageBanner, EveryMessageThatWaitedShowsAlsoTheSameOneTwice) {
  show<ui::ViewController>();
  Util::showLoader();
  driver().settle();
  const std::vector<std::string> sent = {"Storm warning", "Storm warning", "New channel", "Maintenance tonight",
                                         "Storm warning"};
  for (const auto& message : sent) KLPushedMessageBanner::show(message);
  // Five were sent and five are counted, though three have the same text, so equal messages are
  // not merged.
  EXPECT_EQ(KLPushedMessageBanner::waitingCount(), sent.size());
  Util::hideLoader();
  std::vector<std::string> seen;
  for (const auto& message : sent) {
    // The same text one after the other: the next shows once the first has gone.
    EXPECT_TRUE(driver().runUntil([&] { return banner() == message; }, 30)) << explain("never shown: " + message);
    seen.push_back(banner());
    ProgressOverlay::dismiss();
    // The overlay must be seen empty between two messages. Without this, the second "Storm
    // warning" could be ticked off while the first was still showing.
    EXPECT_TRUE(driver().runUntil([] { return banner().empty(); }, 30));
  }
  // Compares the order as well as the texts, so the messages must come out in the order they were
  // sent.
  EXPECT_EQ(seen, sent);
  EXPECT_EQ(KLPushedMessageBanner::waitingCount(), 0u);
}

}  // namespace
}  // namespace lumidor
