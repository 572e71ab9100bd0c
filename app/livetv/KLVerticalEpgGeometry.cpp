/*
 * Turns channel counts into page keys and pads programme columns, using plain numbers and no
 * state. pagesForChannelCount builds the keys whose copies wrapTarget later leads away from. align
 * works in row units: it first finds the longest column and the deepest on-air row, then fits each
 * column to them.
 */
#include "livetv/KLVerticalEpgGeometry.h"

#include <algorithm>
#include <cmath>

namespace lumidor {

KLVerticalEpgGeometry::Pages KLVerticalEpgGeometry::pagesForChannelCount(long channels,
                                                                         std::optional<long> selectedPosition) {
  Pages pages;
  // Seven channels make 3 pages, the last holding only position 6; no channel makes none.
  const long real = static_cast<long>(std::ceil(static_cast<float>(channels) / 3.0f));
  pages.keys.emplace_back();
  long current = 0;
  for (long k = 0; k < real; ++k) {
    std::vector<long> page;
    for (long i = 3 * k; i < std::min(channels, 3 * k + 3); ++i) {
      page.push_back(i);
      if (selectedPosition && *selectedPosition == i) current = k;
    }
    pages.keys.push_back(std::move(page));
  }
  const long n = static_cast<long>(pages.keys.size());
  pages.keys[0] = pages.keys[static_cast<std::size_t>(n - 1)];
  // keys[0] is already set here, so without channels the second key is an empty copy of it and two
  // keys result.
  pages.keys.push_back(pages.keys[n > 1 ? 1 : 0]);
  pages.numberOfPages = real + 2;
  pages.currentPage = current + 1;
  return pages;
}

bool KLVerticalEpgGeometry::pageLoadable(const Pages& pages, long page) {
  return page >= 0 && page < static_cast<long>(pages.keys.size()) &&
         !pages.keys[static_cast<std::size_t>(page)].empty();
}

std::optional<long> KLVerticalEpgGeometry::wrapTarget(long page, long numberOfPages) {
  // Below three keys there is no real page to go to. With 5 keys, 0 leads to 3 and 4 leads to 1.
  if (numberOfPages < 3) return std::nullopt;
  if (page <= 0) return numberOfPages - 2;
  if (page >= numberOfPages - 1) return 1;
  return std::nullopt;
}

KLVerticalEpgGeometry::Alignment KLVerticalEpgGeometry::align(const std::vector<Column>& columns, long R,
                                                              std::optional<long> selectedColumn) {
  Alignment result;
  long A = 0, B = 0;
  for (const auto& column : columns) {
    A = std::max(A, column.count);
    if (column.onAir) B = std::max(B, *column.onAir);
  }
  std::vector<long> onAirRows;  // each column's on-air row after its fillers
  for (const auto& column : columns) {
    ColumnLayout layout;
    long n = column.count;
    // A column with nothing on air is aligned as if its first programme were.
    long d = column.onAir.value_or(0);
    const long e = B - d;
    if (e == 1) {
      // One row short: one filler moves everything, the on-air programme
      // included, one row down.
      layout.fillers = 1;
      n += 1;
      d += 1;
    } else if (e >= R && R > 0) {
      const long h = e / R;
      long l = e % R;
      long k;
      if (d >= h) {
        k = h;
      } else {
        // Too few programmes up to the on-air one to grow, so fillers cover the rest. With R 2, B
        // 5 and d 1: e is 4, h 2, k 1, l 2, and row 3 is big, ending at row 6 like a plain row 5.
        k = d;
        l = R * (h - d) + e % R;
      }
      const long m = d + l;
      for (long row = m - k + 1; row <= m; ++row) layout.bigRows.push_back(row);
      layout.fillers = l;
      n += l;
      d = m;
    }
    const long x = n - d;
    const long G = A - B;
    if (G > x && R > 0) {
      const long f = G - x;
      if (f >= R) {
        // x counts the on-air row too, so at most x - 1 later rows grow and none lies past the
        // column's end.
        const long q = std::min(x, f / R);
        for (long row = d + 1; row <= d + q - 1; ++row) layout.bigRows.push_back(row);
      }
    }
    onAirRows.push_back(d);
    result.columns.push_back(std::move(layout));
  }
  // The second column is the default target; a valid selected column with a programme on air
  // replaces it.
  if (columns.size() > 1 && columns[1].onAir) result.target = std::make_pair(onAirRows[1], 1L);
  if (selectedColumn && *selectedColumn >= 0 && *selectedColumn < static_cast<long>(columns.size()) &&
      columns[static_cast<std::size_t>(*selectedColumn)].onAir)
    result.target = std::make_pair(onAirRows[static_cast<std::size_t>(*selectedColumn)], *selectedColumn);
  return result;
}

}  // namespace lumidor
