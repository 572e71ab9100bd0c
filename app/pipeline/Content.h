#pragma once
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "pipeline/ContentInfo.h"
#include "pipeline/ContentMedia.h"
#include "model/KLProductItemProtocol.h"

namespace lumidor {

// One film variant on the newer road: a content info joined with one of its
// content media. Made only from both; the products manager makes them and
// the products API hangs them on product items.
class Content : public KLProductContentProtocol {
 public:
  Content(ContentInfoPtr info, ContentMediaPtr media) : info(std::move(info)), media(std::move(media)) {}
  static std::shared_ptr<Content> make(ContentInfoPtr info, ContentMediaPtr media) {
    return std::make_shared<Content>(std::move(info), std::move(media));
  }

  const ContentInfoPtr info;    // always present
  const ContentMediaPtr media;  // always present

  // False at creation; nothing sets it.
  bool inSubscription() const;
  void setInSubscription(bool inSubscription);
  // Absent at creation; nothing sets it.
  std::optional<std::string> contentInfoId() const;
  void setContentInfoId(std::optional<std::string> contentInfoId);

  std::string description() const;

 private:
  mutable std::mutex mutex_;
  bool inSubscription_ = false;
  std::optional<std::string> contentInfoId_;
};

using ContentPtr = std::shared_ptr<Content>;

}  // namespace lumidor
