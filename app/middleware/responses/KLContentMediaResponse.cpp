/*
 * Asks for content media by one of two filters and turns the answer's list into KOLContentMedia
 * records. Each factory fills one filter field, requestUrl() picks the query from whichever is
 * set, and processResponse() publishes the records only once the whole parse has succeeded.
 */
#include "middleware/responses/KLContentMediaResponse.h"

#include "core/KLConfigurationManager.h"
#include "middleware/rest/KLFilmRequestsSupport.h"
#include "middleware/rest/KLRequestURL.h"
#include "middleware/rest/KLUserRequestsSupport.h"

namespace lumidor {

using platform::base::Any;

std::shared_ptr<KLContentMediaResponse> KLContentMediaResponse::initWithContentInfoId(std::string contentInfoId) {
  auto request = std::make_shared<KLContentMediaResponse>();
  request->contentInfoId_ = std::move(contentInfoId);
  return request;
}

std::shared_ptr<KLContentMediaResponse> KLContentMediaResponse::initWithPurchaseItemIds(
    std::vector<std::string> purchaseItemIds) {
  auto request = std::make_shared<KLContentMediaResponse>();
  request->purchaseItemIds_ = std::move(purchaseItemIds);
  return request;
}

std::string KLContentMediaResponse::requestUrl() const {
  std::string url = KLRequestURL::fill(KLConfigurationManager::sharedInstance().CONTENT_MEDIA_URL(),
                                       {{"{regionId}", KLUserRequestsSupport::region()}});
  // The content info id wins when the setters have filled both filters; the id list is then
  // ignored. An id of 7 gives "?content_info_id=7&include_media_resources=true".
  if (contentInfoId_) {
    return url + "?content_info_id=" + KLRequestURL::queryValue(Any(*contentInfoId_)) +
           "&include_media_resources=true";
  }
  if (!purchaseItemIds_.empty()) {
    return url + "?content_media_id_list=" + KLFilmRequestsSupport::joinedIdList(purchaseItemIds_) +
           "&include_media_resources=true";
  }
  // With neither filter set the bare URL goes out, without include_media_resources.
  return url;
}

bool KLContentMediaResponse::processResponse(const Any& response, platform::base::ErrorPtr* error) {
  std::vector<KOLContentMediaPtr> items;
  const bool parsed = KLFilmRequestsSupport::parseList(
      *this, response, "Could not create store categories. Invalid Response!", error,
      [&items](const Any& element, platform::base::ErrorPtr* mapError) {
        auto media = KOLContentMedia::initWithDictionary(element, mapError);
        // A failed record is never pushed, so contentMediaItems() holds no null pointers.
        if (!media) return false;
        items.push_back(std::move(media));
        return true;
      });
  // After a failed parse the records gathered so far go away with the local list, and the member
  // keeps its earlier value.
  if (parsed) contentMediaItems_ = std::move(items);
  return parsed;
}

}  // namespace lumidor
