/*
 * Guards the last search with one mutex. The getters return copies made under the lock, so a
 * caller can keep using its value while another thread stores a new one. Each call locks
 * separately, so a query and hits read in turn may belong to different searches.
 */
#include "middleware/records/KLLastSearchResults.h"

namespace lumidor {

std::string KLLastSearchResults::searchQuery() const {
  std::lock_guard lock(mutex_);
  return searchQuery_;
}

void KLLastSearchResults::setSearchQuery(std::string searchQuery) {
  std::lock_guard lock(mutex_);
  searchQuery_ = std::move(searchQuery);
}

std::vector<std::shared_ptr<KLSearchResult>> KLLastSearchResults::searchResults() const {
  std::lock_guard lock(mutex_);
  return searchResults_;
}

void KLLastSearchResults::setSearchResults(std::vector<std::shared_ptr<KLSearchResult>> searchResults) {
  std::lock_guard lock(mutex_);
  searchResults_ = std::move(searchResults);
}

std::optional<std::vector<std::string>> KLLastSearchResults::searchCriteria() const {
  std::lock_guard lock(mutex_);
  return searchCriteria_;
}

void KLLastSearchResults::setSearchCriteria(std::optional<std::vector<std::string>> searchCriteria) {
  std::lock_guard lock(mutex_);
  searchCriteria_ = std::move(searchCriteria);
}

}  // namespace lumidor
