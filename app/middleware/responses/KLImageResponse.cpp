/*
 * Hands on the image object carried by an answer, or null when the answer fails the common check.
 */
#include "middleware/responses/KLImageResponse.h"

#include "core/KLLogger.h"
#include "platform/ui/Image.h"

namespace lumidor {

std::shared_ptr<platform::ui::Image> KLImageResponse::processImage(const Any& response) {
  didReceiveResponse(response);
  auto image = response.getObject<platform::ui::Image>();
  // Both tests are needed: an image that came with a failed answer is dropped too.
  if (image && lastResponsePassed()) return image;
  KLLog(3, "Failed to process image response!");
  return nullptr;
}

KLServerResponse::Any KLImageResponse::processResponse(const Any& response) {
  return Any::object(processImage(response));
}

}  // namespace lumidor
