#pragma once
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/View.h"

namespace platform::ui {

class CollectionViewLayoutAttributes;

// A view a collection view reuses by identifier: cells and supplementary views.
class CollectionReusableView : public View {
 public:
  CollectionReusableView();
  explicit CollectionReusableView(Rect frame);
  ~CollectionReusableView() override;

  const std::optional<std::string>& reuseIdentifier() const { return reuseIdentifier_; }
  // Set by whoever makes the view for a reuse identifier (the registrations).
  void setReuseIdentifier(std::optional<std::string> identifier) { reuseIdentifier_ = std::move(identifier); }

  // Called when the collection view hands the view out again.
  virtual void prepareForReuse() {}
  // Called after the collection view placed the view by its attributes.
  virtual void applyLayoutAttributes(const CollectionViewLayoutAttributes& attributes) {}

 protected:
  void outlineFields(std::vector<std::string>& fields) const override;

 private:
  std::optional<std::string> reuseIdentifier_;
};
using CollectionReusableViewPtr = std::shared_ptr<CollectionReusableView>;

}  // namespace platform::ui
