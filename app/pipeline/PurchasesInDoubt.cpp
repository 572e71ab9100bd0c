#include "pipeline/PurchasesInDoubt.h"

#include <map>
#include <mutex>
#include <utility>

namespace lumidor::PurchasesInDoubt {

namespace {

struct Doubts {
  std::mutex mutex;
  Ticket last = 0;
  std::map<std::pair<Kind, std::string>, Ticket> raised;  // each with the ticket it was raised at
};

Doubts& doubts() {
  static Doubts* all = new Doubts;  // outlives every worker that settles at exit
  return *all;
}

}  // namespace

void add(Kind kind, const std::string& id) {
  if (id.empty()) return;
  auto& d = doubts();
  std::lock_guard lock(d.mutex);
  d.raised[{kind, id}] = ++d.last;
}

bool contains(Kind kind, const std::string& id) {
  auto& d = doubts();
  std::lock_guard lock(d.mutex);
  return d.raised.count({kind, id}) != 0;
}

Ticket ticket() {
  auto& d = doubts();
  std::lock_guard lock(d.mutex);
  return d.last;
}

void settle(Kind kind, Ticket sentAt) {
  auto& d = doubts();
  std::lock_guard lock(d.mutex);
  // A read sent before the doubt arose may predate the purchase itself.
  for (auto it = d.raised.begin(); it != d.raised.end();) {
    it = it->first.first == kind && it->second <= sentAt ? d.raised.erase(it) : std::next(it);
  }
}

void clear() {
  auto& d = doubts();
  std::lock_guard lock(d.mutex);
  d.raised.clear();
}

}  // namespace lumidor::PurchasesInDoubt
