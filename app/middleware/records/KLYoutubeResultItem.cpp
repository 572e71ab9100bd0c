/*
 * Turns the elements of a video search answer into result items and builds an item's watch
 * address. Each element is read by walking paths of nested objects, and an item is made only when
 * all four strings are found. The video id goes in through the constructor, as it is private and
 * used later for the address.
 */
#include "middleware/records/KLYoutubeResultItem.h"

#include "core/KLConfigurationManager.h"
#include "middleware/rest/KLRequestURL.h"

namespace lumidor {

using platform::base::Any;

namespace {

// The string at a path of nested objects; nothing when a step is missing
// or of another kind.
const std::string* stringAt(const Any& value, std::initializer_list<const char*> path) {
  // Walks by pointer without copying, so the result points into the given value and is valid only
  // while that value lives unchanged.
  const Any* at = &value;
  for (const char* key : path) {
    const auto* dictionary = at->getDictionary();
    if (!dictionary) return nullptr;
    at = dictionary->find(key);
    if (!at) return nullptr;
  }
  return at->getString();
}

}  // namespace

std::string KLYoutubeResultItem::youtubeUrl() const {
  return KLConfigurationManager::sharedInstance().YOUTUBE_WATCH_ADDRESS() + "/watch?v=" +
         KLRequestURL::queryValue(Any(videoId_.value_or("")));
}

std::vector<std::shared_ptr<KLYoutubeResultItem>> KLYoutubeResultItem::itemsFromList(const platform::base::Array& items) {
  std::vector<std::shared_ptr<KLYoutubeResultItem>> out;
  for (const Any& element : items) {
    const std::string* videoId = stringAt(element, {"id", "videoId"});
    const std::string* title = stringAt(element, {"snippet", "title"});
    const std::string* description = stringAt(element, {"snippet", "description"});
    const std::string* thumbnail = stringAt(element, {"snippet", "thumbnails", "medium", "url"});
    // An element with an id but no medium thumbnail, for example, is skipped, so the result may be
    // shorter than the list.
    if (!videoId || !title || !description || !thumbnail) continue;
    auto item = std::make_shared<KLYoutubeResultItem>(*videoId);
    item->title = *title;
    item->movieDescription = *description;
    item->thumbnail = *thumbnail;
    out.push_back(std::move(item));
  }
  return out;
}

}  // namespace lumidor
