// The action menus: one button per option, their heights, insets and
// colours on phone and tablet in both directions, the handlers they send
// and the film menu's poster; the recommendations strip and the cursor of
// the details screens.
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include <string>
#include <vector>

#include "core/KLThemeManager.h"
#include "details/KLContentOptionsEpgActionMenu.h"
#include "details/KLContentOptionsVodActionMenu.h"
#include "shell/controls/KLVODImageView.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "pavkit/Pavkit.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "support/ScreenTest.h"
#include "../core/ConsoleCapture.h"
#include "core/KLLocalizationManager.h"
#include "core/KLUserStorage.h"
#include "details/KLContentOptionsDataSource.h"
#include "details/KLContentOptionsRecommendationView.h"
#include "details/KLContentOptionsVodRecommendationsCollectionViewCell.h"
#include "middleware/records/KLProgram.h"
#include "pipeline/Product.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/CollectionViewLayoutAttributes.h"
#include "platform/ui/ViewController.h"
#include "shell/controls/KLProgramImageWithTimeView.h"

namespace lumidor {
namespace {

namespace ui = platform::ui;

// Answers to every handler but the share one, and keeps the handlers it receives in order. A menu
// that sent a handler without asking first would leave the share entry in the list.
class RecordingDelegate : public KLContentOptionsActionMenuDelegate {
 public:
  bool respondsToOptionHandler(const std::string& handler) const override { return handler != "contentOptionActionShare:"; }
  void performOptionHandler(const std::string& handler, const std::shared_ptr<ui::Button>&) override {
    sent.push_back(handler);
  }
  std::vector<std::string> sent;
};

// Keeps the order given, which is also the order of the rows and of their tags: the first option's
// button has tag 100, the next 101.
KLContentOptions menuOptions(std::initializer_list<std::pair<std::uint64_t, bool>> kinds) {
  KLContentOptions list;
  for (const auto& [type, enabled] : kinds) list.push_back(KLContentOptionAction::initWithType(type, enabled));
  return list;
}

class ActionMenu : public platform::testing::ScreenTest {};

// Runs the same five options through each device variant. Record is the one disabled option, so
// its row serves for the disabled look as well as for the position of a second row.
TEST_F(ActionMenu, RowsAndInsetsOnEveryDevice) {
  for (const auto& variant : kVariants) {
    SCOPED_TRACE(variant.name);
    use(variant);
    auto menu = std::make_shared<KLContentOptionsEpgActionMenu>(ui::Rect{0, 0, 300, 400});
    menu->setContentOptions(menuOptions({{KLContentOptionActionTypeWatchLive, true},
                                     {KLContentOptionActionTypeRecord, false},
                                     {KLContentOptionActionTypeSetReminder, true},
                                     {KLContentOptionActionTypeShare, true},
                                     {KLContentOptionActionTypeParentalLock, true}}));
    const double row = variant.tablet ? 30 : 20;
    // Each option takes a gap of 10 and its row: 5 x (10 + 20) = 150 on a phone and 5 x (10 + 30)
    // = 200 on a tablet.
    EXPECT_DOUBLE_EQ(menu->optionsView()->contentSize().height, 5 * (10 + row));
    // Tags start at 100, so 101 is the second option, Record.
    auto record = std::dynamic_pointer_cast<ui::Button>(menu->optionsView()->viewWithTag(101));
    ASSERT_TRUE(record);
    // Above the second row lie a gap, the first row and another gap: 40 points on a phone, 50 on a
    // tablet.
    EXPECT_DOUBLE_EQ(record->frame().origin.y, 10 + row + 10);
    EXPECT_FALSE(record->isEnabled());
    // The theme's colour is optional. The expectation uses the clear colour as its substitute, so
    // the comparison also holds for a theme that has none.
    EXPECT_EQ(record->titleColorForState(ui::ControlStateNormal),
              KLThemeManager::sharedInstance().colorTextDisabled().value_or(ui::Color::clearColor()));
    EXPECT_DOUBLE_EQ(record->imageView()->alpha(), 0.5);
    EXPECT_EQ(record->currentTitle(), "Record");
    if (variant.rightToLeft) {
      EXPECT_EQ(record->contentHorizontalAlignment(), ui::ControlContentHorizontalAlignment::right);
      EXPECT_DOUBLE_EQ(record->titleEdgeInsets().right, 10);
    } else {
      EXPECT_EQ(record->contentHorizontalAlignment(), ui::ControlContentHorizontalAlignment::left);
      // The left inset follows the row height, 6 on a phone and 16 on a tablet, whereas right to
      // left it is 10 on both.
      EXPECT_DOUBLE_EQ(record->titleEdgeInsets().left, row - 14);
    }
    // The icons stand in one column at the leading edge, each title after its icon.
    std::optional<double> column;
    for (const auto& subview : menu->optionsView()->subviews()) {
      auto button = std::dynamic_pointer_cast<ui::Button>(subview);
      ASSERT_TRUE(button);
      // The frames of the icon and the title are read next, so the button has to be laid out
      // first.
      button->layoutIfNeeded();
      const ui::Rect icon = button->imageView()->frame(), title = button->titleLabel()->frame();
      SCOPED_TRACE(button->currentTitle().value_or(""));
      // The first button sets the column and the others are held to it. Centres are compared and
      // not edges, because icons of different widths share a centre line.
      if (!column) column = icon.midX();
      EXPECT_DOUBLE_EQ(icon.midX(), *column);
      if (variant.rightToLeft) {
        EXPECT_GT(icon.minX(), title.maxX());
        // The icon has to reach into the strip of 2 + row points at the right edge, 22 on a phone
        // and 32 on a tablet. Being to the right of its title would not be enough, as both could
        // stand in the middle of the row.
        EXPECT_GT(icon.maxX(), button->bounds().width() - 2 - row);
      } else {
        EXPECT_LT(icon.maxX(), title.minX());
        EXPECT_LT(icon.minX(), 2 + row);
      }
    }
  }
  // A menu with no options has no height at all, not even a single gap.
  auto empty = std::make_shared<KLContentOptionsEpgActionMenu>(ui::Rect{0, 0, 300, 400});
  empty->setContentOptions({});
  EXPECT_DOUBLE_EQ(empty->optionsView()->contentSize().height, 0);
}

// A title wider than its row (the operator's wider serif face sets the menu
// on the film's details) shrinks to the row instead of losing its end.
TEST_F(ActionMenu, ATitleWiderThanItsRowShrinksRatherThanLosingItsEnd) {
  auto& theme = KLThemeManager::sharedInstance();
  // The theme is shared with other tests, so the family is remembered here and put back at the
  // end.
  const std::string family = theme.fontFamily();
  theme.setFontFamily("DejaVuSerif");
  for (const auto& variant : kVariants) {
    SCOPED_TRACE(variant.name);
    use(variant);
    // Builds a fresh menu for each width, so nothing is carried over from the width before. The
    // menu is returned with the button to keep it alive while the button's label is read.
    // EXPECT_TRUE is used because the ASSERT macros return without a value, which a lambda with a
    // result does not allow.
    auto titleOf = [](double width) {
      auto menu = std::make_shared<KLContentOptionsVodActionMenu>(ui::Rect{0, 0, width, 300});
      menu->setContentOptions(menuOptions({{KLContentOptionActionTypeUnmarkFavourite, true}}));
      auto button = std::dynamic_pointer_cast<ui::Button>(menu->optionsView()->viewWithTag(100));
      EXPECT_TRUE(button);
      button->layoutIfNeeded();
      return std::pair{menu, button};
    };
    // A menu 1000 points wide gives the title its natural width, the measure for the narrowing
    // below.
    const double full = titleOf(1000).second->titleLabel()->frame().width();
    // The widest menu whose row holds a fifth less than the title.
    double width = 1000;
    while (width > 0 && titleOf(width).second->titleLabel()->frame().width() > 0.8 * full) width -= 1;
    auto [menu, button] = titleOf(width);
    const auto title = button->currentTitle().value_or("");
    const auto& label = *button->titleLabel();
    // One displayed line equal to the full title rules out both a wrapped and a shortened text.
    // The smaller point size checked next shows that the title was really too wide, since a title
    // that simply fitted would pass this line too.
    EXPECT_EQ(label.displayedLines(), std::vector<std::string>{title}) << "cut";
    EXPECT_LT(label.displayedPointSize(), label.font()->pointSize());
  }
  theme.setFontFamily(family);
}

// The column is 32 wide and the narrow icon 24. Half the difference, 4, moves the icon to the
// centre, and the whole difference, 8, moves its title to where the title of the wide icon begins.
// Right to left the same amounts belong on the right side.
TEST_F(ActionMenu, NarrowerIconsMoveToTheWidestOnesCentreLine) {
  for (const bool rtl : {false, true}) {
    ui::Device::currentDevice().setUserInterfaceLayoutDirection(rtl ? ui::UserInterfaceLayoutDirection::rightToLeft
                                                                    : ui::UserInterfaceLayoutDirection::leftToRight);
    ui::View holder(ui::Rect{0, 0, 200, 100});
    auto narrow = std::make_shared<ui::Button>(ui::ButtonType::custom, ui::Rect{0, 0, 200, 30});
    narrow->setImage(pavkit::Pavkit::imageWithColor(ui::Color::clearColor(), {24, 24}), ui::ControlStateNormal);
    auto wide = std::make_shared<ui::Button>(ui::ButtonType::custom, ui::Rect{0, 40, 200, 30});
    wide->setImage(pavkit::Pavkit::imageWithColor(ui::Color::clearColor(), {32, 32}), ui::ControlStateNormal);
    holder.addSubview(narrow);
    holder.addSubview(wide);
    KLContentOptionsActionMenu::p_centerButtonIconsInSuperView(holder, {32, 32});
    EXPECT_DOUBLE_EQ(rtl ? narrow->imageEdgeInsets().right : narrow->imageEdgeInsets().left, 4);
    EXPECT_DOUBLE_EQ(rtl ? narrow->titleEdgeInsets().right : narrow->titleEdgeInsets().left, 8);
    // The widest icon already fills the column, so its insets must stay at zero.
    EXPECT_EQ(wide->imageEdgeInsets(), ui::EdgeInsets{});
  }
}

TEST_F(ActionMenu, PressedButtonsSendTheirHandlersOnlyWhenAnswered) {
  usePhone();
  auto menu = std::make_shared<KLContentOptionsVodActionMenu>(ui::Rect{0, 0, 500, 300});
  auto delegate = std::make_shared<RecordingDelegate>();
  menu->setDelegate(delegate);
  auto list = menuOptions({{KLContentOptionActionTypeWatch, true},
                       {KLContentOptionActionTypeShare, true},
                       {KLContentOptionActionTypeTrailer, false}});
  // A kind without a handler is added last, as the button with tag 103. It must still get a
  // button, which the loop below asserts, and pressing it must send nothing.
  list.push_back(KLContentOptionAction::initWithType(25, true));
  menu->setContentOptions(list);
  for (int tag = 100; tag < 104; ++tag) {
    auto button = std::dynamic_pointer_cast<ui::Button>(menu->optionsView()->viewWithTag(tag));
    ASSERT_TRUE(button) << tag;
    button->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
  }
  // The whole list is compared, so a handler sent twice or sent for one of the three silent
  // buttons would fail as well as a missing one.
  EXPECT_EQ(delegate->sent, std::vector<std::string>{"contentOptionActionWatch:"})
      << "share is not answered, the trailer is disabled and kind 25 has no handler";
  auto watch = menu->optionsView()->viewWithTag(100);
  EXPECT_GE(watch->frame().origin.x, 0);
  EXPECT_GT(menu->optionsView()->frame().origin.x, menu->imageView()->frame().origin.x)
      << "the poster leads, the buttons follow";
}

// The film menu's poster turns its spinner on while its picture loads; with
// no address there is nothing to wait for.
TEST_F(ActionMenu, TheFilmPosterSpinsWhileItsPictureLoads) {
  auto menu = std::make_shared<KLContentOptionsVodActionMenu>(ui::Rect{0, 0, 400, 300});
  menu->setImageUrl(std::string("http://127.0.0.1:9/poster.png"));
  // The spinner is read straight after the address is set, with no time advanced in between, so
  // the answer does not depend on how the request ends.
  EXPECT_TRUE(menu->imageView()->activityIndicatorView()->isAnimating());
  menu->setImageUrl(std::nullopt);
  EXPECT_FALSE(menu->imageView()->activityIndicatorView()->isAnimating());
  // Without an address the view still holds a picture, so the poster's place does not stay empty.
  EXPECT_TRUE(menu->imageView()->contentImage()->image());
}

// ---- The recommendations strip under the details screens and the cursor the
// product screens step with: what a chosen item reports (right to left
// too), the category a choice leaves stored, the subscription lent to a
// product, the "Multivariant" badge, the no-content text, and the
// cursor's bounds.
using platform::base::Any;
using platform::base::Array;
using StripOp = KLContentOptionsRecommendationViewDelegate::Operation;

// Records what the strip reports; answers the operations it is told to.
class StripListener : public KLContentOptionsRecommendationViewDelegate {
 public:
  // The operations the listener claims to support. Cases change this list to see which call the
  // strip chooses.
  std::vector<StripOp> answers;
  std::vector<std::string> heard;
  bool respondsToRecommendation(StripOp operation) const override {
    return std::find(answers.begin(), answers.end(), operation) != answers.end();
  }
  void didSelectRecommendationItemById(const Any& id) override { heard.push_back("id " + id.stringValue()); }
  void didSelectRecommendetContent(const Any& content) override { heard.push_back("content " + content.stringValue()); }
  // The overload with an index writes " at " and the number, so the recorded text tells which of
  // the two was called.
  void didSelectRecommendetContent(const Any& content, std::size_t index) override {
    heard.push_back("content " + content.stringValue() + " at " + std::to_string(index));
  }
  // Also records the subscription the product carries at the moment of the call, with "none" if it
  // has none.
  void didSelectProduct(const KLProductPtrProtocol& product, std::size_t index) override {
    heard.push_back("product " + product->purchaseGroupId().value_or("") + " at " + std::to_string(index) + " in " +
                    product->subscriptionId().value_or("none"));
  }
};

class RecommendationStrip : public platform::testing::ScreenTest {
 protected:
  // The screen is shown before the strip is added to it, and the delegate is set before any
  // content. The listener belongs to the fixture and outlives the test body, so later choices can
  // still reach it.
  std::shared_ptr<KLContentOptionsRecommendationView> place() {
    auto screen = std::make_shared<ui::ViewController>();
    show(screen);
    auto strip = std::make_shared<KLContentOptionsRecommendationView>(ui::Rect{0, 100, 600, 230});
    screen->view()->addSubview(strip);
    strip->setDelegate(listener);
    return strip;
  }
  // Calls the selection method directly, without a touch, so an item can be chosen even when it is
  // scrolled out of sight.
  void choose(KLContentOptionsRecommendationView& strip, long item) {
    strip.didSelectItemAtIndexPath(*strip.collectionView(), ui::IndexPath::indexPathForItem(item, 0));
  }
  // The number in the text is the film's place in the original list, which makes a reversed order
  // visible in what the listener hears.
  static Array films(int count) {
    Array list;
    for (int i = 0; i < count; ++i) list.push_back(Any("film " + std::to_string(i)));
    return list;
  }
  // The id set here is what the listener later reads through purchaseGroupId(). A variant makes
  // the product one with several forms, the condition for the badge.
  static std::shared_ptr<Product> product(const char* id, bool withVariant) {
    auto made = std::make_shared<Product>();
    made->id = std::string(id);
    made->productTitle = std::string("Product ") + id;
    if (withVariant) {
      auto variant = std::make_shared<Product>();
      variant->id = std::string(id) + "-hd";
      made->setProductVariants({variant});
    }
    return made;
  }

