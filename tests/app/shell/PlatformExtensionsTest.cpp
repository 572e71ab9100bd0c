// The fade segue and the small additions to dictionaries, lists and colours
// that other screens use.
#include <gtest/gtest.h>

#include <any>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/Any.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Transition.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "shell/KLFadeSegue.h"
#include "shell/controls/NSArray+Paging.h"
#include "shell/controls/NSDictionary+Additions.h"
#include "shell/controls/UIColor+Additions.h"
#include "shell/controls/UIColor+AppColors.h"
#include "support/LogCapture.h"

namespace lumidor {
namespace {

namespace ui = platform::ui;
using platform::base::Any;
using platform::base::Dictionary;

// ---- paging ----

std::vector<int> numbers(int count) {
  // Each element equals its index, so the contents of a page show directly which positions were
  // cut.
  std::vector<int> list;
  for (int i = 0; i < count; ++i) list.push_back(i);
  return list;
}

// Both ends are included: range(20, 24) gives five elements, 20 to 24.
std::vector<int> range(int first, int last) {
  std::vector<int> list;
  for (int i = first; i <= last; ++i) list.push_back(i);
  return list;
}

// Page p of size s begins at index (p - 1) * s. With 25 elements, page 3 of 10 begins at 20 and is
// cut short to the five that are left, while page 4 would begin at 30 and comes back empty. Twenty
// elements in tens end exactly with page 2, so page 3 is empty too, and a page size of 0 gives an
// empty list instead of an error.
TEST(ArrayPaging, PagesFromOneCutTheListInPlace) {
  struct Case {
    int count;
    std::uint64_t page, size;
    std::vector<int> expected;
  };
  const Case cases[] = {
      {25, 1, 10, range(0, 9)},   {25, 2, 10, range(10, 19)}, {25, 3, 10, range(20, 24)},
      {25, 4, 10, {}},            {25, 0, 10, {}},  // page 0 lies before the list: nothing, never a wrap
      {0, 1, 10, {}},             {20, 2, 10, range(10, 19)}, {20, 3, 10, {}},
      {5, 1, 0, {}},              {5, 2, 3, range(3, 4)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.count) + " elements, page " + std::to_string(c.page) + " of " +
                 std::to_string(c.size));
    EXPECT_EQ(NSArrayPaging::objectsForPage(numbers(c.count), c.page, c.size), c.expected);
  }
}

// The answer is whether page times size fits in the count, so a last page that is only partly
// filled does not count as enough. Page 3 of 10 needs 30 objects and 25 are there: false, although
// objectsForPage would still return five.
TEST(ArrayPaging, EnoughObjectsOnlyForWholePagesAndTheCountIsLogged) {
  platform::testing::LogCapture log;
  const auto list = numbers(25);
  EXPECT_TRUE(NSArrayPaging::enoughObjectsForPage(list, 1, 10));
  EXPECT_TRUE(NSArrayPaging::enoughObjectsForPage(list, 2, 10));
  EXPECT_FALSE(NSArrayPaging::enoughObjectsForPage(list, 3, 10));
  // Equality is enough: 3 * 10 = 30 against exactly 30 elements. This form takes the page and the
  // size as Any values.
  EXPECT_TRUE(NSArrayPaging::enoughObjectsForPage(numbers(30), Any(3), Any(10)));
  // Numbers given as texts read as the platform's number objects read them.
  EXPECT_TRUE(NSArrayPaging::enoughObjectsForPage(list, Any("2"), Any("10")));
  // The left number is page times size and the right one the element count. The line is logged
  // whatever the answer is, which is why the failed check of page 3 appears here as 30 <= 25.
  EXPECT_TRUE(log.contains("[enoughObjectsForPage:withPageSize:] 10 <= 25"));
  EXPECT_TRUE(log.contains("[enoughObjectsForPage:withPageSize:] 20 <= 25"));
  EXPECT_TRUE(log.contains("[enoughObjectsForPage:withPageSize:] 30 <= 25"));
}

// ---- dictionaries ----

TEST(DictionaryAdditions, DefaultsStandInForMissingAndNullValues) {
  // The key "rating" exists but holds the null object, which is a different state from a key that
  // is not there. This form treats both alike and returns the default.
  const Dictionary d{{"title", "News"}, {"rating", nullptr}, {"zero", 0}, {"empty", ""}};
  EXPECT_EQ(NSDictionaryAdditions::objectForKeyWithDefaults(d, "title", Any("x")), Any("News"));
  EXPECT_EQ(NSDictionaryAdditions::objectForKeyWithDefaults(d, "rating", Any(12)), Any(12));
  EXPECT_EQ(NSDictionaryAdditions::objectForKeyWithDefaults(d, "missing", Any("x")), Any("x"));
  // Falsy values are values.
  EXPECT_EQ(NSDictionaryAdditions::objectForKeyWithDefaults(d, "zero", Any(5)), Any(0));
  EXPECT_EQ(NSDictionaryAdditions::objectForKeyWithDefaults(d, "empty", Any("x")), Any(""));

  // The check takes a pointer, so it can meet two kinds of absence: no object at all, and an
  // object that is the null value.
  const Any null;
  const Any text("a");
  EXPECT_FALSE(NSDictionaryAdditions::p_isValuePresent(nullptr));
  EXPECT_FALSE(NSDictionaryAdditions::p_isValuePresent(&null));
  EXPECT_TRUE(NSDictionaryAdditions::p_isValuePresent(&text));
}

// Unlike the form with a default, this one keeps the null object and a missing key apart. The nil
// block also runs when there is a value but no value block was given.
TEST(DictionaryAdditions, BlockFormsTellValuesFromTheNullObject) {
  const Dictionary d{{"title", "News"}, {"rating", nullptr}};
  struct Case {
    std::string key;
    bool withValueBlock;
    std::string expected;
  };
  const Case cases[] = {
      {"title", true, "value News"},
      {"rating", true, "nil"},      // the null object goes to the nil block
      {"missing", true, "value "},  // a missing key is no null object: the value block gets nothing
      {"title", false, "nil"},      // no value block
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    // Cleared for each case, so an expected text also proves that a block ran. For the missing key
    // the result is the bare prefix "value ", because the value handed over reads as an empty
    // text.
    std::string seen;
    NSDictionaryAdditions::ValueBlock valueBlock;
    if (c.withValueBlock) valueBlock = [&](const Any& value) { seen = "value " + value.stringValue(); };
    NSDictionaryAdditions::objectForKeyWithValueBlock(d, c.key, valueBlock, [&] { seen = "nil"; });
    EXPECT_EQ(seen, c.expected);
  }
  // Without a nil block nothing runs for the null object.
  bool ran = false;
  // The nil block is left out here, so the null object must not fall through to the value block
  // instead.
  NSDictionaryAdditions::objectForKeyWithValueBlock(d, "rating", [&](const Any&) { ran = true; });
  EXPECT_FALSE(ran);
  NSDictionaryAdditions::objectForKeyWithValueBlock(d, "title", nullptr);  // neither block: nothing, no crash
}

// ---- colours ----

TEST(ColorAdditions, RandomColoursAreOpaqueWithChannelsBelowOne) {
  // One differing colour among the 200 is enough, since two random colours may happen to be equal.
  bool differs = false;
  const ui::Color first = UIColorAdditions::randomColor();
  for (int i = 0; i < 200; ++i) {
    const ui::Color c = UIColorAdditions::randomColor();
    for (double channel : {c.red, c.green, c.blue}) {
      EXPECT_GE(channel, 0.0);
      // The highest channel is 254 of 255, about 0.996, so a full 1.0 would be a failure here.
      EXPECT_LE(channel, 254.0 / 255.0);
      const double steps = channel * 255;
      EXPECT_NEAR(steps, std::round(steps), 1e-9);  // a whole number of 255ths
    }
    EXPECT_EQ(c.alpha, 1.0);
    differs = differs || !(c == first);
  }
  EXPECT_TRUE(differs);
}

TEST(ColorAdditions, TangoPalette) {
  struct Case {
    // A plain function pointer, so the table can name each palette function and the loop can call
    // it.
    ui::Color (*color)();
    int red, green, blue;
  };
  const Case cases[] = {
      {UIColorAppColors::TangoChameleon1, 0x8A, 0xE2, 0x34}, {UIColorAppColors::TangoChameleon2, 0x73, 0xD2, 0x16},
      {UIColorAppColors::TangoChameleon3, 0x4E, 0x9A, 0x06}, {UIColorAppColors::TangoAluminium1, 0xEE, 0xEE, 0xEC},
      {UIColorAppColors::TangoAluminium2, 0xD3, 0xD7, 0xCF}, {UIColorAppColors::TangoAluminium3, 0xBA, 0xBD, 0xB6},
      {UIColorAppColors::TangoAluminium4, 0x88, 0x8A, 0x85}, {UIColorAppColors::TangoAluminium5, 0x55, 0x57, 0x53},
      {UIColorAppColors::TangoAluminium6, 0x2E, 0x34, 0x36},
  };
  for (const auto& c : cases) {
    const ui::Color color = c.color();
    // Dividing by 255.0 keeps the division out of integer arithmetic, where every channel below
    // 255 would become 0. For example 0x8A is 138, which gives about 0.541.
    EXPECT_EQ(color, ui::Color::colorWithRed(c.red / 255.0, c.green / 255.0, c.blue / 255.0, 1));
  }
}

// ---- fade segue ----

class Screen : public ui::ViewController {
 public:
  // One entry is added for each appearance, holding its animated flag. The length of the list
  // therefore tells how often the screen appeared, and the values tell how.
  void viewDidAppear(bool animated) override {
    ViewController::viewDidAppear(animated);
    appearances.push_back(animated);
  }
  std::vector<bool> appearances;
};

class FadeSegueTest : public ::testing::Test {
 protected:
  // The source must be the root of a visible window before a segue runs, because the fade is
  // looked up on that window's layer. Draining the main queue lets work queued by showing the
  // window run before the test body starts.
  void SetUp() override {
    window_ = std::make_shared<ui::Window>(ui::Screen::mainScreen().bounds());
    window_->setRootViewController(source_);
    window_->makeKeyAndVisible();
    platform::dispatch::drainMain();
  }
  // The storyboard one test registers holds a lambda that refers to a local variable of that test,
  // so the registration must not outlive it. Animations and queued main work are finished here as
  // well, to keep them out of the next test.
  void TearDown() override {
    ui::Storyboard::reset();
    ui::flushAnimations();
    platform::dispatch::drainMain();
  }

