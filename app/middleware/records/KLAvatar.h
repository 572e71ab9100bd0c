#pragma once
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/base/Any.h"
#include "platform/base/Error.h"
#include "platform/foundation/KeyedArchive.h"

namespace lumidor {

// A picture a profile may choose, as the avatars request lists them.
class KLAvatar : public platform::foundation::Archivable {
 public:
  using Any = platform::base::Any;
  using Text = std::optional<std::string>;

  KLAvatar();
  // The mapper's initialiser: `avatarId`, `name` and `resourceLink` of the
  // dictionary; nullptr, and the mapper's error, when it cannot be mapped.
  static std::shared_ptr<KLAvatar> initWithDictionary(const Any& dictionary, platform::base::ErrorPtr* error);

  Any id() const;
  void setId(Any id);
  Text name() const;
  void setName(Text name);
  Text url() const;
  void setUrl(Text url);

  static constexpr const char* kArchiveClassName = "KLAvatar";
  std::string archiveClassName() const override { return kArchiveClassName; }
  void encodeWithCoder(platform::foundation::Coder& coder) const override;
  static void registerArchiveClass();

 private:
  struct Fields;
  static const Fields& fields();

  mutable std::mutex mutex_;
  Any id_;
  Text name_;
  Text url_;
};

using KLAvatarPtr = std::shared_ptr<KLAvatar>;

}  // namespace lumidor
