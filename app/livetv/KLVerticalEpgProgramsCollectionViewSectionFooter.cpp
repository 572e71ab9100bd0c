/*
 * Offers the step to the following day and shows that the step is under way. Either the button or
 * the spinner is visible, or neither when there is no date. A tap swaps the button for the spinner
 * and posts an event; nothing here swaps them back until setDate is called again.
 */
#include "livetv/KLVerticalEpgProgramsCollectionViewSectionFooter.h"

#include "core/KLEventManager.h"
#include "core/KLLocalizationManager.h"
#include "core/KLThemeManager.h"
#include "core/Util.h"
#include "platform/ui/Label.h"
#include "pavkit/Pavkit.h"
#include "platform/base/Format.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/TextICU.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Button.h"

namespace lumidor {

namespace ui = platform::ui;
using platform::base::Date;
using platform::foundation::Calendar;

KLVerticalEpgProgramsCollectionViewSectionFooter::KLVerticalEpgProgramsCollectionViewSectionFooter()
    : KLVerticalEpgProgramsCollectionViewSectionFooter(ui::Rect()) {}

KLVerticalEpgProgramsCollectionViewSectionFooter::KLVerticalEpgProgramsCollectionViewSectionFooter(ui::Rect frame)
    : CollectionReusableView(frame) {
  auto& theme = KLThemeManager::sharedInstance();
  actionButton = std::make_shared<ui::Button>(ui::ButtonType::custom, bounds());
  actionButton->titleLabel()->setFont(theme.fontWithFontSize(3, 0));
  actionButton->setTitleColor(theme.colorText(), ui::ControlStateNormal);
  actionButton->setAccessibilityLabel("guide next day");
  actionButton->addTarget(this, [this](ui::Control&, const ui::Event*) { actionButtonEvent(); },
                          ui::ControlEventTouchUpInside);
  addSubview(actionButton);
  loadingIndicator = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorViewStyle::whiteLarge);
  loadingIndicator->setFrame({0, 0, 50, 50});
  // Stopping the spinner also hides it, so setDate needs no separate call for that.
  loadingIndicator->setHidesWhenStopped(true);
  addSubview(loadingIndicator);
}

void KLVerticalEpgProgramsCollectionViewSectionFooter::layoutSubviews() {
  CollectionReusableView::layoutSubviews();
  // The button is resized first because the spinner takes its centre from it.
  actionButton->setFrame(bounds());
  loadingIndicator->setCenter(actionButton->center());
}

// The date passed in is the day on show, not the one named. If today is the 14th, the 14th gives
// the 15th with the word for tomorrow, while the 15th gives the 16th as a date alone. In
// right-to-left languages the date is put before the word.
std::string KLVerticalEpgProgramsCollectionViewSectionFooter::titleForDayAfter(Date date) {
  const Calendar calendar = Calendar::current();
  const Date next = calendar.dateByAddingDays(1, date);
  const std::string localized = Util::sharedUtil().localizedDate(next);
  if (!calendar.isDateInTomorrow(next)) return localized;
  const std::string tomorrow = platform::foundation::capitalized(
      KLLocalizationManager::sharedInstance().getLocalisationForKey("RAZIV_CHANNEL_LIST_PROGRAM_TOMORROW", std::nullopt));
  if (pavkit::Pavkit::isRTL()) return platform::base::format("%@ %@ %@", localized, "·", tomorrow);
  return platform::base::format("%@ %@ %@", tomorrow, "·", localized);
}

// The spinner stops whatever the date, as a footer used again may still be spinning from an
// earlier tap. The button must be unhidden explicitly, since both a tap and an empty date hide it.
void KLVerticalEpgProgramsCollectionViewSectionFooter::setDate(std::optional<Date> date) {
  loadingIndicator->stopAnimating();
  if (!date) {
    actionButton->setHidden(true);
    return;
  }
  actionButton->setHidden(false);
  actionButton->setTitle(titleForDayAfter(*date), ui::ControlStateNormal);
}

// The view changes before the event goes out, so a listener that answers at once with setDate has
// the last word. Hiding the button also prevents a second tap while the day loads.
void KLVerticalEpgProgramsCollectionViewSectionFooter::actionButtonEvent() {
  loadingIndicator->startAnimating();
  actionButton->setHidden(true);
  KLEventManager::postEvent(KLEventEpgFooterViewNextDay);
}

}  // namespace lumidor
