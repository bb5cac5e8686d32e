#pragma once
// The keys a handler has sent down and not yet up, in the order they first went down, so that the
// handler can let them all go when it is cleared. Frame thread only.

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace vantor {

class HeldKeys {
  public:
    void add(const std::string& key) {
        if (!contains(key)) keys_.push_back(key);
    }
    void remove(const std::string& key) { std::erase(keys_, key); }
    bool contains(const std::string& key) const {
        return std::find(keys_.begin(), keys_.end(), key) != keys_.end();
    }
    // The held keys, forgotten here.
    std::vector<std::string> take() { return std::exchange(keys_, {}); }
    const std::vector<std::string>& keys() const { return keys_; }
    bool empty() const { return keys_.empty(); }

  private:
    std::vector<std::string> keys_;
};

}  // namespace vantor
