/*
 * Holds one avatar and moves it between JSON, memory and a keyed archive. A single field table
 * serves map, encode and decode, so a row added there takes part in all three. The constructor
 * registers the class with the archive registry, and the accessors share one mutex.
 */
#include "middleware/records/KLAvatar.h"

#include <vector>

#include "middleware/rest/KLJSONMapper.h"

namespace lumidor {

using platform::base::Any;
using AvatarField = KLJSONField<KLAvatar>;

// Defined here and only declared in the header, which therefore needs no mapper include.
struct KLAvatar::Fields {
  std::vector<AvatarField> list;
};

const KLAvatar::Fields& KLAvatar::fields() {
  static const Fields table{{
      {"id", "avatarId", KLJSONKind::Number, [](KLAvatar& a, const Any& v) { a.setId(v); },
       [](const KLAvatar& a) { return a.id(); }},
      {"name", "name", KLJSONKind::Text, [](KLAvatar& a, const Any& v) { a.setName(KLJSONValue::text(v)); },
       [](const KLAvatar& a) { return a.name() ? Any(*a.name()) : Any(); }},
      {"url", "resourceLink", KLJSONKind::Text, [](KLAvatar& a, const Any& v) { a.setUrl(KLJSONValue::text(v)); },
       [](const KLAvatar& a) { return a.url() ? Any(*a.url()) : Any(); }},
  }};
  return table;
}

// Making any avatar registers the class; code that decodes an archive before that must call
// registerArchiveClass itself.
KLAvatar::KLAvatar() { registerArchiveClass(); }

std::shared_ptr<KLAvatar> KLAvatar::initWithDictionary(const Any& dictionary, platform::base::ErrorPtr* error) {
  auto avatar = std::make_shared<KLAvatar>();
  if (!KLJSONMapper::map(dictionary, *avatar, fields().list, error)) return nullptr;
  return avatar;
}

Any KLAvatar::id() const {
  std::lock_guard lock(mutex_);
  return id_;
}
void KLAvatar::setId(Any id) {
  std::lock_guard lock(mutex_);
  id_ = std::move(id);
}
KLAvatar::Text KLAvatar::name() const {
  std::lock_guard lock(mutex_);
  return name_;
}
void KLAvatar::setName(Text name) {
  std::lock_guard lock(mutex_);
  name_ = std::move(name);
}
KLAvatar::Text KLAvatar::url() const {
  std::lock_guard lock(mutex_);
  return url_;
}
void KLAvatar::setUrl(Text url) {
  std::lock_guard lock(mutex_);
  url_ = std::move(url);
}

void KLAvatar::encodeWithCoder(platform::foundation::Coder& coder) const {
  // The table's getters lock mutex_ one property at a time, so it must not be held here:
  // std::mutex is not recursive.
  KLJSONMapper::encode(*this, fields().list, coder);
}

void KLAvatar::registerArchiveClass() {
  static std::once_flag once;
  // The factory's KLAvatar constructor calls registerArchiveClass again. Once registration is done
  // that returns at once, but the factory must not run inside this call_once, which it would
  // re-enter.
  std::call_once(once, [] {
    platform::foundation::ArchiveRegistry::registerClass(kArchiveClassName,
                                                         [](const platform::foundation::Decoder& decoder) {
                                                           auto avatar = std::make_shared<KLAvatar>();
                                                           KLJSONMapper::decode(decoder, fields().list, *avatar);
                                                           return avatar;
                                                         });
  });
}

}  // namespace lumidor
