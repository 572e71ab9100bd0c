/*
 * Reads promotions from JSON and prepares their values for display. mapResponse builds one record
 * per JSON element through initWithJSON and parse, and viewModel wraps a snapshot of a record
 * whose getters choose fallbacks and strip markers.
 */
#include "pipeline/Promotion.h"

#include "core/Console.h"

namespace lumidor {

namespace {

// Treats a missing key and an explicit null alike.
std::optional<std::string> optionalString(const JSON& value) {
  if (!value.exists() || value.isNull()) return std::nullopt;
  return value.string();
}

// Searches again from the point of the erasure, as the following text has moved there:
// "a<tbreak>b" is cut at 1 and the search resumes at "b". The marker must not be empty, or the
// loop would never end.
void removeAll(std::string& text, const std::string& marker) {
  for (auto at = text.find(marker); at != std::string::npos; at = text.find(marker, at)) text.erase(at, marker.size());
}

}  // namespace

// Assigns each field, so parsing into a used record leaves no old value behind.
void Promotion::parse(const JSON& j) {
  id = j["id"].exists() ? j["id"].intValue() : 0;
  title = optionalString(j["title"]);
  text = optionalString(j["text"]);
  position = j["position"].exists() && !j["position"].isNull() ? j["position"].int64() : std::nullopt;
  picture = optionalString(j["picture"]);
  hiResPicture = optionalString(j["hiResPicture"]);
  bannerWide = optionalString(j["bannerWide"]);
  bannerNarrow = optionalString(j["bannerNarrow"]);
  webPage = optionalString(j["webPage"]);
  activated = j["activated"].exists() && !j["activated"].isNull() ? j["activated"].boolean() : std::nullopt;
  deactivated = j["deactivated"].exists() && !j["deactivated"].isNull() ? j["deactivated"].boolean() : std::nullopt;
}

std::shared_ptr<Promotion> Promotion::initWithJSON(const JSON& json) {
  auto promotion = std::make_shared<Promotion>();
  promotion->parse(json);
  return promotion;
}

std::optional<std::vector<std::shared_ptr<Promotion>>> Promotion::mapResponse(const platform::net::Data& data) {
  return Parsable::mapResponse<std::shared_ptr<Promotion>>(data, [](const JSON& json) { return initWithJSON(json); });
}

// The view model's constructor is private and open to Promotion as a friend, which make_shared
// could not use; hence the plain new.
std::shared_ptr<PromotionViewModel> Promotion::viewModel() const {
  // A view model holds its own copy of the record's values.
  return std::shared_ptr<PromotionViewModel>(new PromotionViewModel(std::make_shared<const Promotion>(*this)));
}

std::optional<std::string> PromotionViewModel::picture() const {
  // Tests presence, not content: an empty high-resolution string still wins over the picture.
  if (promotion_->hiResPicture) return promotion_->hiResPicture;
  return promotion_->picture;
}

std::string PromotionViewModel::title() const { return promotion_->title.value_or(""); }

std::string PromotionViewModel::text() const {
  if (!promotion_->text) {
    consolePrint("Promotion has not text.");
    return "";
  }
  // Works on a copy, so the record keeps its markers. Nothing replaces them: "one<tbreak>two"
  // becomes "onetwo".
  std::string text = *promotion_->text;
  removeAll(text, "</tbreak>");
  removeAll(text, "<tbreak>");
  return text;
}

}  // namespace lumidor
