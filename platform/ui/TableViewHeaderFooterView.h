#pragma once
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/View.h"

namespace platform::ui {

class Label;

// A section header or footer that a table can reuse by identifier. The
// text label lives in the content view and is made on first use.
class TableViewHeaderFooterView : public View {
 public:
  TableViewHeaderFooterView();
  explicit TableViewHeaderFooterView(std::optional<std::string> reuseIdentifier);
  ~TableViewHeaderFooterView() override;

  const std::optional<std::string>& reuseIdentifier() const { return reuseIdentifier_; }
  void setReuseIdentifier(std::optional<std::string> identifier) { reuseIdentifier_ = std::move(identifier); }

  const std::shared_ptr<View>& contentView() const { return contentView_; }
  std::shared_ptr<Label> textLabel();
  const std::shared_ptr<View>& backgroundView() const { return backgroundView_; }
  void setBackgroundView(std::shared_ptr<View> view);

  virtual void prepareForReuse() {}
  void layoutSubviews() override;

 protected:
  void outlineFields(std::vector<std::string>& fields) const override;

 private:
  std::optional<std::string> reuseIdentifier_;
  std::shared_ptr<View> contentView_;
  std::shared_ptr<Label> textLabel_;
  std::shared_ptr<View> backgroundView_;
};
using TableViewHeaderFooterViewPtr = std::shared_ptr<TableViewHeaderFooterView>;

}  // namespace platform::ui
