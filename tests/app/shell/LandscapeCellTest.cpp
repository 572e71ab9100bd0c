// The landscape content cell: what each configuration shows behind the
// parental lock, its day-and-time text, look-ups off the main thread whose
// late answers a reused cell drops, its long presses, and its pictures.
#include <gtest/gtest.h>

#include "../../support/JsonText.h"
#include "HomeScreenTestSupport.h"
#include "middleware/records/KLBookmark.h"
#include "channeldata/KLChannelManager.h"
#include "channeldata/KLRecordingManager.h"
#include "channeldata/KLUserChannel.h"
#include "core/KLError.h"
#include "core/KLEventManager.h"
#include "core/KLThemeManager.h"
#include "core/Util.h"
#include "middleware/records/KLYoutubeResultItem.h"
#include "middleware/records/KLProgram.h"
#include "middleware/records/KLRecording.h"
#include "middleware/records/KLUser.h"
#include "platform/base/Clock.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "shell/controls/KLMyContentRecordingCollectionViewCell.h"
#include "shell/controls/KLRecordingImageView.h"
#include "shell/KLShellText.h"
#include "sim/ChannelCatalogue.h"

namespace lumidor {
namespace {

namespace ui = platform::ui;
using platform::base::Any;
using platform::base::Date;
using Cell = KLMyContentRecordingCollectionViewCell;

// Takes the first channel in the catalogue whose rating equals the one asked for; a channel
// without the field counts as rated 0. If there is none, the test is marked failed but runs on
// with id 0, so callers check the channel they then look up.
long long channelRated(int ageRating) {
  for (const auto& channel : sim::ChannelCatalogue::shared().channels()) {
    if (channel.value("ageRating", 0) == ageRating) return channel["id"].get<long long>();
  }
  ADD_FAILURE() << "no channel rated " << ageRating;
  return 0;
}

// Compares the pictures' bytes, not their pointers, so two separately loaded copies of one app
// picture match. A missing picture on either side gives false, so an unknown name cannot pass as a
// match.
bool shows(const std::shared_ptr<ui::Image>& image, const char* name) {
  auto expected = ui::imageNamed(name);
  return image && expected && image->data() == expected->data();
}

// Builds what the cell is filled with: channels and recordings read from the managers off the main
// thread, programmes made by hand. The cells themselves are made and filled on the test's own
// thread.
class LandscapeCell : public testing::HomeScreenTest {
 protected:
  // The base set-up has to come first: it signs the profile in, and only then is there a current
  // user whose age rating can be lowered.
  void SetUp() override {
    HomeScreenTest::SetUp();
    // Channels rated 18 are locked for this profile.
    users().getCurrentUser()->setAgeRating(Any(12));
  }
  std::shared_ptr<KLUserChannel> channel(long long id) {
    return testing::offMain<std::shared_ptr<KLUserChannel>>([id] { return KLChannelManager::getChannelById(Any(id), nullptr); });
  }
  // With the default start the programme is on air: it began 600 s ago and, being 3600 s long,
  // ends in 3000 s. The fixed id 777001 is what the tests expect back from programId() and from a
  // long press.
  static std::shared_ptr<KLProgram> programme(long long channelId, const std::string& cover, double startFromNow = -600) {
    auto program = std::make_shared<KLProgram>();
    program->setId(Any(777001LL));
    program->setChannelId(Any(channelId));
    program->setTitle("Večerna poročila");
    program->setCoverUrl(cover);
    const double now = platform::base::Clock::currentDate().timeIntervalSince1970();
    program->setStartDate(Date::fromTimeIntervalSince1970(now + startFromNow));
    program->setEndDate(Date::fromTimeIntervalSince1970(now + startFromNow + 3600));
    return program;
  }
  // The cell joins its host and is laid out before it is returned, so its subviews have their
  // sizes by the time a test fills it.
  std::shared_ptr<Cell> cellIn(const std::shared_ptr<ui::View>& host, ui::Rect frame) {
    auto cell = std::make_shared<Cell>(frame);
    host->addSubview(cell);
    cell->layoutIfNeeded();
    return cell;
  }
  std::vector<std::shared_ptr<KLRecording>> recordings() {
    return testing::offMain<std::vector<std::shared_ptr<KLRecording>>>([] { return KLRecordingManager::getRecordings(); });
  }
};

// The lock replaces title and picture only. In the case "locked, empty cover" the title is the
// lock's, yet programId() still gives the programme and the time label stays visible.
TEST_F(LandscapeCell, AProgrammeAndItsChannelShowByTheLock) {
  struct Case {
    const char* name;
    bool locked, hasProgramme;
    std::string cover;
    std::string title;
    const char* image;  // the app's picture shown, or nullptr for a cover being loaded
  };
  const std::string cover = "/images/programmes/1.jpg";
  const Case cases[] = {
      {"open, with a programme", false, true, cover, "Večerna poročila", nullptr},
      {"locked, no programme: the lock, not the no-programme text", true, false, "",
       shellText("RAZIV_PARENTAL_LOCK_CHANNEL_TITLE"), "defaultImageParentalLockProgram"},
      {"open, no programme", false, false, "", shellText("RAZIV_EPG_NO_PROGRAM_AVAILABLE"),
       "default_image_program_landscape"},
      {"locked, empty cover", true, true, "", shellText("RAZIV_PARENTAL_LOCK_CHANNEL_TITLE"),
       "defaultImageParentalLockProgram"},
      {"open, empty cover", false, true, "", "Večerna poročila", "default_image_program_landscape"},
  };
  auto screen = show<ui::ViewController>();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The locked cases use a channel rated 18, above the profile's 12. The open ones count on the
    // catalogue's first channel not being locked at 12.
    const long long id = c.locked ? channelRated(18) : sim::ChannelCatalogue::kFirstChannelId;
    auto ofChannel = channel(id);
    ASSERT_TRUE(ofChannel);
    // Each case gets a new cell, so nothing set by an earlier case can show through. They all lie
    // in the same place, which does no harm as only their values are read.
    auto cell = cellIn(screen->view(), {0, 0, 320, 250});
    cell->setProgram(c.hasProgramme ? programme(id, c.cover) : nullptr, ofChannel, false);
    EXPECT_EQ(cell->recordingTitle->text(), c.title);
    EXPECT_TRUE(cell->rightSeparatorView->isHidden());
    EXPECT_EQ(cell->programId(), c.hasProgramme ? Any(777001LL) : Any());
    EXPECT_EQ(cell->recordingImageView->timeLabel()->isHidden(), !c.hasProgramme);
    // A cover that is still to be loaded has no fixed picture to compare with, so that case checks
    // only the texts and the id.
    if (c.image) {
      EXPECT_TRUE(shows(cell->recordingImageView->contentImageView()->image(), c.image));
    }
  }
}

TEST_F(LandscapeCell, TheDayTextNamesYesterdayTodayAndTomorrowInTheLayoutsOrder) {
  const Date now = platform::base::Clock::currentDate();
  const Date today = Util::dateWithoutTimeFromDate(now, false);
  auto& util = Util::sharedUtil();
  struct Case {
    double dayOffset;
    const char* key;
  };
  // An offset of 3 lies outside the three named days, so the localized date is expected in place
  // of a word.
  for (const Case& c : {Case{-1, "RAZIV_CHANNEL_LIST_PROGRAM_YESTERDAY"}, Case{0, "RAZIV_CHANNEL_LIST_PROGRAM_TODAY"},
                        Case{1, "RAZIV_CHANNEL_LIST_PROGRAM_TOMORROW"}, Case{3, nullptr}}) {
    // Offset -1 gives -86400 + 72000 = -14400 s, four hours before today begins, so 20:00
    // yesterday; the end, 5400 s later, is 21:30. An evening hour also keeps both times within the
    // intended day if the clocks change by an hour.
    const Date start = Date::fromTimeIntervalSince1970(today.timeIntervalSince1970() + c.dayOffset * 86400 + 20 * 3600);
    const Date end = Date::fromTimeIntervalSince1970(start.timeIntervalSince1970() + 5400);
    const std::string day = c.key ? shellText(c.key) : util.localizedDate(start);
    for (bool rtl : {false, true}) {
      SCOPED_TRACE(day + (rtl ? " RTL" : " LTR"));
      use({"phone", false, rtl});
      const std::string hours = Util::hourWithMinuteFormat();
      EXPECT_EQ(Cell::timeText(start, end),
                // Right to left the day goes last, and the range still reads from start to end.
                rtl ? util.stringFromDate(start, false, hours) + " - " + util.stringFromDate(end, false, hours) + ", " + day
                    : day + ", " + util.localizedTime(start) + " - " + util.localizedTime(end));
    }
  }
}

TEST_F(LandscapeCell, ARecordingLooksItsChannelUpOffTheMainThreadAndAReusedCellDropsTheLateAnswer) {
  auto all = recordings();
  std::shared_ptr<KLRecording> recording;
  for (const auto& r : all) {
    // There is no break, so the last fitting recording wins. It needs a channel id for the
    // look-up, and a start date and title for the comparisons below.
    if (r && r->type() != 2 && !r->channelId().isNull() && r->startDate() && r->title()) recording = r;
  }
  ASSERT_TRUE(recording) << all.size() << " recordings";
  auto screen = show<ui::ViewController>();
  auto cell = cellIn(screen->view(), {0, 0, 320, 250});
  std::vector<std::pair<int, Any>> pressed;
  for (auto event : {KLEventMyContentCellViewLongPressed, KLEventMyTvCellViewProgramLongPressed}) {
    // The event is captured by value because the loop variable changes with each round, and it
    // decides which id is read from the notification. The list is shared by reference, so it keeps
    // the order of presses across both events.
    KLEventManager::listenForEvent(event, this, [&pressed, event](const Notification& n) {
      pressed.emplace_back(event, event == KLEventMyContentCellViewLongPressed ? n.userInfo["recordingId"]
                                                                                : n.userInfo["programId"]);
    });
  }
  cell->setRecording(recording, true);
  // Nothing waited for the channel: the title comes with its lock.
  EXPECT_EQ(cell->recordingTitle->text(), "");
  EXPECT_EQ(cell->recordingId(), recording->id());
  // The time text depends on the recording alone and is there at once, unlike the title.
  EXPECT_EQ(cell->recordingImageView->timeLabel()->text(), Cell::timeText(*recording->startDate(), *recording->endDate()));
  // The main queue has to run here for the answer to reach the cell; a plain sleep on this thread
  // would hold it back.
  ASSERT_TRUE(platform::dispatch::runMainUntil([&] { return cell->recordingTitle->text() == recording->title(); }, 30));
  driver().longPress(cell);
  ASSERT_EQ(pressed.size(), 1u);
  EXPECT_EQ(pressed[0], (std::pair<int, Any>{KLEventMyContentCellViewLongPressed, Any(*recording->id())}));

  // Reused for a programme before the recording's answer came: the answer
  // is dropped, and a long press reports the programme shown.
  auto witness = cellIn(screen->view(), {0, 260, 320, 250});
  // The witness asks for the same recording just after the cell and is not reused. Once its title
  // appears, such a look-up has had time to finish, so the cell's unchanged title means a dropped
  // answer and not a slow one.
  cell->setRecording(recording, true);
  witness->setRecording(recording, true);
  cell->setProgram(programme(sim::ChannelCatalogue::kFirstChannelId, ""), channel(sim::ChannelCatalogue::kFirstChannelId),
                   false);
  ASSERT_TRUE(platform::dispatch::runMainUntil([&] { return witness->recordingTitle->text() == recording->title(); }, 30));
  // Here a timeout is the pass: the condition is any change of title, and it must stay false for
  // the whole extra second.
  EXPECT_FALSE(platform::dispatch::runMainUntil([&] { return cell->recordingTitle->text() != "Večerna poročila"; }, 1));
  EXPECT_FALSE(cell->recordingId());
  driver().longPress(cell);
  // A count of exactly two shows that the press sent one event, with none for the recording the
  // cell held before.
  ASSERT_EQ(pressed.size(), 2u);
  EXPECT_EQ(pressed[1], (std::pair<int, Any>{KLEventMyTvCellViewProgramLongPressed, Any(777001LL)}));
  // A bookmark whose recording is gone clears the cell.
  auto bookmark = KLBookmark::initWithDictionary(lumidor_test::anyFromJson(R"({"contentUid":"no-such-recording"})"), nullptr);
  ASSERT_TRUE(bookmark);
  // The cell still shows the programme's title at this point, so an empty title can only come from
  // this call.
  cell->setBookmark(bookmark, true);
  ASSERT_TRUE(platform::dispatch::runMainUntil([&] { return cell->recordingTitle->text() == ""; }, 30));
  EXPECT_FALSE(cell->recordingImageView->contentImageView()->image());
  KLEventManager::removeListener(this);
}

// Fills six cells in six ways and keeps one picture per variant. Apart from the waits nothing is
// checked about the look, so the kept pictures are the result.
TEST_F(LandscapeCell, ItsPicturesInEachConfiguration) {
  auto all = recordings();
  std::shared_ptr<KLRecording> recording;
  for (const auto& r : all) {
    if (r && r->type() != 2 && !r->programId().isNull() && r->startDate()) recording = r;
  }
  ASSERT_TRUE(recording);
  for (const auto& variant : kVariants) {
    SCOPED_TRACE(variant.name);
    use(variant);
    auto screen = show<ui::ViewController>();
    screen->view()->setBackgroundColor(KLThemeManager::sharedInstance().colorBackground());
    const double width = variant.tablet ? 320 : 210, height = variant.tablet ? 250 : 170;
    const double columns = variant.tablet ? 3 : 3;
    std::vector<std::shared_ptr<Cell>> cells;
    for (int i = 0; i < 6; ++i) {
      // Right to left the columns are mirrored: cell 0 goes to column 2 and cell 2 to column 0.
      // The row is the whole part of i / 3, so on the phone cell 4 sits at y = 8 + 1 * (170 + 4) =
      // 182.
      const double column = variant.rightToLeft ? columns - 1 - i % 3 : i % 3;
      cells.push_back(cellIn(screen->view(), {column * (width + 4), 8 + (i / 3) * (height + 4), width, height}));
    }
    const long long open = sim::ChannelCatalogue::kFirstChannelId;
    cells[0]->setRecording(recording, true);
    cells[1]->setProgram(programme(open, "/images/programmes/1.jpg"), channel(open), true);
    cells[2]->setProgram(nullptr, channel(channelRated(18)), false);
    cells[3]->setChannel(channel(open + 1), true);
    cells[4]->setProgram(nullptr, channel(open), true);
    KLYoutubeResultItem hit;
    hit.title = "Slovenian Alps in 4K";
    hit.movieDescription = "A flight over Triglav";
    cells[5]->setYoutubeMovie(hit);
    // The titles that arrive late are awaited before the picture loads are counted. A load started
    // by such an answer would be missed if the count were read as 0 too early. An unset title
    // counts as empty.
    ASSERT_TRUE(platform::dispatch::runMainUntil([&] { return !cells[3]->recordingTitle->text().value_or("").empty(); }, 30));
    ASSERT_TRUE(platform::dispatch::runMainUntil([&] { return !cells[0]->recordingTitle->text().value_or("").empty(); }, 30));
    ASSERT_TRUE(platform::dispatch::runMainUntil([&] { return KLImageHelper::loadsInFlight() == 0; }, 120));
    driver().settle();
    keepPicture(std::string("landscape-cell-") + variant.name);
  }
}

// Uses no fixture, so no set-up signs a profile in. The check's false alone does not mean the
// content is open: only the error tells a check that failed from one that found no lock.
TEST(LandscapeCellSignedOut, WithoutAProfileNothingIsLockedAndTheCheckFails) {
  platform::base::ErrorPtr error;
  EXPECT_FALSE(KLMyContentRecordingCollectionViewCell::parentalCheckForContent(nullptr, &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), 20011);
}

}  // namespace
}  // namespace lumidor
