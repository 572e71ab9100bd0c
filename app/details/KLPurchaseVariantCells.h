#pragma once
// The two row kinds of the purchase dialog's variants table. Each works as
// a variant row (configure), as the header row with the column titles
// (configureAsHeader: the dialog shows a cell's content view as the section
// header) or as an empty row (clear).
#include <memory>
#include <string>

#include "platform/ui/TableViewCell.h"
#include "model/KLPurchasableItemProtocol.h"

namespace platform::ui {
class ImageView;
class Label;
class LayoutConstraint;
}  // namespace platform::ui

namespace lumidor {

// "hd" -> "Hd", "SD" -> "Sd", "ultra hd" -> "Ultra Hd": the first character
// of each word upper case, every other lower case.
std::string capitalizedQuality(const std::string& quality);

// A period and a price: subscriptions and packages.
class KLPurchaseSingleVariantTableViewCell : public platform::ui::TableViewCell {
 public:
  static constexpr const char* kIdentifier = "KLPurchaseSingleVariantTableViewCell";
  KLPurchaseSingleVariantTableViewCell();

  void awakeFromNib();
  void configure(const KLPurchasableItemProtocol& variant);
  void configureAsHeader();
  void clear();

  const std::shared_ptr<platform::ui::Label>& periodLabel() const { return periodLabel_; }
  const std::shared_ptr<platform::ui::Label>& priceLabel() const { return priceLabel_; }
  const std::shared_ptr<platform::ui::ImageView>& priceSymbolImage() const { return priceSymbolImage_; }

  void layoutSubviews() override;

 private:
  std::shared_ptr<platform::ui::Label> periodLabel_, priceLabel_;
  std::shared_ptr<platform::ui::ImageView> priceSymbolImage_;
};

// A period, the first audio language, the picture quality and a price:
// products that are neither subscriptions nor packages.
class KLPurchaseMultiVariantTableViewCell : public platform::ui::TableViewCell {
 public:
  static constexpr const char* kIdentifier = "KLPurchaseMultiVariantTableViewCell";
  KLPurchaseMultiVariantTableViewCell();

  void awakeFromNib();
  void configure(const KLPurchasableItemProtocol& variant);
  void configureAsHeader();
  void clear();

  const std::shared_ptr<platform::ui::Label>& periodLabel() const { return periodLabel_; }
  const std::shared_ptr<platform::ui::Label>& priceLabel() const { return priceLabel_; }
  const std::shared_ptr<platform::ui::Label>& audiosLabel() const { return audiosLabel_; }
  const std::shared_ptr<platform::ui::Label>& qualityLabel() const { return qualityLabel_; }
  const std::shared_ptr<platform::ui::ImageView>& qualityImageView() const { return qualityImageView_; }
  const std::shared_ptr<platform::ui::ImageView>& priceSymbolImage() const { return priceSymbolImage_; }
  const std::shared_ptr<platform::ui::LayoutConstraint>& constraint_quality_image_width() const {
    return constraint_quality_image_width_;
  }

  void layoutSubviews() override;

 private:
  std::shared_ptr<platform::ui::Label> periodLabel_, priceLabel_, audiosLabel_, qualityLabel_;
  std::shared_ptr<platform::ui::ImageView> qualityImageView_, priceSymbolImage_;
  std::shared_ptr<platform::ui::LayoutConstraint> constraint_quality_image_width_;
};

}  // namespace lumidor
