/*
 * Builds a channel settings record from a JSON dictionary and guards its values for use from
 * several threads. A table ties each JSON key to a setter; the initialiser hands that table and a
 * fresh record to the mapper. Later reads and writes take the record's own lock, one property at a
 * time, so two getter calls may see values from different moments.
 */
#include "middleware/records/KLUserChannelInfo.h"

#include <vector>

#include "middleware/rest/KLJSONMapper.h"

namespace lumidor {

using platform::base::Any;
using R = KLUserChannelInfo;

namespace {

// Built once, on the first call, then shared by every mapping. A new mapped property needs a row
// here besides its accessors. The rows go through the locking setters, so mapping must not run
// with the record's mutex held.
const std::vector<KLJSONField<R>>& userChannelInfoFields() {
  static const std::vector<KLJSONField<R>> table = {
      {"id", "id", KLJSONKind::Integer, [](R& r, const Any& v) { r.setId(v.intValue()); }, nullptr},
      {"name", "name", KLJSONKind::Text, [](R& r, const Any& v) { r.setName(KLJSONValue::text(v)); }, nullptr},
      {"number", "number", KLJSONKind::Number, [](R& r, const Any& v) { r.setNumber(v); }, nullptr},
      {"parentalHidden", "parentalHidden", KLJSONKind::Boolean,
       [](R& r, const Any& v) { r.setParentalHidden(v.boolValue()); }, nullptr},
      {"audioLanguage", "audioLanguage", KLJSONKind::Text,
       [](R& r, const Any& v) { r.setAudioLanguage(KLJSONValue::text(v)); }, nullptr},
      {"subtitleLanguage", "subtitleLanguage", KLJSONKind::Text,
       [](R& r, const Any& v) { r.setSubtitleLanguage(KLJSONValue::text(v)); }, nullptr},
  };
  return table;
}

}  // namespace

// When mapping fails, the record is dropped and nullptr returned, so callers never see a partly
// filled one.
std::shared_ptr<R> R::initWithDictionary(const Any& dictionary, platform::base::ErrorPtr* error) {
  auto info = std::make_shared<R>();
  if (!KLJSONMapper::map(dictionary, *info, userChannelInfoFields(), error)) return nullptr;
  return info;
}

std::int64_t R::id() const {
  std::lock_guard lock(mutex_);
  return id_;
}
void R::setId(std::int64_t id) {
  std::lock_guard lock(mutex_);
  id_ = id;
}
// Returns a copy made under the lock, so the caller's text stays valid after another thread sets a
// new name.
R::Text R::name() const {
  std::lock_guard lock(mutex_);
  return name_;
}
void R::setName(Text name) {
  std::lock_guard lock(mutex_);
  name_ = std::move(name);
}
Any R::number() const {
  std::lock_guard lock(mutex_);
  return number_;
}
// Kept as the Any it arrived in, unlike the id, which the table turns into an integer.
void R::setNumber(Any number) {
  std::lock_guard lock(mutex_);
  number_ = std::move(number);
}
bool R::parentalHidden() const {
  std::lock_guard lock(mutex_);
  return parentalHidden_;
}
void R::setParentalHidden(bool parentalHidden) {
  std::lock_guard lock(mutex_);
  parentalHidden_ = parentalHidden;
}
R::Text R::audioLanguage() const {
  std::lock_guard lock(mutex_);
  return audioLanguage_;
}
void R::setAudioLanguage(Text audioLanguage) {
  std::lock_guard lock(mutex_);
  audioLanguage_ = std::move(audioLanguage);
}
R::Text R::subtitleLanguage() const {
  std::lock_guard lock(mutex_);
  return subtitleLanguage_;
}
void R::setSubtitleLanguage(Text subtitleLanguage) {
  std::lock_guard lock(mutex_);
  subtitleLanguage_ = std::move(subtitleLanguage);
}

}  // namespace lumidor
