#pragma once
#include <memory>
#include <optional>
#include <string>

#include "pipeline/Parsable.h"
#include "platform/base/Any.h"
#include "platform/foundation/KeyedArchive.h"

namespace lumidor {

// The user's own arrangement of one channel: number and name of their own,
// hiding under parental control, preferred audio and subtitle languages. The
// channels store attaches it to the channel it names; a channel entity keeps
// it as a keyed archive (class "ChannelChange").
class ChannelChange : public ParsableRecord<ChannelChange>, public platform::foundation::Archivable {
 public:
  static constexpr const char* kArchiveClassName = "ChannelChange";

  std::optional<bool> numberChanged;
  platform::base::Any channelId = platform::base::Any(std::int64_t{-1});  // a number
  std::optional<std::string> name;
  std::optional<bool> nameChanged;
  platform::base::Any number;  // a number, Null when absent
  std::optional<bool> parentalHidden;
  std::optional<std::string> subtitleLanguage;
  std::optional<std::string> audioLanguage;

  // Reads "id" (always, the accessor's 0 when missing), "name", "nameChanged",
  // "number", "numberChanged", "parentalHidden" (always), "subtitleLanguage",
  // "audioLanguage".
  void parse(const JSON& json) override;

  // The keyed archive: each present field under its own name; a value of
  // another kind reads back as absent, a missing "channelId" as -1.
  std::string archiveClassName() const override { return kArchiveClassName; }
  void encodeWithCoder(platform::foundation::Coder& coder) const override;
  static std::shared_ptr<ChannelChange> initWithCoder(const platform::foundation::Decoder& decoder);
  // Makes the archive registry rebuild this class; the archive functions below call it.
  static void registerArchiveClass();

  std::optional<platform::base::Any::Data> archivedData() const;
  static std::shared_ptr<ChannelChange> unarchive(const platform::base::Any::Data& data);

  bool operator==(const ChannelChange& other) const;
};

}  // namespace lumidor