  std::shared_ptr<StripListener> listener = std::make_shared<StripListener>();
};

TEST_F(RecommendationStrip, AChosenFilmReportsWhatTheDelegateAnswersAndStoresTheCategory) {
  struct Case {
    const char* name;
    bool rightToLeft;
    std::vector<StripOp> answers;
    long tapped;
    std::vector<std::string> heard;
  };
  // The first case supports both operations and hears one line, so the call without an index takes
  // precedence. Right to left, item 4 of five is film 5 - 1 - 4 = 0, while the index reported
  // stays 4, the position in the list as displayed.
  const std::vector<Case> cases = {
      {"content", false, {StripOp::selectContent, StripOp::selectContentAtIndex}, 1, {"content film 1"}},
      {"with its index", false, {StripOp::selectContentAtIndex}, 3, {"content film 3 at 3"}},
      // Right to left the list runs reversed: the last item is the first film.
      {"right to left", true, {StripOp::selectContentAtIndex}, 4, {"content film 0 at 4"}},
      {"no answer", false, {}, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Relies on the second entry of kVariants being a right-to-left one and the first running left
    // to right.
    use(kVariants[c.rightToLeft ? 1 : 0]);
    listener->answers = c.answers;
    listener->heard.clear();
    // Stores a different category before each case, so the -5 checked later must come from this
    // choice and not from the case before.
    KLUserStorage::persistCurrentCategoryId(Any(12));
    auto strip = place();
    strip->setContentData(films(5), {}, 2);
    ASSERT_TRUE(strip->collectionView());
    EXPECT_TRUE(strip->loadingLabel()->isHidden());
    choose(*strip, c.tapped);
    EXPECT_EQ(listener->heard, c.heard);
    EXPECT_EQ(KLUserStorage::getCurrentCategoryId().intValue(), -5) << "even when nobody hears the choice";
    if (c.rightToLeft) {
      const ui::CollectionView& list = *strip->collectionView();
      EXPECT_GT(list.contentOffset().x, 0) << "starts scrolled to its end";
    }
  }
}

// The strip is given the subscription "sub-basic". A product without one of its own is reported
// with it, while the product that already has "sub-films" keeps that.
TEST_F(RecommendationStrip, ProductsGetTheBadgeAndTheScreensSubscription) {
  listener->answers = {StripOp::selectProductAtIndex};
  auto strip = place();
  auto own = product("pg-own", false);
  own->setSubscriptionId(std::string("sub-films"));
  const Array products{Any::object<KLProductProtocol>(product("pg-multi", true)),
                       Any::object<KLProductProtocol>(product("pg-plain", false)), Any::object<KLProductProtocol>(own)};
  strip->setContentData(products, {}, 8, std::string("sub-basic"));
  ASSERT_TRUE(strip->collectionView());
  // Lays the list out so that the cells asked for below exist.
  strip->collectionView()->layoutIfNeeded();
  // Returns the badge's caption, or an empty text when the badge is hidden. A missing cell also
  // gives an empty text, but the EXPECT_TRUE has then already failed the test, so the two cannot
  // be confused.
  auto badge = [&](long item) {
    auto cell = std::dynamic_pointer_cast<KLContentOptionsVodRecommendationsCollectionViewCell>(
        strip->collectionView()->cellForItemAtIndexPath(ui::IndexPath::indexPathForItem(item, 0)));
    EXPECT_TRUE(cell);
    if (!cell || cell->image()->timeImageView()->isHidden()) return std::string();
    return cell->image()->timeLabel()->text().value_or("");
  };
  EXPECT_EQ(badge(0), "Multivariant");
  EXPECT_EQ(badge(1), "");
  // The badge is read whole: its cell is wide enough, never running over.
  auto badged = strip->collectionView()->layoutAttributesForItemAtIndexPath(ui::IndexPath::indexPathForItem(0, 0));
  ASSERT_TRUE(badged);
  // The width needed is asked of the view that draws the caption, so the check follows a change of
  // font or margins.
  EXPECT_GE(badged->frame().size.width, KLProgramImageWithTimeView::widthFittingCaption("Multivariant"));
  choose(*strip, 1);
  choose(*strip, 2);
  EXPECT_EQ(listener->heard,
            (std::vector<std::string>{"product pg-plain at 1 in sub-basic", "product pg-own at 2 in sub-films"}));
}

TEST_F(RecommendationStrip, AnEmptyListOrProgrammesWithoutMobileChannelsSayNoContent) {
  auto strip = place();
  // Takes the expected text from the localisation, so the test does not depend on the wording.
  const std::string none = KLLocalizationManager::sharedInstance().getLocalisationForKey("RAZIV_NO_CONTENT", std::nullopt);
  auto programme = std::make_shared<KLProgram>();
  programme->setChannelId(Any(7));
  // The second list is not empty: its programme has channel 7, which is not among the mobile
  // channels, and the strip must drop it and then behave as with an empty list.
  for (const auto& [items, type] : {std::pair{Array{}, 2ull}, std::pair{Array{Any::object(programme)}, 1ull}}) {
    // Puts the strip back into its loading state before each case, so the second cannot pass on
    // the label left by the first.
    strip->showLoader();
    strip->setContentData(items, {}, type);
    EXPECT_FALSE(strip->loadingLabel()->isHidden());
    EXPECT_EQ(strip->loadingLabel()->text().value_or(""), none);
    EXPECT_TRUE(strip->recommendationsData().empty());
  }
}

TEST(ContentOptionsDataSource, StepsStayInsideTheListAndSayWhenTheyCannot) {
  // The capture has to exist before the cursor is used, because the messages are written at the
  // moment a step fails.
  testing::ConsoleCapture console;
  // The null in the middle tells two outcomes apart: a step that leaves the list writes a message,
  // and a step inside it can still meet a missing element. Both answer null.
  KLContentOptionsDataSource cursor({Any("a"), Any(), Any("c")}, 0);
  EXPECT_TRUE(cursor.previousElement().isNull());
  EXPECT_TRUE(console.contains("Index out of bounds. Index: -1, Count: 3"));
  // True asks about the backward direction and false about the forward one, so at index 0 the
  // answers are no and yes.
  EXPECT_FALSE(cursor.hasNextElementInDirection(true));
  EXPECT_TRUE(cursor.hasNextElementInDirection(false));
  // A missing element is answered but not stepped onto.
  EXPECT_TRUE(cursor.nextElement().isNull());
  // The step found the null at index 1 and stayed at 0. Setting the index directly has no such
  // condition, which is how the next line gets past the gap and reaches "c".
  EXPECT_EQ(cursor.currentIndex(), 0u);
  cursor.setCurrentIndex(1);
  EXPECT_EQ(cursor.nextElement().stringValue(), "c");
  EXPECT_EQ(cursor.currentIndex(), 2u);
  EXPECT_FALSE(cursor.hasMoreElements());
  EXPECT_TRUE(cursor.nextElement().isNull());
  EXPECT_TRUE(console.contains("Index out of bounds. Index: 3, Count: 3"));
  // At the last index the answers are the reverse of those at the start: nothing follows, but
  // there is an element behind.
  EXPECT_TRUE(cursor.hasNextElementInDirection(true));
  // Reading by index outside the list answers null and leaves the position alone.
  EXPECT_TRUE(cursor.elementAtIndex(7).isNull());
  EXPECT_EQ(cursor.elementsCount(), 3u);
  // From outside the list nothing lies either way.
  cursor.setCurrentIndex(KLContentOptionsDataSource::kNotFound);
  // Both directions and both steps are tried, so a cursor that took this marker for an ordinary
  // position and counted on from it would be caught.
  EXPECT_FALSE(cursor.hasNextElementInDirection(true));
  EXPECT_FALSE(cursor.hasNextElementInDirection(false));
  EXPECT_TRUE(cursor.previousElement().isNull());
  EXPECT_TRUE(cursor.nextElement().isNull());
}

}  // namespace
}  // namespace lumidor
