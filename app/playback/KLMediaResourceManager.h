#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/base/Any.h"
#include "platform/base/Error.h"

namespace lumidor {

class KLMediaResource;
class KLRestAPIManager;

// The player content types, shared by the whole of playback.
enum KLPlayerContentType : std::uint64_t {
  KLPlayerContentTypeLive = 1,
  KLPlayerContentTypeMosaic = 2,
  KLPlayerContentTypeCatchup = 3,
  KLPlayerContentTypeRecording = 4,
  KLPlayerContentTypeMovie = 5,
  KLPlayerContentTypeTrailer = 6,
};

// Fetches the media resources of one content item from the data managers,
// keeps those this device plays (profiles "mobile-device" or "tablet", a
// protocol equal to one of the player's protocol weights), orders them by
// the weights and signs the one about to play. One instance for the
// process. The weights are kept under a lock: each player manager sets
// them while another screen's manager may be reading them.
class KLMediaResourceManager {
 public:
  using Any = platform::base::Any;
  using ErrorPtr = platform::base::ErrorPtr;
  using MediaResources = std::vector<std::shared_ptr<KLMediaResource>>;

  static KLMediaResourceManager& sharedInstance();

  std::set<std::string> profiles() const;
  void setProfiles(std::set<std::string> profiles);
  std::optional<std::vector<std::string>> protocolWeights() const;
  void setProtocolWeights(std::vector<std::string> protocolWeights);

  // By content type: 1 the channel's, 2 its mosaic's, 3 the programme's
  // time-shift recording's, 5 the film's, 6 its trailer's; nothing for any
  // other type. Nothing, with an error line, when there is no list; else
  // the filtered and ordered list (maybe empty). The error is never written.
  std::optional<MediaResources> getMediaResourcesForContentType(std::uint64_t contentType, const Any& andContentId,
                                                                ErrorPtr* error);
  // Only type 4 (a recording by uid).
  std::optional<MediaResources> getMediaResourcesForContentTypeAndContentUid(std::uint64_t contentType,
                                                                             const std::string& andContentUid,
                                                                             ErrorPtr* error);
  MediaResources filterAndSortMediaResources(const MediaResources& resources) const;
  // Has the middleware sign the resource; false, and the "KOL Error" -1
  // error, when no answer came.
  bool tokenizeMediaResource(const std::shared_ptr<KLMediaResource>& resource, KLRestAPIManager& restApiManager,
                             ErrorPtr* error);
  void logErrorForContentId(const Any& contentId, std::uint64_t andContentType);

 private:
  KLMediaResourceManager();
  mutable std::mutex mutex_;
  std::set<std::string> profiles_;
  std::optional<std::vector<std::string>> protocolWeights_;
};

}  // namespace lumidor
