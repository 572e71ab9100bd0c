#pragma once
#include <mutex>
#include <string>

#include "platform/ui/ActivityItemProvider.h"

namespace lumidor {

// A share-sheet item that shares the picture at an address. It stands for
// an image at once (an empty image as placeholder), so the sheet offers its
// image destinations, and loads the picture through KLImageManager when a
// destination asks for it (blocking: the sheet asks off the main thread).
class ImageShare : public platform::ui::ActivityItemProvider {
 public:
  // Made with its address only.
  explicit ImageShare(std::string imageUrl);

  std::string imageUrl() const;
  void setImageUrl(std::string imageUrl);

  // The picture (an Image object), or nothing when it cannot be loaded.
  platform::base::Any item() override;

 private:
  mutable std::mutex mutex_;
  std::string imageUrl_;
};

}  // namespace lumidor
