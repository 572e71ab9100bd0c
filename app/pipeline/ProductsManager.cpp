/*
 * Copies purchase state onto a list of products, and pairs content infos with their media by
 * fetching whichever half the caller lacks. Both content paths share one shape: take the ids from
 * the records in hand, send a group of parallel requests, gather the answers in a shared list,
 * then match the two halves in makeContents. The records in hand travel inside the completion
 * closures, because the functions return before the answers arrive. A single failed request is
 * left out of the gathered list, and the gathering step reports an error only when that list ends
 * up empty.
 */
#include "pipeline/ProductsManager.h"

#include <cmath>
#include <mutex>
#include <unordered_map>

#include "core/Console.h"
#include "pipeline/Content.h"
#include "pipeline/ContentInfo.h"
#include "pipeline/ContentMedia.h"
#include "pipeline/NetworkController.h"
#include "pipeline/NetworkRequest.h"
#include "pipeline/Product.h"
#include "pipeline/RequestOperation.h"
#include "platform/dispatch/Dispatch.h"
#include "pipeline/StoreSupport.h"

namespace lumidor {

namespace {

using Resource = NetworkRequest::Resource;

// Code 0 covers the errors made here, except that the single-item media handler uses -1 with the
// same parse text as the list handler, so only the code tells those two apart.
platform::ErrorPtr managerError(const std::string& text) { return platform::base::Error::make("kol", 0, text); }

}  // namespace

// A partial answer counts as success: if two of three requests fail, the records of the third go
// on and the completion is not told about the others.
template <class T>
Result<std::vector<T>> ProductsManager::completeWithCollected(std::vector<T> collected, const std::string& errorText) {
  if (collected.empty()) return Result<std::vector<T>>::failure(managerError(errorText));
  return Result<std::vector<T>>::success(std::move(collected));
}

void ProductsManager::collectContentMedia(Collected<std::shared_ptr<ContentMedia>>& collected,
                                          Result<std::shared_ptr<ContentMedia>> media) {
  if (media.isFailure()) {
    consolePrint("Failed to fetch ContentMedia! Error: " + StoreSupport::describe(media.error()));
    return;
  }
  consolePrintBuilt([&] {
    std::lock_guard lock(collected.mutex);
    std::string list = "[";
    for (std::size_t i = 0; i < collected.items.size(); ++i) {
      list += (i ? ", " : "") + collected.items[i]->description();
    }
    return "mediaItems:" + list + "]";
  });
  // The append takes the same non-recursive mutex as the print above, so it must stay outside that
  // closure; inside it the thread would lock the mutex twice. Another request may append between
  // the two steps, so the printed list is only a snapshot.
  collected.append(media.value());
}

// A failed batch leaves no trace here, not even a console line. The lock is taken per record, so
// records of batches that finish together can interleave.
void ProductsManager::handleContentInfoResponse(Collected<std::shared_ptr<ContentInfo>>& collected,
                                                const Result<Response>& result) {
  if (!result.isSuccess()) return;
  if (auto infos = ContentInfo::mapResponse(result.value().data)) {
    for (auto& info : *infos) collected.append(std::move(info));
  }
}

// The list is const but the products it points to are changed in place, so every other holder of
// them sees the purchase. The result refers to the argument, which the caller must keep alive
// while using it.
const ProductsManager::Products& ProductsManager::update(const Products& products, const Products& purchased) const {
  if (purchased.empty()) return products;
  // The first product of each id, found once: a scan of the whole list for
  // every purchased record made the merge of a large catalogue quadratic,
  // and it runs on the main queue.
  std::unordered_map<std::string, Product*> firstById;
  firstById.reserve(products.size());
  // Raw pointers are enough because the list owns the products for the whole call. try_emplace
  // ignores an id already present, so a later duplicate product stays untouched.
  for (const auto& product : products) {
    if (product && product->id) firstById.try_emplace(*product->id, product.get());
  }
  for (const auto& record : purchased) {
    if (!record || !record->id) continue;
    // A purchased record whose id is not in the list is dropped, not added as a new product.
    if (auto it = firstById.find(*record->id); it != firstById.end()) it->second->takePurchase(*record);
  }
  return products;
}

// ---- info first ----

void ProductsManager::fetchContentForContentInfos(Result<ContentInfos> result,
                                                  const NetworkControllerPtr& networkController,
                                                  std::function<void(Result<Contents>)> completion) {
  if (result.isFailure()) return completion(Result<Contents>::failure(result.error()));
  ContentInfos infos = result.value();
  std::vector<std::string> ids;
  for (const auto& info : infos) {
    // Infos without an id stay in the list but are never asked about, and makeContents skips them
    // as well. A repeated id is asked once per occurrence, so it can yield two contents.
    if (auto id = info ? info->id() : std::nullopt) ids.push_back(*id);
  }
  fetchContentMediaItems(ids, networkController,
                         [infos = std::move(infos), completion = std::move(completion)](Result<ContentMediaList> media) {
                           if (media.isFailure()) return completion(Result<Contents>::failure(media.error()));
                           auto contents = makeContents(infos, media.value());
                           if (!contents) return completion(Result<Contents>::failure(managerError("Failed to create Content objects")));
                           completion(Result<Contents>::success(std::move(*contents)));
                         });
}

void ProductsManager::handleContentMediaItemResponse(
    const Result<Response>& result, const std::function<void(Result<std::shared_ptr<ContentMedia>>)>& continuation) {
  if (result.isFailure()) return continuation(Result<std::shared_ptr<ContentMedia>>::failure(result.error()));
  auto list = ContentMedia::mapResponse(result.value().data);
  // Only the first record of the body is used, and a null one counts as a parse failure. A success
  // therefore always holds a record, which the console line in collectContentMedia needs when it
  // calls description().
  if (!list || list->empty() || !list->front()) {
    return continuation(Result<std::shared_ptr<ContentMedia>>::failure(
        platform::base::Error::make("kol", -1, "Failed to parse response for ContentMedia.")));
  }
  continuation(Result<std::shared_ptr<ContentMedia>>::success(list->front()));
}

void ProductsManager::fetchContentMediaItems(const std::vector<std::string>& contentInfoIds,
                                             const NetworkControllerPtr& networkController,
                                             std::function<void(Result<ContentMediaList>)> completion) {
  auto collected = std::make_shared<Collected<std::shared_ptr<ContentMedia>>>();
  auto group = std::make_shared<platform::dispatch::Group>();
  std::vector<platform::dispatch::OperationPtr> operations;
  for (const auto& id : contentInfoIds) {
    platform::ErrorPtr error;
    const auto request = NetworkRequest(Resource::contentMediaForContentInfo(id)).urlRequest(&error);
    if (!request) {
      consolePrint("Failed to fetch ContentMedia! Error: " + StoreSupport::describe(error));
      continue;
    }
    // Entered only once the request exists: an id skipped above has no operation to call leave(),
    // and an unmatched enter() would keep the completion from ever running.
    group->enter();
    auto operation = RequestOperation::initWithRequest(*request);
    // The closure shares ownership of the list and the group, which must outlive this function.
    // The inner capture by reference is sound because the handler calls its continuation before it
    // returns.
    operation->setOnFinished([collected, group](Result<Response> result) {
      handleContentMediaItemResponse(result, [&collected](Result<std::shared_ptr<ContentMedia>> media) {
        collectContentMedia(*collected, std::move(media));
      });
      // Leaving comes after the record is stored, so the completion cannot take the list before
      // the last answer is in it.
      group->leave();
    });
    operations.push_back(std::move(operation));
  }
  // Queued only after the loop has entered the group for each request, so one that finishes
  // immediately cannot bring the count to zero while others are still being built.
  for (auto& operation : operations) networkController->queue().addOperation(operation);
  group->notify(platform::dispatch::main(), [collected, group, completion = std::move(completion)] {
    completion(completeWithCollected(collected->take(), "Failed to Fetch ContentMedia items."));
  });
}

// ---- media first ----

void ProductsManager::handleContentMediaResponse(const Result<Response>& result,
                                                 const std::function<void(Result<ContentMediaList>)>& continuation) {
  if (result.isFailure()) return continuation(Result<ContentMediaList>::failure(result.error()));
  auto list = ContentMedia::mapResponse(result.value().data);
  if (!list) {
    return continuation(Result<ContentMediaList>::failure(managerError("Failed to parse response for ContentMedia.")));
  }
  // An empty list is a success here, unlike in the single-item handler; given to
  // fetchContentInfoForMedia, it ends in "No infoIds given."
  continuation(Result<ContentMediaList>::success(std::move(*list)));
}

void ProductsManager::fetchContentInfoForMedia(Result<ContentMediaList> result,
                                               const NetworkControllerPtr& networkController,
                                               const std::optional<std::vector<std::string>>& subscriptionIds,
                                               std::function<void(Result<Contents>)> completion) {
  if (result.isFailure()) return completion(Result<Contents>::failure(result.error()));
  ContentMediaList media = result.value();
  std::vector<std::string> infoIds;
  for (const auto& m : media) {
    // Several media may name the same info. Repeats are kept and count towards the batch sizes.
    if (auto id = m ? m->contentInfoId() : std::nullopt) infoIds.push_back(*id);
  }
  fetchContentInfos(infoIds, subscriptionIds, networkController,
                    [media = std::move(media), completion = std::move(completion)](Result<ContentInfos> infos) {
                      if (infos.isFailure()) return completion(Result<Contents>::failure(infos.error()));
                      auto contents = makeContents(infos.value(), media);
                      if (!contents) return completion(Result<Contents>::failure(managerError("Failed to create Content objects")));
                      completion(Result<Contents>::success(std::move(*contents)));
                    });
}

std::vector<ProductsManager::Batch> ProductsManager::contentInfoBatches(const std::vector<std::string>& infoIds,
                                                                        const std::vector<std::string>& subscriptionIds) {
  const std::size_t n = infoIds.size();
  const std::size_t s = subscriptionIds.size();
  // With 250 info ids and 30 subscription ids, 280 / 100 rounds up to 3 batches. The chunks are
  // 250 / 3 + 1 = 84 and 30 / 3 + 1 = 11, giving infos of 84, 84 and 82 with subscriptions of 11,
  // 11 and 8.
  const std::size_t count = std::max<std::size_t>(1, static_cast<std::size_t>(std::ceil(static_cast<double>(n + s) / 100.0)));
  // Integer division rounds down, so the + 1 is what lets the chunks together reach the end of the
  // list; without it the remainder would be lost.
  const std::size_t infoChunk = n / count + 1;
  const std::size_t subscriptionChunk = s / count + 1;
  auto slice = [](const std::vector<std::string>& list, std::size_t from, std::size_t to) {
    // The rounded-up chunks can run past the end: 5 infos in 4 batches give chunks of 2, and the
    // fourth would start at 6. Clamping to 5 makes it empty instead of forming an iterator out of
    // range.
    from = std::min(from, list.size());
    to = std::min(to, list.size());
    return std::vector<std::string>(list.begin() + static_cast<std::ptrdiff_t>(from),
                                    list.begin() + static_cast<std::ptrdiff_t>(std::max(from, to)));
  };
  std::vector<Batch> batches;
  for (std::size_t i = 0; i < count; ++i) {
    Batch batch{slice(infoIds, i * infoChunk, (i + 1) * infoChunk),
                slice(subscriptionIds, i * subscriptionChunk, (i + 1) * subscriptionChunk)};
    if (!batch.infoIds.empty()) batches.push_back(std::move(batch));
  }
  return batches;
}

void ProductsManager::fetchContentInfos(const std::vector<std::string>& infoIds,
                                        const std::optional<std::vector<std::string>>& subscriptionIds,
                                        const NetworkControllerPtr& networkController,
                                        std::function<void(Result<ContentInfos>)> completion) {
  if (infoIds.empty()) return completion(Result<ContentInfos>::failure(managerError("No infoIds given.")));
  std::vector<platform::net::URLRequest> requests;
  for (const auto& batch : contentInfoBatches(infoIds, subscriptionIds.value_or(std::vector<std::string>{}))) {
    // A batch with a single info id uses the one-item request, which is given no subscription ids.
    const Resource resource = batch.infoIds.size() == 1
                                  ? Resource::contentInfo(batch.infoIds.front())
                                  : Resource::contentInfoItems(batch.infoIds, batch.subscriptionIds, std::nullopt);
    // A batch whose request cannot be made gathers nothing, like a failed one.
    if (auto request = NetworkRequest(resource).urlRequest()) requests.push_back(std::move(*request));
  }
  auto collected = std::make_shared<Collected<std::shared_ptr<ContentInfo>>>();
  auto group = std::make_shared<platform::dispatch::Group>();
  std::vector<platform::dispatch::OperationPtr> operations;
  for (auto& request : requests) {
    group->enter();
    auto operation = RequestOperation::initWithRequest(std::move(request));
    operation->setOnFinished([collected, group](Result<Response> result) {
      handleContentInfoResponse(*collected, result);
      group->leave();
    });
    operations.push_back(std::move(operation));
  }
  for (auto& operation : operations) networkController->queue().addOperation(operation);
  // If no request could be built, the group was never entered and the completion gets the failure
  // for an empty list.
  group->notify(platform::dispatch::main(), [collected, group, completion = std::move(completion)] {
    completion(completeWithCollected(collected->take(), "Failed to parse response for ContentInfo."));
  });
}

std::optional<ProductsManager::Contents> ProductsManager::makeContents(const ContentInfos& infos,
                                                                      const ContentMediaList& media) {
  if (media.empty() || infos.empty()) {
    consolePrint("Not enough data to create Content objects. ContentMedia.count: " + std::to_string(media.size()) +
                 ", ContentInfo.count: " + std::to_string(infos.size()));
    return std::nullopt;
  }
  // The first content info of each id, found once rather than by a scan of
  // the infos for every media record.
  std::unordered_map<std::string, std::shared_ptr<ContentInfo>> firstById;
  firstById.reserve(infos.size());
  for (const auto& info : infos) {
    if (!info) continue;
    // The same id may come back from more than one batch; the record that was gathered first wins.
    if (auto id = info->id()) firstById.try_emplace(std::move(*id), info);
  }
  Contents contents;
  contents.reserve(media.size());
  for (const auto& m : media) {
    if (!m) continue;
    std::shared_ptr<ContentInfo> match;
    if (const auto infoId = m->contentInfoId()) {
      if (auto it = firstById.find(*infoId); it != firstById.end()) match = it->second;
    }
    // With infos A and B and media naming A, A and C, the result is two contents sharing A's info;
    // C is printed and skipped, and B goes unused.
    if (!match) {
      consolePrint("Could not find ContentInfo for ContentMedia: " + m->description());
      continue;
    }
    contents.push_back(Content::make(match, m));
  }
  // When no media record finds its info this is an empty list, not nothing, so the callers above
  // pass it on as a success.
  return contents;
}

}  // namespace lumidor
