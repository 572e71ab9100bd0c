/*
 * Shows one tip in a cell through a bubble view loaded anew for each tip. setObjectData inserts a
 * further shape layer and may turn the view, so a fresh view carries nothing over from the tip
 * before.
 */
#include "shell/help/KLHelpItemCollectionViewCell.h"

#include "platform/ui/NibRegistry.h"
#include "shell/help/KLHelpDataObject.h"
#include "shell/help/KLHelpItemView.h"

namespace lumidor {

namespace ui = platform::ui;

KLHelpItemCollectionViewCell::KLHelpItemCollectionViewCell() = default;

void KLHelpItemCollectionViewCell::setHelpData(const KLHelpDataObject& tip) {
  if (helpItemView_) helpItemView_->removeFromSuperview();
  // Has to precede the load; once the nib is registered the call returns at once.
  KLHelpItemView::registerNib();
  auto views = ui::NibRegistry::loadNibNamed("KLHelpItemView", nullptr);
  helpItemView_ = views.empty() ? nullptr : std::dynamic_pointer_cast<KLHelpItemView>(views.front());
  // With no usable view from the nib the cell stays without a bubble and helpItemView() is null.
  if (!helpItemView_) return;
  addSubview(helpItemView_);
  helpItemView_->setObjectData(tip);
}

}  // namespace lumidor
