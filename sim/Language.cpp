/*
 * Swaps the operator's labels between Slovene and English inside JSON answers. One table of pairs
 * is indexed by each language on first use, and inLanguage() looks a text up there; the translate
 * functions walk a JSON value and hand it the strings to change. labelled() joins the parts for a
 * route: it reads the language from the request, translates the body and returns it.
 */
#include "sim/Language.h"

#include "sim/Http.h"

#include <unordered_map>
#include <utility>
#include <vector>

namespace lumidor::sim {
namespace {

using nlohmann::json;

struct Label {
  std::string slovene;
  std::string english;
};

// A label written the same in both languages needs no row. Where two
// Slovene labels share an English one, the first row answers for the
// English text.
const std::vector<Label>& labels() {
  static const std::vector<Label> list = {
      // Channel categories and what they hold.
      {"Vsi programi", "All programmes"},
      {"Vsi programi vaše naročnine.", "Every channel of your subscription."},
      {"Priljubljeni", "Favourites"},
      {"Vaši najljubši programi.", "Your favourite channels."},
      {"Informativni", "News"},
      {"Novice doma in po svetu.", "News at home and around the world."},
      {"Šport", "Sport"},
      {"Prenosi in športne oddaje.", "Live sport and sports shows."},
      {"Tematski", "Themed"},
      {"Programi po zvrsteh.", "Channels by genre."},
      {"Filmi in serije", "Films and series"},
      {"Filmski in serijski programi.", "Film and series channels."},
      {"Dokumentarni", "Documentary"},
      {"Narava, zgodovina, znanost.", "Nature, history, science."},
      {"Otroški", "Kids"},
      {"Risanke in oddaje za otroke.", "Cartoons and shows for children."},
      {"Glasba", "Music"},
      {"Glasbeni programi.", "Music channels."},
      {"Radijski programi.", "Radio stations."},
      {"Mozaiki", "Mosaics"},
      {"Več programov hkrati.", "Several channels at once."},
      // Genres of programmes and films.
      {"Serija", "Series"},
      {"Razvedrilni", "Entertainment"},
      {"Akcija", "Action"},
      {"Komedija", "Comedy"},
      {"Kriminalka", "Crime"},
      {"Znanstvena fantastika", "Sci-Fi"},
      {"Pustolovski", "Adventure"},
      {"Animirani", "Animation"},
      {"Družinski", "Family"},
      {"Fantazijski", "Fantasy"},
      {"Grozljivka", "Horror"},
      {"Romantični", "Romance"},
      {"Triler", "Thriller"},
      // Store categories.
      {"Vsi filmi", "All films"},
      {"Najboljši", "Best of"},
      {"Novo", "New arrivals"},
      {"Zadnje dodano", "Recently added"},
      {"Grozljivke", "Horror"},
      {"Programi", "TV channels"},
      {"Zvrsti", "Genres"},
      {"Kratki", "Short films"},
      // A film's age rating.
      {"Za vse starosti", "All ages"},
  };
  return list;
}

struct Index {
  // Points into labels(), whose vector is static and never changes, so the pointers hold for the
  // whole run.
  std::unordered_map<std::string, const Label*> bySlovene;
  std::unordered_map<std::string, const Label*> byEnglish;
};

const Index& index() {
  static const Index built = [] {
    Index i;
    for (const Label& label : labels()) {
      // emplace() leaves an existing key alone, which keeps the first row: "Grozljivka" and
      // "Grozljivke" both bring "Horror", and "Horror" asked for in Slovene becomes "Grozljivka".
      i.bySlovene.emplace(label.slovene, &label);
      i.byEnglish.emplace(label.english, &label);
    }
    return i;
  }();
  return built;
}

void translateString(json& value, Language language) {
  if (!value.is_string()) return;
  const std::string& text = value.get_ref<const std::string&>();
  const std::string& wanted = inLanguage(text, language);
  // Compares addresses, not texts: inLanguage() hands back its argument when nothing is to change,
  // and the assignment is then skipped.
  if (&wanted != &text) value = wanted;
}

}  // namespace

Language languageOf(const Request& r) {
  const std::string asked = r.param("language");
  // "sl", "sl-SI" and "sl_SI" are Slovene; "slk", "SL" and an absent parameter give English.
  const bool slovene = asked == "sl" || asked.rfind("sl-", 0) == 0 || asked.rfind("sl_", 0) == 0;
  return slovene ? Language::Slovene : Language::English;
}

// May return `text` itself, so the result must not be used after the argument is gone.
const std::string& inLanguage(const std::string& text, Language language) {
  const Index& i = index();
  const auto& own = language == Language::Slovene ? i.bySlovene : i.byEnglish;
  // A text already in the wanted language is settled here, before the other index is tried.
  // "Šport" asked for in English is missing here, is found among the Slovene keys and becomes
  // "Sport".
  if (own.count(text)) return text;
  const auto& other = language == Language::Slovene ? i.byEnglish : i.bySlovene;
  const auto it = other.find(text);
  if (it == other.end()) return text;
  return language == Language::Slovene ? it->second->slovene : it->second->english;
}

void translateMembers(json& record, std::initializer_list<const char*> names, Language language) {
  if (!record.is_object()) return;
  for (const char* name : names) {
    if (auto it = record.find(name); it != record.end()) translateString(*it, language);
  }
}

void translateEach(json& records, std::initializer_list<const char*> names, Language language) {
  if (!records.is_array()) return;
  for (auto& record : records) translateMembers(record, names, language);
}

void translateLabels(json& value, Language language) {
  if (value.is_object()) {
    for (auto it = value.begin(); it != value.end(); ++it) {
      // The two known members are translated in place and not searched further; other objects and
      // arrays are descended into, so labels at any depth are reached. Elements of the list that
      // are not strings stay as they are.
      if (it.key() == "genres" && it->is_array()) {
        for (auto& genre : *it) translateString(genre, language);
      } else if (it.key() == "ageRatingDescription") {
        translateString(*it, language);
      } else if (it->is_structured()) {
        translateLabels(*it, language);
      }
    }
  } else if (value.is_array()) {
    for (auto& item : value) {
      if (item.is_structured()) translateLabels(item, language);
    }
  }
}

json labelled(const Request& r, json body) {
  translateLabels(body, languageOf(r));
  return body;
}

}  // namespace lumidor::sim
