/*
 * Fetches the full category list with one request, then reworks that list tag by tag. Entries
 * tagged "new" and "last" are taken out and, when their switch is on, replaced by the answer to a
 * dated request of their own. Entries tagged "all" and "top" are just filtered, with no further
 * request. The requests run one after another, and an error answer to any of them discards the
 * whole result.
 */
#include "store/KOLStoreCategoriesDataCollector.h"

#include <algorithm>
#include <ctime>
#include <string>

#include "core/KLConfigurationManager.h"
#include "core/KLLogger.h"
#include "middleware/records/KLStoreCategory.h"
#include "middleware/rest/KLRestAPIManager.h"
#include "middleware/responses/KLStoreCategoriesResponse.h"
#include "platform/base/Clock.h"

namespace lumidor {

using platform::base::Any;

namespace {

// The UTC day `days` days of 86400 s before now, "yyyy-MM-dd".
std::string dayBefore(std::int64_t days) {
  // The 86400.0 makes the arithmetic floating point, and the cast then drops the fraction of a
  // second. With now at 1700000000 (2023-11-14 UTC) and one day, this gives 1699913600, which
  // prints as "2023-11-13".
  const auto seconds =
      static_cast<std::time_t>(platform::base::Clock::currentDate().timeIntervalSince1970() - days * 86400.0);
  std::tm utc{};
  // Fills the caller's own struct, unlike gmtime with its shared static buffer, so concurrent
  // calls do not disturb each other.
  gmtime_r(&seconds, &utc);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &utc);
  return text;
}

// Null entries go together with the matching ones, whichever tag is asked for; the rest keep their
// order.
void removeTagged(KOLStoreCategoriesDataCollector::Categories& categories, const std::string& tag) {
  categories.erase(std::remove_if(categories.begin(), categories.end(),
                                  [&tag](const auto& category) { return !category || category->tag() == tag; }),
                   categories.end());
}

}  // namespace

KOLStoreCategoriesDataCollector::KOLStoreCategoriesDataCollector(KLRestAPIManager& restApiManager,
                                                                 KLConfigurationManager& configurationManager)
    : restApiManager_(restApiManager), configurationManager_(configurationManager) {}

std::optional<KOLStoreCategoriesDataCollector::Categories> KOLStoreCategoriesDataCollector::collect() {
  auto all = restApiManager_.requestStoreCategoriesWithQueryParams(std::nullopt);
  // A null request was never sent and has no error to read, so it is tested first here and again
  // in the log arguments.
  if (!all || all->error()) {
    KLLog(3, "Failed to fetch all store categories: Error: %@",
          all && all->error() ? Any(all->error()->localizedDescription()) : Any());
    return std::nullopt;
  }
  Categories categories = all->storeCategories();
  // Worked out once, so both tagged requests ask from the same day even if midnight passes between
  // them.
  const std::string since = dayBefore(configurationManager_.VOD_LAST_ENTRIES_CATEGORY_INTERVAL_IN_DAYS());

  // The "new" and "last" entries are asked for with their date; what the
  // full list held under those tags is dropped either way.
  auto byTag = [&](const char* tag, bool enabled, const char* failureText) -> bool {
    // Must come before the insert below, or the fresh entries of this tag would be removed too.
    removeTagged(categories, tag);
    if (!enabled) return true;
    auto tagged = restApiManager_.requestStoreCategoriesWithQueryParams(
        platform::base::Dictionary{{"tag", Any(tag)}, {"purchase_period_start_gt_date", Any(since)}});
    if (!tagged) return true;  // not sent: nothing to add
    if (tagged->error()) {
      KLLog(3, failureText, Any(tagged->error()->localizedDescription()));
      return false;
    }
    const auto& more = tagged->storeCategories();
    // Appending puts re-requested entries last: a full list tagged all, new, top with everything
    // enabled ends as all, top, the "new" answer, the "last" answer.
    categories.insert(categories.end(), more.begin(), more.end());
    return true;
  };
  if (!byTag("new", configurationManager_.VOD_NEW_CATEGORY_ENABLED(), "Failed to fetch categories with tag new. Error: %@")) {
    return std::nullopt;
  }
  if (!configurationManager_.VOD_ALL_CATEGORY_ENABLED()) removeTagged(categories, "all");
  if (!configurationManager_.VOD_TOP_CATEGORY_ENABLED()) removeTagged(categories, "top");
  if (!byTag("last", configurationManager_.VOD_LAST_ENTRIES_CATEGORY_ENABLED(),
             "Failed to fetch categories with tag last. Error: %@")) {
    return std::nullopt;
  }
  return categories;
}

}  // namespace lumidor
