/*
 * Holds the store's products, categories and subscriptions together with what each profile has
 * subscribed to, bought and marked as favourite. The constructor reads store.json, appends
 * products built from the film and channel catalogues, fills the film categories with product ids
 * and last of all sets up the profiles, whose purchases are looked up among the finished products.
 * After that, methods that touch this state take one mutex and hand out copies, so callers can
 * work on the results without the lock. productLocked and stateOf do not lock; their callers must
 * already hold the mutex.
 */
#include "sim/StoreCatalogue.h"

#include "sim/ChannelCatalogue.h"
#include "sim/FilmCatalogue.h"
#include "sim/Middleware.h"

#include <algorithm>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>

namespace lumidor::sim {
namespace {

using nlohmann::json;

// Midnight UTC on 1 January of each year. The generated periods are built from these fixed points
// and not from the clock, so they do not move from day to day.
constexpr long long kYear2020 = 1577836800000;  // ms
constexpr long long kYear2100 = 4102444800000;
constexpr long long kDay = 86400000;
// Films from this place on are also sold in the basic and sport packages;
// the ones before keep the forms the tests count.
constexpr size_t kPackagedFrom = 280;
constexpr int kDocumentary = 6;  // the film category

// Both a file that cannot be opened and one that does not parse end in a runtime_error. The
// parser's message does not name the file, so the path is put in front of it.
json readFile(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path);
  try {
    return json::parse(in);
  } catch (const json::exception& e) {
    throw std::runtime_error(path + ": " + e.what());
  }
}

// `value` is json so that one helper can write euros with a fraction and whole points. A null
// `unitValue` leaves rentalPeriodValue out altogether, and purchasedRecord then leaves it out of
// the bought record too.
json priceEntry(const std::string& id, const json& value, const char* type, const char* symbol, const char* billing,
                const char* unit, const json& unitValue) {
  json entry = {{"id", id},
                {"price", {{"value", value}, {"type", type}, {"symbol", symbol}}},
                {"billingType", billing},
                {"rentalPeriodUnit", unit}};
  if (!unitValue.is_null()) entry["rentalPeriodValue"] = unitValue;
  return entry;
}

// A film's own product sells its standard media, one item, when the
// film's variant product sells the other: a product of several items is a
// package, and a film is none. A film whose forms the seed file gives has
// no variant product: its own product sells every media.
json filmProduct(const Film& film, size_t index, bool everyMedia) {
  json items = json::array();
  for (const auto& media : film.media) {
    items.push_back({{"id", media.id}, {"type", "on-demand"}});
    // Without `everyMedia` only the first media is sold, so the order of film.media decides which
    // one this product carries.
    if (!everyMedia) break;
  }
  // Each film goes on sale one day after the film before it: place 0 on 1 January 2020, place 31
  // on 1 February. This gives the order by purchase period start distinct values to sort by.
  const long long from = kYear2020 + static_cast<long long>(index) * kDay;
  // The constructor builds the same "pg-film-" ids when it fills the categories, so a change of
  // the prefix must be made in both places. productsInOrder sorts by `rating` and the two
  // underscored counts.
  return {{"id", "pg-film-" + film.contentInfoId},
          {"tag", film.genres.empty() ? std::string("film") : film.genres.front()},
          {"title", film.title},
          {"poster", "{server}/images/posters/" + film.contentInfoId + ".jpg"},
          {"type", "on-demand"},
          {"items", std::move(items)},
          {"purchaseInfo",
           json::array({{{"subscriptionId", "sub-film"},
                         {"clientPurchaseEnabled", true},
                         {"offerVersion", "1"},
                         {"priceList", json::array({priceEntry("price-film-" + film.contentInfoId, film.price,
                                                               "currency", "EUR", "one-time", "hour", 48)})}}})},
          {"purchasePeriod", {{"from", from}, {"to", kYear2100}}},
          {"consumptionPeriod", {{"from", from}, {"to", kYear2100}}},
          {"ageRating", film.ageRating},
          {"rating", film.userRating},
          {"isPrivate", false},
          // Every film's media have an HLS resource for mobile devices.
          {"mobileInHls", true},
          {"_watchCount", film.watchCount},
          {"_purchaseCount", film.purchaseCount}};
}

// The high-definition variant of a film that has one: its own product
// with the hd media as its one item, sharing the film's content info with
// the film's product. Some are priced in pay points, some sold in the
// private staff subscription too, some not usable yet (pre-order).
std::optional<json> filmVariantProduct(const Film& film, size_t index) {
  const FilmMedia* hd = nullptr;
  for (const auto& media : film.media) {
    if (media.quality == "hd") hd = &media;
  }
  // A film with a single media has nothing to split. The nullopt also tells the constructor to let
  // the film's own product sell all its media.
  if (!hd || film.media.size() < 2) return std::nullopt;
  // Places 3, 10, 17 and so on are priced in points, and places 5, 16, 27 and so on are
  // pre-orders. The two cycles are independent, so a film can be both, the first time at place 38.
  const bool points = index % 7 == 3;
  const bool preorder = index % 11 == 5;
  // A pre-order becomes usable only 400 days before 2100. Its purchase period below still starts
  // in 2020, so it can be bought long before it can be watched.
  const long long from = preorder ? kYear2100 - 400 * kDay : kYear2020 + static_cast<long long>(index) * kDay;
  // The high-definition surcharge is 1.50 EUR or 150 points: a film at 3 EUR costs 4.50 EUR or 450
  // points here. The cast drops a fraction of a point. This film offer must stay first in the
  // array, because purchasedRecord takes the subscription and price from the first entry.
  json infos = json::array({{{"subscriptionId", "sub-film"},
                             {"clientPurchaseEnabled", true},
                             {"offerVersion", "2"},
                             {"priceList", json::array({points ? priceEntry("price-film-hd-" + film.contentInfoId,
                                                                            static_cast<int>(film.price * 100 + 150),
                                                                            "points", "pts", "one-time", "hour", 48)
                                                               : priceEntry("price-film-hd-" + film.contentInfoId,
                                                                            film.price + 1.5, "currency", "EUR",
                                                                            "one-time", "hour", 48)})}}});
  // Later films' variants are sold in the packages too, so each package's
  // details list the films it holds: a few in the basic package, and the
  // documentaries in the sport package (both on offer, not pre-orders).
  if (index >= kPackagedFrom && !preorder) {
    const bool documentary = std::find(film.categoryIds.begin(), film.categoryIds.end(), kDocumentary) != film.categoryIds.end();
    // The documentary test comes first, so a documentary goes to the sport package whatever its
    // place. Of the other films each fifth one joins the basic package, for instance place 284,
    // and the rest get no package offer.
    const char* package = documentary ? "sub-sport" : index % 5 == 4 ? "sub-basic" : nullptr;
    if (package) {
      infos.push_back({{"subscriptionId", package},
                       {"clientPurchaseEnabled", true},
                       {"offerVersion", "1"},
                       {"priceList", json::array({priceEntry(std::string("price-film-hd-") + (documentary ? "sport-" : "basic-") +
                                                                 film.contentInfoId,
                                                             0, "currency", "EUR", "one-time", "hour", 48)})}});
    }
  }
  // The staff offer depends neither on kPackagedFrom nor on `preorder`: it starts at place 2, and
  // place 27 is both a pre-order and on offer to staff.
  if (index % 5 == 2) {
    infos.push_back({{"subscriptionId", "sub-staff"},
                     {"clientPurchaseEnabled", true},
                     {"offerVersion", "1"},
                     {"priceList", json::array({priceEntry("price-film-hd-staff-" + film.contentInfoId, 0, "currency",
                                                           "EUR", "one-time", "hour", 48)})}});
  }
  return json{{"id", "pg-film-" + film.contentInfoId + "-hd"},
              {"tag", "hd"},
              {"title", film.title + " HD"},
              {"poster", "{server}/images/posters/" + film.contentInfoId + ".jpg"},
              {"type", "on-demand"},
              {"items", json::array({{{"id", hd->id}, {"type", "on-demand"}}})},
              {"purchaseInfo", std::move(infos)},
              {"purchasePeriod", {{"from", preorder ? kYear2020 : from}, {"to", kYear2100}}},
              {"consumptionPeriod", {{"from", from}, {"to", kYear2100}}},
              {"ageRating", film.ageRating},
              {"rating", film.userRating},
              {"isPrivate", false},
              {"_watchCount", film.watchCount / 2},
              {"_purchaseCount", film.purchaseCount / 2}};
}

// Whether a product of the seed file already sells one of the film's
// media: such a film keeps the forms the seed gives it.
bool soldBySeed(const Film& film, const json& seededProducts) {
  // One shared media id in one seeded product is enough. The film then gets no variant product,
  // and its own product lists every media.
  for (const auto& product : seededProducts) {
    for (const auto& item : product.value("items", json::array())) {
      for (const auto& media : film.media) {
        if (item.value("id", "") == media.id) return true;
      }
    }
  }
  return false;
}

// A package of the standard variants of three films from the middle of
// the catalogue, so the films the seed sells in other forms keep their
// counts of products.
json filmPackageProduct(const std::vector<Film>& films) {
  json items = json::array();
  // Takes the films at places 20, 21 and 22. A shorter catalogue gives a smaller or empty package,
  // but each film taken must have at least one media, since front() needs one.
  for (size_t i = 20; i < films.size() && i < 23; ++i) items.push_back({{"id", films[i].media.front().id}, {"type", "on-demand"}});
  return {{"id", "pg-pack-classics"},
          {"tag", "package"},
          {"title", "Klasika - paket"},
          {"poster", "{server}/images/products/classics.png"},
          {"type", "on-demand"},
          {"items", std::move(items)},
          {"purchaseInfo", json::array({{{"subscriptionId", "sub-film"},
                                         {"clientPurchaseEnabled", true},
                                         {"offerVersion", "1"},
                                         {"priceList", json::array({priceEntry("price-pack-classics", 7.99, "currency",
                                                                               "EUR", "one-time", "day", 30)})}}})},
          {"purchasePeriod", {{"from", kYear2020}, {"to", kYear2100}}},
          {"consumptionPeriod", {{"from", kYear2020}, {"to", kYear2100}}},
          {"ageRating", 0},
          {"rating", 4.5},
          {"isPrivate", false}};
}

// Builds a simple numbered filler product. The price follows from the number: 4 is free, 5 costs
// 0.99 and 6 costs 1.49. Its unit "fixed" has no length, so a purchase of it runs until 2100, and
// its type "various" keeps it out of the recommendations.
json generatedProduct(size_t n) {
  const std::string id = std::to_string(n);
  const double prices[] = {0, 0.99, 1.49, 2.99};
  return {{"id", "pg-gen-" + id},
          {"tag", "various"},
          {"title", "Dodatek " + id},
          {"poster", "{server}/images/products/generic.png"},
          {"type", "various"},
          {"items", json::array({{{"id", "gen-" + id}, {"type", "various"}}})},
          {"purchaseInfo", json::array({{{"subscriptionId", "sub-basic"},
                                         {"clientPurchaseEnabled", true},
                                         {"offerVersion", "1"},
                                         {"priceList", json::array({priceEntry("price-gen-" + id, prices[n % 4],
                                                                               "currency", "EUR", "one-time",
                                                                               "fixed", nullptr)})}}})},
          {"purchasePeriod", {{"from", kYear2020}, {"to", kYear2100}}},
          {"consumptionPeriod", {{"from", kYear2020}, {"to", kYear2100}}},
          {"ageRating", 0},
          {"rating", 0},
          {"isPrivate", false}};
}

// The region's channel line-up: a free live product of the basic
// subscription selling every channel of the channel catalogue but the last
// ten, which no product sells (they lie outside every subscription), and
// but channels 102 to 104, which store.json sells apart (a priced product
// of the basic subscription that profile 1001 bought, one it did not, and
// one of the sport subscription it does not hold).
constexpr int kChannelsOutsideLineUp = 10;
constexpr long long kSoldApartFrom = 102, kSoldApartTo = 104;

json channelLineUpProduct() {
  json items = json::array();
  const json& channels = ChannelCatalogue::shared().channels();
  // The ten channels left out are added on the left side, because subtracting them from an
  // unsigned size would wrap round for a catalogue of fewer than ten. With 200 channels the loop
  // covers places 0 to 189.
  for (std::size_t i = 0; i + kChannelsOutsideLineUp < channels.size(); ++i) {
    const long long id = channels[i]["id"].get<long long>();
    // Both ends of the range are included, so 102, 103 and 104 are all skipped.
    if (id >= kSoldApartFrom && id <= kSoldApartTo) continue;
    items.push_back({{"id", std::to_string(id)}, {"type", "live"}});
  }
  return {{"id", "pg-live-channels"},
          {"tag", "channels"},
          {"title", "Programi Lumidor"},
          {"poster", "{server}/images/products/channels.png"},
          {"type", "live"},
          {"items", std::move(items)},
          {"purchaseInfo", json::array({{{"subscriptionId", "sub-basic"},
                                         {"clientPurchaseEnabled", false},
                                         {"offerVersion", "1"},
                                         {"priceList", json::array({priceEntry("price-channels", 0, "currency", "EUR",
                                                                               "periodic", "month", 1)})}}})},
          {"purchasePeriod", {{"from", kYear2020}, {"to", kYear2100}}},
          {"consumptionPeriod", {{"from", kYear2020}, {"to", kYear2100}}},
          {"ageRating", 0},
          {"rating", 0},
          {"isPrivate", false}};
}

// The sort key for the order by purchase period start. A product whose period is missing or not an
// object counts as 0 and so lands at the end of the descending list.
long long periodFrom(const json& product) {
  const auto it = product.find("purchasePeriod");
  if (it == product.end() || !it->is_object()) return 0;
  return it->value("from", 0LL);
}

// The end of a rental that starts at `fromMs`; nullopt: as long as the product can be used.
std::optional<long long> rentalEnd(const json& priceItem, long long fromMs) {
  const std::string unit = priceItem.value("rentalPeriodUnit", "");
  // A price entry without a rental length counts as one unit. The length may be a number or a
  // number written as text; atoll turns text that is not a number into 0, which makes the rental
  // end where it starts.
  long long value = 1;
  if (auto it = priceItem.find("rentalPeriodValue"); it != priceItem.end()) {
    if (it->is_number()) value = it->get<long long>();
    if (it->is_string()) value = std::atoll(it->get<std::string>().c_str());
  }
  // A value of 48 with the unit "hour" gives 48 * 3600000 = 172800000 ms. A month is counted as 30
  // days, not by the calendar.
  if (unit == "hour") return fromMs + value * 3600000;
  if (unit == "day") return fromMs + value * kDay;
  if (unit == "month") return fromMs + value * 30 * kDay;
  // Other units, such as the "fixed" of the generated products, set no end. purchasedRecord then
  // uses the start of 2100.
  return std::nullopt;
}

}  // namespace

