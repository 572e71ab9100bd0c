#pragma once
#include <cstddef>
#include <functional>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace platform::components {

// A mutable dictionary that keeps its keys in the order they were first
// added, with index access: the guide's day sections and paged channel lists
// keep their display order in one.
//
// Setting a value for a key that is present replaces the value in place (the
// key keeps its position); a new key goes to the end. Index reads out of
// range answer nullptr instead of raising, so a stale index cannot crash a
// screen.
template <class Key, class Value, class Hash = std::hash<Key>, class KeyEqual = std::equal_to<Key>>
class OrderedDictionary {
 public:
  using Entry = std::pair<Key, Value>;
  using const_iterator = typename std::vector<Entry>::const_iterator;

  OrderedDictionary() = default;
  OrderedDictionary(std::initializer_list<Entry> entries) {
    for (const auto& e : entries) setObject(e.second, e.first);
  }

  std::size_t count() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }

  // Replaces in place, or appends a new key.
  void setObject(Value value, const Key& key) {
    if (auto it = index_.find(key); it != index_.end()) {
      entries_[it->second].second = std::move(value);
      return;
    }
    index_.emplace(key, entries_.size());
    entries_.emplace_back(key, std::move(value));
  }

  // Puts the key at `index` (clamped to the count); a key already present
  // moves there from its old place.
  void insertObject(Value value, const Key& key, std::size_t index) {
    removeObjectForKey(key);
    if (index > entries_.size()) index = entries_.size();
    entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(index), Entry(key, std::move(value)));
    reindexFrom(index);
  }

  void removeObjectForKey(const Key& key) {
    auto it = index_.find(key);
    if (it == index_.end()) return;
    std::size_t at = it->second;
    index_.erase(it);
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(at));
    reindexFrom(at);
  }

  // Nothing happens for an index out of range.
  void removeObjectAtIndex(std::size_t index) {
    if (index >= entries_.size()) return;
    removeObjectForKey(Key(entries_[index].first));
  }

  void removeAllObjects() {
    entries_.clear();
    index_.clear();
  }

  bool containsKey(const Key& key) const { return index_.count(key) != 0; }

  // nullptr when absent.
  const Value* objectForKey(const Key& key) const {
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : &entries_[it->second].second;
  }
  Value* objectForKey(const Key& key) {
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : &entries_[it->second].second;
  }

  // nullptr for an index out of range.
  const Key* keyAtIndex(std::size_t index) const { return index < entries_.size() ? &entries_[index].first : nullptr; }
  const Value* objectAtIndex(std::size_t index) const {
    return index < entries_.size() ? &entries_[index].second : nullptr;
  }
  Value* objectAtIndex(std::size_t index) { return index < entries_.size() ? &entries_[index].second : nullptr; }

  std::optional<std::size_t> indexOfKey(const Key& key) const {
    auto it = index_.find(key);
    if (it == index_.end()) return std::nullopt;
    return it->second;
  }

  std::vector<Key> allKeys() const {
    std::vector<Key> keys;
    keys.reserve(entries_.size());
    for (const auto& e : entries_) keys.push_back(e.first);
    return keys;
  }
  std::vector<Value> allValues() const {
    std::vector<Value> values;
    values.reserve(entries_.size());
    for (const auto& e : entries_) values.push_back(e.second);
    return values;
  }

  // In order; the block may set *stop to end early. The dictionary must not
  // be changed from inside the block.
  void enumerateKeysAndObjectsUsingBlock(const std::function<void(const Key&, const Value&, bool* stop)>& block) const {
    bool stop = false;
    for (const auto& e : entries_) {
      block(e.first, e.second, &stop);
      if (stop) break;
    }
  }

  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }

  bool operator==(const OrderedDictionary& other) const { return entries_ == other.entries_; }

 private:
  void reindexFrom(std::size_t from) {
    for (std::size_t i = from; i < entries_.size(); ++i) index_[entries_[i].first] = i;
  }

  std::vector<Entry> entries_;
  std::unordered_map<Key, std::size_t, Hash, KeyEqual> index_;
};

}  // namespace platform::components
