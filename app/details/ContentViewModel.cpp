/*
 * Turns one film into the texts and picture name of the details screen, asking the content again
 * at every call and storing nothing but the content itself. Title, image and long description each
 * test the parental lock first, so a lock that changes shows at the next call. The long
 * description is assembled from three block methods, which only format the value they are handed.
 */
#include "details/ContentViewModel.h"

#include "core/KLThemeManager.h"
#include "store/DetailsText.h"
#include "pavkit/Pavkit.h"

namespace lumidor {

namespace ui = platform::ui;

namespace {

// Label, ": ", value; value, " :", label right to left. The separator has no font.
ui::AttributedString contentNamedBlock(const std::string& key, const std::string& value) {
  auto& theme = KLThemeManager::sharedInstance();
  ui::TextAttributes labelAttributes;
  labelAttributes.font = theme.fontWithFontSize(2, 4);
  ui::TextAttributes valueAttributes;
  valueAttributes.font = theme.fontWithFontSize(1, 0);
  const ui::AttributedString label(details::localized(key), labelAttributes);
  const ui::AttributedString text(value, valueAttributes);
  ui::AttributedString block;
  // With label "Cast" and value "Ann" this gives "Ann :Cast" right to left and "Cast: Ann"
  // otherwise.
  if (pavkit::Pavkit::isRTL()) {
    block.append(text);
    block.append(ui::AttributedString(" :"));
    block.append(label);
  } else {
    block.append(label);
    block.append(ui::AttributedString(": "));
    block.append(text);
  }
  return block;
}

}  // namespace

std::shared_ptr<ContentViewModel> ContentViewModel::initWithContent(std::shared_ptr<KLContentProtocol> content) {
  // The other methods use content_ without testing it and rely on this check; callers must expect
  // nullptr back.
  if (!content) return nullptr;
  return std::shared_ptr<ContentViewModel>(new ContentViewModel(std::move(content)));
}

std::string ContentViewModel::title() const {
  if (content_->isParentallyLocked()) return details::localized("RAZIV_PARENTAL_LOCK_VOD_TITLE");
  return content_->title().value_or("");
}

bool ContentViewModel::isParentalyLocked() const { return content_->isParentallyLocked(); }

std::string ContentViewModel::image() const {
  if (content_->isParentallyLocked()) return "defaultImageParentalLockVod";
  return content_->poster().value_or("");
}

ui::AttributedString ContentViewModel::descriptionBlock(const std::string& value) const {
  // The line break belongs to the label, so the description starts on its own line, unlike
  // director and cast, which follow their label directly.
  return details::labelledBlock(details::localized("RAZIV_CONTENT_OPTION_DESCRIPTION") + "\n", value, false);
}

ui::AttributedString ContentViewModel::directorBlock(const std::string& value) const {
  // Pass the key here, not the translated text: contentNamedBlock does the lookup itself.
  return contentNamedBlock("RAZIV_CONTENT_OPTION_DIRECTOR", value);
}

ui::AttributedString ContentViewModel::castBlock(const std::string& value) const {
  return contentNamedBlock("RAZIV_CONTENT_OPTION_CASTING", value);
}

ui::AttributedString ContentViewModel::detailedDescription() const {
  // The lock has to be tested here, because the block methods do not look at it.
  if (content_->isParentallyLocked()) return {};
  return details::joinedBlocks({descriptionBlock(content_->contentDescription().value_or("/")),
                                directorBlock(content_->director().value_or("/")),
                                castBlock(content_->actors().value_or("/"))});
}

}  // namespace lumidor
