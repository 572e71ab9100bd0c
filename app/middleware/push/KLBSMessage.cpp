/*
 * Turns one JSON object of the push stream into a message with a typed body, and one entry of the
 * modes answer into a client mode. Each record has a Fields table whose rows give the record's
 * name for a value, its JSON key, its kind, a setter, a getter and, for protocol words, a mapping
 * to a number; KLJSONMapper fills the record from it. A message is decoded in two passes: first
 * the envelope, then didFinishMapping picks the body's record by the type just read. A body that
 * fails to decode is logged and left null, while the message itself is still returned.
 */
#include "middleware/push/KLBSMessage.h"

#include <utility>
#include <vector>

#include "core/KLLogger.h"
#include "middleware/rest/KLJSONMapper.h"
#include "platform/base/Format.h"
#include "platform/foundation/JSON.h"

namespace lumidor {

using platform::base::Any;
using platform::base::ErrorPtr;

namespace {

// A value mapping: the word's number in `table`, 0 for any other word, for
// a missing value and for a value that is not a word.
template <std::size_t N>
KLJSONTransform wordMapping(const std::pair<const char*, std::uint64_t> (&table)[N]) {
  // The lambda keeps a reference to the table, not a copy, so it may be given only tables that
  // outlive it; the ones in this namespace last as long as the program.
  return [&table](const Any* value) -> Any {
    if (value && value->isString()) {
      for (const auto& [word, number] : table) {
        if (*value->getString() == word) return Any(number);
      }
    }
    // A number and not Null, since the fields that use this mapping are of Integer kind and 0 is
    // the Unknown value of their enums.
    return Any(0);
  };
}

// The same search for callers that hold a plain string. It reads the same tables as wordMapping,
// so a word gets one number by either way.
template <std::size_t N>
std::uint64_t lookup(const std::pair<const char*, std::uint64_t> (&table)[N], const std::string& word) {
  for (const auto& [entry, number] : table) {
    if (word == entry) return number;
  }
  return 0;
}

// A new type needs a row here, a case in didFinishMapping to decode its body and a case in
// typeString for its name. Without the second, its messages keep a null body.
const std::pair<const char*, std::uint64_t> kMessageTypes[] = {
    {"CommandInvoke", KLBSMessageTypeCommandInvoke},
    {"Generic", KLBSMessageTypeGeneric},
    {"ResourceChanged", KLBSMessageTypeResourceChanged},
};

const std::pair<const char*, std::uint64_t> kCommands[] = {
    {"live-channel-change", KLCommandTypeLiveChannelChange},
    {"vod-movie-playout", KLCommandTypeVodMoviePlayout},
    {"recording-playout", KLCommandTypeRecordingPlayout},
};

// Read in both directions, by resourceForName and nameForResource. Each number must stay unique,
// or the reverse search would give the first row's name for both.
const std::pair<const char*, std::uint64_t> kResources[] = {
    {"USER_INFO", KLResourceTypeUserInfo},
    {"USER_LIST", KLResourceTypeUserList},
    {"CHANNELS", KLResourceTypeChannels},
    {"CHANNEL_CATEGORIES", KLResourceTypeChannelCategories},
    {"FAVOURITE_MOVIES", KLResourceTypeFavouriteMovies},
    {"FAVOURITE_PRODUCTS", KLResourceTypeFavouriteProducts},
    {"REMINDERS", KLResourceTypeReminders},
    {"RECORDINGS", KLResourceTypeRecordings},
    {"SERIES", KLResourceTypeSeries},
    {"SUBSCRIPTION", KLResourceTypeSubscription},
    {"PURCHASED_PRODUCTS", KLResourceTypePurchasedProducts},
    {"BUDDY_LIST", KLResourceTypeBuddyList},
    {"GIFT_LIST", KLResourceTypeGiftList},
    {"USER_TO_USER_RECOMMENDATIONS", KLResourceTypeUserToUserRecommendations},
};

const std::pair<const char*, std::uint64_t> kModeTypes[] = {
    {"poll", KLMessagingClientModeTypePoll},
    {"nginxstream", KLMessagingClientModeTypeNginxStream},
};

// The cast would wrap a negative number to a huge one. The fields read through it go through
// wordMapping first, so they hold small table numbers, such as 3 for "ResourceChanged".
std::uint64_t unsignedOf(const Any& value) { return static_cast<std::uint64_t>(value.intValue()); }

// Covers a failure that left no error behind, so the log line still has a text.
std::string errorText(const ErrorPtr& error) { return error ? error->localizedDescription() : std::string("unknown error"); }

}  // namespace

// ---- KLCommandBody ----

struct KLCommandBody::Fields {
  // Being nested, Fields may touch the record's private members from its lambdas. The table is
  // built on the first call and shared by the later ones.
  static const std::vector<KLJSONField<KLCommandBody>>& list() {
    // The setter of "arguments" falls back to an empty array when its value is not an array, so
    // readers need no null check.
    static const std::vector<KLJSONField<KLCommandBody>> table{
        {"command", "command", KLJSONKind::Integer,
         [](KLCommandBody& b, const Any& v) { b.command_ = unsignedOf(v); },
         [](const KLCommandBody& b) { return Any(b.command_); }, wordMapping(kCommands)},
        {"arguments", "arguments", KLJSONKind::Array,
         [](KLCommandBody& b, const Any& v) { b.arguments_ = v.getArray() ? *v.getArray() : platform::base::Array(); },
         [](const KLCommandBody& b) { return Any(b.arguments_); }},
    };
    return table;
  }
};

std::shared_ptr<KLCommandBody> KLCommandBody::initWithDictionary(const Any& dictionary, ErrorPtr* error) {
  auto body = std::make_shared<KLCommandBody>();
  // A failed mapping drops the half-filled record; callers get either a mapped one or nullptr with
  // the mapper's error.
  if (!KLJSONMapper::map(dictionary, *body, Fields::list(), error)) return nullptr;
  return body;
}

std::uint64_t KLCommandBody::commandForWord(const std::string& word) { return lookup(kCommands, word); }

// ---- KLGenericBody ----

struct KLGenericBody::Fields {
  static const std::vector<KLJSONField<KLGenericBody>>& list() {
    // The getter gives Null for absent content, which keeps it apart from an empty text.
    static const std::vector<KLJSONField<KLGenericBody>> table{
        {"content", "bodyString", KLJSONKind::Text,
         [](KLGenericBody& b, const Any& v) { b.content_ = KLJSONValue::text(v); },
         [](const KLGenericBody& b) { return b.content_ ? Any(*b.content_) : Any(); }},
    };
    return table;
  }
};

std::shared_ptr<KLGenericBody> KLGenericBody::initWithDictionary(const Any& dictionary, ErrorPtr* error) {
  auto body = std::make_shared<KLGenericBody>();
  if (!KLJSONMapper::map(dictionary, *body, Fields::list(), error)) return nullptr;
  return body;
}

// ---- KLResourceChangedBody ----

struct KLResourceChangedBody::Fields {
  static const std::vector<KLJSONField<KLResourceChangedBody>>& list() {
    // The getter gives back the number, not the word: a body read from "CHANNELS" yields 3.
    static const std::vector<KLJSONField<KLResourceChangedBody>> table{
        {"resource", "resource", KLJSONKind::Integer,
         [](KLResourceChangedBody& b, const Any& v) { b.resource_ = unsignedOf(v); },
         [](const KLResourceChangedBody& b) { return Any(b.resource_); }, wordMapping(kResources)},
    };
    return table;
  }
};

std::shared_ptr<KLResourceChangedBody> KLResourceChangedBody::initWithDictionary(const Any& dictionary,
                                                                                 ErrorPtr* error) {
  auto body = std::make_shared<KLResourceChangedBody>();
  if (!KLJSONMapper::map(dictionary, *body, Fields::list(), error)) return nullptr;
  return body;
}

std::uint64_t KLResourceChangedBody::resourceForName(const std::string& name) { return lookup(kResources, name); }

// Goes through the table by number: 3 gives "CHANNELS", while 0 and 99 have no row and give "0"
// and "99".
std::string KLResourceChangedBody::nameForResource(std::uint64_t resource) {
  for (const auto& [name, value] : kResources) {
    if (value == resource) return name;
  }
  return std::to_string(resource);
}

// ---- KLBSMessage ----

struct KLBSMessage::Fields {
  static const std::vector<KLJSONField<KLBSMessage>>& list() {
    static const std::vector<KLJSONField<KLBSMessage>> table{
        {"id", "id", KLJSONKind::Text, [](KLBSMessage& m, const Any& v) { m.id_ = KLJSONValue::text(v); },
         [](const KLBSMessage& m) { return m.id_ ? Any(*m.id_) : Any(); }},
        {"senderId", "senderId", KLJSONKind::Text,
         [](KLBSMessage& m, const Any& v) { m.senderId_ = KLJSONValue::text(v); },
         [](const KLBSMessage& m) { return m.senderId_ ? Any(*m.senderId_) : Any(); }},
        {"type", "type", KLJSONKind::Integer, [](KLBSMessage& m, const Any& v) { m.type_ = unsignedOf(v); },
         [](const KLBSMessage& m) { return Any(m.type_); }, wordMapping(kMessageTypes)},
        // Kept as it came (a JSON null too): a body that is not an object
        // must fail its own decoding, not pass for a message without one.
        {"bodyRaw", "body", KLJSONKind::Value,
         [](KLBSMessage& m, const Any& v) {
           // Set whenever a value is given, so didFinishMapping can tell a missing body from a
           // wrong one.
           m.rawBodyValue_ = v;
           // For a "body" that is a plain string, rawBodyValue_ holds the string and bodyRaw_
           // stays empty. The lock is not taken here, as the message has not yet been handed to
           // anyone.
           m.bodyRaw_ = v.getDictionary() ? std::optional(*v.getDictionary()) : std::nullopt;
         },
         [](const KLBSMessage& m) { return m.bodyRaw_ ? Any(*m.bodyRaw_) : Any(); }},
    };
    return table;
  }
};

std::shared_ptr<KLBSMessage> KLBSMessage::initWithDictionary(const Any& dictionary, ErrorPtr* error) {
  auto message = std::make_shared<KLBSMessage>();
  if (!KLJSONMapper::map(dictionary, *message, Fields::list(), error)) return nullptr;
  // Must follow the whole mapping: the body's record is chosen by type_, and both are set by the
  // mapper.
  message->didFinishMapping();
  return message;
}

void KLBSMessage::didFinishMapping() {
  // No "body" key at all: body_ stays null and nothing is logged. A JSON null does not stop here
  // and goes on to the decoder.
  if (!rawBodyValue_) return;
  ErrorPtr error;
  const char* kind = nullptr;
  switch (type_) {
    case KLBSMessageTypeCommandInvoke:
      kind = "KLCommandBody";
      body_ = KLCommandBody::initWithDictionary(*rawBodyValue_, &error);
      break;
    case KLBSMessageTypeGeneric:
      kind = "KLGenericBody";
      body_ = KLGenericBody::initWithDictionary(*rawBodyValue_, &error);
      break;
    case KLBSMessageTypeResourceChanged:
      kind = "KLResourceChangedBody";
      body_ = KLResourceChangedBody::initWithDictionary(*rawBodyValue_, &error);
      break;
    default:
      // An unknown type has no decoder, so it leaves before the log line below, which needs a kind
      // to name.
      return;
  }
  // The failure goes no further than this line. Whoever receives the message must check body() for
  // null, as the messaging client does before it posts one.
  if (!body_) KLLog(3, "Could not decode %@ of the message! Error: %@", kind, errorText(error));
}

std::optional<platform::base::Dictionary> KLBSMessage::bodyRaw() const {
  // The copy is made under the lock, so the caller can go on reading it while another thread sets
  // a new one.
  std::lock_guard lock(mutex_);
  return bodyRaw_;
}

// Replaces only the raw dictionary. The body decoded earlier is not decoded again, so body() and
// description() may differ after this call.
void KLBSMessage::setBodyRaw(std::optional<platform::base::Dictionary> bodyRaw) {
  std::lock_guard lock(mutex_);
  bodyRaw_ = std::move(bodyRaw);
}

std::string KLBSMessage::getTypeString() const { return typeString(type_); }

std::string KLBSMessage::typeString(std::uint64_t type) {
  switch (type) {
    case KLBSMessageTypeCommandInvoke: return "CommandInvoke";
    case KLBSMessageTypeGeneric: return "Generic";
    case KLBSMessageTypeResourceChanged: return "ResourceChanged";
    default: return "Unknown type";
  }
}

std::uint64_t KLBSMessage::typeForWord(const std::string& word) { return lookup(kMessageTypes, word); }

std::string KLBSMessage::description() const {
  // Copied once, so the null check and the writing below see the same dictionary even if
  // setBodyRaw runs in between.
  const auto raw = bodyRaw();
  return platform::base::format("<KLBSMessage id: %@, senderId: %@, type: %@, body: %@>", id_.value_or("(null)"),
                                senderId_.value_or("(null)"), getTypeString(),
                                raw ? platform::foundation::JSONSerialization::write(Any(*raw))
                                    : std::string("(null)"));
}

// ---- KLMessagingClientMode ----

struct KLMessagingClientMode::Fields {
  static const std::vector<KLJSONField<KLMessagingClientMode>>& list() {
    // The rows use the public accessors, which take the lock, since a mode can still be changed
    // through its setters once it is shared.
    static const std::vector<KLJSONField<KLMessagingClientMode>> table{
        {"address", "address", KLJSONKind::Text,
         [](KLMessagingClientMode& m, const Any& v) { m.setAddress(KLJSONValue::text(v)); },
         [](const KLMessagingClientMode& m) { return m.address() ? Any(*m.address()) : Any(); }},
        {"type", "type", KLJSONKind::Integer,
         [](KLMessagingClientMode& m, const Any& v) { m.setType(unsignedOf(v)); },
         [](const KLMessagingClientMode& m) { return Any(m.type()); }, wordMapping(kModeTypes)},
    };
    return table;
  }
};

// An entry whose type word is unknown gets type 0, and the client's search for a stream mode
// passes over it.
std::shared_ptr<KLMessagingClientMode> KLMessagingClientMode::initWithDictionary(const Any& dictionary,
                                                                                 ErrorPtr* error) {
  auto mode = std::make_shared<KLMessagingClientMode>();
  if (!KLJSONMapper::map(dictionary, *mode, Fields::list(), error)) return nullptr;
  return mode;
}

std::optional<std::string> KLMessagingClientMode::address() const {
  std::lock_guard lock(mutex_);
  return address_;
}

void KLMessagingClientMode::setAddress(std::optional<std::string> address) {
  std::lock_guard lock(mutex_);
  address_ = std::move(address);
}

// Each accessor locks for itself: type() read after address() may already belong to a later
// change.
std::uint64_t KLMessagingClientMode::type() const {
  std::lock_guard lock(mutex_);
  return type_;
}

void KLMessagingClientMode::setType(std::uint64_t type) {
  std::lock_guard lock(mutex_);
  type_ = type;
}

std::uint64_t KLMessagingClientMode::typeForWord(const std::string& word) { return lookup(kModeTypes, word); }

}  // namespace lumidor
