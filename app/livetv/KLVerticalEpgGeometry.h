#pragma once
// The pure rules of the vertical guide: how channels fall into pages of
// three (with a copy of the last page before the first and of the first
// after the last, so paging wraps around), and how the programme columns of
// a page are padded so that the programmes on air end on one line.
#include <optional>
#include <vector>

namespace lumidor {

struct KLVerticalEpgGeometry {
  // ---- Pages ----
  // Channel positions per page key: key 0 the last page's, keys 1..n the
  // pages of three, key n + 1 the first page's (key 0's when there is no
  // channel). numberOfPages = keys.
  struct Pages {
    std::vector<std::vector<long>> keys;
    long numberOfPages = 0;
    // The page of the selected channel (or page 1).
    long currentPage = 1;
  };
  static Pages pagesForChannelCount(long channels, std::optional<long> selectedPosition);
  // Whether a page may be loaded: a page key that exists and holds channels.
  static bool pageLoadable(const Pages& pages, long page);
  // The page to jump to after settling on a wrap-around copy (nothing when
  // the page is a real one).
  static std::optional<long> wrapTarget(long page, long numberOfPages);

  // ---- Alignment of the programme columns ----
  struct Column {
    long count = 0;                // programmes in the column
    std::optional<long> onAir;     // index of the first programme on air
  };
  struct ColumnLayout {
    long fillers = 0;              // empty cells put in front
    std::vector<long> bigRows;     // rows (after the fillers) drawn three rows tall
  };
  struct Alignment {
    std::vector<ColumnLayout> columns;
    // The row (with fillers) and column to centre on.
    std::optional<std::pair<long, long>> target;
  };
  // bigRowsExtra: rows a big cell adds (big height / row height - 1).
  // selectedColumn: the column whose on-air programme is the selected
  // channel's, which then is the target instead of the middle column's.
  static Alignment align(const std::vector<Column>& columns, long bigRowsExtra, std::optional<long> selectedColumn);
};

}  // namespace lumidor
