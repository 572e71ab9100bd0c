#pragma once
#include <optional>
#include <string>
#include <vector>

#include "middleware/rest/KLServerResponse.h"
#include "middleware/records/KOLContentMedia.h"

namespace lumidor {

// The content media (with their media resources) of one content info, or
// of a list of content media ids.
class KLContentMediaResponse : public KLServerResponse {
 public:
  static std::shared_ptr<KLContentMediaResponse> initWithContentInfoId(std::string contentInfoId);
  static std::shared_ptr<KLContentMediaResponse> initWithPurchaseItemIds(std::vector<std::string> purchaseItemIds);

  std::string requestUrl() const override;

  // As KLContentInfoResponse's parse, with KOLContentMedia records.
  bool processResponse(const Any& response, platform::base::ErrorPtr* error);
  using KLServerResponse::processResponse;

  const std::optional<std::string>& contentInfoId() const { return contentInfoId_; }
  void setContentInfoId(std::optional<std::string> contentInfoId) { contentInfoId_ = std::move(contentInfoId); }
  const std::vector<std::string>& purchaseItemIds() const { return purchaseItemIds_; }
  void setPurchaseItemIds(std::vector<std::string> purchaseItemIds) { purchaseItemIds_ = std::move(purchaseItemIds); }
  const std::optional<std::vector<KOLContentMediaPtr>>& contentMediaItems() const { return contentMediaItems_; }

 private:
  std::optional<std::string> contentInfoId_;
  std::vector<std::string> purchaseItemIds_;
  std::optional<std::vector<KOLContentMediaPtr>> contentMediaItems_;
};

}  // namespace lumidor
