#pragma once
// Texts shared by the content details view models and screens.
#include <string>
#include <vector>

#include "platform/ui/ActivityViewController.h"
#include "platform/ui/AttributedString.h"
#include "model/KLContentMediaProtocol.h"

namespace lumidor::details {

// The key's text in the current language ("" for an empty key).
std::string localized(const std::string& key);
// The key's text from the app's own string table of the preferred
// language (not the downloaded texts); the key itself when it has none.
std::string appOwnText(const std::string& key);
// A number as the platform's number object writes itself (5, 4.5, 7.451).
std::string numberText(double value);
// Posting to Facebook or to the short-message network: those get no subject.
bool isSocialPosting(const platform::ui::ActivityType& type);
// A label in the theme font of size class 2 and weight 4, then the value in
// size class 1 and weight 0; value first when `valueFirst`.
platform::ui::AttributedString labelledBlock(const std::string& label, const std::string& value, bool valueFirst);
// Each block followed by "\n\n" (no attributes), the whole in colorText;
// an empty text for no blocks.
platform::ui::AttributedString joinedBlocks(const std::vector<platform::ui::AttributedString>& blocks);

// What a list of media variants offers: 3D when one is, and the distinct
// qualities, subtitle and audio languages in the order first met.
struct VariantCharacteristics {
  bool is3D = false;
  std::vector<std::string> qualities, subtitles, audios;
};
VariantCharacteristics characteristicsOf(const std::vector<KLContentMediaPtr>& variants);

}  // namespace lumidor::details
