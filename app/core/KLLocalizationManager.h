#pragma once
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/KLLanguage.h"
#include "platform/base/Any.h"

namespace lumidor {

// Every text a screen shows is looked up here by its key ("RAZIV_..."), in
// the current language or a named one. Per-language tables in the documents
// folder ("<label with _ as ->.lproj/Localizable.strings") are preferred
// over the app's own tables of the same name among its resources; the
// documents tables are renewed at every profile activation.
//
// The current language is fixed at creation (the current user's language,
// else USER_LANGUAGE, else the app's preferred localisation when it is one
// of AVAILABLE_LANGUAGES, else "en"); a language chosen later takes effect
// at the next launch.
//
// Lookups run on the main thread while a renewal rewrites tables on a
// background queue: tables are replaced atomically, and parsed tables are
// cached per file and read again when the file changes.
class KLLocalizationManager {
 public:
  static KLLocalizationManager& sharedInstance();
  // Tests: the next sharedInstance() is a new manager that chooses its
  // language again, as at a launch; the sources installed below are
  // dropped. A manager handed out before stays usable.
  static void resetForTesting();

  // The key's text, or the key itself when no table has it. No code means
  // the current language. A documents folder for the language is the only
  // one consulted when it exists, even when its table lacks the key.
  std::string getLocalisationForKey(const std::string& key, const std::optional<std::string>& languageCode) const;

  // Renews the documents tables when their expiry ("_LANGUAGE_FILES_EXPIRATION"
  // in the persistent storage) has passed: each language's current texts,
  // with the server's texts over them, are written back. The expiry moves
  // LOCALIZATION_DAYS_TO_EXPIRE days ahead only when every language's
  // server texts arrived. Always answers true: an activation never fails
  // because of texts.
  bool updateDataFromServer();

  // One record per label of AVAILABLE_LANGUAGES, in the configured order.
  std::vector<std::shared_ptr<KLLanguage>> supportedLocalLanguages() const;
  // The current label up to its first "-" ("sr-Latn" → "sr"; "pt_BR" stays).
  std::string currentLanguageIsoLabel() const;
  // Always empty: the login settings ask for it, nothing fills it.
  std::vector<std::shared_ptr<KLLanguage>> getSupportedLanguages() const { return {}; }
  std::shared_ptr<const KLLanguage> currentLanguage() const { return currentLanguage_; }

  // A language's current texts: the app's own table with the documents
  // table over it (an empty dictionary when neither exists).
  platform::base::Dictionary getLanguageDictionaryForLang(const std::string& label) const;
  // Writes the dictionary as the language's documents table, creating its
  // folder; failures are logged, never thrown.
  void writeToStringsFile(const platform::base::Dictionary& dictionary, const std::string& label) const;

  // "<label with every _ as ->.lproj": the folder of a language's table,
  // in the documents folder and among the app's resources alike.
  static std::string folderNameForLanguage(const std::string& label);
  static constexpr const char* kLanguageFilesExpirationKey = "_LANGUAGE_FILES_EXPIRATION";

  // The current user's language code at the manager's creation comes from
  // sign-in (KLUpstream: the signed-in profile's stored language); a source
  // set here (tests) answers in its place. An empty code counts as none.
  using UserLanguageSource = std::function<std::optional<std::string>()>;
  static void setCurrentUserLanguageSource(UserLanguageSource source);

  // Where the renewal asks for a language's server texts. By default the
  // answer is nothing, as the middleware client's localisation request
  // sends no request; tests install their own.
  using ServerTextsSource = std::function<std::optional<platform::base::Dictionary>(const std::string& label)>;
  static void setServerTextsSource(ServerTextsSource source);

 private:
  KLLocalizationManager();
  static std::string chooseLanguage();

  std::shared_ptr<const KLLanguage> currentLanguage_;
  // Two activations may overlap: one renewal at a time reads, merges and
  // writes, so neither writes back a table the other has just replaced.
  std::mutex renewalMutex_;
};

}  // namespace lumidor
