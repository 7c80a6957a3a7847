// Failed logins by client address and name, and the wait they earn.
#include "login/LoginDelay.h"

#include <algorithm>
#include <numeric>

int LoginFailures::Entry::Total() const {
    return std::accumulate(failures.begin(), failures.end(), 0, [](int sum, const auto& f) { return sum + f.second; });
}

LoginFailures::Wait LoginFailures::Before(uint32_t address, time_t now) {
    std::lock_guard<std::mutex> guard(lock_);
    auto found = entries_.find(address);
    if (found == entries_.end()) return {};
    Entry& entry = found->second;
    // At exactly 900 seconds the failures still count; one second later the whole entry goes.
    if (now - entry.last > kLoginFailureMemorySeconds) {
        entries_.erase(found);
        return {};
    }
    Wait wait;
    wait.failures = entry.Total();
    if (wait.failures < kFreeLoginFailures) return wait;
    // The limit of 16 keeps the shift within an int however many failures there are.
    const int doublings = std::min(wait.failures - kFreeLoginFailures, 16);
    // 5 failures give 250 ms, 6 give 500 and 10 give 250 << 5 = 8000; from there on the cap holds.
    wait.milliseconds = std::min(kFirstLoginDelayMilliseconds << doublings, kMaxLoginDelayMilliseconds);
    // True once per entry, until the entry is erased or started anew.
    wait.firstOfRun = !entry.logged;
    entry.logged = true;
    return wait;
}

void LoginFailures::Failed(uint32_t address, const std::string& name, time_t now) {
    std::lock_guard<std::mutex> guard(lock_);
    // Only a new address needs room, and it is made before the insertion, so the map stays within
    // its limit.
    if (entries_.find(address) == entries_.end()) MakeRoom(now);
    Entry& entry = entries_[address];
    if (!entry.failures.empty() && now - entry.last > kLoginFailureMemorySeconds) entry = Entry{};
    std::string key = name.substr(0, kLoginNameKeyLength);
    // With eight names counted, a ninth goes under the empty key, which bounds the memory one
    // address can take.
    if (entry.failures.count(key) == 0 && entry.failures.size() >= kLoginFailureNames) key.clear();
    ++entry.failures[key];
    entry.last = now;
}

void LoginFailures::Succeeded(uint32_t address, const std::string& name) {
    std::lock_guard<std::mutex> guard(lock_);
    auto found = entries_.find(address);
    if (found == entries_.end()) return;
    const std::string key = name.substr(0, kLoginNameKeyLength);
    // The overflow count belongs to no name.
    if (!key.empty()) found->second.failures.erase(key);
    // Erasing the entry also resets its logged flag.
    if (found->second.failures.empty()) entries_.erase(found);
}

// Forgotten failures go first, then the address whose last failure is oldest.
void LoginFailures::MakeRoom(time_t now) {
    if (entries_.size() < kLoginFailureAddresses) return;
    for (auto entry = entries_.begin(); entry != entries_.end();)
        entry = now - entry->second.last > kLoginFailureMemorySeconds ? entries_.erase(entry) : std::next(entry);
    if (entries_.size() < kLoginFailureAddresses) return;
    auto oldest = std::min_element(entries_.begin(), entries_.end(),
                                   [](const auto& a, const auto& b) { return a.second.last < b.second.last; });
    // The map is full at this point, so there is an oldest entry to erase.
    entries_.erase(oldest);
}

LoginFailures& ProcessLoginFailures() {
    static LoginFailures failures;
    return failures;
}
