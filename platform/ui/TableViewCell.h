#pragma once
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/View.h"
#include "platform/ui/ContentVersion.h"

namespace platform::ui {

class Label;
class ImageView;

enum class TableViewCellStyle : long { defaultStyle = 0, value1 = 1, value2 = 2, subtitle = 3 };
enum class TableViewCellSelectionStyle : long { none = 0, blue = 1, gray = 2, defaultStyle = 3 };
enum class TableViewCellAccessoryType : long {
  none = 0,
  disclosureIndicator = 1,
  detailDisclosureButton = 2,
  checkmark = 3,
  detailButton = 4,
};
// `remove` is the platform's Delete style.
enum class TableViewCellEditingStyle : long { none = 0, remove = 1, insert = 2 };

// A row of a table. Its texts and image live in the content view; the
// labels and the image view are made on first use, as the platform makes
// them (the default style has no detail label). The accessory takes the
// right end of the row; the content view is the rest.
class TableViewCell : public View {
 public:
  TableViewCell();
  explicit TableViewCell(Rect frame);
  TableViewCell(TableViewCellStyle style, std::optional<std::string> reuseIdentifier);
  ~TableViewCell() override;

  TableViewCellStyle style() const { return style_; }
  const std::optional<std::string>& reuseIdentifier() const { return reuseIdentifier_; }
  // Set by whoever makes the cell for a reuse identifier (the table's registrations).
  void setReuseIdentifier(std::optional<std::string> identifier) { reuseIdentifier_ = std::move(identifier); }

  const std::shared_ptr<View>& contentView() const { return contentView_; }
  std::shared_ptr<Label> textLabel();
  // nullptr in the default style.
  std::shared_ptr<Label> detailTextLabel();
  std::shared_ptr<ImageView> imageView();

  const std::shared_ptr<View>& backgroundView() const { return backgroundView_; }
  void setBackgroundView(std::shared_ptr<View> view);
  // Shown behind the content while the cell is selected or highlighted.
  const std::shared_ptr<View>& selectedBackgroundView() const { return selectedBackgroundView_; }
  void setSelectedBackgroundView(std::shared_ptr<View> view);
  TableViewCellSelectionStyle selectionStyle() const { return selectionStyle_; }
  void setSelectionStyle(TableViewCellSelectionStyle style);

  TableViewCellAccessoryType accessoryType() const { return accessoryType_; }
  void setAccessoryType(TableViewCellAccessoryType type);
  const std::shared_ptr<View>& accessoryView() const { return accessoryView_; }
  void setAccessoryView(std::shared_ptr<View> view);
  TableViewCellAccessoryType editingAccessoryType() const { return editingAccessoryType_; }
  void setEditingAccessoryType(TableViewCellAccessoryType type);
  // The accessory's area in the cell's coordinates; empty without one.
  Rect accessoryRect() const;
  // True when the accessory is a detail button (a tap there is not a selection).
  bool hasDetailButton() const;

  EdgeInsets separatorInset() const { return separatorInset_; }
  void setSeparatorInset(EdgeInsets inset) {
    if (separatorInset_ == inset) return;
    separatorInset_ = inset;
    noteContentChanged(*this);
  }
  long indentationLevel() const { return indentationLevel_; }
  void setIndentationLevel(long level);
  double indentationWidth() const { return indentationWidth_; }
  void setIndentationWidth(double width);
  bool shouldIndentWhileEditing() const { return shouldIndentWhileEditing_; }
  void setShouldIndentWhileEditing(bool indent);

  // State. The animated forms are what subclasses override (repeat the
  // default argument in an override).
  bool isSelected() const { return selected_; }
  virtual void setSelected(bool selected, bool animated = false);
  bool isHighlighted() const { return highlighted_; }
  virtual void setHighlighted(bool highlighted, bool animated = false);
  bool isEditing() const { return editing_; }
  virtual void setEditing(bool editing, bool animated = false);

  // Called when the table hands the cell out again from its reuse queue.
  virtual void prepareForReuse() {}

  void layoutSubviews() override;

 protected:
  void outlineFields(std::vector<std::string>& fields) const override;

 private:
  void updateBackgrounds();
  double accessoryWidth() const;

  TableViewCellStyle style_ = TableViewCellStyle::defaultStyle;
  std::optional<std::string> reuseIdentifier_;
  std::shared_ptr<View> contentView_;
  std::shared_ptr<Label> textLabel_;
  std::shared_ptr<Label> detailTextLabel_;
  std::shared_ptr<ImageView> imageView_;
  std::shared_ptr<View> backgroundView_;
  std::shared_ptr<View> selectedBackgroundView_;
  TableViewCellSelectionStyle selectionStyle_ = TableViewCellSelectionStyle::defaultStyle;
  TableViewCellAccessoryType accessoryType_ = TableViewCellAccessoryType::none;
  std::shared_ptr<View> accessoryView_;
  TableViewCellAccessoryType editingAccessoryType_ = TableViewCellAccessoryType::none;
  EdgeInsets separatorInset_{0, 15, 0, 0};
  long indentationLevel_ = 0;
  double indentationWidth_ = 10;
  bool shouldIndentWhileEditing_ = true;
  bool selected_ = false;
  bool highlighted_ = false;
  bool editing_ = false;
};
using TableViewCellPtr = std::shared_ptr<TableViewCell>;

}  // namespace platform::ui
