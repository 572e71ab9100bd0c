/*
 * Carries a user's channel change between JSON, memory and a keyed archive. parse fills the fields
 * from a response; archivedData and unarchive go through encodeWithCoder and initWithCoder, whose
 * key strings must match each other. Both register the class before using the archive, because the
 * registry rebuilds the object by its class name.
 */
#include "pipeline/ChannelChange.h"

#include <mutex>

namespace lumidor {

using platform::base::Any;
namespace foundation = platform::foundation;

namespace {

// A JSON number as a number object: whole numbers stay integers.
Any numberOf(const JSON& value) {
  if (value.type() != JSON::Type::number) return Any();
  // The value stays an integer only if converting it back gives the same number, so 5 is held as
  // an integer and 5.5 as a double.
  if (auto whole = value.int64(); whole && static_cast<double>(*whole) == *value.number()) return Any(*whole);
  return Any(*value.number());
}

// Accepts a real boolean only; an archived integer 1 reads as absent.
std::optional<bool> truthOf(const Any& value) {
  if (const bool* b = value.getBool()) return *b;
  return std::nullopt;
}

std::optional<std::string> archivedTextOf(const Any& value) {
  if (const std::string* s = value.getString()) return *s;
  return std::nullopt;
}

// Lets integers and doubles through and turns other kinds, text and booleans included, into Null.
Any numberOrNull(const Any& value) { return value.isInt() || value.isDouble() ? value : Any(); }

}  // namespace

void ChannelChange::parse(const JSON& j) {
  channelId = numberOf(j["id"]);
  // An id that is not a JSON number falls back to the accessor's conversion, so channelId holds an
  // integer after parsing, not Null.
  if (channelId.isNull()) channelId = Any(j["id"].intValue());
  name = j["name"].string();
  nameChanged = j["nameChanged"].boolean();
  number = numberOf(j["number"]);
  numberChanged = j["numberChanged"].boolean();
  parentalHidden = j["parentalHidden"].boolValue();
  subtitleLanguage = j["subtitleLanguage"].string();
  audioLanguage = j["audioLanguage"].string();
}

// Absent fields write no key, which lets decoding tell an unset flag from a stored false.
void ChannelChange::encodeWithCoder(foundation::Coder& coder) const {
  if (numberChanged) coder.encodeValue(Any(*numberChanged), "numberChanged");
  if (!channelId.isNull()) coder.encodeValue(channelId, "channelId");
  if (name) coder.encodeValue(Any(*name), "name");
  if (nameChanged) coder.encodeValue(Any(*nameChanged), "nameChanged");
  if (!number.isNull()) coder.encodeValue(number, "number");
  if (parentalHidden) coder.encodeValue(Any(*parentalHidden), "parentalHidden");
  if (subtitleLanguage) coder.encodeValue(Any(*subtitleLanguage), "subtitleLanguage");
  if (audioLanguage) coder.encodeValue(Any(*audioLanguage), "audioLanguage");
}

std::shared_ptr<ChannelChange> ChannelChange::initWithCoder(const foundation::Decoder& decoder) {
  auto change = std::make_shared<ChannelChange>();
  change->numberChanged = truthOf(decoder.decodeValueForKey("numberChanged"));
  change->channelId = numberOrNull(decoder.decodeValueForKey("channelId"));
  // Restores the member's default of -1, which differs from the 0 that parse gives for a missing
  // id.
  if (change->channelId.isNull()) change->channelId = Any(std::int64_t{-1});
  change->name = archivedTextOf(decoder.decodeValueForKey("name"));
  change->nameChanged = truthOf(decoder.decodeValueForKey("nameChanged"));
  change->number = numberOrNull(decoder.decodeValueForKey("number"));
  change->parentalHidden = truthOf(decoder.decodeValueForKey("parentalHidden"));
  change->subtitleLanguage = archivedTextOf(decoder.decodeValueForKey("subtitleLanguage"));
  change->audioLanguage = archivedTextOf(decoder.decodeValueForKey("audioLanguage"));
  return change;
}

void ChannelChange::registerArchiveClass() {
  static std::once_flag once;
  // The flag keeps the registry entry to one registration, however often changes are archived or
  // read back.
  std::call_once(once, [] {
    foundation::ArchiveRegistry::registerClass(kArchiveClassName, [](const foundation::Decoder& decoder) {
      return std::static_pointer_cast<foundation::Archivable>(initWithCoder(decoder));
    });
  });
}

std::optional<Any::Data> ChannelChange::archivedData() const {
  registerArchiveClass();
  return foundation::KeyedArchiver::archivedDataWithRootObject(*this);
}

std::shared_ptr<ChannelChange> ChannelChange::unarchive(const Any::Data& data) {
  registerArchiveClass();
  return foundation::unarchiveData<ChannelChange>(data);
}

// Absent and false are different here: two changes that differ only in nameChanged being unset or
// false are not equal.
bool ChannelChange::operator==(const ChannelChange& o) const {
  return numberChanged == o.numberChanged && channelId == o.channelId && name == o.name &&
         nameChanged == o.nameChanged && number == o.number && parentalHidden == o.parentalHidden &&
         subtitleLanguage == o.subtitleLanguage && audioLanguage == o.audioLanguage;
}

}  // namespace lumidor