// Runs without the lock, since no other thread can use the object before it is built. A key of
// store.json read with at() must be present, or the constructor throws and there is no store at
// all.
StoreCatalogue::StoreCatalogue(const std::string& dataDir) {
  const json data = readFile(dataDir + "/store.json");
  subscriptions_ = data.at("subscriptions");
  categories_ = data.at("categories");
  // The seeded products go in first. A lookup returns the first product with a given id, so a
  // seeded one takes precedence over a generated one with the same id.
  for (const auto& product : data.at("products")) products_.push_back(product);
  const auto& films = FilmCatalogue::films();
  // Variants are collected here and appended only after the channel line-up. The place of a
  // product matters: recommendations pick by place, and equal sort keys keep the stored order.
  std::vector<json> variants;
  for (size_t i = 0; i < films.size(); ++i) {
    std::optional<json> variant;
    if (!soldBySeed(films[i], data.at("products"))) variant = filmVariantProduct(films[i], i);
    // The last argument is true when there is no variant, so a film is sold either whole by one
    // product or split over two. The check above reads the seed file's products, not products_,
    // which already holds generated ones.
    products_.push_back(filmProduct(films[i], i, !variant));
    if (variant) variants.push_back(std::move(*variant));
  }
  products_.push_back(channelLineUpProduct());
  for (auto& variant : variants) products_.push_back(std::move(variant));
  products_.push_back(filmPackageProduct(films));

  // Categories of films: every film, the best rated, the newest and the
  // latest purchase periods, and those for adults.
  std::vector<std::string> all, top, newest, adult;
  for (const auto& film : films) {
    all.push_back("pg-film-" + film.contentInfoId);
    if (film.ageRating >= 18) adult.push_back("pg-film-" + film.contentInfoId);
  }
  // inOrder gives the films already sorted, so the first 20 are the category's content and keep
  // that order.
  for (const Film* film : FilmCatalogue::inOrder("top-rated")) {
    if (top.size() == 20) break;
    top.push_back("pg-film-" + film->contentInfoId);
  }
  for (const Film* film : FilmCatalogue::inOrder("latest")) {
    if (newest.size() == 20) break;
    newest.push_back("pg-film-" + film->contentInfoId);
  }
  // Purchase periods start later with each place, so reading backwards gives the latest first:
  // with 300 films, places 299 down to 280. The min keeps the range inside a catalogue of fewer
  // than 20 films.
  std::vector<std::string> last(all.rbegin(), all.rbegin() + static_cast<long>(std::min<size_t>(20, all.size())));
  // Two genre categories for paging by 20: 45 films (two full pages and a
  // partial third) and 12 (one partial page), none of them for adults.
  std::vector<std::string> family, shortFilms;
  for (const auto& film : films) {
    if (film.ageRating > 12) continue;
    // The first 45 films rated up to 12 fill one list and the next 12 the other, so no film is in
    // both. Later films are passed over once both are full.
    if (family.size() < 45) family.push_back("pg-film-" + film.contentInfoId);
    else if (shortFilms.size() < 12) shortFilms.push_back("pg-film-" + film.contentInfoId);
  }
  // For these ids the computed list replaces whatever the file gives; categories with other ids
  // keep the file's own list.
  for (auto& category : categories_) {
    const std::string id = category.value("id", "");
    if (id == "cat-all") category["purchaseGroupsIds"] = all;
    if (id == "cat-top") category["purchaseGroupsIds"] = top;
    if (id == "cat-new") category["purchaseGroupsIds"] = newest;
    if (id == "cat-last") category["purchaseGroupsIds"] = last;
    if (id == "cat-horror") category["purchaseGroupsIds"] = adult;
    if (id == "cat-family") category["purchaseGroupsIds"] = family;
    if (id == "cat-short") category["purchaseGroupsIds"] = shortFilms;
  }

  for (const auto& [key, state] : data.at("profiles").items()) {
    // The profile ids are text keys in the file; stoll throws on one that does not start with a
    // number. The index operator creates the profile, so one with empty lists exists too.
    ProfileState& profile = profiles_[std::stoll(key)];
    for (const auto& id : state.value("activeSubscriptions", json::array())) {
      profile.activeSubscriptions.push_back(id.get<std::string>());
    }
    for (const auto& id : state.value("purchases", json::array())) {
      // An id that matches no product is skipped without an error, so the profile just lacks that
      // purchase. This lookup is why the profiles are read after all products are in place.
      if (auto product = productLocked(id.get<std::string>())) {
        const auto& consumption = (*product)["consumptionPeriod"];
        // Seeded purchases are dated 4 February 2021, 400 days into the fixed calendar. Their end
        // is passed explicitly from the consumption period, because a rental of 48 hours counted
        // from that date would long be over.
        profile.purchases.push_back(purchasedRecord(*product, kYear2020 + 400 * kDay,
                                                    consumption.is_object() ? consumption.value("to", kYear2100)
                                                                            : kYear2100));
      }
    }
    // Favourites are taken over as they stand, without the check for an existing product that
    // addFavourite makes.
    for (const auto& id : state.value("favourites", json::array())) profile.favourites.push_back(id.get<std::string>());
  }
}

