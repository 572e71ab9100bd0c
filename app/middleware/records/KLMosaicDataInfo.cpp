/*
 * Builds a mosaic channel from JSON in two steps and guards its fields with one mutex. The mapper
 * fills the simple fields through the public setters, then the stream list is read separately,
 * because it needs records of its own and can fail with its own error. The getters return by value
 * under the lock.
 */
#include "middleware/records/KLMosaicDataInfo.h"

#include "middleware/rest/KLJSONMapper.h"
#include "middleware/records/KLMediaResource.h"

namespace lumidor {

using platform::base::Any;
using R = KLMosaicDataInfo;

namespace {

// The setters lock for themselves, so the mapping must not run with the record's mutex held. A
// channel list that is not an array is stored as an empty one.
const std::vector<KLJSONField<R>>& mosaicDataInfoFields() {
  static const std::vector<KLJSONField<R>> table = {
      {"id", "id", KLJSONKind::Number, [](R& r, const Any& v) { r.setId(v); }, nullptr},
      {"uid", "uid", KLJSONKind::Text, [](R& r, const Any& v) { r.setUid(KLJSONValue::text(v)); }, nullptr},
      {"linkedChannelId", "linkedChannelID", KLJSONKind::Number, [](R& r, const Any& v) { r.setLinkedChannelId(v); },
       nullptr},
      {"channelIds", "listChannelId", KLJSONKind::Array,
       [](R& r, const Any& v) { r.setChannelIds(v.getArray() ? *v.getArray() : platform::base::Array()); }, nullptr},
      {"matrix", "matrix", KLJSONKind::Text, [](R& r, const Any& v) { r.setMatrix(KLJSONValue::text(v)); }, nullptr},
  };
  return table;
}

}  // namespace

std::shared_ptr<R> R::initWithDictionary(const Any& dictionary, platform::base::ErrorPtr* error) {
  auto mosaic = std::make_shared<R>();
  if (!KLJSONMapper::map(dictionary, *mosaic, mosaicDataInfoFields(), error)) return nullptr;
  // Runs only after a successful mapping, as the dereference needs a real dictionary.
  if (const Any* list = dictionary.getDictionary()->find("mediaResources")) {
    auto resources = KLMediaResource::arrayOfModelsFromArray(*list, error);
    // A null list also gives nullopt, but without an error, so it is told apart here: null leaves
    // the mosaic without streams, while a list with an unreadable element makes the whole mosaic
    // fail.
    if (!resources && !list->isNull()) return nullptr;
    if (resources) mosaic->setMediaResources(std::move(*resources));
  }
  return mosaic;
}

Any R::id() const {
  std::lock_guard lock(mutex_);
  return id_;
}
void R::setId(Any id) {
  std::lock_guard lock(mutex_);
  id_ = std::move(id);
}
R::Text R::uid() const {
  std::lock_guard lock(mutex_);
  return uid_;
}
void R::setUid(Text uid) {
  std::lock_guard lock(mutex_);
  uid_ = std::move(uid);
}
Any R::linkedChannelId() const {
  std::lock_guard lock(mutex_);
  return linkedChannelId_;
}
void R::setLinkedChannelId(Any linkedChannelId) {
  std::lock_guard lock(mutex_);
  linkedChannelId_ = std::move(linkedChannelId);
}
platform::base::Array R::channelIds() const {
  std::lock_guard lock(mutex_);
  return channelIds_;
}
void R::setChannelIds(platform::base::Array channelIds) {
  std::lock_guard lock(mutex_);
  channelIds_ = std::move(channelIds);
}
R::Text R::matrix() const {
  std::lock_guard lock(mutex_);
  return matrix_;
}
void R::setMatrix(Text matrix) {
  std::lock_guard lock(mutex_);
  matrix_ = std::move(matrix);
}
// Copies the list but not the records, so callers share the same KLMediaResource objects.
R::MediaResources R::mediaResources() const {
  std::lock_guard lock(mutex_);
  return mediaResources_;
}
void R::setMediaResources(MediaResources mediaResources) {
  std::lock_guard lock(mutex_);
  mediaResources_ = std::move(mediaResources);
}

}  // namespace lumidor
