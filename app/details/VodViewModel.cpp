/*
 * Gives the share sheet a film's link and, for destinations other than social posting, a subject
 * line. Both texts are worked out from the content on each request, and nothing but the content is
 * kept.
 */
#include "details/VodViewModel.h"

#include "core/KLConfigurationManager.h"
#include "store/DetailsText.h"
#include "middleware/records/KOLContent.h"
#include "pavkit/Pavkit.h"
#include "platform/base/ObjectFormat.h"

namespace lumidor {

namespace ui = platform::ui;
using platform::base::Any;

// Refusing a null film here lets the other methods use content_ without a check. The constructor
// is private, so make_shared could not reach it.
std::shared_ptr<VodViewModel> VodViewModel::initWithContent(std::shared_ptr<KOLContent> content) {
  if (!content) return nullptr;
  return std::shared_ptr<VodViewModel>(new VodViewModel(std::move(content)));
}

std::string VodViewModel::shareTitle() const {
  const auto title = content_->title();
  if (!title) return "";
  return platform::base::formatObjectsOnly(details::localized("RAZIV_SHARE_TITLE_VOD"),
                                           {*title, pavkit::Pavkit::appName().value_or("")});
}

std::string VodViewModel::shareUrl() const {
  const std::string address = KLConfigurationManager::sharedInstance().MIDDLEWARE_ADDRESS();
  const auto contentInfoId = content_->contentInfoId();
  // For the id "42" the result ends in "/movies/42"; without an address or id there is no partial
  // link.
  if (address.empty() || !contentInfoId || contentInfoId->empty()) return "";
  return address + "/content/content-info/movies/" + *contentInfoId;
}

// A string, the same type that activityViewController returns later.
Any VodViewModel::activityViewControllerPlaceholderItem(ui::ActivityViewController&) { return Any(std::string()); }

Any VodViewModel::activityViewController(ui::ActivityViewController& controller,
                                         const ui::ActivityType& itemForActivityType) {
  // The subject is set on the controller as a side effect; the returned item is the link for every
  // destination.
  if (!details::isSocialPosting(itemForActivityType)) controller.setValue(Any(shareTitle()), "subject");
  return Any(shareUrl());
}

}  // namespace lumidor