std::vector<json> StoreCatalogue::products() const {
  std::lock_guard lock(mutex_);
  return products_;
}

// Must be called with mutex_ held, except from the constructor. It searches from the front and
// returns a copy, which stays valid when products_ grows.
std::optional<json> StoreCatalogue::productLocked(const std::string& id) const {
  for (const auto& product : products_) {
    if (product.value("id", "") == id) return product;
  }
  return std::nullopt;
}

std::optional<json> StoreCatalogue::product(const std::string& purchaseGroupId) const {
  std::lock_guard lock(mutex_);
  return productLocked(purchaseGroupId);
}

std::size_t StoreCatalogue::productCount() const {
  std::lock_guard lock(mutex_);
  return products_.size();
}

// These words must match the branches in productsInOrder. A word added only there is not
// recognised here, and one added only here leaves the list unsorted.
bool StoreCatalogue::isOrderWord(const std::string& word) {
  return word == "purchase-period-start" || word == "top-rated" || word == "most-watched" ||
         word == "most-purchased";
}

std::vector<json> StoreCatalogue::productsInOrder(const std::string& orderWord) const {
  // products() locks just for the copy, so the sorting does not hold up other callers. An unknown
  // word returns the products in stored order.
  std::vector<json> out = products();
  auto by = [&out](auto key) {
    // Sorts from high to low. The sort is stable, so products with equal keys, such as the many
    // without a watch count, keep their stored order and pages taken from repeated calls fit
    // together.
    std::stable_sort(out.begin(), out.end(), [&key](const json& a, const json& b) { return key(a) > key(b); });
  };
  if (orderWord == "purchase-period-start") by([](const json& p) { return periodFrom(p); });
  if (orderWord == "top-rated") by([](const json& p) { return p.value("rating", 0.0); });
  if (orderWord == "most-watched") by([](const json& p) { return p.value("_watchCount", 0LL); });
  if (orderWord == "most-purchased") by([](const json& p) { return p.value("_purchaseCount", 0LL); });
  return out;
}

