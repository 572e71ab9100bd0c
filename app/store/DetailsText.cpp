/*
 * Turns text keys, numbers and media variants into plain or styled text and summaries. Text by key
 * comes from two separate sources: the localization manager, or the string tables in the app's
 * bundle. Styling is split in two: labelledBlock sets only fonts, and joinedBlocks colours the
 * finished whole, so a block used without joining has no colour from here. The functions keep no
 * state of their own.
 */
#include "store/DetailsText.h"

#include <algorithm>

#include "core/KLLocalizationManager.h"
#include "core/KLThemeManager.h"
#include "platform/base/Any.h"
#include "platform/base/Format.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/BundleLocalizations.h"
#include "platform/foundation/StringsFile.h"

namespace lumidor::details {

namespace ui = platform::ui;
namespace fn = platform::foundation;

std::string localized(const std::string& key) {
  if (key.empty()) return "";
  return KLLocalizationManager::sharedInstance().getLocalisationForKey(key, std::nullopt);
}

std::string appOwnText(const std::string& key) {
  const auto& bundle = fn::Bundle::main();
  // Tries the localizations in preference order: a missing file, an unreadable table or a key
  // without a string value moves on to the next, and the first string found wins.
  for (const auto& localization : fn::preferredLocalizations(bundle)) {
    const auto path = bundle.pathForResource("Localizable", "strings", "", localization);
    if (!path) continue;
    const auto table = fn::StringsFile::read(*path);
    if (!table) continue;
    const auto* found = table->find(key);
    if (found && found->isString()) return found->stringValue();
  }
  return key;
}

std::string numberText(double value) { return platform::base::format("%@", platform::base::Any(value)); }

bool isSocialPosting(const ui::ActivityType& type) {
  return type == ui::ActivityTypePostToFacebook || type == ui::ActivityTypePostToTwitter;
}

ui::AttributedString labelledBlock(const std::string& label, const std::string& value, bool valueFirst) {
  auto& theme = KLThemeManager::sharedInstance();
  ui::TextAttributes labelAttributes;
  labelAttributes.font = theme.fontWithFontSize(2, 4);
  ui::TextAttributes valueAttributes;
  valueAttributes.font = theme.fontWithFontSize(1, 0);
  ui::AttributedString labelText(label, labelAttributes);
  ui::AttributedString valueText(value, valueAttributes);
  ui::AttributedString block;
  block.append(valueFirst ? valueText : labelText);
  block.append(valueFirst ? labelText : valueText);
  return block;
}

ui::AttributedString joinedBlocks(const std::vector<ui::AttributedString>& blocks) {
  ui::AttributedString result;
  for (const auto& block : blocks) {
    result.append(block);
    // The separator follows the last block too: blocks "A" and "B" give "A\n\nB\n\n", six
    // characters long.
    result.append(ui::AttributedString("\n\n"));
  }
  const auto color = KLThemeManager::sharedInstance().colorText();
  // Colouring after the joining lets one range cover blocks and separators alike; with no blocks
  // or no theme colour the text is left as it is.
  if (result.length() > 0 && color) result.addAttribute(ui::AttributeName::foregroundColor, *color, {0, result.length()});
  return result;
}

VariantCharacteristics characteristicsOf(const std::vector<KLContentMediaPtr>& variants) {
  VariantCharacteristics found;
  // A linear search rather than a set keeps the order first met: HD, SD, HD gives HD, SD.
  auto addDistinct = [](std::vector<std::string>& into, const std::string& value) {
    if (std::find(into.begin(), into.end(), value) == into.end()) into.push_back(value);
  };
  for (const auto& variant : variants) {
    if (!variant) continue;
    found.is3D = found.is3D || variant->is3D();
    if (auto quality = variant->quality()) addDistinct(found.qualities, *quality);
    // The lists are held while read: a pointer into a temporary dangles.
    const auto subtitleList = variant->subtitles();
    // A value that holds no array gives null here and adds nothing.
    if (const auto* list = subtitleList.getArray()) {
      for (const auto& item : *list) addDistinct(found.subtitles, item.stringValue());
    }
    const auto audioList = variant->audios();
    if (const auto* list = audioList.getArray()) {
      for (const auto& item : *list) addDistinct(found.audios, item.stringValue());
    }
  }
  return found;
}

}  // namespace lumidor::details
