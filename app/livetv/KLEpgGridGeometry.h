#pragma once
// The time scale of the horizontal guide, shared by the programme grid and
// the timeline, so that a programme's cell and the hour cells above it are
// cut from the same numbers.
//
// Every x is worked out from an absolute time: a cell's edges are the whole
// minutes from the start of the loaded range to the programme's (clipped)
// start and end, times the minute width m. Adding up truncated widths would
// let the cells drift against the timeline over a day.
//
// Left to right, x = 0 is the start of the loaded range (00:00 of its first
// day). Right to left the row runs from the end of the range at x = 0 to its
// start at the far right, the timeline with it.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/Date.h"

namespace lumidor {

struct KLEpgGridGeometry {
  using Date = platform::base::Date;

  // A programme's start and end.
  struct Span {
    Date start;
    Date end;
  };
  // One row: each programme's width and x origin, in list order.
  struct Row {
    std::vector<long> widths;
    std::vector<long> origins;
  };

  // Points per minute: floor(L / (4 on a tablet, else 2) / (50 on a
  // tablet, else 94)) for the longer side L of the screen.
  static long minuteWidth(double longerSide, bool tablet);
  // The same for the main screen and the device of now.
  static long minuteWidth();
  // The channel column's width: 150 on a tablet, else 100.
  static long channelColumnWidth(bool tablet);
  // Row height of the grid and the channel column: 100 on a tablet, else 50.
  static long rowHeight(bool tablet);
  // The timeline's height: 70 on a tablet, else 50.
  static long timelineHeight(bool tablet);
  // Where the now bubble stands in the timeline: 45 on a tablet, else 25.
  // The hour labels stand above it, so it never covers one.
  static long timeBubbleTop(bool tablet);

  // The cells of one row for the range [first, end) (end = the end of the
  // last loaded day). A programme starting before the range or ending after
  // it is clipped at that end (at both when it does both); one that
  // overlaps its predecessor starts where that one ends. Programmes are in
  // start order.
  static Row computeRow(const std::vector<Span>& programs, Date first, Date end, long m, bool rtl);
  // The width of a row without programmes: the whole range.
  static long wholeRangeWidth(Date first, Date end, long m);
  // The x of a moment in the range's content (before clipping).
  static long xForDate(Date date, Date first, Date end, long m, bool rtl);

  // ---- The timeline over n days ----
  // Left to right: item 0 is a blank as wide as the channel column, then
  // 00:00 to 23:00 of each day. Right to left: 23:00 down to 00:00 of the
  // last day first, and so on, then the blank at the trailing end (under
  // the channel column). Every hour item is 60 m wide, a day 24 items.

  // The day (0 = first) and hour an item shows; nothing for the blank.
  struct Hour {
    long day;
    long hour;
    bool operator==(const Hour&) const = default;
  };
  static long timelineItemCount(long days);
  static std::optional<Hour> hourForItem(long item, long days, bool rtl);
  static long itemForHour(Hour hour, long days, bool rtl);
  // The label of an item: "" for the blank, else "%02li:00".
  static std::string labelForItem(long item, long days, bool rtl);
  static long widthForItem(long item, long days, long m, long cw, bool rtl);
  // Whether a tap may select the item: never the blank; left to right not
  // the first day's 23:00 either (item 24), which the guide never selects.
  static bool itemSelectable(long item, long days, bool rtl);
  // The x of a time of day (day, hour, minute) in the timeline's content.
  static long timeOffsetPosition(long day, long hour, long minute, long days, long m, long cw, bool rtl);
  // The first and last x of an hour item.
  static std::pair<long, long> itemOffsetPositions(long item, long days, long m, long cw, bool rtl);
};

}  // namespace lumidor