void StoreCatalogue::addGeneratedProducts(std::size_t count) {
  std::lock_guard lock(mutex_);
  // The counter lives in the object and goes on from one call to the next, so a second call does
  // not repeat the ids of the first.
  for (std::size_t i = 0; i < count; ++i) products_.push_back(generatedProduct(++generated_));
}

// Does not look for an existing product with the same id. Both would then be listed, but a lookup
// by id returns the earlier one.
void StoreCatalogue::addProduct(json product) {
  std::lock_guard lock(mutex_);
  products_.push_back(std::move(product));
}

void StoreCatalogue::setIgnoresPage(bool ignores) {
  std::lock_guard lock(mutex_);
  ignoresPage_ = ignores;
}

bool StoreCatalogue::ignoresPage() const {
  std::lock_guard lock(mutex_);
  return ignoresPage_;
}

json StoreCatalogue::categories() const {
  std::lock_guard lock(mutex_);
  return categories_;
}

json StoreCatalogue::subscriptions() const {
  std::lock_guard lock(mutex_);
  return subscriptions_;
}

bool StoreCatalogue::hasSubscription(const std::string& subscriptionId) const {
  std::lock_guard lock(mutex_);
  return std::any_of(subscriptions_.begin(), subscriptions_.end(),
                     [&](const json& s) { return s.value("id", "") == subscriptionId; });
}

