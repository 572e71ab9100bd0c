#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pipeline/Parsable.h"

namespace lumidor {

class PromotionViewModel;

// An operator's promotion: a banner with a title, a text, pictures in
// several shapes and either a web page or a content item behind it. Read
// from the promotions answer; a missing key leaves its field empty (id 0).
class Promotion : public ParsableRecord<Promotion> {
 public:
  std::int64_t id = 0;
  std::optional<std::string> title;
  std::optional<std::string> text;  // may hold "<tbreak>" markers
  std::optional<std::int64_t> position;
  std::optional<std::string> picture;
  std::optional<std::string> hiResPicture;
  std::optional<std::string> bannerWide;
  std::optional<std::string> bannerNarrow;
  std::optional<std::string> webPage;
  std::optional<bool> activated;
  std::optional<bool> deactivated;

  void parse(const JSON& json) override;
  static std::shared_ptr<Promotion> initWithJSON(const JSON& json);
  static std::optional<std::vector<std::shared_ptr<Promotion>>> mapResponse(const platform::net::Data& data);

  std::shared_ptr<PromotionViewModel> viewModel() const;
};

// What the screens show of a promotion.
class PromotionViewModel {
 public:
  const std::shared_ptr<const Promotion>& promotion() const { return promotion_; }
  // The high-resolution picture when there is one, else the picture.
  std::optional<std::string> picture() const;
  // The title, or "".
  std::string title() const;
  // The text without its "<tbreak>" and "</tbreak>" markers; "" without a
  // text (and "Promotion has not text." on the console).
  std::string text() const;

 private:
  friend class Promotion;
  explicit PromotionViewModel(std::shared_ptr<const Promotion> promotion) : promotion_(std::move(promotion)) {}
  std::shared_ptr<const Promotion> promotion_;
};

}  // namespace lumidor
