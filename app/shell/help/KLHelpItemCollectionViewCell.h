#pragma once
#include <memory>

#include "platform/ui/CollectionViewCell.h"

namespace lumidor {

struct KLHelpDataObject;
class KLHelpItemView;

// A page of the help overlay: one tip's bubble.
class KLHelpItemCollectionViewCell : public platform::ui::CollectionViewCell {
 public:
  KLHelpItemCollectionViewCell();

  const std::shared_ptr<KLHelpItemView>& helpItemView() const { return helpItemView_; }
  // Replaces the bubble with a new one from the nib "KLHelpItemView" for the tip.
  void setHelpData(const KLHelpDataObject& tip);

 private:
  std::shared_ptr<KLHelpItemView> helpItemView_;
};

}  // namespace lumidor
