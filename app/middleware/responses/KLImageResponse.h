#pragma once
#include <memory>
#include <string>

#include "middleware/rest/KLServerResponse.h"

namespace platform::ui {
class Image;
}

namespace lumidor {

// An image download: GET imageUrl (a full URL), signed, without the
// versioned Accept header.
class KLImageResponse : public KLServerResponse {
 public:
  KLImageResponse() = default;
  explicit KLImageResponse(std::string imageUrl) : imageUrl_(std::move(imageUrl)) {}

  const std::string& imageUrl() const { return imageUrl_; }
  void setImageUrl(std::string imageUrl) { imageUrl_ = std::move(imageUrl); }

  std::string requestUrl() const override { return imageUrl_; }
  bool providesFullURL() const override { return true; }
  bool isImage() const override { return true; }

  // The image when one arrived and passed the common check; nullptr
  // otherwise (logged).
  std::shared_ptr<platform::ui::Image> processImage(const Any& response);
  Any processResponse(const Any& response) override;
  using KLServerResponse::processResponse;

 private:
  std::string imageUrl_;
};

}  // namespace lumidor
