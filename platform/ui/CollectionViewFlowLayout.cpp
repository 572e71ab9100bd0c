/*
 * Computes the frame of each section's header, items and footer ahead of time and answers later
 * queries from the stored result. prepareLayout first records the view's size, inset and text
 * direction, then passes one running position, `main`, through metricsOf, layoutLines,
 * finishSection and flipItems for each section in turn. layoutAppendedItems repeats the last three
 * steps from a section's last line on, so it depends on the sections and recorded values of an
 * earlier prepareLayout. The attribute queries hand out copies, so a caller cannot move the frames
 * kept here.
 */
#include "platform/ui/CollectionViewFlowLayout.h"

#include <algorithm>

#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/CollectionViewDelegateFlowLayout.h"
#include "platform/ui/CollectionViewLayoutAttributes.h"

namespace platform::ui {

namespace {

// Lengths along the scrolling direction ("main") and across it ("cross").
struct Axes {
  bool vertical;
  double cross(Size s) const { return vertical ? s.width : s.height; }
  double main(Size s) const { return vertical ? s.height : s.width; }
  double crossStart(const EdgeInsets& i) const { return vertical ? i.left : i.top; }
  double crossEnd(const EdgeInsets& i) const { return vertical ? i.right : i.bottom; }
  double mainStart(const EdgeInsets& i) const { return vertical ? i.top : i.left; }
  double mainEnd(const EdgeInsets& i) const { return vertical ? i.bottom : i.right; }
  // Lets the layout code think in cross and main only. With cross 5, main 100, cross length 50 and
  // main length 20, a vertical flow gets Rect(5, 100, 50, 20) and a horizontal one Rect(100, 5,
  // 20, 50).
  Rect rect(double cross, double main, double crossLength, double mainLength) const {
    return vertical ? Rect(cross, main, crossLength, mainLength) : Rect(main, cross, mainLength, crossLength);
  }
};

// Rounding slack, so items that fit exactly are not pushed to a new line.
constexpr double epsilon = 1e-9;

}  // namespace

CollectionViewFlowLayout::CollectionViewFlowLayout() = default;
CollectionViewFlowLayout::~CollectionViewFlowLayout() = default;

// Setters store their value before calling this, and none compares it with the old one, so setting
// an equal value invalidates too.
void CollectionViewFlowLayout::changed() { invalidateLayout(); }

void CollectionViewFlowLayout::setScrollDirection(CollectionViewScrollDirection direction) {
  scrollDirection_ = direction;
  changed();
}

void CollectionViewFlowLayout::setItemSize(Size size) {
  itemSize_ = size;
  changed();
}

void CollectionViewFlowLayout::setMinimumLineSpacing(double spacing) {
  minimumLineSpacing_ = spacing;
  changed();
}

void CollectionViewFlowLayout::setMinimumInteritemSpacing(double spacing) {
  minimumInteritemSpacing_ = spacing;
  changed();
}

void CollectionViewFlowLayout::setSectionInset(EdgeInsets inset) {
  sectionInset_ = inset;
  changed();
}

void CollectionViewFlowLayout::setHeaderReferenceSize(Size size) {
  headerReferenceSize_ = size;
  changed();
}

void CollectionViewFlowLayout::setFooterReferenceSize(Size size) {
  footerReferenceSize_ = size;
  changed();
}

// Null without a view, and also when the view's delegate does not implement the flow interface;
// callers then fall back on the layout's own values.
std::shared_ptr<CollectionViewDelegateFlowLayout> CollectionViewFlowLayout::flowDelegate() const {
  auto* view = collectionView();
  return view ? std::dynamic_pointer_cast<CollectionViewDelegateFlowLayout>(view->delegate()) : nullptr;
}

// Starts from the layout's own values and lets the delegate replace them one by one; an empty
// answer keeps the default. layoutAppendedItems calls this again to learn whether the answers have
// changed since the section was laid out.
CollectionViewFlowLayout::Metrics CollectionViewFlowLayout::metricsOf(long s) {
  Metrics m{sectionInset_, minimumLineSpacing_, minimumInteritemSpacing_, headerReferenceSize_, footerReferenceSize_};
  CollectionView* view = collectionView();
  if (auto d = flowDelegate(); d && view) {
    m.inset = d->insetForSectionAtIndex(*view, *this, s).value_or(m.inset);
    m.lineSpacing = d->minimumLineSpacingForSectionAtIndex(*view, *this, s).value_or(m.lineSpacing);
    m.interSpacing = d->minimumInteritemSpacingForSectionAtIndex(*view, *this, s).value_or(m.interSpacing);
    m.headerSize = d->referenceSizeForHeaderInSection(*view, *this, s).value_or(m.headerSize);
    m.footerSize = d->referenceSizeForFooterInSection(*view, *this, s).value_or(m.footerSize);
  }
  return m;
}

// Reads the size and inset recorded by prepareLayout, not the view's present ones, so those must
// be set first. A width of 320 with insets of 10 on both sides gives 300; insets larger than the
// view give 0 rather than a negative length.
double CollectionViewFlowLayout::crossTotal() const {
  Axes axes{scrollDirection_ == CollectionViewScrollDirection::vertical};
  return std::max(0.0, axes.vertical ? preparedForSize_.width - preparedForInset_.left - preparedForInset_.right
                                     : preparedForSize_.height - preparedForInset_.top - preparedForInset_.bottom);
}

double CollectionViewFlowLayout::layoutLines(Section& section, long s, std::size_t firstItem, double main) {
  CollectionView* view = collectionView();
  Axes axes{scrollDirection_ == CollectionViewScrollDirection::vertical};
  auto d = flowDelegate();
  const Metrics& m = section.metrics;
  const std::size_t count = std::size_t(std::max(0L, view->numberOfItemsInSection(s)));
  // Sizes are gathered once, before any line is formed, because breaking lines and placing items
  // both need them and the delegate should not be asked twice.
  std::vector<Size> sizes;
  for (std::size_t i = firstItem; i < count; ++i) {
    Size size = itemSize_;
    if (d) size = d->sizeForItemAtIndexPath(*view, *this, IndexPath::indexPathForItem(long(i), s)).value_or(size);
    sizes.push_back({std::max(0.0, size.width), std::max(0.0, size.height)});
  }
  // `sizes` starts at firstItem, not at 0: with firstItem 5, item 7 is sizes[2].
  auto sizeOf = [&](std::size_t i) { return sizes[i - firstItem]; };
  // Lines: [first, last) item ranges.
  double available = crossTotal() - axes.crossStart(m.inset) - axes.crossEnd(m.inset);
  std::vector<std::pair<std::size_t, std::size_t>> lines;
  std::size_t start = firstItem;
  double used = 0;
  // With 300 available, items 90 wide and spacing 10, `used` goes 90, 190, 290; a fourth item
  // would need 390 and opens a new line. The `i > start` test lets an item wider than the
  // available room stand alone on its line instead of closing an empty one before it.
  for (std::size_t i = firstItem; i < count; ++i) {
    double length = axes.cross(sizeOf(i));
    if (i > start && used + m.interSpacing + length > available + epsilon) {
      lines.push_back({start, i});
      start = i;
      used = length;
    } else {
      used += (i > start ? m.interSpacing : 0) + length;
    }
  }
  // Closes the line still open when the items ran out. With no items to place, start equals count
  // and no line is made.
  if (start < count) lines.push_back({start, count});

  // Keeps the attributes before firstItem when appending; the entries from firstItem on are filled
  // in below.
  section.items.resize(count);
  for (std::size_t l = 0; l < lines.size(); ++l) {
    auto [first, last] = lines[l];
    double lineMain = 0, lineCross = 0;
    for (std::size_t i = first; i < last; ++i) {
      lineMain = std::max(lineMain, axes.main(sizeOf(i)));
      lineCross += axes.cross(sizeOf(i));
    }
    std::size_t n = last - first;
    // The ranges run to the section's end, so the last one here is the section's last line even
    // when appending. Requiring two items also keeps the division by n - 1 away from zero.
    bool full = l + 1 < lines.size() && n > 1;
    // Three items of 90 in 300 leave 30 for two gaps, so they sit at 0, 105 and 210 and the last
    // ends at 300. The max keeps the minimum spacing when a line was accepted only through the
    // rounding slack.
    double spacing = full ? std::max(m.interSpacing, (available - lineCross) / double(n - 1)) : m.interSpacing;
    double cross = axes.crossStart(m.inset);
    for (std::size_t i = first; i < last; ++i) {
      auto attributes =
          CollectionViewLayoutAttributes::layoutAttributesForCellWithIndexPath(IndexPath::indexPathForItem(long(i), s));
      double itemMain = axes.main(sizeOf(i));
      // Items shorter than the line are centred in it: an item 40 long in a line of 60 starts 10
      // further along.
      attributes->setFrame(axes.rect(cross, main + (lineMain - itemMain) / 2, axes.cross(sizeOf(i)), itemMain));
      section.items[i] = attributes;
      cross += axes.cross(sizeOf(i)) + spacing;
    }
    // Recorded before `main` moves on: the rectangle query searches these positions, and an append
    // restarts from the last one.
    section.lines.push_back({first, last, main, lineMain});
    main += lineMain;
    // Spacing goes between lines only, so the section's trailing inset follows directly after its
    // last line.
    if (l + 1 < lines.size()) main += m.lineSpacing;
  }
  return main;
}

double CollectionViewFlowLayout::finishSection(Section& section, long s, double main) {
  Axes axes{scrollDirection_ == CollectionViewScrollDirection::vertical};
  main += axes.mainEnd(section.metrics.inset);
  // An append runs this again on a section that may already have a footer, which is replaced
  // rather than moved.
  section.footer = nullptr;
  if (axes.main(section.metrics.footerSize) > 0) {
    section.footer = CollectionViewLayoutAttributes::layoutAttributesForSupplementaryViewOfKind(
        CollectionElementKindSectionFooter, IndexPath::indexPathForItem(0, s));
    section.footer->setFrame(axes.rect(0, main, crossTotal(), axes.main(section.metrics.footerSize)));
    main += axes.main(section.metrics.footerSize);
  }
  // The section's end is kept so that an append can tell how far the following sections must move.
  section.end = main;
  return main;
}

// Right to left, the items of a vertical flow run from the right edge, as
// the platform's flow layout flips in that direction.
void CollectionViewFlowLayout::flipItems(const Section& section, std::size_t firstItem) const {
  // Headers and footers need no mirroring, as they span the full width.
  if (scrollDirection_ != CollectionViewScrollDirection::vertical || !preparedRightToLeft_) return;
  const double across = crossTotal();
  for (std::size_t i = firstItem; i < section.items.size(); ++i) {
    Rect frame = section.items[i]->frame();
    // With 300 across, an item 90 wide at 0 moves to 210. Flipping a frame twice would put it
    // back, so each frame must pass here once after being placed; that is why an append passes the
    // first item it laid out again.
    frame.origin.x = across - frame.origin.x - frame.size.width;
    section.items[i]->setFrame(frame);
  }
}

void CollectionViewFlowLayout::prepareLayout() {
  // Cleared before the view is looked up, so a layout without a view answers with no elements and
  // an empty content size.
  sections_.clear();
  contentSize_ = {};
  CollectionView* view = collectionView();
  if (!view) return;
  Axes axes{scrollDirection_ == CollectionViewScrollDirection::vertical};
  // These three recorded values must be set before crossTotal is called, and layoutAppendedItems
  // later compares them with the view's current state.
  preparedForInset_ = view->adjustedContentInset();
  preparedForSize_ = view->bounds().size;
  preparedRightToLeft_ =
      Application::sharedApplication().userInterfaceLayoutDirection() == UserInterfaceLayoutDirection::rightToLeft;
  const double across = crossTotal();
  double main = 0;
  long sectionCount = view->numberOfSections();
  sections_.resize(std::size_t(std::max(0L, sectionCount)));
  for (long s = 0; s < sectionCount; ++s) {
    Section& section = sections_[std::size_t(s)];
    section.metrics = metricsOf(s);
    // A header with no length along the scrolling direction is not created, and the section's
    // header stays null.
    if (axes.main(section.metrics.headerSize) > 0) {
      section.header =
          CollectionViewLayoutAttributes::layoutAttributesForSupplementaryViewOfKind(
              CollectionElementKindSectionHeader, IndexPath::indexPathForItem(0, s));
      section.header->setFrame(axes.rect(0, main, across, axes.main(section.metrics.headerSize)));
      main += axes.main(section.metrics.headerSize);
    }
    main += axes.mainStart(section.metrics.inset);
    // An append to a section that has no lines yet starts from here.
    section.itemsStart = main;
    // With a header of 40, main insets of 10, two lines of 50 spaced by 10 and a footer of 20, the
    // lines start at 50 and 110, the items end at 160, and the footer runs from 170 to 190.
    main = finishSection(section, s, layoutLines(section, s, 0, main));
    flipItems(section, 0);
  }
  contentSize_ = axes.vertical ? Size{across, main} : Size{main, across};
}

// All the checks come before the first change, so a false answer leaves the stored layout as it
// was.
bool CollectionViewFlowLayout::layoutAppendedItems(long s, long firstItem) {
  CollectionView* view = collectionView();
  if (!view || s < 0 || s >= long(sections_.size()) || view->numberOfSections() != long(sections_.size())) return false;
  // Anything a full layout reads that may have changed since.
  if (view->bounds().size != preparedForSize_ || view->adjustedContentInset() != preparedForInset_ ||
      (Application::sharedApplication().userInterfaceLayoutDirection() == UserInterfaceLayoutDirection::rightToLeft) !=
          preparedRightToLeft_) {
    return false;
  }
  Section& section = sections_[std::size_t(s)];
  // The new items must begin right after those already laid out, and the section's insets,
  // spacings and header and footer sizes must be unchanged; otherwise the lines being kept would
  // no longer be right.
  if (firstItem != long(section.items.size()) || view->numberOfItemsInSection(s) < firstItem ||
      metricsOf(s) != section.metrics) {
    return false;
  }
  Axes axes{scrollDirection_ == CollectionViewScrollDirection::vertical};
  // The last line takes the new items (and, no longer last, may spread).
  std::size_t from = 0;
  double main = section.itemsStart;
  if (!section.lines.empty()) {
    from = section.lines.back().first;
    main = section.lines.back().main;
    // layoutLines adds this line again, so leaving the old entry would list its items twice.
    section.lines.pop_back();
  }
  const double oldEnd = section.end;
  finishSection(section, s, layoutLines(section, s, from, main));
  flipItems(section, from);
  // Zero when the new items fit in the last line without making it longer. One extra line of 50
  // with spacing 10 gives 60.
  const double shift = section.end - oldEnd;
  if (shift != 0) {
    auto move = [&](const AttributesPtr& attributes) {
      if (!attributes) return;
      Rect frame = attributes->frame();
      (axes.vertical ? frame.origin.y : frame.origin.x) += shift;
      attributes->setFrame(frame);
    };
    for (std::size_t t = std::size_t(s) + 1; t < sections_.size(); ++t) {
      Section& later = sections_[t];
      move(later.header);
      for (const auto& item : later.items) move(item);
      move(later.footer);
      // The line positions must move together with the item frames, since the rectangle query
      // picks lines by these numbers before it tests any frame.
      for (Line& line : later.lines) line.main += shift;
      later.itemsStart += shift;
      later.end += shift;
    }
    (axes.vertical ? contentSize_.height : contentSize_.width) += shift;
  }
  return true;
}

std::vector<CollectionViewLayout::AttributesPtr> CollectionViewFlowLayout::layoutAttributesForElementsInRect(
    Rect rect) {
  Axes axes{scrollDirection_ == CollectionViewScrollDirection::vertical};
  const double low = axes.vertical ? rect.minY() : rect.minX();
  const double high = axes.vertical ? rect.maxY() : rect.maxX();
  std::vector<AttributesPtr> found;
  for (const Section& section : sections_) {
    if (section.header && section.header->frame().intersects(rect)) found.push_back(section.header->copy());
    // Lines run in order along the scrolling direction: only those reaching
    // into the rectangle's span are looked at.
    auto line = std::lower_bound(section.lines.begin(), section.lines.end(), low,
                                 [](const Line& l, double at) { return l.main + l.length < at; });
    // With lines at 50 to 100 and 110 to 160 and a rectangle starting at 105, the search skips the
    // first line, which ends before 105, and begins at the second. Each item is still tested,
    // because the span says nothing about the cross direction.
    for (; line != section.lines.end() && line->main <= high; ++line) {
      for (std::size_t i = line->first; i < line->last; ++i) {
        const auto& item = section.items[i];
        if (item->frame().intersects(rect)) found.push_back(item->copy());
      }
    }
    if (section.footer && section.footer->frame().intersects(rect)) found.push_back(section.footer->copy());
  }
  return found;
}

CollectionViewLayout::AttributesPtr CollectionViewFlowLayout::layoutAttributesForItemAtIndexPath(
    const IndexPath& indexPath) {
  // An index path outside the prepared sections or items gives null instead of reading past the
  // vectors.
  if (indexPath.section() < 0 || indexPath.section() >= long(sections_.size())) return nullptr;
  const auto& items = sections_[std::size_t(indexPath.section())].items;
  if (indexPath.item() < 0 || indexPath.item() >= long(items.size())) return nullptr;
  return items[std::size_t(indexPath.item())]->copy();
}

CollectionViewLayout::AttributesPtr CollectionViewFlowLayout::layoutAttributesForSupplementaryViewOfKind(
    const std::string& kind, const IndexPath& indexPath) {
  // Only the section of the index path is used, as a section has at most one header and one
  // footer.
  if (indexPath.section() < 0 || indexPath.section() >= long(sections_.size())) return nullptr;
  const Section& section = sections_[std::size_t(indexPath.section())];
  // The nullptr branch makes the whole expression a temporary pointer, which this const reference
  // keeps alive until the function returns.
  const AttributesPtr& found = kind == CollectionElementKindSectionHeader   ? section.header
                               : kind == CollectionElementKindSectionFooter ? section.footer
                                                                            : nullptr;
  return found ? found->copy() : nullptr;
}

bool CollectionViewFlowLayout::shouldInvalidateLayoutForBoundsChange(Rect newBounds) {
  // Compared with the size last prepared for, not with the view's previous bounds.
  return newBounds.size != preparedForSize_;
}

}  // namespace platform::ui