// Creates an empty state for a profile not seen before, so it is for methods that change
// something. Those that only read use find and leave the map as it is. The caller must hold the
// mutex, also while it uses the returned reference.
StoreCatalogue::ProfileState& StoreCatalogue::stateOf(long long profileId) { return profiles_[profileId]; }

std::vector<json> StoreCatalogue::activeSubscriptions(long long profileId) const {
  std::lock_guard lock(mutex_);
  std::vector<json> out;
  const auto it = profiles_.find(profileId);
  if (it == profiles_.end()) return out;
  // Only the subscription ids are stored; the records are built anew on each call, with an id that
  // subscriptionOfActivation can take apart again.
  for (const auto& id : it->second.activeSubscriptions) {
    out.push_back({{"id", activationId(profileId, id)},
                   {"subscriptionId", id},
                   {"availabilityPeriod", {{"from", kYear2020}, {"to", kYear2100}}},
                   {"status", "active"}});
  }
  return out;
}

std::string StoreCatalogue::activationId(long long profileId, const std::string& subscriptionId) {
  return "as-" + std::to_string(profileId) + "-" + subscriptionId;
}

// The inverse of activationId: for profile 1001, "as-1001-sub-basic" gives "sub-basic". For
// profile 100 the same id gives nullopt, because the dash after the number is part of the prefix.
// Whether the subscription exists or is held is not checked.
std::optional<std::string> StoreCatalogue::subscriptionOfActivation(long long profileId, const std::string& activationId) {
  const std::string prefix = "as-" + std::to_string(profileId) + "-";
  // With position 0, rfind tests only the start of the text. An id that is nothing but the prefix
  // names no subscription and is refused.
  if (activationId.rfind(prefix, 0) != 0 || activationId.size() == prefix.size()) return std::nullopt;
  return activationId.substr(prefix.size());
}

