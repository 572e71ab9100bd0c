#pragma once
#include <optional>
#include <string>

#include "middleware/rest/KLServerResponse.h"

namespace lumidor {

// The theme package download: an unsigned GET of THEME_URL (when it ends
// in ".zip") with {scale} the main screen's scale (at most 2) and
// {regionId} the region or "default"; If-Modified-Since with the stamp
// stored for that URL. The Last-Modified of a 200 or 304 answer is stored
// under the URL; error answers leave the stored stamp alone.
class KLThemePackageResponse : public KLServerResponse {
 public:
  explicit KLThemePackageResponse(Any regionId = {}) : regionId_(std::move(regionId)) {}
  static std::shared_ptr<KLThemePackageResponse> initWithRegionId(Any regionId) {
    return std::make_shared<KLThemePackageResponse>(std::move(regionId));
  }

  const Any& regionId() const { return regionId_; }

  // "" (nil) when THEME_URL does not end in ".zip".
  std::string requestUrl() const override;
  bool providesFullURL() const override { return true; }
  std::optional<platform::base::Dictionary> requestHeaders() const override;
  // Given the HTTP response (Any::object of HTTPURLResponse), not a body;
  // runs before the download's completion.
  void didReceiveResponse(const Any& response) override;

 private:
  // The URL without its log line.
  std::string packageUrl() const;
  Any regionId_;
};

}  // namespace lumidor
