/*
 * Turns times into whole-point positions for the guide's rows and its hour line. All results come
 * from the minute width and whole minutes since the range start, with nothing stored between
 * calls. Right-to-left results are mirrored: rows against the full range width, hour items by
 * counting down from the last day.
 */
#include "livetv/KLEpgGridGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "pavkit/Pavkit.h"
#include "platform/ui/Screen.h"

namespace lumidor {

namespace {

// Whole minutes from `first` to `date`, rounded down.
long minutesFrom(platform::base::Date first, platform::base::Date date) {
  // The floor matters before the range start: 30 seconds early gives -1, where a plain cast would
  // give 0.
  return static_cast<long>(std::floor(date.timeIntervalSinceDate(first) / 60.0));
}

}  // namespace

long KLEpgGridGeometry::minuteWidth(double longerSide, bool tablet) {
  // A longer side of 844 on a phone gives 844 / 2 / 94 = 4.49, so 4 points a minute.
  return static_cast<long>(std::floor(longerSide / (tablet ? 4.0 : 2.0) / (tablet ? 50.0 : 94.0)));
}

long KLEpgGridGeometry::minuteWidth() {
  const auto size = platform::ui::Screen::mainScreen().bounds().size;
  return minuteWidth(std::max(size.width, size.height), pavkit::Pavkit::isPad());
}

long KLEpgGridGeometry::channelColumnWidth(bool tablet) { return tablet ? 150 : 100; }
long KLEpgGridGeometry::rowHeight(bool tablet) { return tablet ? 100 : 50; }
long KLEpgGridGeometry::timelineHeight(bool tablet) { return tablet ? 70 : 50; }

long KLEpgGridGeometry::timeBubbleTop(bool tablet) { return tablet ? 45 : 25; }

long KLEpgGridGeometry::wholeRangeWidth(Date first, Date end, long m) { return m * minutesFrom(first, end); }

long KLEpgGridGeometry::xForDate(Date date, Date first, Date end, long m, bool rtl) {
  const long x = m * minutesFrom(first, date);
  return rtl ? wholeRangeWidth(first, end, m) - x : x;
}

KLEpgGridGeometry::Row KLEpgGridGeometry::computeRow(const std::vector<Span>& programs, Date first, Date end, long m,
                                                     bool rtl) {
  Row row;
  row.widths.reserve(programs.size());
  row.origins.reserve(programs.size());
  const long total = wholeRangeWidth(first, end, m);
  long previousEnd = 0;
  for (const auto& program : programs) {
    // A programme wholly outside the range collapses to zero width but keeps its entry, so indexes
    // still match the input. The clamp requires first not to be after end.
    const Date start = std::clamp(program.start, first, end);
    const Date stop = std::clamp(program.end, start, end);
    // With m 4, programmes at minutes 0-30 and 20-60 give the second left 120 instead of 80, right
    // 240 and width 120.
    const long left = std::max(m * minutesFrom(first, start), previousEnd);
    const long right = std::max(m * minutesFrom(first, stop), left);
    row.widths.push_back(right - left);
    // Mirrored, the end time becomes the cell's left edge.
    row.origins.push_back(rtl ? total - right : left);
    previousEnd = right;
  }
  return row;
}

long KLEpgGridGeometry::timelineItemCount(long days) { return 24 * days + 1; }

std::optional<KLEpgGridGeometry::Hour> KLEpgGridGeometry::hourForItem(long item, long days, bool rtl) {
  if (item < 0 || item >= timelineItemCount(days)) return std::nullopt;
  if (rtl) {
    if (item == 24 * days) return std::nullopt;
    // Over 2 days item 0 is day 1 at 23:00, item 47 is day 0 at 00:00, and item 48 is the blank.
    return Hour{days - 1 - item / 24, 23 - item % 24};
  }
  if (item == 0) return std::nullopt;
  return Hour{(item - 1) / 24, (item - 1) % 24};
}

long KLEpgGridGeometry::itemForHour(Hour hour, long days, bool rtl) {
  if (rtl) return (days - 1 - hour.day) * 24 + (23 - hour.hour);
  return 1 + hour.day * 24 + hour.hour;
}

std::string KLEpgGridGeometry::labelForItem(long item, long days, bool rtl) {
  const auto hour = hourForItem(item, days, rtl);
  if (!hour) return "";
  char text[8];
  std::snprintf(text, sizeof text, "%02li:00", hour->hour);
  return text;
}

long KLEpgGridGeometry::widthForItem(long item, long days, long m, long cw, bool rtl) {
  return hourForItem(item, days, rtl) ? 60 * m : cw;
}

bool KLEpgGridGeometry::itemSelectable(long item, long days, bool rtl) {
  if (!hourForItem(item, days, rtl)) return false;
  return rtl || item != 24;
}

long KLEpgGridGeometry::timeOffsetPosition(long day, long hour, long minute, long days, long m, long cw, bool rtl) {
  const long minutes = day * 1440 + hour * 60 + minute;
  // No column width is added here, as the blank stands at the far end.
  if (rtl) return m * (days * 1440 - minutes);
  return cw + m * minutes;
}

std::pair<long, long> KLEpgGridGeometry::itemOffsetPositions(long item, long days, long m, long cw, bool rtl) {
  // Meant for hour items: with cw 100 and m 4, item 1 spans 100 to 339.
  const long start = rtl ? item * 60 * m : cw + (item - 1) * 60 * m;
  return {start, start + 60 * m - 1};
}

}  // namespace lumidor
