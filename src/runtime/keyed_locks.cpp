/*
 * Hands out one lock per key from a table that the handle and its guards share. Locking goes in
 * two steps: the caller first counts itself as a user of the key's entry under the table's mutex,
 * then waits on the entry's own mutex with the table free. Releasing a guard runs the other way,
 * unlocking first and then dropping the count, which may erase the entry.
 */
#include "runtime/keyed_locks.hpp"

#include <mutex>
#include <unordered_map>
#include <utility>

namespace runtime {

struct KeyedLocks::Entry {
    explicit Entry(std::string name) : key(std::move(name)) {}

    const std::string key;
    Mutex mutex;
    // Holders and waiters; changed only under the table's mutex.
    std::size_t users = 0;
};

struct KeyedLocks::Table {
    explicit Table(Entries kept) : entries_kept(kept) {}

    // The table's mutex is held only for map work, never while waiting for an entry.
    std::shared_ptr<Entry> enter(const std::string& key) {
        std::lock_guard lock(mutex);
        // For a new key the lookup inserts a null pointer, which the next line fills.
        auto& entry = entries[key];
        if (!entry) entry = std::make_shared<Entry>(key);
        // Counted before the caller waits, so an entry with waiters is not erased. With two users
        // of "a", the first to leave brings the count to 1 and the entry stays; the second brings
        // it to 0.
        ++entry->users;
        return entry;
    }

    void leave(Entry& entry) noexcept {
        std::lock_guard lock(mutex);
        // The key passed to erase lives inside the entry itself; the caller's own shared pointer
        // keeps it valid meanwhile.
        if (--entry.users == 0 && entries_kept == Entries::reclaimed_when_unused) entries.erase(entry.key);
    }

    const Entries entries_kept;
    mutable std::mutex mutex;
    std::unordered_map<std::string, std::shared_ptr<Entry>> entries;
};

KeyedLocks::Guard::Guard(std::shared_ptr<Table> table, std::shared_ptr<Entry> entry, Mutex::Guard held) noexcept
    : table_(std::move(table)), entry_(std::move(entry)), held_(std::move(held)) {}

KeyedLocks::Guard& KeyedLocks::Guard::operator=(Guard&& other) noexcept {
    if (this != &other) {
        release();
        table_ = std::move(other.table_);
        entry_ = std::move(other.entry_);
        held_ = std::move(other.held_);
        // Moving from an optional leaves it engaged, so the source is emptied explicitly.
        other.held_.reset();
    }
    return *this;
}

KeyedLocks::Guard::~Guard() { release(); }

void KeyedLocks::Guard::release() noexcept {
    if (!entry_) return;
    // Unlock before leaving, so a reclaimed entry is never still held.
    held_.reset();
    table_->leave(*entry_);
    entry_.reset();
    table_.reset();
}

KeyedLocks::KeyedLocks(Entries entries) : table_(std::make_shared<Table>(entries)) {}

KeyedLocks::Guard KeyedLocks::lock(const std::string& key) const {
    auto entry = table_->enter(key);
    auto held = entry->mutex.lock();
    return Guard(table_, std::move(entry), std::move(held));
}

std::optional<KeyedLocks::Guard> KeyedLocks::lock(const std::string& key, const StopToken& stop) const {
    auto entry = table_->enter(key);
    auto held = entry->mutex.lock(stop);
    if (!held) {
        // An abandoned wait made no guard, so the count taken by enter is given back here.
        table_->leave(*entry);
        return std::nullopt;
    }
    return Guard(table_, std::move(entry), std::move(*held));
}

std::size_t KeyedLocks::size() const {
    std::lock_guard lock(table_->mutex);
    return table_->entries.size();
}

}  // namespace runtime
