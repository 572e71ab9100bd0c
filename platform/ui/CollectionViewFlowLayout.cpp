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
  Rect rect(double cross, double main, double crossLength, double mainLength) const {
    return vertical ? Rect(cross, main, crossLength, mainLength) : Rect(main, cross, mainLength, crossLength);
  }
};

// Rounding slack, so items that fit exactly are not pushed to a new line.
constexpr double epsilon = 1e-9;

}  // namespace

CollectionViewFlowLayout::CollectionViewFlowLayout() = default;
CollectionViewFlowLayout::~CollectionViewFlowLayout() = default;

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

std::shared_ptr<CollectionViewDelegateFlowLayout> CollectionViewFlowLayout::flowDelegate() const {
  auto* view = collectionView();
  return view ? std::dynamic_pointer_cast<CollectionViewDelegateFlowLayout>(view->delegate()) : nullptr;
}

void CollectionViewFlowLayout::prepareLayout() {
  sections_.clear();
  contentSize_ = {};
  CollectionView* view = collectionView();
  if (!view) return;
  Axes axes{scrollDirection_ == CollectionViewScrollDirection::vertical};
  auto d = flowDelegate();
  EdgeInsets viewInset = view->adjustedContentInset();
  Size boundsSize = view->bounds().size;
  preparedForSize_ = boundsSize;
  double crossTotal = std::max(0.0, axes.vertical ? boundsSize.width - viewInset.left - viewInset.right
                                                  : boundsSize.height - viewInset.top - viewInset.bottom);
  double main = 0;
  long sectionCount = view->numberOfSections();
  sections_.resize(std::size_t(std::max(0L, sectionCount)));
  for (long s = 0; s < sectionCount; ++s) {
    Section& section = sections_[std::size_t(s)];
    EdgeInsets inset = sectionInset_;
    double lineSpacing = minimumLineSpacing_, interSpacing = minimumInteritemSpacing_;
    Size headerSize = headerReferenceSize_, footerSize = footerReferenceSize_;
    if (d) {
      inset = d->insetForSectionAtIndex(*view, *this, s).value_or(inset);
      lineSpacing = d->minimumLineSpacingForSectionAtIndex(*view, *this, s).value_or(lineSpacing);
      interSpacing = d->minimumInteritemSpacingForSectionAtIndex(*view, *this, s).value_or(interSpacing);
      headerSize = d->referenceSizeForHeaderInSection(*view, *this, s).value_or(headerSize);
      footerSize = d->referenceSizeForFooterInSection(*view, *this, s).value_or(footerSize);
    }

    if (axes.main(headerSize) > 0) {
      section.header =
          CollectionViewLayoutAttributes::layoutAttributesForSupplementaryViewOfKind(
              CollectionElementKindSectionHeader, IndexPath::indexPathForItem(0, s));
      section.header->setFrame(axes.rect(0, main, crossTotal, axes.main(headerSize)));
      main += axes.main(headerSize);
    }
    main += axes.mainStart(inset);

    long count = view->numberOfItemsInSection(s);
    std::vector<Size> sizes;
    for (long i = 0; i < count; ++i) {
      Size size = itemSize_;
      if (d) size = d->sizeForItemAtIndexPath(*view, *this, IndexPath::indexPathForItem(i, s)).value_or(size);
      sizes.push_back({std::max(0.0, size.width), std::max(0.0, size.height)});
    }
    // Lines: [first, last) item ranges.
    double available = crossTotal - axes.crossStart(inset) - axes.crossEnd(inset);
    std::vector<std::pair<std::size_t, std::size_t>> lines;
    std::size_t start = 0;
    double used = 0;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
      double length = axes.cross(sizes[i]);
      if (i > start && used + interSpacing + length > available + epsilon) {
        lines.push_back({start, i});
        start = i;
        used = length;
      } else {
        used += (i > start ? interSpacing : 0) + length;
      }
    }
    if (start < sizes.size()) lines.push_back({start, sizes.size()});

    section.items.resize(sizes.size());
    for (std::size_t l = 0; l < lines.size(); ++l) {
      auto [first, last] = lines[l];
      double lineMain = 0, lineCross = 0;
      for (std::size_t i = first; i < last; ++i) {
        lineMain = std::max(lineMain, axes.main(sizes[i]));
        lineCross += axes.cross(sizes[i]);
      }
      std::size_t n = last - first;
      bool full = l + 1 < lines.size() && n > 1;
      double spacing = full ? std::max(interSpacing, (available - lineCross) / double(n - 1)) : interSpacing;
      double cross = axes.crossStart(inset);
      for (std::size_t i = first; i < last; ++i) {
        auto attributes =
            CollectionViewLayoutAttributes::layoutAttributesForCellWithIndexPath(IndexPath::indexPathForItem(long(i), s));
        double itemMain = axes.main(sizes[i]);
        attributes->setFrame(
            axes.rect(cross, main + (lineMain - itemMain) / 2, axes.cross(sizes[i]), itemMain));
        section.items[i] = attributes;
        cross += axes.cross(sizes[i]) + spacing;
      }
      main += lineMain;
      if (l + 1 < lines.size()) main += lineSpacing;
    }
    main += axes.mainEnd(inset);

    if (axes.main(footerSize) > 0) {
      section.footer =
          CollectionViewLayoutAttributes::layoutAttributesForSupplementaryViewOfKind(
              CollectionElementKindSectionFooter, IndexPath::indexPathForItem(0, s));
      section.footer->setFrame(axes.rect(0, main, crossTotal, axes.main(footerSize)));
      main += axes.main(footerSize);
    }
  }
  contentSize_ = axes.vertical ? Size{crossTotal, main} : Size{main, crossTotal};
  // Right to left, the items of a vertical flow run from the right edge, as
  // the platform's flow layout flips in that direction.
  if (axes.vertical && Application::sharedApplication().userInterfaceLayoutDirection() ==
                           UserInterfaceLayoutDirection::rightToLeft) {
    for (const Section& section : sections_) {
      for (const auto& item : section.items) {
        Rect frame = item->frame();
        frame.origin.x = crossTotal - frame.origin.x - frame.size.width;
        item->setFrame(frame);
      }
    }
  }
}

