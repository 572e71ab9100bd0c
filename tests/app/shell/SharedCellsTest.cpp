// The picture views with a time ribbon and the poster cell: what each
// configuration shows, in either direction, and what a long press reports.
#include <gtest/gtest.h>

#include "../../support/JsonText.h"
#include "core/KLEventManager.h"
#include "core/KLThemeManager.h"
#include "middleware/records/KLMovie.h"
#include "middleware/records/KOLContentInfo.h"
#include "middleware/records/KOLContentMedia.h"
#include "middleware/records/KLMediaResource.h"
#include "pipeline/Promotion.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "core/Util.h"
#include "middleware/records/KLProgram.h"
#include "platform/base/Clock.h"
#include "shell/controls/KLContentSearchVODCollectionViewCell.h"
#include "shell/KLShellText.h"
#include "shell/controls/KLProgramImageWithTimeView.h"
#include "shell/controls/KLRecordingImageView.h"
#include "support/ScreenTest.h"

namespace lumidor {
namespace {

namespace ui = platform::ui;
using platform::base::Any;
using lumidor_test::anyFromJson;

// Puts the ribbon views and the poster cell through their setters and reads back frames,
// visibility and text. The direction is set through use() before a view is built, so the same
// steps can be checked from left to right and from right to left. The film() helper builds a movie
// from two JSON records; the text test passes it straight to the cell's static formatter, and the
// long-press test shows it in a cell. That last test follows one cell from empty to film to
// promotion, with a listener collecting what it posts.
class SharedCells : public platform::testing::ScreenTest {
 protected:
  // A film of that many seconds, age rating, director and cast.
  static std::shared_ptr<KLMovie> film(std::int64_t seconds, std::int64_t age, const std::string& director,
                                       const std::string& cast) {
    // The JSON is joined from pieces without escaping, so a director or cast holding a quote or a
    // backslash would break it. The age goes in bare, which makes it a JSON number.
    auto info = KOLContentInfo::initWithDictionary(
        anyFromJson(R"({"id":"9","title":"Sisters","ageRating":)" + std::to_string(age) +
                    R"(,"details":{"director":")" + director + R"(","actors":")" + cast + R"("}})"),
        nullptr);
    // The record needs at least one media resource: the loop below has nothing to set the duration
    // on otherwise, and the seconds asked for would be lost.
    auto media = KOLContentMedia::initWithDictionary(
        anyFromJson(R"({"id":"9","mediaResources":[{"src":"http://x/9.m3u8"}]})"), nullptr);
    // The duration comes with the played resource, in milliseconds.
    for (const auto& resource : media->mediaResources()) resource->setDuration(Any(seconds * 1000));
    return KLMovie::initWithContentInfo(info, media);
  }
};

// Label and ribbon start hidden and appear together with the first time, but an empty time hides
// the label alone. Both directions are measured in a view 400 points wide.
TEST_F(SharedCells, TheRecordingRibbonShowsWithItsTimeAndStaysWhenTheTimeGoes) {
  for (const auto& variant : kVariants) {
    SCOPED_TRACE(variant.name);
    use(variant);
    auto host = std::make_shared<ui::View>(ui::Rect{0, 0, 400, 225});
    auto view = std::make_shared<KLRecordingImageView>(ui::Rect{0, 0, 400, 225});
    host->addSubview(view);
    EXPECT_TRUE(view->timeLabel()->isHidden());
    EXPECT_TRUE(view->timeImageView()->isHidden());
    view->setTime("20:00 - 21:30");
    // The frames below are read after this pass, as the label's width depends on the time just
    // set.
    view->layoutIfNeeded();
    EXPECT_FALSE(view->timeLabel()->isHidden());
    EXPECT_FALSE(view->timeImageView()->isHidden());
    EXPECT_EQ(view->timeLabel()->text(), "20:00 - 21:30");
    const ui::Rect label = view->timeLabel()->frame();
    const ui::Rect ribbon = view->timeImageView()->frame();
    const double curve = KLTimeRibbon::curveWidth();
    if (variant.rightToLeft) {
      EXPECT_DOUBLE_EQ(label.origin.x, 10) << "the text keeps 10 points from the leading (left) edge";
      EXPECT_DOUBLE_EQ(ribbon.origin.x, 2);
      EXPECT_DOUBLE_EQ(ribbon.origin.x + ribbon.size.width, label.origin.x + label.size.width + curve);
      EXPECT_EQ(view->timeLabel()->textAlignment(), ui::TextAlignment::left);
    } else {
      // The text ends 10 points from the right edge (400 - 10 = 390) and the ribbon 2 points from
      // it (398). A label 100 wide would start at 290, with the ribbon starting a curve's width
      // before that.
      EXPECT_DOUBLE_EQ(label.origin.x + label.size.width, 390);
      EXPECT_DOUBLE_EQ(ribbon.origin.x, label.origin.x - curve) << "the curve sits just before the text";
      EXPECT_DOUBLE_EQ(ribbon.origin.x + ribbon.size.width, 398);
    }
    EXPECT_DOUBLE_EQ(ribbon.origin.y, 2);
    view->setTime("");
    EXPECT_TRUE(view->timeLabel()->isHidden());
    EXPECT_FALSE(view->timeImageView()->isHidden()) << "the ribbon keeps its visibility";
    view->setTime(std::nullopt);
    EXPECT_TRUE(view->timeLabel()->isHidden());
  }
}

// The caption comes from two sources: setProgramData builds it from the programme's dates, while
// addImage takes it as given and hides the ribbon when there is none.
TEST_F(SharedCells, TheProgrammeViewShowsTimesByDirectionAndHidesTheRibbonWithoutACaption) {
  for (bool rtl : {false, true}) {
    SCOPED_TRACE(rtl ? "RTL" : "LTR");
    use({"phone", false, rtl});
    auto program = std::make_shared<KLProgram>();
    // 20:00 to 21:30 in the device's zone, today.
    const auto day = Util::dateWithoutTimeFromDate(platform::base::Clock::currentDate(), false);
    // The times are seconds added to the start of the day: 20 * 3600 = 72000 and 21.5 * 3600 =
    // 77400. The expected caption is made from these same dates, so it holds in any time zone or
    // clock format.
    program->setStartDate(platform::base::Date::fromTimeIntervalSince1970(day.timeIntervalSince1970() + 20 * 3600));
    program->setEndDate(platform::base::Date::fromTimeIntervalSince1970(day.timeIntervalSince1970() + 21.5 * 3600));
    program->setTitle("News");
    auto view = std::make_shared<KLProgramImageWithTimeView>(ui::Rect{0, 0, 300, 270}, true);
    EXPECT_EQ(view->imageView()->frame(), (ui::Rect{0, 0, 300, 245})) << "a strip of 25 below the picture";
    view->setProgramData(program);
    auto& util = Util::sharedUtil();
    const std::string start = util.localizedTime(program->startDate());
    const std::string end = util.localizedTime(program->endDate());
    // From start to end in either direction ("20:00 - 21:30"): the text is
    // laid out as written, so the end first would read backwards.
    EXPECT_EQ(view->timeLabel()->text(), start + " - " + end);
    EXPECT_EQ(view->timeImageView()->frame(), (ui::Rect{0, 0, 300, 25})) << "the ribbon spans the top";
    // Data twice keeps one set of constraints.
    const std::size_t constraints = view->constraints().size();
    // The count was taken after the first call, so it already includes what that call added; a
    // second set of constraints would raise it.
    view->setProgramData(program);
    EXPECT_EQ(view->constraints().size(), constraints);
    view->addImage(nullptr, std::nullopt);
    EXPECT_TRUE(view->timeImageView()->isHidden());
    // A caption brings the ribbon back and replaces the programme's times, even with no picture
    // given.
    view->addImage(nullptr, "Live");
    EXPECT_FALSE(view->timeImageView()->isHidden());
    EXPECT_EQ(view->timeLabel()->text(), "Live");
  }
}

TEST_F(SharedCells, AFilmsDetailsReadMinutesAgeDirectorAndCastInTheLayoutsOrder) {
  // The rows are filled by position, and seconds and age share a type, as do the three strings, so
  // swapped values would still compile.
  struct Case {
    const char* name;
    bool rtl;
    std::int64_t seconds, age;
    std::string director, cast, text;
  };
  // The words come from shellText, so the rows pin down the order and the separators and not the
  // wording.
  const std::string min = shellText("RAZIV_TIME_MINUTES_SHORT");
  const std::string age = shellText("RAZIV_AGE_RATING_PREFIX");
  const std::string dir = shellText("RAZIV_CONTENT_OPTION_DIRECTOR");
  const std::string cast = shellText("RAZIV_CONTENT_OPTION_CASTING");
  // Parts that are zero or empty drop out together with their separators. Minutes are cut, not
  // rounded: 119 seconds gives 1, 5400 gives 90. Minutes and age share a line with a dot between
  // them, and director and cast take a line each.
  const Case cases[] = {
      {"nothing", false, 0, 0, "", "", ""},
      {"age only: no dot", false, 0, 12, "", "", age + "-12"},
      {"119 seconds is one minute", false, 119, 0, "", "", "1 " + min},
      {"everything", false, 5400, 12, "D. Rector", "A, B",
       "90 " + min + "\u00B7" + age + "-12\n" + dir + ": D. Rector\n" + cast + ": A, B"},
      {"right to left: the name first", true, 0, 0, "D. Rector", "", "D. Rector :" + dir},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    use({"phone", false, c.rtl});
    auto text = KLContentSearchVODCollectionViewCell::getFormattedTextForMovie(*film(c.seconds, c.age, c.director, c.cast));
    EXPECT_EQ(text.string(), c.text);
  }
}

TEST_F(SharedCells, APosterCellReportsOnlyTheFilmItShows) {
  usePhone();
  auto cell = std::make_shared<KLContentSearchVODCollectionViewCell>(ui::Rect{0, 0, 200, 300});
  auto window = show<ui::ViewController>();
  window->view()->addSubview(cell);
  std::vector<Any> reported;
  // The callback writes to the local vector by reference, so it has to be removed before the test
  // returns; "this" is the key for that.
  KLEventManager::listenForEvent(KLEventSearchCellViewLongPressed, this, [&](const Notification& n) {
    reported.push_back(n.userInfo["movieId"]);
  });
  driver().longPress(cell);
  EXPECT_TRUE(reported.empty()) << "a cell that never showed a film posts nothing";
  // The flag decides the right separator: true shows it here, and false with the promotion below
  // hides it.
  cell->setMovie(film(5400, 0, "", ""), true);
  EXPECT_EQ(cell->titleLabel->text(), "Sisters");
  EXPECT_FALSE(cell->rightSeparatorView->isHidden());
  driver().longPress(cell);
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(reported[0].stringValue(), "9");
  // Reused for a promotion: no film to report, the promotion's text shown.
  auto promotion = std::make_shared<Promotion>();
  promotion->id = 4;
  promotion->title = "Kids";
  // Both kinds of tag are dropped and their contents kept, so the single space between them is
  // what separates the words in the label.
  promotion->text = "<b>All</b> <tbreak>week</tbreak>";
  cell->setPromotion(promotion, false);
  EXPECT_EQ(cell->titleLabel->text(), "Kids");
  EXPECT_EQ(cell->textLabel->text(), "All week");
  EXPECT_TRUE(cell->rightSeparatorView->isHidden());
  // The list is not cleared after the film's press, so a size still at 1 means that this press
  // added nothing.
  driver().longPress(cell);
  EXPECT_EQ(reported.size(), 1u);
  // A promotion leaves the pre-order badge as it found it.
  for (const bool hidden : {false, true}) {
    // Both states are tried because a setPromotion that forced the badge one way would still pass
    // with the other left out.
    cell->preorderLabel->setHidden(hidden);
    cell->setPromotion(promotion, false);
    EXPECT_EQ(cell->preorderLabel->isHidden(), hidden);
  }
  KLEventManager::removeListener(this);
}

}  // namespace
}  // namespace lumidor