std::vector<json> StoreCatalogue::purchasedProducts(long long profileId) const {
  std::lock_guard lock(mutex_);
  const auto it = profiles_.find(profileId);
  return it == profiles_.end() ? std::vector<json>{} : it->second.purchases;
}

// Picks up to 12 on-demand products the profile has not bought, by a fixed walk and not at random,
// so the same state gives the same answer. An `ageRating` of 0 or less sets no limit.
std::vector<json> StoreCatalogue::recommendations(long long profileId, int ageRating) const {
  std::lock_guard lock(mutex_);
  std::set<std::string> held;
  if (auto it = profiles_.find(profileId); it != profiles_.end()) {
    for (const auto& p : it->second.purchases) held.insert(p.value("id", ""));
  }
  std::vector<json> out;
  // Neighbouring profiles start at different places: 1001 at 0, 1002 at 1.
  const size_t start = static_cast<size_t>(profileId % 13);
  for (size_t k = 0; k < products_.size() && out.size() < 12; ++k) {
    const json& product = products_[(start + k * 5) % products_.size()];
    if (product.value("type", "") != "on-demand" || held.count(product.value("id", ""))) continue;
    if (ageRating > 0 && product.value("ageRating", 0) > ageRating) continue;
    // Steps of five come round early when the number of products is a multiple of five: with 100
    // products, k = 20 is back at the start. This check keeps such repeats out of the list.
    if (std::any_of(out.begin(), out.end(), [&](const json& p) { return p["id"] == product["id"]; })) continue;
    out.push_back(product);
  }
  return out;
}

