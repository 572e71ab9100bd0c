/*
 * Builds a channel line-up from a seed and works out its programme guide on request, storing no
 * programmes. The constructor draws every channel and derives categories, mosaics and limits from
 * them; after that the data is only read, so the const methods need no lock. Guide queries redraw
 * whole days of a channel and turn the wanted slots into records. A programme id holds the day,
 * channel position and slot, which is enough to draw the same programme again. The results
 * therefore depend on the seed, the order of the lists and the order of the random draws: changing
 * any of them changes the guide.
 */
#include "sim/ChannelCatalogue.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <map>
#include <mutex>
#include <string_view>

namespace lumidor::sim {
namespace {

using nlohmann::json;

constexpr long long kDayMs = 86400000LL;

// splitmix64: small, fast and the same everywhere.
std::uint64_t mix(std::uint64_t x) {
  // Unsigned arithmetic wraps by definition in C++, so the same input gives the same output on
  // every platform. The result is used both as a random step and as a hash for seeds, so a changed
  // constant alters every catalogue.
  x += 0x9E3779B97F4A7C15ULL;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
  return x ^ (x >> 31);
}

// A repeatable sequence: next() replaces the state by its mix and answers it, so every value
// depends on how many draws came before. Adding, dropping or reordering a call shifts whatever the
// same object draws later. below(0) answers 0 without drawing.
class Random {
 public:
  // Mixing the seed first sets apart generators whose seeds differ by a single bit.
  explicit Random(std::uint64_t seed) : state_(mix(seed)) {}
  std::uint64_t next() { return state_ = mix(state_); }
  // [0, n)
  std::size_t below(std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(next() % n); }
  // true with `percent` in 100.
  bool chance(int percent) { return static_cast<int>(below(100)) < percent; }
  template <class T, std::size_t N>
  const T& pick(const std::array<T, N>& items) {
    return items[below(N)];
  }
  template <class T>
  const T& pick(const std::vector<T>& items) {
    return items[below(items.size())];
  }