std::vector<CollectionViewLayout::AttributesPtr> CollectionViewFlowLayout::layoutAttributesForElementsInRect(
    Rect rect) {
  std::vector<AttributesPtr> found;
  for (const Section& section : sections_) {
    if (section.header && section.header->frame().intersects(rect)) found.push_back(section.header->copy());
    for (const auto& item : section.items) {
      if (item->frame().intersects(rect)) found.push_back(item->copy());
    }
    if (section.footer && section.footer->frame().intersects(rect)) found.push_back(section.footer->copy());
  }
  return found;
}

CollectionViewLayout::AttributesPtr CollectionViewFlowLayout::layoutAttributesForItemAtIndexPath(
    const IndexPath& indexPath) {
  if (indexPath.section() < 0 || indexPath.section() >= long(sections_.size())) return nullptr;
  const auto& items = sections_[std::size_t(indexPath.section())].items;
  if (indexPath.item() < 0 || indexPath.item() >= long(items.size())) return nullptr;
  return items[std::size_t(indexPath.item())]->copy();
}

CollectionViewLayout::AttributesPtr CollectionViewFlowLayout::layoutAttributesForSupplementaryViewOfKind(
    const std::string& kind, const IndexPath& indexPath) {
  if (indexPath.section() < 0 || indexPath.section() >= long(sections_.size())) return nullptr;
  const Section& section = sections_[std::size_t(indexPath.section())];
  const AttributesPtr& found = kind == CollectionElementKindSectionHeader   ? section.header
                               : kind == CollectionElementKindSectionFooter ? section.footer
                                                                            : nullptr;
  return found ? found->copy() : nullptr;
}

bool CollectionViewFlowLayout::shouldInvalidateLayoutForBoundsChange(Rect newBounds) {
  return newBounds.size != preparedForSize_;
}

}  // namespace platform::ui
