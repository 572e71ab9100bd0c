/*
 * Reads media-resource lists out of JSON leniently and carries them through the mapper as one
 * generic value. The records are shared, not cloned, on the way in and out of pack and unpack.
 */
#include "middleware/records/KLFilmRecordsSupport.h"

#include <nlohmann/json.hpp>

#include "core/KLLogger.h"
#include "platform/foundation/JSON.h"
#include "middleware/records/KLMediaResource.h"

namespace lumidor::KLFilmRecordsSupport {

using platform::base::Any;

namespace {

// The element as JSON text for the log line (any value, not only objects).
std::string describe(const Any& element) {
  return platform::foundation::JSONSerialization::toOrderedJson(element).dump();
}

}  // namespace

MediaResources mediaResourcesFromJSON(const Any& list) {
  MediaResources resources;
  const platform::base::Array* elements = list.getArray();
  if (!elements) return resources;
  resources.reserve(elements->size());
  for (const Any& element : *elements) {
    // Declared inside the loop so that each element starts without an error and the log line
    // cannot show the one of an earlier element.
    platform::base::ErrorPtr error;
    auto resource = KLMediaResource::initWithDictionary(element, &error);
    if (!resource) {
      KLLog(3, "Failed to read media resource %@: %@", describe(element),
            error ? error->localizedDescription() : std::string());
      continue;
    }
    resources.push_back(std::move(resource));
  }
  return resources;
}

Any pack(const MediaResources& resources) {
  platform::base::Array packed;
  packed.reserve(resources.size());
  for (const auto& resource : resources) packed.push_back(Any::object(resource));
  return Any(std::move(packed));
}

MediaResources unpack(const Any& packed) {
  MediaResources resources;
  if (const platform::base::Array* elements = packed.getArray()) {
    for (const Any& element : *elements) {
      // An element that holds no media resource yields null here and is dropped, so the result can
      // be shorter than the packed array.
      if (auto resource = element.getObject<KLMediaResource>()) resources.push_back(std::move(resource));
    }
  }
  return resources;
}

}  // namespace lumidor::KLFilmRecordsSupport
