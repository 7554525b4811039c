#pragma once

#include "runtime/mutex.hpp"
#include "runtime/stop_token.hpp"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

namespace runtime {

// One Mutex per key, made on first use: the same key serialises, different
// keys never wait for each other. A shared handle: copies use the same table,
// and guards keep it alive.
class KeyedLocks {
    struct Table;
    struct Entry;

public:
    enum class Entries {
        reclaimed_when_unused,  // a key's entry goes once nobody holds or waits for it
        kept_forever,           // entries live as long as the table
    };

    class [[nodiscard]] Guard {
    public:
        Guard(Guard&&) noexcept = default;
        Guard& operator=(Guard&& other) noexcept;
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        ~Guard();

    private:
        friend class KeyedLocks;
        Guard(std::shared_ptr<Table> table, std::shared_ptr<Entry> entry, Mutex::Guard held) noexcept;
        void release() noexcept;

        std::shared_ptr<Table> table_;
        std::shared_ptr<Entry> entry_;
        std::optional<Mutex::Guard> held_;
    };

    explicit KeyedLocks(Entries entries = Entries::reclaimed_when_unused);

    Guard lock(const std::string& key) const;
    // Gives none when stop is requested before or while waiting.
    std::optional<Guard> lock(const std::string& key, const StopToken& stop) const;

    // Keys that currently have an entry.
    std::size_t size() const;

private:
    std::shared_ptr<Table> table_;
};

}  // namespace runtime
