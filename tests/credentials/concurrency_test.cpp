/*
 * Saves and reads one connection's file from several threads at once, to show that a reader gets
 * one whole record and not a mix or a part. The first test has four writers and reads through
 * credentials::load; the second has one writer and compares the raw bytes. Both save a record
 * before the reader starts, and stop the reader with an atomic flag once the writing is over.
 */
#include "credentials/file_form.hpp"
#include "credentials/files.hpp"

#include "common/temp_dir.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>

using credentials::Credentials;
using support::SecretText;
using testing_support::TempDir;
namespace fs = std::filesystem;

namespace {

constexpr const char* id = "0b5d7c1e-3a2f-4e6d-8c9b-1a2b3c4d5e6f";

// Records of very different sizes, so a mix of two would show as a broken
// or a foreign record.
Credentials record(std::size_t writer) {
    // Writer 0 gets 200 characters and writer 3 gets 120,200, each with its own letter.
    const std::size_t size = 200 + writer * 40'000;
    return Credentials{SecretText(std::string(size, static_cast<char>('a' + writer))),
                       SecretText(std::string(size / 2, static_cast<char>('A' + writer))),
                       *support::parse_rfc3339("2030-01-01T00:00:00.5Z"), "account-" + std::to_string(writer),
                       std::nullopt};
}

}  // namespace

TEST(CredentialsConcurrency, SavesOfOneConnectionFromManyThreadsNeverMix) {
    TempDir dir;
    constexpr std::size_t writers = 4;
    std::vector<Credentials> records;
    for (std::size_t w = 0; w < writers; ++w) records.push_back(record(w));
    // The reader counts a failed load as bad, so a file must be there before its first one.
    ASSERT_TRUE(credentials::save(dir.path(), id, records[0]));

    std::atomic<bool> done{false};
    // The threads only count. The checks run after the joins, when the totals are final.
    std::atomic<int> save_failures{0}, bad_loads{0}, loads{0};
    std::thread reader([&] {
        while (!done) {
            const auto loaded = credentials::load(dir.path(), id);
            ++loads;
            if (!loaded || std::find(records.begin(), records.end(), *loaded) == records.end()) ++bad_loads;
        }
    });
    std::vector<std::thread> threads;
    // The index is captured by value because the loop changes it while the threads run.
    for (std::size_t w = 0; w < writers; ++w)
        threads.emplace_back([&, w] {
            for (int i = 0; i < 40; ++i)
                if (!credentials::save(dir.path(), id, records[w])) ++save_failures;
        });
    // Joining the writers before setting the flag keeps the reader going until the last of the 160
    // saves is over.
    for (auto& t : threads) t.join();
    done = true;
    reader.join();

    EXPECT_EQ(save_failures, 0);
    EXPECT_EQ(bad_loads, 0) << "of " << loads << " loads";
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "credentials"), fs::directory_iterator{}), 1)
        << "no temporary file remains";
}

TEST(CredentialsConcurrency, AReaderSeesTheOldOrTheNewFileNeverAPart) {
    TempDir dir;
    const Credentials small{SecretText("small")};
    // 25 is the highest number whose letters, "z" and "Z", stay in the alphabet.
    const Credentials large = record(25);  // about a megabyte
    const std::string small_text = credentials::file_text(small).reveal();
    const std::string large_text = credentials::file_text(large).reveal();
    ASSERT_TRUE(credentials::save(dir.path(), id, small));
    const fs::path file = *credentials::path_for(dir.path(), id);

    std::atomic<bool> done{false};
    std::atomic<int> partial{0};
    std::thread reader([&] {
        while (!done) {
            std::ifstream in(file, std::ios::binary);
            std::ostringstream bytes;
            bytes << in.rdbuf();
            // A file that is empty or cannot be opened gives an empty text, which matches neither
            // record and counts as partial too.
            if (bytes.str() != small_text && bytes.str() != large_text) ++partial;
        }
    });
    int save_failures = 0;
    // Starts with the large record over the small one and then alternates, so each save replaces a
    // file of very different length.
    for (int i = 0; i < 30; ++i)
        if (!credentials::save(dir.path(), id, i % 2 ? small : large)) ++save_failures;
    done = true;
    reader.join();
    EXPECT_EQ(save_failures, 0);
    EXPECT_EQ(partial, 0);
}
