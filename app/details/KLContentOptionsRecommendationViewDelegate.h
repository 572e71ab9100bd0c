#pragma once
#include <memory>

#include "platform/base/Any.h"

namespace lumidor {

class KLProductProtocol;

// What the recommendations strip tells its screen, all optional: the strip
// asks respondsToRecommendation before each call.
class KLContentOptionsRecommendationViewDelegate {
 public:
  enum class Operation { selectItemById, selectContent, selectProductAtIndex, selectContentAtIndex };
  using Any = platform::base::Any;

  virtual ~KLContentOptionsRecommendationViewDelegate() = default;
  virtual bool respondsToRecommendation(Operation operation) const { return false; }
  // A programme's id.
  virtual void didSelectRecommendationItemById(const Any& itemId) {}
  // A film record (a KOLContent, or a KLMovie on a film screen opened by id).
  virtual void didSelectRecommendetContent(const Any& content) {}
  virtual void didSelectProduct(const std::shared_ptr<KLProductProtocol>& product, std::size_t index) {}
  virtual void didSelectRecommendetContent(const Any& content, std::size_t index) {}
};

}  // namespace lumidor
