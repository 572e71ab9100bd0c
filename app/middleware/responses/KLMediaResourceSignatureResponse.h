#pragma once
#include <memory>
#include <string>

#include "middleware/rest/KLServerResponse.h"

namespace lumidor {

class KLMediaResource;

// The signing of a media resource: a signed GET to the resource's
// originSrc (a full URL); the answer ("url", "expiresAt") is handed back
// as it came.
class KLMediaResourceSignatureResponse : public KLServerResponse {
 public:
  explicit KLMediaResourceSignatureResponse(std::shared_ptr<KLMediaResource> mediaResource)
      : mediaResource_(std::move(mediaResource)) {}
  static std::shared_ptr<KLMediaResourceSignatureResponse> initWithMediaResource(
      std::shared_ptr<KLMediaResource> mediaResource) {
    return std::make_shared<KLMediaResourceSignatureResponse>(std::move(mediaResource));
  }

  const std::shared_ptr<KLMediaResource>& mediaResource() const { return mediaResource_; }

  std::string requestUrl() const override;
  bool providesFullURL() const override { return true; }

  // The answer unchanged when it passed the common check; Null otherwise (logged).
  Any processResponse(const Any& response) override;
  using KLServerResponse::processResponse;

 private:
  std::shared_ptr<KLMediaResource> mediaResource_;
};

}  // namespace lumidor