  // Call this right after the segue has run, without draining the queue. The fade is expected on
  // the window's layer under the key "fade", while the presentation itself is expected on source_.
  void expectFadedTo(const std::shared_ptr<Screen>& destination) {
    auto fade = std::dynamic_pointer_cast<ui::Transition>(window_->layer()->animationForKey("fade"));
    // The cast gives null both when no animation has that key and when it is not a transition. The
    // assertion leaves only this helper, not the calling test.
    ASSERT_TRUE(fade);
    EXPECT_EQ(fade->type(), ui::kTransitionFade);
    EXPECT_DOUBLE_EQ(fade->duration(), 0.3);
    EXPECT_EQ(source_->presentedViewController(), destination);
    // Presented without the platform's animation: it is on screen at once.
    EXPECT_EQ(destination->appearances, std::vector<bool>{false});
  }

  // Created with the fixture, so SetUp can already install it as the root. A test that uses
  // another source has to store it here, because expectFadedTo reads this member.
  std::shared_ptr<Screen> source_ = std::make_shared<Screen>();
  std::shared_ptr<ui::Window> window_;
};

TEST_F(FadeSegueTest, FadesTheWindowAndPresentsWithoutAnimation) {
  auto destination = std::make_shared<Screen>();
  KLFadeSegue segue("showLogin", source_, destination);
  EXPECT_EQ(segue.kind(), ui::SegueKind::custom);
  segue.perform();
  expectFadedTo(destination);
}

// Here the storyboard makes the segue: the identifier finds the entry, the entry's makeSegue
// builds the fade segue, and its destination lambda builds the target screen.
TEST_F(FadeSegueTest, AStoryboardSegueOfTheFadeKind) {
  std::shared_ptr<Screen> destination;
  ui::StoryboardDefinition board;
  board.initial = [] { return std::make_shared<Screen>(); };
  // The lambda stores the new screen in the local variable and returns the same object, so the
  // test can compare it with what was presented.
  board.segues["showAuthorize"] = {.destination = [&destination] { return destination = std::make_shared<Screen>(); },
                                   .kind = ui::SegueKind::custom,
                                   .makeSegue = KLFadeSegue::make};
  ui::Storyboard::registerStoryboard("Main", board);
  auto storyboard = ui::Storyboard::storyboardWithName("Main");
  auto source = std::dynamic_pointer_cast<Screen>(storyboard->instantiateInitialViewController());
  ASSERT_TRUE(source);
  // The storyboard built its own source screen, so it replaces the fixture's one and becomes the
  // window's root before the segue is performed.
  source_ = source;
  window_->setRootViewController(source_);
  platform::dispatch::drainMain();
  source_->performSegueWithIdentifier("showAuthorize", std::any());
  ASSERT_TRUE(destination);
  expectFadedTo(destination);
}

}  // namespace
}  // namespace lumidor
