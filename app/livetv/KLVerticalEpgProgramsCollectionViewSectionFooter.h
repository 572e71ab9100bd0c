#pragma once
#include <memory>
#include <optional>

#include "platform/base/Date.h"
#include "platform/ui/CollectionReusableView.h"

namespace platform::ui {
class ActivityIndicatorView;
class Button;
}  // namespace platform::ui

namespace lumidor {

// The strip under the vertical guide's longest column: a button for the
// next day ("Tomorrow · 15 December 2026" when that is tomorrow), which
// turns into a spinner and posts event 6 when tapped.
class KLVerticalEpgProgramsCollectionViewSectionFooter : public platform::ui::CollectionReusableView {
 public:
  KLVerticalEpgProgramsCollectionViewSectionFooter();
  explicit KLVerticalEpgProgramsCollectionViewSectionFooter(platform::ui::Rect frame);

  std::shared_ptr<platform::ui::Button> actionButton;
  std::shared_ptr<platform::ui::ActivityIndicatorView> loadingIndicator;

  void layoutSubviews() override;
  // The day the columns show, or nothing (no button).
  void setDate(std::optional<platform::base::Date> date);
  void actionButtonEvent();
  // The button's title for the day after `date`.
  static std::string titleForDayAfter(platform::base::Date date);
};

}  // namespace lumidor
