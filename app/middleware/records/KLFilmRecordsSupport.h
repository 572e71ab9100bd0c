#pragma once
#include <memory>
#include <vector>

#include "platform/base/Any.h"

// What the film and content records share: reading lists of media
// resources out of JSON and carrying them through the mapper.
namespace lumidor {
class KLMediaResource;
}

namespace lumidor::KLFilmRecordsSupport {

using MediaResources = std::vector<std::shared_ptr<KLMediaResource>>;

// One media-resource record per element of a JSON list, in order. An
// element that cannot be read is left out and logged at level 3 together
// with the element. Anything but a list gives an empty list.
MediaResources mediaResourcesFromJSON(const platform::base::Any& list);

// The records packed into one value (an Array of shared objects), so the
// mapper can hand them to a setter, and unpacked again.
platform::base::Any pack(const MediaResources& resources);
MediaResources unpack(const platform::base::Any& packed);

}  // namespace lumidor::KLFilmRecordsSupport
