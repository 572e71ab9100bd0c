// The guide's pure rules by table: the horizontal grid's cells against the
// timeline's hours (left to right and right to left), the vertical guide's
// pages and the alignment of its columns on the programmes on air.
#include <gtest/gtest.h>

#include <algorithm>

#include "livetv/KLEpgGridGeometry.h"
#include "livetv/KLVerticalEpgGeometry.h"

namespace lumidor {
namespace guide_geometry_test {

using platform::base::Date;
using G = KLEpgGridGeometry;
using V = KLVerticalEpgGeometry;

// Any midnight will do: the rules read only differences.
const Date F = Date::fromTimeIntervalSince1970(1'797'206'400);
const Date E = F.dateByAddingTimeInterval(86400);
// Minutes count from F; a negative start lies in the day before and an end above 1440 in the day
// after, which is how the clipping cases are written.
G::Span at(double startMinutes, double endMinutes) {
  return {F.dateByAddingTimeInterval(startMinutes * 60), F.dateByAddingTimeInterval(endMinutes * 60)};
}

TEST(GuideGridGeometry, MinuteWidthFollowsTheLongerSideAndTheDevice) {
  // With the flag true a side of 1024 gives 5 and 1366 gives 6; where between them the width
  // changes is not pinned here.
  EXPECT_EQ(G::minuteWidth(1024, true), 5);
  EXPECT_EQ(G::minuteWidth(667, false), 3);
  EXPECT_EQ(G::minuteWidth(1366, true), 6);
  EXPECT_EQ(G::minuteWidth(568, false), 3);
}

TEST(GuideGridGeometry, RowsAreCutFromAbsoluteTimes) {
  struct Case {
    const char* name;
    std::vector<G::Span> programs;
    bool rtl;
    std::vector<long> widths;
    std::vector<long> origins;
  };
  const long day = 1440 * 3;
  // The numbers follow from cutting each edge to the range and down to a whole minute before
  // subtracting: 60 to 105.5 is 45 minutes, 135 points, and 30.5 to 60 starts at 90 and is 90
  // wide. Right to left an origin is the day less the left-to-right origin and the width, as in
  // 4320 - 360 - 180 = 3780 for the third cell.
  const Case cases[] = {
      // 23:30 the day before to 01:00; 01:00 to 01:45:30; 02:00 to 03:00.
      // Summing truncated widths put the third at 357; its start is 02:00.
      {"the worked row", {at(-30, 60), at(60, 105.5), at(120, 180)}, false, {180, 135, 180}, {0, 180, 360}},
      {"the worked row, right to left", {at(-30, 60), at(60, 105.5), at(120, 180)}, true, {180, 135, 180},
       {day - 180, day - 315, day - 540}},
      {"clipped at both ends", {at(-60, 1500)}, false, {day}, {0}},
      {"clipped at both ends, right to left", {at(-60, 1500)}, true, {day}, {0}},
      {"clipped at the end", {at(1380, 1470)}, false, {180}, {day - 180}},
      {"clipped at the end, right to left", {at(1380, 1470)}, true, {180}, {0}},
      {"59 min 59 s is 59 minutes", {at(0, 59 + 59.0 / 60)}, false, {177}, {0}},
      {"under a minute is nothing", {at(10, 10.5)}, false, {0}, {30}},
      {"a gap under a minute leaves none", {at(0, 30), at(30.5, 60)}, false, {90, 90}, {0, 90}},
      {"an overlap starts where the other ends", {at(0, 60), at(30, 90)}, false, {180, 90}, {0, 180}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto row = G::computeRow(c.programs, F, E, 3, c.rtl);
    EXPECT_EQ(row.widths, c.widths);
    EXPECT_EQ(row.origins, c.origins);
  }
}

TEST(GuideGridGeometry, CellsDoNotDriftAgainstTheTimelineOverADay) {
  // Hour-long programmes that start 30 s past each hour and last 59:30:
  // every width drops a minute, and summed widths would fall 23 minutes
  // behind by the evening.
  std::vector<G::Span> programs;
  for (int h = 0; h < 24; ++h) programs.push_back(at(h * 60 + 0.5, h * 60 + 60));
  for (bool rtl : {false, true}) {
    SCOPED_TRACE(rtl ? "rtl" : "ltr");
    const long m = 5, cw = 150;
    const auto row = G::computeRow(programs, F, E, m, rtl);
    for (int h = 0; h < 24; ++h) {
      const auto hourCell = G::itemOffsetPositions(G::itemForHour({0, h}, 1, rtl), 1, m, cw, rtl);
      // The grid lies cw right of the timeline's content left to right.
      const long gridToTimeline = rtl ? 0 : cw;
      // Offset pairs name the last point inside the cell, hence the one taken off the right edge.
      const long cellLeft = row.origins[h] + gridToTimeline, cellRight = cellLeft + row.widths[h] - 1;
      EXPECT_EQ(cellLeft, hourCell.first) << "hour " << h;
      EXPECT_EQ(cellRight, hourCell.second) << "hour " << h;
    }
  }
}

TEST(GuideGridGeometry, AnEmptyRowIsTheWholeDay) { EXPECT_EQ(G::wholeRangeWidth(F, E, 5), 7200); }

TEST(GuideTimeline, LeftToRightHasABlankThenTheHours) {
  const long m = 5, cw = 150;
  EXPECT_EQ(G::timelineItemCount(1), 25);
  EXPECT_EQ(G::labelForItem(0, 1, false), "");
  EXPECT_EQ(G::widthForItem(0, 1, m, cw, false), cw);
  EXPECT_EQ(G::labelForItem(1, 1, false), "00:00");
  EXPECT_EQ(G::labelForItem(10, 1, false), "09:00");
  EXPECT_EQ(G::labelForItem(24, 1, false), "23:00");
  // 09:00 is 540 minutes in: 150 + 2700 = 2850, up to the point before 10:00 at 3150.
  EXPECT_EQ(G::itemOffsetPositions(10, 1, m, cw, false), std::make_pair(cw + 540 * m, cw + 600 * m - 1));
  EXPECT_FALSE(G::itemSelectable(0, 1, false));
  EXPECT_FALSE(G::itemSelectable(24, 1, false));
  EXPECT_TRUE(G::itemSelectable(10, 1, false));
  EXPECT_EQ(G::timeOffsetPosition(0, 1, 30, 1, m, cw, false), 600) << "01:30 on a tablet";
}

TEST(GuideTimeline, EveryItemReportsTheHourItShowsInBothDirections) {
  for (bool rtl : {false, true}) {
    for (long days : {1L, 2L}) {
      SCOPED_TRACE(std::string(rtl ? "rtl " : "ltr ") + std::to_string(days));
      long hours = 0;
      // The sum of the widths passed so far, which is the left edge the current item must have.
      long x = 0;
      for (long item = 0; item < G::timelineItemCount(days); ++item) {
        const auto hour = G::hourForItem(item, days, rtl);
        const long width = G::widthForItem(item, days, 5, 150, rtl);
        if (hour) {
          ++hours;
          char label[8];
          std::snprintf(label, sizeof label, "%02li:00", hour->hour);
          EXPECT_EQ(G::labelForItem(item, days, rtl), label);
          EXPECT_EQ(G::itemForHour(*hour, days, rtl), item);
          EXPECT_EQ(width, 300);
          // The item lies where the time of its hour is.
          EXPECT_EQ(G::itemOffsetPositions(item, days, 5, 150, rtl).first, x);
          // An item's left edge is its hour's beginning left to right but its end right to left,
          // so there the time asked for is 60 minutes past.
          EXPECT_EQ(G::timeOffsetPosition(hour->day, hour->hour, rtl ? 60 : 0, days, 5, 150, rtl), x);
          // Item 24 left to right may refuse selection though it shows 23:00; each other hour must
          // accept it.
          EXPECT_TRUE(G::itemSelectable(item, days, rtl) || (!rtl && item == 24));
        } else {
          EXPECT_FALSE(G::itemSelectable(item, days, rtl));
        }
        x += width;
      }
      EXPECT_EQ(hours, 24 * days) << "a day is 24 cells";
    }
  }
}

TEST(GuideTimeline, NowStandsWhereTheGridPutsIt) {
  // 13:47 is 827 minutes, so left to right the grid has it at 4135 and the timeline at 4285, past
  // the blank; right to left the two agree.
  const Date now = F.dateByAddingTimeInterval((13 * 60 + 47) * 60);
  for (bool rtl : {false, true}) {
    const long grid = G::xForDate(now, F, E, 5, rtl);
    EXPECT_EQ(G::timeOffsetPosition(0, 13, 47, 1, 5, 150, rtl), rtl ? grid : grid + 150);
  }
}

TEST(VerticalGuidePages, ChannelsFallIntoPagesOfThreeThatWrapAround) {
  struct Case {
    long channels;
    std::optional<long> selected;
    std::vector<std::vector<long>> keys;
    long numberOfPages;
    long currentPage;
  };
  // The real pages have a copy of the last in front and of the first behind, which lets paging go
  // round. The current page is the selected index divided by three, plus one for the copy: index 4
  // of 7 channels is on 4 / 3 + 1 = 2. No selection gives page 1.
  const Case cases[] = {
      {7, std::nullopt, {{6}, {0, 1, 2}, {3, 4, 5}, {6}, {0, 1, 2}}, 5, 1},
      {7, 4, {{6}, {0, 1, 2}, {3, 4, 5}, {6}, {0, 1, 2}}, 5, 2},
      {0, std::nullopt, {{}, {}}, 2, 1},
      {1, std::nullopt, {{0}, {0}, {0}}, 3, 1},
      {3, 2, {{0, 1, 2}, {0, 1, 2}, {0, 1, 2}}, 3, 1},
      {6, 5, {{3, 4, 5}, {0, 1, 2}, {3, 4, 5}, {0, 1, 2}}, 4, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.channels);
    const auto pages = V::pagesForChannelCount(c.channels, c.selected);
    EXPECT_EQ(pages.keys, c.keys);
    EXPECT_EQ(pages.numberOfPages, c.numberOfPages);
    EXPECT_EQ(pages.currentPage, c.currentPage);
  }
  const auto none = V::pagesForChannelCount(0, std::nullopt);
  EXPECT_FALSE(V::pageLoadable(none, 1)) << "an empty page asks for nothing";
  const auto seven = V::pagesForChannelCount(7, std::nullopt);
  EXPECT_FALSE(V::pageLoadable(seven, 5)) << "no page past the last key";
  EXPECT_FALSE(V::pageLoadable(seven, -1));
  EXPECT_TRUE(V::pageLoadable(seven, 4));
  // A copy leads to the page it repeats, 0 to the last real page 3 and 4 to the first; a real page
  // leads nowhere.
  EXPECT_EQ(V::wrapTarget(0, 5), 3);
  EXPECT_EQ(V::wrapTarget(4, 5), 1);
  EXPECT_EQ(V::wrapTarget(2, 5), std::nullopt);
}

// Where the on-air programme of a column ends, in rows.
long onAirEnd(const V::ColumnLayout& layout, long onAirRow) {
  // Rows are counted with the fillers in place, so programme 4 below one filler is row 5.
  long end = 0;
  for (long row = 0; row <= onAirRow; ++row)
    end += std::count(layout.bigRows.begin(), layout.bigRows.end(), row) ? 3 : 1;
  return end;
}

TEST(VerticalGuideAlignment, OnAirProgrammesEndOnOneLine) {
  struct Case {
    const char* name;
    std::vector<V::Column> columns;
    std::optional<long> selectedColumn;
    std::vector<long> fillers;
    std::vector<std::vector<long>> bigRows;
    std::optional<std::pair<long, long>> target;
  };
  // A column is its number of programmes and the index of the one on air. A column whose on-air
  // row is too high is made up with fillers, or partly by a big on-air row, which adds two: on air
  // at 1 against 5 is four short, met by two fillers and row 3 made big. When the first programme
  // is on air, four fillers do it alone.
  const Case cases[] = {
      {"on air at 5, 4 and 1", {{10, 5}, {10, 4}, {10, 1}}, std::nullopt, {0, 1, 2}, {{}, {}, {3}},
       std::make_pair(5L, 1L)},
      {"the selected channel's column is the target", {{10, 5}, {10, 4}, {10, 1}}, 2L, {0, 1, 2}, {{}, {}, {3}},
       std::make_pair(3L, 2L)},
      {"first programme on air, four rows short", {{5, 4}, {5, 0}}, std::nullopt, {0, 4}, {{}, {}},
       std::make_pair(4L, 1L)},
      {"nothing on air anywhere", {{10, std::nullopt}, {4, std::nullopt}, {10, std::nullopt}}, std::nullopt,
       {0, 0, 0}, {{}, {1, 2}, {}}, std::nullopt},
      {"a column without on air counts as on air at 0", {{10, 3}, {10, std::nullopt}}, std::nullopt, {0, 3},
       {{}, {}}, std::nullopt},
      {"one row short with a long neighbour", {{20, 5}, {7, 4}}, std::nullopt, {0, 1}, {{}, {6, 7}},
       std::make_pair(5L, 1L)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto alignment = V::align(c.columns, 2, c.selectedColumn);
    ASSERT_EQ(alignment.columns.size(), c.columns.size());
    for (std::size_t i = 0; i < c.columns.size(); ++i) {
      EXPECT_EQ(alignment.columns[i].fillers, c.fillers[i]) << "column " << i;
      EXPECT_EQ(alignment.columns[i].bigRows, c.bigRows[i]) << "column " << i;
    }
    // The target is a row, fillers included, and a column. With none selected these cases take
    // column 1, and there is no target when that column has nothing on air.
    EXPECT_EQ(alignment.target, c.target);
  }
  // The worked case: every on-air programme ends at 6 rows, and none of
  // them is stretched by the bottom step.
  const auto worked = V::align({{10, 5}, {10, 4}, {10, 1}}, 2, std::nullopt);
  EXPECT_EQ(onAirEnd(worked.columns[0], 5), 6);
  EXPECT_EQ(onAirEnd(worked.columns[1], 5), 6);
  // Two fillers and the programme before it take a row each, and the on-air row 3 is three high: 3
  // + 3 = 6.
  EXPECT_EQ(onAirEnd(worked.columns[2], 3), 6);
  const auto shortOne = V::align({{20, 5}, {7, 4}}, 2, std::nullopt);
  // The big rows 6 and 7 come after the on-air row 5, so the count up to it is six single rows.
  EXPECT_EQ(onAirEnd(shortOne.columns[1], 5), 6) << "the on-air programme stays one row tall";
}

}  // namespace guide_geometry_test
}  // namespace lumidor