 private:
  std::uint64_t state_;
};

// General and Mosaic are placeholders as far as the guide goes: daySlots swaps them for a theme
// that suits the hour. The other themes draw from one pool all day.
enum class Theme { General, News, Sport, Film, Series, Kids, Documentary, Music, Radio, Mosaic };

struct BaseChannel {
  const char* name;
  Theme theme;
  const char* language;
};

// Order matters. A channel's position gives its id, its number and the seed of its draws, and
// topWatched refers to positions too, so a new entry in the middle renumbers everything after it.
// Entries at the end move only the radios, mosaics and editions.
const std::vector<BaseChannel>& baseChannels() {
  static const std::vector<BaseChannel> list = {
      {"TV Slovenija 1", Theme::General, "slv"}, {"TV Slovenija 2", Theme::General, "slv"},
      {"TV Slovenija 3", Theme::News, "slv"}, {"POP TV", Theme::General, "slv"}, {"Kanal A", Theme::General, "slv"},
      {"Planet TV", Theme::General, "slv"}, {"TV3 Medias", Theme::General, "slv"}, {"Net TV", Theme::General, "slv"},
      {"Vaš kanal", Theme::General, "slv"}, {"TV Koper-Capodistria", Theme::General, "slv"},
      {"TV Maribor", Theme::General, "slv"}, {"RTV SLO Info", Theme::News, "slv"}, {"POP Brio", Theme::Series, "slv"},
      {"POP Kino", Theme::Film, "slv"}, {"POP Oto", Theme::Kids, "slv"}, {"Kanal A Filmi", Theme::Film, "slv"},
      {"Kanal A Serije", Theme::Series, "slv"}, {"Golica TV", Theme::Music, "slv"},
      {"Šport TV 1", Theme::Sport, "slv"}, {"Šport TV 2", Theme::Sport, "slv"}, {"Arena Sport 1", Theme::Sport, "hrv"},
      {"Arena Sport 2", Theme::Sport, "hrv"}, {"Sport Klub 1", Theme::Sport, "slv"}, {"Sport Klub 2", Theme::Sport, "slv"},
      {"Sport Klub 3", Theme::Sport, "slv"}, {"Eurosport 1", Theme::Sport, "eng"}, {"Eurosport 2", Theme::Sport, "eng"},
      {"Extreme Sports", Theme::Sport, "eng"}, {"Motorvision", Theme::Sport, "eng"},
      {"Golf Channel", Theme::Sport, "eng"}, {"Fight Channel", Theme::Sport, "eng"},
      {"CNN International", Theme::News, "eng"}, {"BBC World News", Theme::News, "eng"},
      {"Euronews", Theme::News, "eng"}, {"Sky News", Theme::News, "eng"}, {"Al Jazeera English", Theme::News, "eng"},
      {"France 24", Theme::News, "fra"}, {"DW", Theme::News, "deu"}, {"Bloomberg TV", Theme::News, "eng"},
      {"CNBC Europe", Theme::News, "eng"}, {"N1", Theme::News, "hrv"}, {"HBO", Theme::Film, "eng"},
      {"HBO 2", Theme::Film, "eng"}, {"HBO 3", Theme::Film, "eng"}, {"Cinemax", Theme::Film, "eng"},
      {"Cinemax 2", Theme::Film, "eng"}, {"AMC", Theme::Film, "eng"}, {"FilmBox", Theme::Film, "eng"},
      {"FilmBox Extra", Theme::Film, "eng"}, {"TCM", Theme::Film, "eng"}, {"Paramount Network", Theme::Film, "eng"},
      {"Epic Drama", Theme::Series, "eng"}, {"Cinestar TV", Theme::Film, "hrv"}, {"Film Europe", Theme::Film, "eng"},
      {"Cartoon Network", Theme::Kids, "eng"}, {"Boomerang", Theme::Kids, "eng"}, {"Nickelodeon", Theme::Kids, "eng"},
      {"Nick Jr.", Theme::Kids, "eng"}, {"Disney Channel", Theme::Kids, "eng"}, {"Disney Junior", Theme::Kids, "eng"},
      {"Baby TV", Theme::Kids, "eng"}, {"JimJam", Theme::Kids, "eng"}, {"Minimax", Theme::Kids, "slv"},
      {"Duck TV", Theme::Kids, "eng"}, {"Discovery Channel", Theme::Documentary, "eng"},
      {"National Geographic", Theme::Documentary, "eng"}, {"Nat Geo Wild", Theme::Documentary, "eng"},
      {"Animal Planet", Theme::Documentary, "eng"}, {"History", Theme::Documentary, "eng"},
      {"Viasat History", Theme::Documentary, "eng"}, {"Viasat Nature", Theme::Documentary, "eng"},
      {"Viasat Explore", Theme::Documentary, "eng"}, {"Travel Channel", Theme::Documentary, "eng"},
      {"Da Vinci", Theme::Documentary, "eng"}, {"Love Nature", Theme::Documentary, "eng"},
      {"CBS Reality", Theme::Series, "eng"}, {"Investigation Discovery", Theme::Documentary, "eng"},
      {"Fine Living", Theme::Documentary, "eng"}, {"Food Network", Theme::Documentary, "eng"},
      {"MTV", Theme::Music, "eng"}, {"MTV 00s", Theme::Music, "eng"}, {"MTV Live", Theme::Music, "eng"},
      {"VH1", Theme::Music, "eng"}, {"Club MTV", Theme::Music, "eng"}, {"Stingray Classica", Theme::Music, "eng"},
      {"Mezzo", Theme::Music, "fra"}, {"Mezzo Live", Theme::Music, "fra"}, {"Folk TV", Theme::Music, "hrv"},
      {"Balkanika", Theme::Music, "hrv"}, {"DM SAT", Theme::Music, "hrv"}, {"AXN", Theme::Series, "eng"},
      {"AXN Spin", Theme::Series, "eng"}, {"Fox", Theme::Series, "eng"}, {"Fox Life", Theme::Series, "eng"},
      {"Fox Crime", Theme::Series, "eng"}, {"Universal TV", Theme::Series, "eng"}, {"Diva", Theme::Series, "eng"},
      {"Comedy Central", Theme::Series, "eng"}, {"Star Channel", Theme::Series, "eng"},
      {"Star Crime", Theme::Series, "eng"}, {"Star Life", Theme::Series, "eng"}, {"E!", Theme::Series, "eng"},
      {"BBC Brit", Theme::Series, "eng"}, {"BBC Earth", Theme::Documentary, "eng"}, {"Sci Fi", Theme::Series, "eng"},
      {"RAI 1", Theme::General, "ita"}, {"RAI 2", Theme::General, "ita"}, {"RAI 3", Theme::General, "ita"},
      {"Rete 4", Theme::General, "ita"}, {"Canale 5", Theme::General, "ita"}, {"Italia 1", Theme::General, "ita"},
      {"ORF 1", Theme::General, "deu"}, {"ORF 2", Theme::General, "deu"}, {"Das Erste", Theme::General, "deu"},
      {"ZDF", Theme::General, "deu"}, {"RTL", Theme::General, "deu"}, {"SAT.1", Theme::General, "deu"},
      {"ProSieben", Theme::General, "deu"}, {"HRT 1", Theme::General, "hrv"}, {"HRT 2", Theme::General, "hrv"},
      {"RTS 1", Theme::General, "srp"}, {"Nova TV", Theme::General, "hrv"}, {"RTL Hrvatska", Theme::General, "hrv"},
      {"BBC One", Theme::General, "eng"}, {"BBC Two", Theme::General, "eng"}, {"ITV", Theme::General, "eng"},
      {"TF1", Theme::General, "fra"}, {"France 2", Theme::General, "fra"}, {"La 1", Theme::General, "spa"},
  };
  return list;
}

const std::vector<const char*>& radios() {
  static const std::vector<const char*> list = {"Radio Slovenija 1", "Val 202", "Radio Ars", "Radio Koper",
                                               "Radio Maribor", "Radio 1", "Radio Center", "Radio Antena",
                                               "Radio Ognjišče", "Radio Aktual", "Radio Veseljak", "Radio Študent"};
  return list;
}

// The part of a channel the generator itself needs, kept apart from the JSON record sent to
// clients. Both are stored at the same position, in specs and in channels.
struct ChannelSpec {
  long long id;
  std::string name;
  Theme theme;
  std::string language;
  std::string type;
  // 0 stands for no age limit.
  int ageRating = 0;
  bool timeshift = false;
  bool programRecordable = false;
  // Shown by the sport mosaic, whose tiles the walk picks at any hour.
  bool inSportMosaic = false;
};

// Radio shares the music genre; General and Mosaic fall to the default.
const char* genreOf(Theme theme) {
  switch (theme) {
    case Theme::News: return "Informativni";
    case Theme::Sport: return "Šport";
    case Theme::Film: return "Film";
    case Theme::Series: return "Serija";
    case Theme::Kids: return "Otroški";
    case Theme::Documentary: return "Dokumentarni";
    case Theme::Music:
    case Theme::Radio: return "Glasba";
    default: return "Razvedrilni";
  }
}

// ---- programme pools ----

struct Show {
  const char* title;
  const char* description;
  // Nominal length. daySlots lengthens films and sport by up to 15 minutes and fits the day's last
  // programme to the spill past midnight.
  int minutes;
};

// The pools are static, so a Slot may keep a pointer to a Show for as long as the program runs.
// Their sizes feed the modulus of the draw: one more show in a pool changes the picks on every
// channel using it. No show is shorter than 10 minutes, a bound the programme ids rely on.
const std::vector<Show>& showsOf(Theme theme) {
  static const std::vector<Show> news = {
      {"Dnevnik", "Osrednja informativna oddaja dneva.", 30},
      {"Poročila", "Kratek pregled novic.", 15},
      {"Odmevi", "Pogovori in analize dneva.", 45},
      {"24UR", "Novice, ki jih je treba vedeti.", 60},
      {"Vreme", "Vremenska napoved za Slovenijo in sosednje dežele.", 10},
      {"Tednik", "Reportaže o ljudeh in dogodkih tedna.", 50},
      {"World News", "The day's headlines from around the world.", 30},
      {"Business Today", "Markets, companies and the economy.", 30},
      {"Newsroom", "Live reports and interviews.", 60},
  };
  static const std::vector<Show> sport = {
      {"Nogomet: Liga prvakov", "Neposredni prenos tekme skupinskega dela.", 120},
      {"Košarka: Euroliga", "Prenos tekme rednega dela.", 105},
      {"Smučarski skoki: Svetovni pokal", "Tekma posameznikov na veliki skakalnici.", 120},
      {"Tenis: ATP Masters", "Dvoboj četrtfinala.", 150},
      {"Formula 1: Velika nagrada", "Dirka svetovnega prvenstva.", 135},
      {"Kolesarstvo: Dirka po Franciji", "Gorska etapa.", 180},
      {"Rokomet: Liga prvakov", "Prenos tekme.", 90},
      {"Hokej: NHL", "Tekma rednega dela lige.", 150},
      {"Alpsko smučanje: Svetovni pokal", "Veleslalom, prva vožnja.", 75},
      {"Športni pregled", "Izidi in vrhunci dneva.", 30},
      {"UFC Fight Night", "Borbe mešanih borilnih veščin.", 120},
  };
  static const std::vector<Show> film = {
      {"Gladiator", "Rimski general postane gladiator in se maščuje cesarju.", 155},
      {"Forrest Gump", "Življenje preprostega moža skozi desetletja ameriške zgodovine.", 140},
      {"Titanik", "Ljubezen na krovu usodne ladje.", 195},
      {"Matrica", "Heker odkrije, da je svet, ki ga pozna, le simulacija.", 135},
      {"Kekec", "Pogumni pastirček in hudobni Bedanec.", 90},
      {"Petelinji zajtrk", "Ljubezen in zamere v obmejni vasi.", 125},
      {"Šiška Deluxe", "Trije prijatelji in njihov načrt za lahek zaslužek.", 100},
      {"Casablanca", "Ljubezen in vojna v Maroku.", 100},
      {"Jurski park", "Park z obujenimi dinozavri uide izpod nadzora.", 125},
      {"Boter", "Zgodba mafijske družine Corleone.", 175},
      {"Ime rože", "Umori v srednjeveškem samostanu.", 130},
      {"Na svoji zemlji", "Vojna na Primorskem skozi oči vaščanov.", 100},
      {"Izvor", "Tat, ki krade ideje iz sanj.", 150},
      {"Tiha noč", "Božična drama v gorski vasi.", 95},
  };
  static const std::vector<Show> series = {
      {"Dr. House", "Zdravnik genij rešuje nenavadne primere.", 45},
      {"Prijatelji", "Šest prijateljev v New Yorku.", 25},
      {"Igra prestolov", "Boj za železni prestol.", 60},
      {"Breaking Bad", "Učitelj kemije postane proizvajalec mamil.", 50},
      {"Teorija velikega poka", "Znanstveniki in njihova soseda.", 25},
      {"Moderna družina", "Vsakdan razvejane družine.", 25},
      {"Dosjeji X", "Agenta FBI raziskujeta nepojasnjene primere.", 45},
      {"Reka ljubezni", "Ljubezenske zgodbe ob reki.", 50},
      {"Ena žlahtna štorija", "Vinarji in njihove družinske skrivnosti.", 45},
      {"Kriminalistični oddelek", "Preiskovalci rešujejo zapletene umore.", 45},
  };
  static const std::vector<Show> kids = {
      {"Čebelica Maja", "Pustolovščine radovedne čebelice.", 15},
      {"Pujsa Pepa", "Pepa in njena družina.", 10},
      {"Mojca Pokrajculja", "Pravljica o Mojci in njeni hiški.", 15},
      {"Spužva Bob Kockohlačnik", "Življenje v Kanglici na dnu morja.", 25},
      {"Tačke na patrulji", "Kužki rešujejo težave v Zalivu pustolovščin.", 25},
      {"Lahko noč, otroci", "Pravljica pred spanjem.", 10},
      {"Medved Paddington", "Medvedek iz Peruja v Londonu.", 25},
      {"Bluey", "Modri kuža in njena družina.", 10},
  };
  static const std::vector<Show> documentary = {
      {"Divja Slovenija", "Narava od Alp do morja.", 50},
      {"Planet Zemlja", "Živalski svet vseh celin.", 55},
      {"Skrivnosti oceanov", "Življenje v globinah.", 50},
      {"Gradnja velikanov", "Kako nastajajo največje stavbe sveta.", 45},
      {"Vesoljske skrivnosti", "Od črnih lukenj do eksoplanetov.", 50},
      {"Preživetje v divjini", "Kako preživeti brez vsega.", 45},
      {"Kuharski izziv", "Kuharji tekmujejo v kuhanju.", 45},
      {"Pot na Triglav", "Vzpon na najvišji vrh Slovenije.", 55},
  };
  static const std::vector<Show> music = {
      {"Glasbeni večer", "Izbor najlepših skladb.", 60},
      {"Top 40", "Lestvica tedna.", 60},
      {"Koncert: Dunajski filharmoniki", "Novoletni koncert.", 120},
      {"Jazz festival Ljubljana", "Posnetek koncerta.", 90},
      {"Hit parada", "Največje uspešnice.", 30},
      {"Najboljše devetdesetih", "Videospoti iz devetdesetih.", 60},
  };
  static const std::vector<Show> general = {
      {"Dobro jutro", "Jutranji program z gosti in nasveti.", 150},
      {"Slovenija ima talent", "Tekmovanje talentov.", 120},
      {"Vem!", "Kviz splošne razgledanosti.", 45},
      {"Kolo sreče", "Igra za denar in nagrade.", 30},
      {"Zvezde plešejo", "Plesni šov znanih obrazov.", 120},
      {"Gostilna išče šefa", "Gostilne tekmujejo za naziv najboljše.", 60},
      {"Ljudje in zemlja", "Oddaja o podeželju.", 30},
      {"MasterChef Slovenija", "Kuharski šov.", 90},
  };
  switch (theme) {
    case Theme::News: return news;
    case Theme::Sport: return sport;
    case Theme::Film: return film;
    case Theme::Series: return series;
    case Theme::Kids: return kids;
    case Theme::Documentary: return documentary;
    case Theme::Music:
    case Theme::Radio: return music;
    default: return general;
  }
}

// What a general channel shows at a minute of the day.
Theme generalThemeAt(int minute, Random& random) {
  // The order of the tests carries the meaning: the news hours 12, 18 and 19 must be caught before
  // the wider ranges around them. Minute 750 is hour 12 and gives News without a draw; minute 630
  // is hour 10 and picks one of four themes. Hours 9 to 11 and 13 to 16 use the daytime list, 17,
  // 20 and 21 the evening one.
  const int hour = minute / 60;
  if (hour < 6) return random.chance(50) ? Theme::Film : Theme::Music;
  if (hour < 9) return random.chance(60) ? Theme::General : Theme::Kids;
  if (hour == 12 || hour == 18 || hour == 19) return Theme::News;
  if (hour < 17) return std::array<Theme, 4>{Theme::Series, Theme::Documentary, Theme::General, Theme::Kids}[random.below(4)];
  if (hour < 22) return std::array<Theme, 4>{Theme::Film, Theme::Series, Theme::General, Theme::Sport}[random.below(4)];
  return random.chance(60) ? Theme::Film : Theme::Series;
}

std::string slug(const std::string& name) {
  std::string out;
  // Works on bytes, as unsigned char because the ctype functions are undefined for negative
  // values. In the "C" locale the bytes of a letter such as š are not alphanumeric and act as
  // separators.
  for (unsigned char c : name) {
    if (std::isalnum(c)) {
      out += static_cast<char>(std::tolower(c));
    } else if (!out.empty() && out.back() != '-') {
      // Added only after a letter or digit, so there is no leading dash and a run of separators
      // makes one: "Dr. House" gives "dr-house", "Vaš kanal" gives "va-kanal".
      out += '-';
    }
  }
  while (!out.empty() && out.back() == '-') out.pop_back();
  return out;
}

}  // namespace

// specs, channels and allIds run in step: position i is the same channel in all three, and
// indexById leads from an id to that position. The constructor fills everything; the methods only
// read it.
struct ChannelCatalogue::Data {
  std::vector<ChannelSpec> specs;
  std::map<long long, std::size_t> indexById;
  json channels = json::array();
  json categories = json::array();
  json mosaics = json::array();
  json timeshiftLimits = json::array();
  json topWatched = json::array();
  std::vector<long long> favourites;
  std::vector<long long> allIds;
};

namespace {
// Atomic because setSharedChannelCount writes it without taking sharedMutex.
std::atomic<int> sharedChannelCount{ChannelCatalogue::kChannelCount};
std::mutex sharedMutex;
// Each count's catalogue, made once and kept: a middleware or a test may
// still hold the one it was given when another count is asked for.
std::map<int, const ChannelCatalogue*>& sharedCatalogues() {
  // Allocated and left in place on purpose: references from shared() stay valid even while static
  // objects are being destroyed at exit.
  static auto* catalogues = new std::map<int, const ChannelCatalogue*>();
  return *catalogues;
}
}  // namespace

// Takes effect at the next shared() call; references already handed out keep their old catalogue.
void ChannelCatalogue::setSharedChannelCount(int channelCount) { sharedChannelCount = channelCount; }

const ChannelCatalogue& ChannelCatalogue::shared() {
  const int count = sharedChannelCount.load();
  // Held while the catalogue is built, so threads asking for the same new count wait and then
  // share one object.
  std::lock_guard lock(sharedMutex);
  // A reference to the map's pointer: operator[] inserts null for a new count, and the assignment
  // below fills that entry. The key is the count as asked for, before the constructor clamps it.
  const ChannelCatalogue*& catalogue = sharedCatalogues()[count];
  if (!catalogue) catalogue = new ChannelCatalogue(kDefaultSeed, count);
  return *catalogue;
}

ChannelCatalogue::~ChannelCatalogue() { delete data_; }

// Runs in three steps that must keep their order: the list of names, then one spec and record per
// name, then the lists derived from the finished specs. The count is clamped, so 0 or a negative
// number still makes one channel.
ChannelCatalogue::ChannelCatalogue(std::uint64_t seed, int channelCount) : seed_(seed), data_(new Data) {
  Data& d = *data_;
  const std::size_t count = static_cast<std::size_t>(std::clamp(channelCount, 1, kMaxChannelCount));
  // Names: every base channel, the radios, three mosaics, then HD, +1 and
  // numbered editions until the count is reached ("+2" or a bare number
  // would repeat a name such as "HBO 2" in the channel's uid).
  std::vector<std::pair<std::string, BaseChannel>> names;
  // The pair keeps the full name beside the base entry it comes from: "HBO HD" carries the entry
  // of "HBO", and takes its theme and language from there.
  for (const auto& base : baseChannels()) names.push_back({base.name, base});
  for (const char* radio : radios()) names.push_back({radio, BaseChannel{radio, Theme::Radio, "slv"}});
  for (const char* mosaic : {"Mozaik Šport", "Mozaik Novice", "Mozaik Otroški"}) {
    names.push_back({mosaic, BaseChannel{mosaic, Theme::Mosaic, "slv"}});
  }
  // Each round adds the whole base list under one suffix: round 0 " HD", round 1 " +1", round 2 "
  // Edition 2" and so on. Radios and mosaics get no editions, so there are at most three mosaics.
  for (int edition = 0; names.size() < count; ++edition) {
    const std::string suffix = edition < 2 ? std::array<const char*, 2>{" HD", " +1"}[edition]
                                           : " Edition " + std::to_string(edition);
    for (const auto& base : baseChannels()) {
      if (names.size() >= count) break;
      names.push_back({std::string(base.name) + suffix, base});
    }
  }
  // Cuts the list when the count is smaller than the fixed part, in which case the loop above did
  // not run. A count of 10 leaves ten base channels, with no radio and no mosaic.
  names.resize(count);

  int sportChannels = 0;
  for (std::size_t index = 0; index < names.size(); ++index) {
    const auto& [name, base] = names[index];
    // Every channel has its own generator, seeded by position, so a different channel count or an
    // extra draw in one channel leaves the draws of the others alone. The + 1 keeps position 0
    // from using the bare seed.
    Random random(seed ^ (0xC0FFEEULL * (index + 1)));
    ChannelSpec spec;
    // Ids are consecutive; daySlots counts on this when it recognises the first three channels by
    // id.
    spec.id = kFirstChannelId + static_cast<long long>(index);
    spec.name = name;
    spec.theme = base.theme;
    spec.language = base.language;
    spec.type = base.theme == Theme::Radio ? "audio" : base.theme == Theme::Mosaic ? "mosaic" : "video";
    // Drawn for film channels only. Conditional draws like this one shift just the later draws of
    // the same channel.
    if (base.theme == Theme::Film) spec.ageRating = std::array<int, 4>{12, 12, 15, 18}[random.below(4)];
    if (base.theme == Theme::Series) spec.ageRating = random.chance(40) ? 12 : 0;
    // A test for the beginning of the name, so "Fight Channel HD" and the other editions are rated
    // 18 as well.
    if (name.rfind("Fight Channel", 0) == 0) spec.ageRating = 18;
    // The sport mosaic shows the first four sport channels (below).
    spec.inSportMosaic = base.theme == Theme::Sport && sportChannels++ < 4;
    // The && stops before the draw for radios and mosaics, which therefore never get timeshift.
    spec.timeshift = spec.type == "video" && random.chance(75);
    spec.programRecordable = spec.type == "video" && random.chance(80);
    // A name with " HD" settles the matter without a draw; about 30 in 100 of the others are HD
    // too.
    const bool hd = name.find(" HD") != std::string::npos || random.chance(30);
    // About 5 channels in 100 have no stream for mobile devices: the first stream keeps its
    // address but is offered as "http" to the "stb" profile.
    const bool mobileHls = !random.chance(5);

    json streams = json::array();
    streams.push_back({{"src", "{server}/streams/live/" + std::to_string(spec.id) + "/index.m3u8"},
                       {"protocolStack", mobileHls ? "hls" : "http"},
                       {"profiles", mobileHls ? "mobile-device,tablet" : "stb"},
                       {"capabilities", hd ? "hd" : "sd"},
                       {"offset", 0},
                       {"signOauth", true}});
    streams.push_back({{"src", "{server}/streams/live/" + std::to_string(spec.id) + "/manifest.mpd"},
                       {"protocolStack", "dash"},
                       {"profiles", "stb,smart-tv"},
                       {"capabilities", hd ? "hd" : "sd"},
                       {"offset", 0},
                       {"signOauth", false}});
    // A braced list is evaluated from left to right, so the chance() calls inside run in the order
    // written, and moving those members changes their values. shortName takes the first ten bytes,
    // not letters: "Mozaik Šport" becomes "Mozaik Šp", as Š is two bytes long. pauseAndResume
    // repeats timeshift.
    json channel = {
        {"id", spec.id},
        {"uid", "lumidor-" + slug(name)},
        {"name", name},
        {"shortName", name.substr(0, std::min<std::size_t>(name.size(), 10))},
        {"number", static_cast<long long>(index + 1)},
        {"activated", 1483228800000LL + static_cast<long long>(index) * kDayMs},
        {"deactivated", nullptr},
        {"broadcasting", true},
        {"pauseAndResume", spec.timeshift},
        {"voidEpgPopup", false},
        {"localRecordable", random.chance(50)},
        {"previewDuration", random.chance(20) ? 300 : 0},
        {"type", spec.type},
        {"hd", hd},
        {"timeshift", spec.timeshift},
        {"instantRecordable", spec.type == "video" && random.chance(60)},
        {"programRecordable", spec.programRecordable},
        {"ageRating", spec.ageRating},
        {"poster", "{server}/images/channels/" + std::to_string(spec.id) + "-poster.jpg"},
        {"streams", streams},
        {"audioLanguage", spec.language},
        {"subtitleLanguage", spec.language == "slv" ? "" : "slv"},
    };
    // A few channels have no logo: the middleware writes that as null or "null".
    if (index % 41 == 17) {
      // Positions 17, 58, 99 and so on: the text "null", which a client must not take for an image
      // address.
      channel["icon"] = "null";
    } else if (index % 43 == 29) {
      // Positions 29, 72, 115 and so on: a real JSON null, unless the test above took the position
      // first.
      channel["icon"] = nullptr;
    } else {
      channel["icon"] = "{server}/images/channels/" + std::to_string(spec.id) + ".png";
    }
    // Must come before the push_back at the end of the loop: the size of specs is still this
    // channel's position.
    d.indexById[spec.id] = d.specs.size();
    d.allIds.push_back(spec.id);
    d.channels.push_back(std::move(channel));
    // Channels without timeshift have no entry in the list at all, rather than one saying zero.
    if (spec.timeshift) {
      d.timeshiftLimits.push_back(
          {{"channelId", spec.id}, {"expiration", std::array<int, 5>{3600, 7200, 10800, 86400, 604800}[random.below(5)]}});
    }
    // Moved last, since the lines above still read the spec.
    d.specs.push_back(std::move(spec));
  }

  // Ids come out in channel order, which lets callers below speak of the first channels of a
  // theme.
  auto idsOf = [&](auto predicate) {
    json ids = json::array();
    for (const auto& spec : d.specs) {
      if (predicate(spec)) ids.push_back(spec.id);
    }
    return ids;
  };
  auto themed = [&](std::initializer_list<Theme> themes) {
    // The lambda's copy of an initializer_list does not copy its elements. They live until the end
    // of the call to themed(), and idsOf has finished with the predicate by then.
    return idsOf([themes](const ChannelSpec& s) { return std::find(themes.begin(), themes.end(), s.theme) != themes.end(); });
  };

  for (const auto& spec : d.specs) {
    // In a line-up of nine or more these are positions 0, 1 and 3 to 8: position 2, "TV Slovenija
    // 3", is a news channel and is passed over.
    if (spec.theme == Theme::General && d.favourites.size() < 8) d.favourites.push_back(spec.id);
  }
  for (std::size_t i = 0; i < 10 && i < d.specs.size(); ++i) {
    // The most watched: the national channels first, then sport and news.
    static const std::array<std::size_t, 10> order{3, 0, 4, 1, 5, 18, 22, 11, 25, 2};
    // The numbers in order are positions in baseChannels(): 3 is "POP TV", 18 "Šport TV 1", 25
    // "Eurosport 1". Reordering that list means revising them.
    d.topWatched.push_back(d.channels[order[i]]["uid"]);
  }

  // parentId is JSON so that it can be null for a top-level category or the number of its group;
  // categories 6 to 9 name group 5.
  auto category = [](long long id, json parentId, const char* name, const char* description, json channelIds,
                     const char* type, bool leaf, bool reorderable, bool resizable) {
    return json{{"id", id},          {"parentId", std::move(parentId)}, {"name", name},
                {"description", description}, {"channelIds", std::move(channelIds)}, {"type", type},
                {"leaf", leaf},      {"reorderable", reorderable},      {"resizable", resizable}};
  };
  // The ids 1 and 2 are used again by defaultUserCategories and must stay equal there.
  d.categories.push_back(category(1, nullptr, "Vsi programi", "Vsi programi vaše naročnine.", d.allIds, "ALL", true,
                                  false, false));
  d.categories.push_back(category(2, nullptr, "Priljubljeni", "Vaši najljubši programi.", d.favourites, "FAVORITES",
                                  true, true, true));
  d.categories.push_back(category(3, nullptr, "Informativni", "Novice doma in po svetu.", themed({Theme::News}),
                                  "STANDARD", true, false, false));
  d.categories.push_back(
      category(4, nullptr, "Šport", "Prenosi in športne oddaje.", themed({Theme::Sport}), "STANDARD", true, false, false));
  // The thematic group lists a highlight of two of its sub-categories itself,
  // so those channels are both in the group and in a sub-category.
  json highlights = json::array();
  for (Theme theme : {Theme::Film, Theme::Documentary}) {
    // A small line-up may have no film or documentary channel, and front() of an empty array is
    // undefined, hence the test.
    if (json ids = themed({theme}); !ids.empty()) highlights.push_back(ids.front());
  }
  // The one category with leaf false, as it holds sub-categories.
  d.categories.push_back(category(5, nullptr, "Tematski", "Programi po zvrsteh.", std::move(highlights), "STANDARD",
                                  false, false, false));
  d.categories.push_back(category(6, 5, "Filmi in serije", "Filmski in serijski programi.",
                                  themed({Theme::Film, Theme::Series}), "STANDARD", true, false, false));
  d.categories.push_back(category(7, 5, "Dokumentarni", "Narava, zgodovina, znanost.", themed({Theme::Documentary}),
                                  "STANDARD", true, false, false));
  d.categories.push_back(
      category(8, 5, "Otroški", "Risanke in oddaje za otroke.", themed({Theme::Kids}), "STANDARD", true, false, false));
  d.categories.push_back(
      category(9, 5, "Glasba", "Glasbeni programi.", themed({Theme::Music}), "STANDARD", true, false, false));
  d.categories.push_back(
      category(10, nullptr, "Radio", "Radijski programi.", themed({Theme::Radio}), "STANDARD", true, false, false));
  d.categories.push_back(
      category(11, nullptr, "Mozaiki", "Več programov hkrati.", themed({Theme::Mosaic}), "STANDARD", true, false, false));

  // Each mosaic shows the first four channels of its theme.
  const std::array<Theme, 3> mosaicThemes{Theme::Sport, Theme::News, Theme::Kids};
  // Counts mosaic channels as they come up. It picks the theme, so mosaicThemes must keep the
  // order of the mosaic names given above: sport, news, kids.
  std::size_t mosaicIndex = 0;
  for (const auto& spec : d.specs) {
    if (spec.theme != Theme::Mosaic) continue;
    json shown = themed({mosaicThemes[mosaicIndex % 3]});
    // The limit of four must agree with the one that sets inSportMosaic: a tile beyond it could
    // show a barred programme.
    if (shown.size() > 4) shown.erase(shown.begin() + 4, shown.end());
    // linkedChannelID ties the mosaic to its entry in the channel list; the mosaic's own id counts
    // from 9001 and is a different number.
    d.mosaics.push_back(
        {{"id", 9001 + static_cast<long long>(mosaicIndex)},
         {"uid", "lumidor-mosaic-" + std::to_string(mosaicIndex + 1)},
         {"linkedChannelID", spec.id},
         {"listChannelId", shown},
         {"matrix", "2x2"},
         {"mediaResources",
          json::array({{{"src", "{server}/streams/mosaic/" + std::to_string(spec.id) + "/index.m3u8"},
                        {"protocolStack", "hls"},
                        {"profiles", "mobile-device,tablet"},
                        {"signOauth", true}}})}});
    ++mosaicIndex;
  }
}

// The reference is valid as long as the catalogue and may be read from several threads, since
// nothing changes the data after construction.
const json& ChannelCatalogue::channels() const { return data_->channels; }

std::optional<json> ChannelCatalogue::channel(long long channelId) const {
  const auto it = data_->indexById.find(channelId);
  if (it == data_->indexById.end()) return std::nullopt;
  return data_->channels[it->second];
}

bool ChannelCatalogue::hasChannel(long long channelId) const { return data_->indexById.count(channelId) > 0; }

json ChannelCatalogue::userChannels(long long profileId, long long profileAgeRating) const {
  json list = json::array();
  for (const auto& spec : data_->specs) {
    // A profile rating of 0 means no limit. With 15, a channel rated 18 is hidden and one rated 15
    // is not. Hidden channels stay in the list and carry the flag, so it is for the client to
    // leave them out.
    const bool hidden = profileAgeRating > 0 && spec.ageRating > profileAgeRating;
    list.push_back({{"id", spec.id},
                    {"name", spec.name},
                    {"number", data_->channels[data_->indexById.at(spec.id)]["number"]},
                    {"parentalHidden", hidden},
                    {"audioLanguage", spec.language},
                    {"subtitleLanguage", spec.language == "slv" ? "" : "slv"}});
  }
  (void)profileId;
  return list;
}

const json& ChannelCatalogue::categories() const { return data_->categories; }

json ChannelCatalogue::defaultUserCategories(long long profileId) const {
  (void)profileId;
  // The same two categories for every profile, with the ids and names of the first two in
  // categories().
  return json::array({{{"id", 1}, {"name", "Vsi programi"}, {"channelIds", data_->allIds}},
                      {{"id", 2}, {"name", "Priljubljeni"}, {"channelIds", data_->favourites}}});
}

const json& ChannelCatalogue::mosaics() const { return data_->mosaics; }
const json& ChannelCatalogue::timeshiftLimits() const { return data_->timeshiftLimits; }
const json& ChannelCatalogue::topWatchedUids() const { return data_->topWatched; }

namespace {

// One programme of a channel's day, as drawn: plain values, so a day can be
// drawn whole (each draw depends on the ones before it) while only the
// programmes asked for are made into records.
struct Slot {
  // Day, channel position and slot number packed together; daySlots makes it and programme() takes
  // it apart.
  long long id;
  long long start;
  // Final length, after any extension and the fit at midnight.
  int minutes;
  // Points into the static pools of showsOf, so a slot may be copied freely and owns nothing.
  const Show* show;
  Theme theme;
  int season = 0;   // 0: not a series
  int episode = 0;
  // Like barred and recordable, this has no default value: daySlots must set it before the slot is
  // stored.
  int ageRating;
  const char* secondGenre = nullptr;
  bool barred;
  bool recordable;
};

// How long the last programme of a channel's UTC day runs past midnight (a
// film or a match does not stop at 24:00): 0, 15, 30 or 45 minutes. The next
// day starts where it ends. Drawn apart from the day's programmes, so a day
// is made knowing only the day before's spill.
int spillPastMidnight(std::uint64_t seed, const ChannelSpec& spec, long long day) {
  // A pure function of seed, channel and day, which is what joins two days: the day itself and the
  // day after both call it and must get the same number. If it answers 30, the last programme ends
  // at minute 1470 and the next day begins at minute 30. The extra constant keeps these draws
  // apart from those of the programmes.
  Random random(seed ^ mix(0x6d69646e69676874ULL ^ (static_cast<std::uint64_t>(spec.id) * 1000003ULL +
                                                     static_cast<std::uint64_t>(day))));
  return static_cast<int>(random.below(4)) * 15;
}

// Some channels go off air now and then between programmes, with nothing
// on air. Never the first five: the walk and the tests watch them live and
// ask what is on air at whatever hour they run.
bool hasGaps(std::uint64_t seed, const ChannelSpec& spec, std::size_t channelIndex) {
  // The day plays no part, so a channel either has gaps from time to time or never has any; about
  // one in three beyond the first five does.
  return channelIndex >= 5 && mix(seed ^ (static_cast<std::uint64_t>(spec.id) * 0x9e3779b97f4a7c15ULL)) % 3 == 0;
}

// One UTC day of one channel, slot by slot: from where the day before's
// last programme ended to past midnight by the day's own spill.
std::vector<Slot> daySlots(std::uint64_t seed, const ChannelSpec& spec, std::size_t channelIndex, long long day) {
  // Walks through the day by minute, drawing a show, its length and its details at each step.
  // Because every draw follows from the earlier ones, a day cannot be entered halfway: even a
  // single programme needs the whole day drawn.
  std::vector<Slot> out;
  // A guess to save reallocations, not a limit.
  out.reserve(48);
  Random random(seed ^ mix(static_cast<std::uint64_t>(spec.id) * 1000003ULL + static_cast<std::uint64_t>(day)));
  const bool gaps = hasGaps(seed, spec, channelIndex);
  // Gaps have their own generator, so deciding on them takes no draws from the programmes. A gap
  // may begin only before minute 1380 and lasts at most 20 minutes, so it ends before minute 1400
  // and another programme always follows before midnight.
  Random gapRandom(seed ^ mix(0x6761707300000000ULL ^ (static_cast<std::uint64_t>(spec.id) * 1000003ULL +
                                                       static_cast<std::uint64_t>(day))));
  // Between 1440 and 1485, so the last programme, which starts before 1440, is at least a minute
  // long.
  const int end = 1440 + spillPastMidnight(seed, spec, day);
  int minute = spillPastMidnight(seed, spec, day - 1);
  int slot = 0;
  while (minute < 1440) {
    Theme theme = spec.theme;
    // A mosaic has no programmes of its own and is filled like a general channel.
    if (theme == Theme::General || theme == Theme::Mosaic) theme = generalThemeAt(minute, random);
    const auto& shows = showsOf(theme);
    const Show& show = shows[random.below(shows.size())];
    int minutes = show.minutes;
    // Adds 0, 5, 10 or 15 minutes. The test after it then replaces the length of the day's last
    // programme: one starting at minute 1400 for 60 minutes, with a spill of 15, is cut to 1455 -
    // 1400 = 55. Reaching exactly 1440 counts too, or the time up to the next day's first
    // programme would stay empty.
    if (theme == Theme::Film || theme == Theme::Sport) minutes += static_cast<int>(random.below(4)) * 5;
    // The day's last programme ends at the spill past midnight.
    if (minute + minutes >= 1440) minutes = end - minute;
    Slot s;
    // Three decimal digits each for slot and channel position: day 20000, position 7, slot 12 give
    // 20000007012. This holds while both stay below 1000. Slots do, because with shows of 10
    // minutes or more a day has at most 144.
    s.id = (day * 1000 + static_cast<long long>(channelIndex)) * 1000 + slot;
    // Milliseconds since the epoch, in UTC: day 1, minute 90 is 86400000 + 5400000 = 91800000.
    s.start = day * kDayMs + static_cast<long long>(minute) * 60000LL;
    s.minutes = minutes;
    s.show = &show;
    s.theme = theme;
    if (theme == Theme::Series || theme == Theme::Kids) {
      // Seasons 1 to 6 and episodes 1 to 22. A season above 0 is what programmeRecord takes as the
      // sign of a series.
      s.season = 1 + static_cast<int>(random.below(6));
      s.episode = 1 + static_cast<int>(random.below(22));
    }
    int ageRating = 0;
    if (theme == Theme::Film) ageRating = std::array<int, 5>{0, 12, 12, 15, 18}[random.below(5)];
    if (theme == Theme::Series) ageRating = std::array<int, 3>{0, 12, 15}[random.below(3)];
    // Only a channel rating of 18 raises its programmes; on a film channel rated 12 or 15 each
    // film keeps the rating drawn for it.
    s.ageRating = std::max(ageRating, spec.ageRating == 18 ? 18 : 0);
    if (theme == Theme::Film) {
      s.secondGenre = std::array<const char*, 5>{"Drama", "Akcija", "Komedija", "Kriminalka", "Znanstvena fantastika"}[random.below(5)];
    }
    // Sports rights sometimes forbid watching outside the broadcast. The
    // first three channels never do, nor those the sport mosaic shows: the
    // walk and the tests zap through them live (and pick a mosaic's tile)
    // at whatever hour they run, and a barred programme would answer
    // before what they are there to show (the draw stays, so nothing else
    // moves).
    const bool barred = theme == Theme::Sport ? random.chance(12) : random.chance(2);
    s.barred = barred && spec.id > ChannelCatalogue::kFirstChannelId + 2 && !spec.inSportMosaic;
    // One draw either way, so a channel's recordable flag changes the odds but not the draws that
    // follow.
    s.recordable = spec.programRecordable ? random.chance(90) : random.chance(15);
    out.push_back(s);
    minute += minutes;
    // Counts programmes and not gaps, so a slot's number equals its place in the answered vector.
    // programme() indexes by it.
    ++slot;
    // Off air for 5 to 20 minutes, well before midnight.
    if (gaps && minute < 1380 && gapRandom.chance(10)) minute += 5 * (1 + static_cast<int>(gapRandom.below(4)));
  }
  return out;
}

// The programme record of a slot. Members are set one by one: a braced
// list would build every pair as an array and copy it into place.
json programmeRecord(const Slot& s, long long channelId) {
  json genres = json::array();
  genres.push_back(genreOf(s.theme));
  // Set for films alone; other programmes carry one genre.
  if (s.secondGenre) genres.push_back(s.secondGenre);
  json programme = json::object();
  programme["id"] = s.id;
  programme["channelId"] = channelId;
  programme["title"] = s.show->title;
  if (s.season > 0) {
    programme["description"] = "Sezona " + std::to_string(s.season) + ", epizoda " + std::to_string(s.episode) + ". " +
                               s.show->description;
    // Made from the title, so a series has the same id on every channel and day: "Dr. House" gives
    // "series-dr-house".
    programme["seriesId"] = "series-" + slug(s.show->title);
  } else {
    programme["description"] = s.show->description;
    programme["seriesId"] = nullptr;
  }
  // Minutes, whereas start is in milliseconds.
  programme["duration"] = s.minutes;
  programme["start"] = s.start;
  programme["imageUrl"] = "{server}/images/epg/" + std::to_string(s.id) + ".jpg";
  programme["genres"] = std::move(genres);
  programme["ageRating"] = s.ageRating;
  programme["barred"] = s.barred;
  programme["recordable"] = s.recordable;
  return programme;
}

// Rounds down for times before the epoch as well: -1 gives day -1, where plain division would give
// 0, and -86400000 is also day -1. Ranges that cross zero thus draw the right days.
long long floorDay(long long ms) { return ms >= 0 ? ms / kDayMs : -((-ms + kDayMs - 1) / kDayMs); }

// The records of one channel's slots that `keep` takes, from the days
// firstDay to lastDay, in start order; a slot not kept costs no record.
template <class Keep>
std::vector<json> slotRecords(std::uint64_t seed, const ChannelSpec& spec, std::size_t channelIndex, long long firstDay,
                              long long lastDay, const Keep& keep) {
  // Start order comes without sorting: slots rise within a day, and a day's first slot starts
  // where the previous day's last one ended.
  std::vector<json> out;
  for (long long day = firstDay; day <= lastDay; ++day) {
    for (const Slot& slot : daySlots(seed, spec, channelIndex, day)) {
      if (keep(slot)) out.push_back(programmeRecord(slot, spec.id));
    }
  }
  return out;
}

}  // namespace

std::vector<json> ChannelCatalogue::programmes(long long channelId, long long fromMs, long long toMs) const {
  const auto it = data_->indexById.find(channelId);
  // An unknown channel and an empty or reversed range both give an empty list, not an error.
  if (it == data_->indexById.end() || toMs <= fromMs) return {};
  // A day's slots all start before the next day: none of the day before
  // starts in the range.
  return slotRecords(seed_, data_->specs[it->second], it->second, floorDay(fromMs), floorDay(toMs - 1),
                     [fromMs, toMs](const Slot& slot) { return slot.start >= fromMs && slot.start < toMs; });
}

std::vector<json> ChannelCatalogue::programmesOnAir(long long channelId, long long fromMs, long long toMs) const {
  // Differs from programmes() in taking whatever overlaps the range, so the first record may start
  // before fromMs and neighbouring ranges can repeat a programme.
  const auto it = data_->indexById.find(channelId);
  if (it == data_->indexById.end() || toMs <= fromMs) return {};
  // The day before may end with a programme that runs into the range.
  return slotRecords(seed_, data_->specs[it->second], it->second, floorDay(fromMs) - 1, floorDay(toMs - 1),
                     [fromMs, toMs](const Slot& slot) {
                       const long long end = slot.start + static_cast<long long>(slot.minutes) * 60000LL;
                       // One that ends exactly at fromMs or starts exactly at toMs is left out.
                       return slot.start < toMs && end > fromMs;
                     });
}

std::optional<json> ChannelCatalogue::programme(long long programId) const {
  // Days from the epoch on give ids of 0 or more; the divisions below would not take a negative id
  // apart correctly.
  if (programId < 0) return std::nullopt;
  // Undoes the packing in daySlots: 20000007012 gives slot 12, channel position 7 and day 20000.
  const long long slot = programId % 1000;
  const long long channelIndex = (programId / 1000) % 1000;
  const long long day = programId / 1000000;
  // Tested before specs is indexed, since an id from a larger line-up may name a position this one
  // does not have.
  if (channelIndex >= static_cast<long long>(data_->specs.size())) return std::nullopt;
  const ChannelSpec& spec = data_->specs[static_cast<std::size_t>(channelIndex)];
  // Draws the full day to reach one slot; the seed makes it the same day that the id was taken
  // from.
  const auto slots = daySlots(seed_, spec, static_cast<std::size_t>(channelIndex), day);
  // The number of slots differs from day to day, so this can be checked only after drawing.
  if (slot >= static_cast<long long>(slots.size())) return std::nullopt;
  return programmeRecord(slots[static_cast<std::size_t>(slot)], spec.id);
}

}  // namespace lumidor::sim
