/*
 * Builds a table row and arranges its parts. The setters store state and, where geometry depends
 * on it, request layout; layoutSubviews then works out every frame afresh from that state, so
 * setters can come in any order. Texts and image sit inside the content view, while a custom
 * accessory sits on the cell itself. Selection and highlight share one rule that lights the texts
 * and image and decides whether the selected background shows.
 */
#include "platform/ui/TableViewCell.h"

#include <algorithm>

#include "platform/ui/CellBackgrounds.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace platform::ui {

namespace {

// The platform's side margin of a row's content.
constexpr double margin = 15;
// Room the editing controls take at the leading edge.
constexpr double editingIndent = 38;

double widthOfAccessory(TableViewCellAccessoryType type) {
  switch (type) {
    case TableViewCellAccessoryType::none: return 0;
    case TableViewCellAccessoryType::disclosureIndicator: return 33;
    case TableViewCellAccessoryType::checkmark: return 39;
    case TableViewCellAccessoryType::detailButton: return 47;
    case TableViewCellAccessoryType::detailDisclosureButton: return 67;
  }
  // Reached only by a value outside the enumerators, which a cast from long can produce.
  return 0;
}

// Labels for the outline. The empty name for none is not printed, because outlineFields skips that
// type.
const char* accessoryName(TableViewCellAccessoryType type) {
  switch (type) {
    case TableViewCellAccessoryType::none: return "";
    case TableViewCellAccessoryType::disclosureIndicator: return "disclosure";
    case TableViewCellAccessoryType::checkmark: return "checkmark";
    case TableViewCellAccessoryType::detailButton: return "detail-button";
    case TableViewCellAccessoryType::detailDisclosureButton: return "detail-disclosure";
  }
  return "";
}

}  // namespace

TableViewCell::TableViewCell() : TableViewCell(TableViewCellStyle::defaultStyle, std::nullopt) {}

// The content view is made at the default 320 by 44 and takes this frame's size at the next
// layout.
TableViewCell::TableViewCell(Rect frame) : TableViewCell(TableViewCellStyle::defaultStyle, std::nullopt) {
  setFrame(frame);
}

// The base view is built first, so bounds() already holds the 320 by 44 frame here. The content
// view is set once and not replaced in this class, which is why other methods use it without a
// null check.
TableViewCell::TableViewCell(TableViewCellStyle style, std::optional<std::string> reuseIdentifier)
    : View(Rect(0, 0, 320, 44)), style_(style), reuseIdentifier_(std::move(reuseIdentifier)) {
  contentView_ = std::make_shared<View>(bounds());
  addSubview(contentView_);
}

TableViewCell::~TableViewCell() = default;

// Asking creates the label. Code that only wants to update an existing one must test textLabel_
// instead, as setSelected and layoutSubviews do, or plain rows would gain empty labels.
std::shared_ptr<Label> TableViewCell::textLabel() {
  if (!textLabel_) {
    textLabel_ = std::make_shared<Label>();
    contentView_->addSubview(textLabel_);
    setNeedsLayout();
  }
  return textLabel_;
}

std::shared_ptr<Label> TableViewCell::detailTextLabel() {
  if (style_ == TableViewCellStyle::defaultStyle) return nullptr;
  if (!detailTextLabel_) {
    detailTextLabel_ = std::make_shared<Label>();
    // In this style the detail text gets the right half of the text area, so right alignment puts
    // it against the trailing margin.
    if (style_ == TableViewCellStyle::value1) detailTextLabel_->setTextAlignment(TextAlignment::right);
    contentView_->addSubview(detailTextLabel_);
    setNeedsLayout();
  }
  return detailTextLabel_;
}

std::shared_ptr<ImageView> TableViewCell::imageView() {
  if (!imageView_) {
    imageView_ = std::make_shared<ImageView>();
    contentView_->addSubview(imageView_);
    setNeedsLayout();
  }
  return imageView_;
}

void TableViewCell::setBackgroundView(std::shared_ptr<View> view) {
  cellbackgrounds::replaceBackgroundView(*this, backgroundView_, std::move(view));
}