std::vector<std::string> StoreCatalogue::favourites(long long profileId) const {
  std::lock_guard lock(mutex_);
  const auto it = profiles_.find(profileId);
  return it == profiles_.end() ? std::vector<std::string>{} : it->second.favourites;
}

bool StoreCatalogue::addFavourite(long long profileId, const std::string& purchaseGroupId) {
  std::lock_guard lock(mutex_);
  // False means either that the product is unknown or that it is a favourite already. The product
  // is checked first, so an unknown id does not create a profile state.
  if (!productLocked(purchaseGroupId)) return false;
  auto& list = stateOf(profileId).favourites;
  if (std::find(list.begin(), list.end(), purchaseGroupId) != list.end()) return false;
  list.push_back(purchaseGroupId);
  return true;
}

// Does not ask whether the product exists, so a seeded favourite without a product can still be
// removed.
bool StoreCatalogue::removeFavourite(long long profileId, const std::string& purchaseGroupId) {
  std::lock_guard lock(mutex_);
  auto& list = stateOf(profileId).favourites;
  const auto it = std::find(list.begin(), list.end(), purchaseGroupId);
  if (it == list.end()) return false;
  list.erase(it);
  return true;
}

// Turns a store product into the record of a bought one: the list of offers shrinks to one
// subscription and one price item, and the purchase gets its own availability period.
json StoreCatalogue::purchasedRecord(const json& product, long long fromMs, std::optional<long long> toMs) {
  json priceItem = json::object();
  std::string subscriptionId;
  // Only the first offer and its first price are used. Where either is missing, the record carries
  // an empty subscription id or an empty price item instead of failing.
  if (const auto infos = product.find("purchaseInfo"); infos != product.end() && infos->is_array() && !infos->empty()) {
    const json& info = infos->front();
    subscriptionId = info.value("subscriptionId", "");
    if (const auto list = info.find("priceList"); list != info.end() && list->is_array() && !list->empty()) {
      priceItem = list->front();
    }
  }
  // An explicit end comes first, then the rental length counted from the purchase, then the start
  // of 2100. A film rented for 48 hours thus ends 172800000 ms after `fromMs`.
  const long long to = toMs ? *toMs : rentalEnd(priceItem, fromMs).value_or(kYear2100);
  json record = {{"id", product.value("id", "")},
                 {"tag", product.value("tag", "")},
                 {"title", product.value("title", "")},
                 {"poster", product.value("poster", "")},
                 {"type", product.value("type", "")},
                 {"items", product.value("items", json::array())},
                 {"purchaseInfo", {{"subscriptionId", subscriptionId}, {"priceItem", priceItem}}},
                 {"availabilityPeriod", {{"from", fromMs}, {"to", to}}},
                 {"purchaseTimestamp", fromMs},
                 {"ageRating", product.value("ageRating", 0)},
                 {"isPrivate", product.value("isPrivate", false)}};
  if (priceItem.contains("rentalPeriodValue")) record["rentalPeriodValue"] = priceItem["rentalPeriodValue"];
  return record;
}

