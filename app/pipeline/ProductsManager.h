#pragma once
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "pipeline/Response.h"
#include "pipeline/Result.h"

namespace lumidor {

class Content;
class ContentInfo;
class ContentMedia;
class NetworkControllerProtocol;
class Product;

// Two pieces of product logic of the request pipeline: merging the user's
// purchase state into a product list, and building Content records (one
// content info paired with one of its media) either from content infos
// (asking for each one's media) or from media (asking for the content infos
// they name, in batches). It keeps nothing between calls.
//
// The content roads send their requests at once, in parallel, on the
// network controller's queue; answers are collected under a lock (none is
// lost, their order is the order in which requests finished), and the
// completion runs once on the main queue after the last one, or at once on
// the calling thread when nothing was sent.
class ProductsManager {
 public:
  using Products = std::vector<std::shared_ptr<Product>>;
  using Contents = std::vector<std::shared_ptr<Content>>;
  using ContentInfos = std::vector<std::shared_ptr<ContentInfo>>;
  using ContentMediaList = std::vector<std::shared_ptr<ContentMedia>>;
  using NetworkControllerPtr = std::shared_ptr<NetworkControllerProtocol>;

  // One content-info request of the media-first road: its info ids and the
  // subscription ids it carries.
  struct Batch {
    std::vector<std::string> infoIds;
    std::vector<std::string> subscriptionIds;
    bool operator==(const Batch&) const = default;
  };

  // For each purchased record in order, the first product with its id takes
  // its tag, subscription, availability period and time of purchase and is
  // marked purchased. A purchased record without an id names no product.
  // Answers `products` itself.
  const Products& update(const Products& products, const Products& purchased) const;

  // Info first: the media of each content info that has an id, then the
  // pairs. A failed `result` is passed on at once.
  static void fetchContentForContentInfos(Result<ContentInfos> result, const NetworkControllerPtr& networkController,
                                          std::function<void(Result<Contents>)> completion);
  // Media first: the content infos the media name, in batches within the
  // subscription ids, then the pairs.
  static void fetchContentInfoForMedia(Result<ContentMediaList> result, const NetworkControllerPtr& networkController,
                                       const std::optional<std::vector<std::string>>& subscriptionIds,
                                       std::function<void(Result<Contents>)> completion);

  // The answer of a media request as a list (also an empty one); a body that
  // is not one gives "Failed to parse response for ContentMedia.".
  static void handleContentMediaResponse(const Result<Response>& result,
                                         const std::function<void(Result<ContentMediaList>)>& continuation);
  // The answer of one content info's media request: its first record, or
  // "Failed to parse response for ContentMedia." ("kol", -1).
  static void handleContentMediaItemResponse(const Result<Response>& result,
                                             const std::function<void(Result<std::shared_ptr<ContentMedia>>)>& continuation);

  // The content-info batches of n info ids and s subscription ids: (n + s) /
  // 100 rounded up (at least one), each taking its share of both lists, so
  // a request carries at most 102 ids. A share that would start past the
  // end of its list is empty; a batch left without info ids is not asked.
  static std::vector<Batch> contentInfoBatches(const std::vector<std::string>& infoIds,
                                               const std::vector<std::string>& subscriptionIds);
  // One Content per media record whose contentInfoId names a content info
  // (the first that has it), in media order; nothing (with a console line)
  // when either list is empty.
  static std::optional<Contents> makeContents(const ContentInfos& infos, const ContentMediaList& media);

  // The inner steps.
  static void fetchContentMediaItems(const std::vector<std::string>& contentInfoIds,
                                     const NetworkControllerPtr& networkController,
                                     std::function<void(Result<ContentMediaList>)> completion);
  static void fetchContentInfos(const std::vector<std::string>& infoIds,
                                const std::optional<std::vector<std::string>>& subscriptionIds,
                                const NetworkControllerPtr& networkController,
                                std::function<void(Result<ContentInfos>)> completion);

 private:
  // The records a group of parallel requests gathers, in the order they
  // finish; appends are serialised so none is lost.
  template <class T>
  struct Collected {
    std::mutex mutex;
    std::vector<T> items;
    void append(T item) {
      std::lock_guard lock(mutex);
      items.push_back(std::move(item));
    }
    std::vector<T> take() {
      std::lock_guard lock(mutex);
      return std::move(items);
    }
  };
  // One content info's media request answered: its record joins the list
  // (after a console line of the list so far); an error adds nothing.
  static void collectContentMedia(Collected<std::shared_ptr<ContentMedia>>& collected,
                                  Result<std::shared_ptr<ContentMedia>> media);
  // One content-info batch answered: every record read joins the list; a
  // failed request or an unreadable body adds nothing.
  static void handleContentInfoResponse(Collected<std::shared_ptr<ContentInfo>>& collected, const Result<Response>& result);
  // The end of a group: what was collected, or the error when nothing was.
  template <class T>
  static Result<std::vector<T>> completeWithCollected(std::vector<T> collected, const std::string& errorText);
};

}  // namespace lumidor
