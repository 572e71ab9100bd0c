#pragma once
#include <memory>
#include <optional>

#include "platform/base/Date.h"
#include "platform/ui/View.h"

namespace platform::ui {
class Label;
}

namespace lumidor {

// The "now" marker of the horizontal guide: a small rounded label with a
// point below it, standing on the timeline at the current time.
class KLTimeBubble : public platform::ui::View {
 public:
  explicit KLTimeBubble(platform::ui::Rect frame);

  std::optional<platform::base::Date> lastRefreshDate;
  std::shared_ptr<platform::ui::Label> timeLabel;

  void drawRect(platform::ui::Rect rect) override;
  // Does nothing: the bubble always reads "now".
  void setTime(platform::base::Date) {}
};

}  // namespace lumidor