void TableViewCell::setSelectedBackgroundView(std::shared_ptr<View> view) {
  if (selectedBackgroundView_ == view) return;
  // The old view must leave the hierarchy before its pointer is overwritten, since
  // updateBackgrounds is handed only the new one.
  if (selectedBackgroundView_) selectedBackgroundView_->removeFromSuperview();
  selectedBackgroundView_ = std::move(view);
  updateBackgrounds();
}

void TableViewCell::setSelectionStyle(TableViewCellSelectionStyle style) {
  selectionStyle_ = style;
  updateBackgrounds();
}

// Runs after any change to selection, highlight, selection style or the selected background.
// Either flag is enough to show that background, but selection style none keeps it hidden.
void TableViewCell::updateBackgrounds() {
  noteContentChanged(*this);
  bool shows = (selected_ || highlighted_) && selectionStyle_ != TableViewCellSelectionStyle::none;
  cellbackgrounds::showSelectedBackground(*this, selectedBackgroundView_, backgroundView_, shows);
}

void TableViewCell::setAccessoryType(TableViewCellAccessoryType type) {
  noteContentChanged(*this);
  accessoryType_ = type;
  setNeedsLayout();
}

void TableViewCell::setAccessoryView(std::shared_ptr<View> view) {
  if (accessoryView_ == view) return;
  if (accessoryView_) accessoryView_->removeFromSuperview();
  accessoryView_ = std::move(view);
  if (accessoryView_) addSubview(accessoryView_);
  setNeedsLayout();
}

void TableViewCell::setEditingAccessoryType(TableViewCellAccessoryType type) {
  noteContentChanged(*this);
  editingAccessoryType_ = type;
  setNeedsLayout();
}

// While editing, only the editing accessory type sets the width; otherwise a custom view takes
// precedence over the type. A custom view 20 wide reserves 50, its own width plus a margin of 15
// on both sides.
double TableViewCell::accessoryWidth() const {
  if (editing_) return widthOfAccessory(editingAccessoryType_);
  if (accessoryView_) return accessoryView_->frame().size.width + 2 * margin;
  return widthOfAccessory(accessoryType_);
}

// A strip of full height at the right end: a 320 by 44 cell with a disclosure indicator gives x
// 287 and width 33.
Rect TableViewCell::accessoryRect() const {
  double width = accessoryWidth();
  Size size = bounds().size;
  if (width <= 0) return Rect();
  return Rect(size.width - width, 0, width, size.height);
}

// Follows the same precedence as accessoryWidth, so outside editing a custom accessory view hides
// a detail button type set beneath it.
bool TableViewCell::hasDetailButton() const {
  auto type = editing_ ? editingAccessoryType_ : accessoryView_ ? TableViewCellAccessoryType::none : accessoryType_;
  return type == TableViewCellAccessoryType::detailButton || type == TableViewCellAccessoryType::detailDisclosureButton;
}

void TableViewCell::setIndentationLevel(long level) {
  indentationLevel_ = level;
  setNeedsLayout();
}

void TableViewCell::setIndentationWidth(double width) {
  indentationWidth_ = width;
  setNeedsLayout();
}

void TableViewCell::setShouldIndentWhileEditing(bool indent) {
  shouldIndentWhileEditing_ = indent;
  setNeedsLayout();
}

// Clearing the selection leaves the texts lit while the highlight is still on, and the reverse
// holds in setHighlighted. The animated flag is ignored here; the change is immediate.
void TableViewCell::setSelected(bool selected, bool) {
  selected_ = selected;
  bool lit = (selected_ || highlighted_) && selectionStyle_ != TableViewCellSelectionStyle::none;
  if (textLabel_) textLabel_->setHighlighted(lit);
  if (detailTextLabel_) detailTextLabel_->setHighlighted(lit);
  if (imageView_) imageView_->setHighlighted(lit);
  updateBackgrounds();
}

void TableViewCell::setHighlighted(bool highlighted, bool) {
  highlighted_ = highlighted;
  bool lit = (selected_ || highlighted_) && selectionStyle_ != TableViewCellSelectionStyle::none;
  if (textLabel_) textLabel_->setHighlighted(lit);
  if (detailTextLabel_) detailTextLabel_->setHighlighted(lit);
  if (imageView_) imageView_->setHighlighted(lit);
  updateBackgrounds();
}

