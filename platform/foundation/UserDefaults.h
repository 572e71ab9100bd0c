#pragma once
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/Any.h"

namespace platform::foundation {

// The app's small persistent settings, as the platform's user defaults keep
// them: a dictionary of property-list values in one file
// (Paths::preferences()/defaults.json), over a layer of registered defaults
// that is never stored.
//
// Every change is written to its file at once (atomically; synchronize()
// also forces it to the disk) and then announced
// with NSUserDefaultsDidChangeNotification on the changing thread, with this
// object as the sender. A file that cannot be read is reported on stderr and
// treated as empty; it is left alone until the next change replaces it.
// Shared objects and NaN or infinite reals cannot be stored: setting one is
// refused (reported on stderr), as the platform refuses non-property-list
// values.
class UserDefaults {
 public:
  // Defaults stored in the given file.
  explicit UserDefaults(std::string path);
  UserDefaults(const UserDefaults&) = delete;
  UserDefaults& operator=(const UserDefaults&) = delete;

  // The app's defaults. When the app's home has moved (tests point
  // LUMIDOR_HOME elsewhere), it reloads from the new home.
  static UserDefaults& standard();
  // Reloads standard() from disk and drops registered defaults.
  static void resetStandardForTests();

  const std::string& path() const { return path_; }

  // Null when neither stored nor registered.
  base::Any objectForKey(std::string_view key) const;
  // Setting Null removes the key.
  void setObject(base::Any value, std::string_view key);
  void removeObjectForKey(std::string_view key);

  // A text, or a number's text; nullopt for anything else.
  std::optional<std::string> stringForKey(std::string_view key) const;
  // Numbers, booleans and numeric texts coerced; 0 / false otherwise.
  std::int64_t integerForKey(std::string_view key) const;
  double doubleForKey(std::string_view key) const;
  bool boolForKey(std::string_view key) const;
  std::optional<base::Dictionary> dictionaryForKey(std::string_view key) const;
  std::optional<base::Array> arrayForKey(std::string_view key) const;
  std::optional<base::Any::Data> dataForKey(std::string_view key) const;

  void setInteger(std::int64_t value, std::string_view key) { setObject(base::Any(value), key); }
  void setDouble(double value, std::string_view key) { setObject(base::Any(value), key); }
  void setBool(bool value, std::string_view key) { setObject(base::Any(value), key); }

  // Values answered for keys that are not stored; merged into earlier
  // registrations.
  void registerDefaults(const base::Dictionary& defaults);
  // Registered values overlaid by the stored ones.
  base::Dictionary dictionaryRepresentation() const;

  // Writes the stored values now and forces them to the disk; false when
  // the write failed.
  bool synchronize();

 private:
  void load();
  bool persistLocked(bool flushToDisk);
  void changed();

  mutable std::mutex mutex_;
  std::string path_;
  base::Dictionary stored_;
  base::Dictionary registered_;
  bool unreadable_ = false;  // the file exists but could not be read
  // The write failure last told on standard error, until a write succeeds:
  // a full disk fails every write, and is said once.
  std::string toldWriteProblem_;
};

}  // namespace platform::foundation
