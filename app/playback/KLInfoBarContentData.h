#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "platform/base/Date.h"

namespace lumidor {

// The direction a change of the info bars' texts slides in.
enum KLInfoBarScrollDirection : std::uint64_t {
  KLInfoBarScrollDirectionNone = 0,
  KLInfoBarScrollDirectionPrevious = 1,
  KLInfoBarScrollDirectionNext = 2,
  KLInfoBarScrollDirectionUp = 3,
  KLInfoBarScrollDirectionDown = 4,
};

// What the bottom info bar shows: a programme (title, subtitle, start, end,
// duration) or a film (title, duration, HD).
struct KLInfoBarContentData {
  std::string title;
  std::string subtitle;
  std::optional<platform::base::Date> startDate;
  std::optional<platform::base::Date> endDate;
  std::int64_t duration = 0;
  bool isHD = false;
};

}  // namespace lumidor