bool StoreCatalogue::purchase(long long profileId, const std::string& purchaseGroupId, long long nowMs) {
  std::lock_guard lock(mutex_);
  const auto product = productLocked(purchaseGroupId);
  if (!product) return false;
  // Counted before the check for an earlier purchase, so refused repeats show in purchaseCount as
  // well. Requests for unknown products have already returned and are not counted.
  ++stateOf(profileId).purchaseRequests[purchaseGroupId];
  auto& purchases = stateOf(profileId).purchases;
  // A product can be bought once per profile. The availability period is not looked at, so a
  // rental that has ended still blocks a second purchase.
  if (std::any_of(purchases.begin(), purchases.end(),
                  [&](const json& p) { return p.value("id", "") == purchaseGroupId; })) {
    return false;
  }
  purchases.push_back(purchasedRecord(*product, nowMs, std::nullopt));
  return true;
}

// Counts requests, not purchases: one that succeeded and one repeat give 2. Purchases from the
// seed file were never requested and give 0.
std::size_t StoreCatalogue::purchaseCount(long long profileId, const std::string& purchaseGroupId) const {
  std::lock_guard lock(mutex_);
  const auto profile = profiles_.find(profileId);
  if (profile == profiles_.end()) return 0;
  const auto count = profile->second.purchaseRequests.find(purchaseGroupId);
  return count == profile->second.purchaseRequests.end() ? 0 : count->second;
}

bool StoreCatalogue::subscribe(long long profileId, const std::string& subscriptionId) {
  std::lock_guard lock(mutex_);
  // The search is written out because hasSubscription would take the mutex already held here. It
  // comes before stateOf, so an unknown subscription creates no profile state.
  if (std::none_of(subscriptions_.begin(), subscriptions_.end(),
                   [&](const json& s) { return s.value("id", "") == subscriptionId; })) {
    return false;
  }
  auto& held = stateOf(profileId).activeSubscriptions;
  if (std::find(held.begin(), held.end(), subscriptionId) != held.end()) return false;
  held.push_back(subscriptionId);
  return true;
}

// Ends only the subscription itself; products the profile bought stay in its purchases. False
// means that it was not held.
bool StoreCatalogue::unsubscribe(long long profileId, const std::string& subscriptionId) {
  std::lock_guard lock(mutex_);
  auto& held = stateOf(profileId).activeSubscriptions;
  const auto it = std::find(held.begin(), held.end(), subscriptionId);
  if (it == held.end()) return false;
  held.erase(it);
  return true;
}

}  // namespace lumidor::sim