void TableViewCell::setEditing(bool editing, bool) {
  noteContentChanged(*this);
  if (editing_ == editing) return;
  editing_ = editing;
  setNeedsLayout();
}

void TableViewCell::layoutSubviews() {
  Rect b = bounds();
  double leading = editing_ && shouldIndentWhileEditing_ ? editingIndent : 0;
  // What the accessory and the editing indent leave over. At 320 wide with a disclosure indicator
  // it is 287; a cell narrower than both gets 0 rather than a negative width.
  double width = std::max(0.0, b.size.width - accessoryWidth() - leading);
  contentView_->setFrame(Rect(leading, 0, width, b.size.height));
  // Backgrounds span the whole cell, under the accessory and the editing indent too.
  if (backgroundView_) backgroundView_->setFrame(b);
  if (selectedBackgroundView_) selectedBackgroundView_->setFrame(b);
  if (accessoryView_) {
    Size s = accessoryView_->frame().size;
    // The custom view keeps its own size, centred vertically and one margin from the right edge,
    // inside the space accessoryWidth reserves.
    accessoryView_->setFrame(Rect(b.size.width - margin - s.width, (b.size.height - s.height) / 2, s.width, s.height));
  }

  // The platform's standard arrangements of the texts and the image.
  double h = b.size.height;
  // From here on, positions are in the content view's coordinates, so the editing indent is not
  // added again. Level 2 at width 10 starts the content at 35.
  double x = margin + double(indentationLevel_) * indentationWidth_;
  if (imageView_ && imageView_->image()) {
    Size s = imageView_->image()->size();
    // Images taller than the row shrink to fit it and smaller ones are not enlarged. A 60 by 88
    // image in a 44 high row becomes 30 by 44, moving the text start from 15 to 60.
    double side = std::min(s.height, h);
    // The check keeps an image of zero height from dividing by zero.
    double w = s.height > 0 ? s.width * side / s.height : 0;
    imageView_->setFrame(Rect(x, (h - side) / 2, w, side));
    x += w + margin;
  } else if (imageView_) {
    // Without an image the view collapses and x stays put, so the texts start as if it were not
    // there.
    imageView_->setFrame(Rect(x, 0, 0, 0));
  }
  double textWidth = std::max(0.0, width - x - margin);
  switch (style_) {
    case TableViewCellStyle::defaultStyle:
      if (textLabel_) textLabel_->setFrame(Rect(x, 0, textWidth, h));
      break;
    case TableViewCellStyle::subtitle:
      // In a 44 high row the title runs from 4 to 22 and the detail from 22 to 40, leaving 4 free
      // at the top and bottom.
      if (textLabel_) textLabel_->setFrame(Rect(x, 4, textWidth, h / 2 - 4));
      if (detailTextLabel_) detailTextLabel_->setFrame(Rect(x, h / 2, textWidth, h / 2 - 4));
      break;
    case TableViewCellStyle::value1:
      if (textLabel_) textLabel_->setFrame(Rect(x, 0, textWidth / 2, h));
      if (detailTextLabel_) detailTextLabel_->setFrame(Rect(x + textWidth / 2, 0, textWidth / 2, h));
      break;
    case TableViewCellStyle::value2: {
      // The title column is at most 67 wide, followed by a gap of 6. With a text width of 257 the
      // detail gets 184; in a very narrow cell it drops to 0.
      double title = std::min(67.0, textWidth);
      if (textLabel_) textLabel_->setFrame(Rect(x, 0, title, h));
      if (detailTextLabel_) detailTextLabel_->setFrame(Rect(x + title + 6, 0, std::max(0.0, textWidth - title - 6), h));
      break;
    }
  }
}

void TableViewCell::outlineFields(std::vector<std::string>& fields) const {
  View::outlineFields(fields);
  if (reuseIdentifier_) fields.push_back("reuse=" + *reuseIdentifier_);
  if (selected_) fields.push_back("selected");
  if (highlighted_) fields.push_back("highlighted");
  if (editing_) fields.push_back("editing");
  if (accessoryType_ != TableViewCellAccessoryType::none) fields.push_back(accessoryName(accessoryType_));
}

}  // namespace platform::ui
