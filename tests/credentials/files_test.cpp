/*
 * Checks how logins are saved, loaded, removed and tidied up as one JSON file per connection,
 * using real files in a temporary folder. The fixture fixes the data folder and the file an id
 * maps to; the tests plant contents, folders and symbolic links there and then call the functions.
 * Load results go through show, which turns a record or an error into one text, so that a single
 * table can hold both outcomes. The tests of the two tidying functions list the folder afterwards,
 * which reveals a file wrongly removed as well as one wrongly left.
 */
#include "credentials/files.hpp"
#include "credentials/private_file.hpp"

#include "common/temp_dir.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <system_error>

using credentials::Credentials;
using support::SecretText;
using testing_support::TempDir;
namespace fs = std::filesystem;

namespace {

// These are compared word for word. Load answers "missing" when there is no regular file to read
// and "invalid" when the contents are refused; the folder message comes from calls that write or
// remove.
constexpr const char* missing = "The saved login for this account is missing. Sign in again.";
constexpr const char* invalid = "The saved login for this account is invalid. Sign in again.";
constexpr const char* bad_folder = "The credentials folder is invalid.";
constexpr const char* id = "6f1c2a9e-0d4b-4c1e-9b7a-2f3e4d5c6b7a";

// Dereferences without a check, so the text must be a valid RFC 3339 time.
support::Timestamp at(const char* text) { return *support::parse_rfc3339(text); }

// An error is returned as it is. In a record, "-" stands for an absent member, so a member whose
// value is "-" would look the same.
std::string show(const Result<Credentials>& result) {
    if (!result) return result.error();
    auto opt = [](const auto& v) { return v ? std::string(v->data(), v->size()) : std::string("-"); };
    const Credentials& c = *result;
    return fmt::format("access={} refresh={} expires={} account={} project={}", c.access_token.reveal(),
                       c.refresh_token ? c.refresh_token->reveal() : "-",
                       c.expires_at ? support::format_rfc3339(*c.expires_at, support::UtcSuffix::Z) : "-",
                       opt(c.account_id), opt(c.project_id));
}

// A file that cannot be opened gives an empty text, not an error.
std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Creates missing parent folders and replaces former contents. The unnamed stream is closed at the
// end of the statement, so the bytes can be read back at once.
void write_bytes(const fs::path& path, std::string_view bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    // A directory iterator has no fixed order, so lists compared with this one must be sorted too.
    std::sort(names.begin(), names.end());
    return names;
}

unsigned mode_of(const fs::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    // Drops the file type but keeps the set-ID and sticky bits beside the permissions, so an
    // unexpected one of those would fail the comparison as well.
    return info.st_mode & 07777;
}

class CredentialsFiles : public ::testing::Test {
protected:
    // Members are initialised in the order they are declared: base needs dir, and file needs base.
    TempDir dir;
    fs::path base = dir / "data";  // does not exist yet: save creates it
    fs::path file = base / "credentials" / (std::string(id) + ".json");
};

}  // namespace

TEST_F(CredentialsFiles, PathIsTheIdInTheCredentialsFolder) {
    EXPECT_EQ(credentials::path_for(base, id), file);
    // Dots inside a longer name are no step to a parent folder, so this id is accepted, unlike
    // ".." itself.
    EXPECT_EQ(credentials::path_for(base, "a..b"), base / "credentials" / "a..b.json");
}

TEST_F(CredentialsFiles, SaveWritesThePrettyFormAndLoadReadsItBack) {
    Credentials full{SecretText("at"), SecretText("rt"), at("2025-01-02T03:04:05Z"), "acct", "proj"};
    // Fractions are written in groups of three digits, with as many groups as the value needs:
    // .120 keeps its zero, and one nanosecond takes nine digits.
    auto with_expiry = [](const char* time) {
        return Credentials{SecretText("a"), std::nullopt, at(time), std::nullopt, std::nullopt};
    };
    struct Case { const char* name; Credentials record; std::string want; };
    const std::vector<Case> cases{
        {"only an access token", Credentials{SecretText("a1")}, "{\n  \"access_token\": \"a1\"\n}"},
        {"every member",
         full,
         "{\n  \"access_token\": \"at\",\n  \"refresh_token\": \"rt\",\n  \"expires_at\": \"2025-01-02T03:04:05Z\",\n"
         "  \"account_id\": \"acct\",\n  \"project_id\": \"proj\"\n}"},
        {"milliseconds", with_expiry("2025-01-02T03:04:05.120Z"),
         "{\n  \"access_token\": \"a\",\n  \"expires_at\": \"2025-01-02T03:04:05.120Z\"\n}"},
        {"microseconds", with_expiry("2025-01-02T03:04:05.123456Z"),
         "{\n  \"access_token\": \"a\",\n  \"expires_at\": \"2025-01-02T03:04:05.123456Z\"\n}"},
        {"nanoseconds", with_expiry("2025-01-02T03:04:05.000000001Z"),
         "{\n  \"access_token\": \"a\",\n  \"expires_at\": \"2025-01-02T03:04:05.000000001Z\"\n}"},
        {"escapes and UTF-8",
         Credentials{SecretText("a\"\\\n\x01"), std::nullopt, std::nullopt, "Zo\u00eb", std::nullopt},
         "{\n  \"access_token\": \"a\\\"\\\\\\n\\u0001\",\n  \"account_id\": \"Zo\u00eb\"\n}"},
    };
    // Every case saves to the same id. Shorter records follow the one with every member, so the
    // exact comparison would also show remains of the longer text.
    for (const auto& c : cases) {
        ASSERT_TRUE(credentials::save(base, id, c.record)) << c.name;
        EXPECT_EQ(read_bytes(file), c.want) << c.name;
        const auto loaded = credentials::load(base, id);
        ASSERT_TRUE(loaded) << c.name << ": " << loaded.error();
        EXPECT_EQ(*loaded, c.record) << c.name;
    }
}

// An unknown member is skipped, and null counts as absent, except for the access token, which is
// required. A wrong type, a member given twice (even an unknown one), text after the object and
// bytes that are not UTF-8 each make the whole file invalid.
TEST_F(CredentialsFiles, LoadReadsStrictly) {
    struct Case { std::string text; std::string want; };
    const std::string none = "refresh=- expires=- account=- project=-";
    // Times are converted to UTC: 05:04:05.5 at +02:00 becomes 03:04:05.500Z, and 23:30 at -01:00
    // becomes 00:30 on the next day. A time without an offset, or given as a number, is refused.
    for (const auto& c : std::vector<Case>{
             {R"({"access_token":"a"})", "access=a " + none},
             {R"({"access_token":"a","colour":"red"})", "access=a " + none},
             {R"({"access_token":"a","refresh_token":null,"expires_at":null,"account_id":null,"project_id":null})",
              "access=a " + none},
             {R"({"access_token":"a","refresh_token":"r","expires_at":"2025-01-02T05:04:05.5+02:00","account_id":"u","project_id":"p"})",
              "access=a refresh=r expires=2025-01-02T03:04:05.500Z account=u project=p"},
             {R"({"access_token":"a","expires_at":"2025-01-01T23:30:00-01:00"})",
              "access=a refresh=- expires=2025-01-02T00:30:00Z account=- project=-"},
             {"{}", invalid},
             {R"({"refresh_token":"r"})", invalid},
             {R"({"access_token":null})", invalid},
             {R"({"access_token":5})", invalid},
             {R"({"access_token":"a","refresh_token":7})", invalid},
             {R"({"access_token":"a","account_id":true})", invalid},
             {R"({"access_token":"a","project_id":{}})", invalid},
             {R"({"access_token":"a","access_token":"b"})", invalid},
             {R"({"access_token":"a","x":1,"x":2})", invalid},
             {R"({"access_token":"a"} x)", invalid},
             {R"({"access_token":"a"}{})", invalid},
             {"{\"access_token\":\"a\xff\"}", invalid},
             {R"({"access_token":"a","expires_at":"tomorrow"})", invalid},
             {R"({"access_token":"a","expires_at":"2025-01-02T03:04:05"})", invalid},
             {R"({"access_token":"a","expires_at":1700000000})", invalid},
             {"", invalid},
             {"{", invalid},
             {R"("a")", invalid},
         }) {
        // Written directly, because save would not produce texts such as a repeated member or a
        // cut-off object.
        write_bytes(file, c.text);
        EXPECT_EQ(show(credentials::load(base, id)), c.want) << c.text;
    }
}

TEST_F(CredentialsFiles, LoadSkipsAnUnknownMemberNestedAnyDepth) {
    // Far deeper than a walk that recursed once per level could go on a thread's stack.
    constexpr std::size_t depth = 200'000;
    // Repeats the opening and closing parts the same number of times. The mixed case opens an
    // array and an object in each round, so it is 400,000 levels deep.
    auto nested = [&](std::string_view open, std::string_view inner, std::string_view close) {
        std::string text;
        for (std::size_t i = 0; i < depth; ++i) text += open;
        text += inner;
        for (std::size_t i = 0; i < depth; ++i) text += close;
        return text;
    };
    struct Case { const char* name; std::string text; };
    // The deep member stands between, before and after the tokens. The values behind it are found
    // only if the skip ends at exactly the right bracket.
    for (const auto& c : std::vector<Case>{
             {"arrays, a text at the bottom",
              R"({"access_token":"a","deep":)" + nested("[", R"("secret")", "]") + R"(,"refresh_token":"r"})"},
             {"objects, before the tokens",
              R"({"deep":)" + nested(R"({"k":)", "1", "}") + R"(,"access_token":"a","refresh_token":"r"})"},
             {"objects and arrays mixed",
              R"({"access_token":"a","refresh_token":"r","deep":)" + nested(R"([{"k":)", R"("s")", "}]") + "}"},
         }) {
        write_bytes(file, c.text);
        EXPECT_EQ(show(credentials::load(base, id)), "access=a refresh=r expires=- account=- project=-") << c.name;
    }
    // Depth alone does not make a file valid.
    write_bytes(file, R"({"access_token":"a","deep":)" + nested("[", "", "]") + R"(,"deep":1})");
    // The nesting is the same, but "deep" occurs twice at the top level, and a repeated member is
    // refused even when it is unknown.
    EXPECT_EQ(show(credentials::load(base, id)), invalid);
}

TEST_F(CredentialsFiles, LoadReadsAFileOfAtMostFourMebibytes) {
    // 4,194,304 bytes; a file of exactly this size is still read.
    constexpr std::size_t limit = 4 << 20;
    const std::string head = R"({"access_token":"a","padding":")";
    const std::string tail = R"("})";
    struct Case { std::size_t size; std::string want; };
    for (const auto& c : std::vector<Case>{
             {limit, "access=a refresh=- expires=- account=- project=-"},
             {limit + 1, "The saved login for this account is larger than 4 MiB. Sign in again."},
         }) {
        // Pads the value so that the whole file has the wanted size. Head and tail take 31 and 2
        // bytes, which leaves 4,194,271 for the limit itself. Both files are valid JSON, so only
        // the size decides.
        write_bytes(file, head + std::string(c.size - head.size() - tail.size(), 'x') + tail);
        // One byte more or less would put the case on the other side of the limit.
        ASSERT_EQ(fs::file_size(file), c.size);
        EXPECT_EQ(show(credentials::load(base, id)), c.want) << c.size;
    }
}

TEST_F(CredentialsFiles, LoadWithoutAReadableFileSaysTheLoginIsMissing) {
    EXPECT_EQ(show(credentials::load(base, id)), missing) << "no folder";
    fs::create_directories(file.parent_path());
    EXPECT_EQ(show(credentials::load(base, id)), missing) << "no file";
    // Makes a folder with the file's own name, so the path exists but is no file to read.
    fs::create_directories(file);
    EXPECT_EQ(show(credentials::load(base, id)), missing) << "a folder in its place";
}

TEST_F(CredentialsFiles, SaveLeavesAnOwnerOnlyFolderAndFileAndNoTemporary) {
    // A permissive umask and a pre-existing open folder must not weaken either mode.
    const mode_t old_mask = ::umask(0);
    fs::create_directories(file.parent_path());
    // The folder starts at 0777, so save has to narrow one that exists, not just create its own
    // with the right mode.
    fs::permissions(file.parent_path(), fs::perms::all);
    const auto saved = credentials::save(base, id, Credentials{SecretText("a")});
    // The second save replaces an existing file, and the modes and the listing below must hold
    // after that too.
    const auto again = credentials::save(base, id, Credentials{SecretText("b")});
    ::umask(old_mask);
    // Checked only now, because a failed ASSERT leaves the test at once and the umask, which holds
    // for the whole process, had to be restored first.
    ASSERT_TRUE(saved) << saved.error();
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(mode_of(file.parent_path()), 0700u);
    EXPECT_EQ(mode_of(file), 0600u);
    EXPECT_EQ(names_in(file.parent_path()), std::vector<std::string>{file.filename().string()});
    EXPECT_EQ(show(credentials::load(base, id)), "access=b refresh=- expires=- account=- project=-");
}

TEST_F(CredentialsFiles, UnfinishedSavesAreRemovedAndNothingElse) {
    const fs::path folder = file.parent_path();
    const fs::path outside = dir / "elsewhere.json";
    write_bytes(outside, "kept");
    // Named by the writer's own rule, as a save killed before its rename leaves them.
    const std::vector<fs::path> leftovers{credentials::temporary_path(file),
                                          credentials::temporary_path(folder / "other-id.json")};
    const std::string random = "AbC-_0123xyz";  // twelve base64url characters, like the writer's
    // Near misses of an id, ".json.", twelve base64url characters and ".tmp". In order: the record
    // itself, no random part, three characters, a further ending, "+" and "=" from outside the
    // alphabet, thirteen characters, an empty id, and names without ".json".
    const std::vector<std::string> kept{
        std::string(id) + ".json",
        std::string(id) + ".json.tmp",
        std::string(id) + ".json.AbC.tmp",
        std::string(id) + ".json." + random + ".tmp.bak",
        std::string(id) + ".json.AbC+=0123xyz.tmp",
        std::string(id) + ".json." + random + "0.tmp",
        ".json." + random + ".tmp",
        "notes.txt." + random + ".tmp",
        "notes.txt",
    };
    // One leftover belongs to the id whose record is in the folder, the other to an id without a
    // record; both must go.
    for (const auto& path : leftovers) write_bytes(path, R"({"access_token":"t"})");
    for (const auto& name : kept) write_bytes(folder / name, "x");
    // Each call has to give a new random name, since the leftover, this folder and the link below
    // are made from the same file name in one folder.
    const fs::path folder_like_one = credentials::temporary_path(file);
    fs::create_directory(folder_like_one);
    const fs::path link_like_one = credentials::temporary_path(file);
    fs::create_symlink(outside, link_like_one);

    ASSERT_TRUE(credentials::remove_unfinished_saves(base));
    // The folder and the link fit the pattern by name, so only their type keeps them. The two
    // leftovers are absent from the wanted list.
    std::vector<std::string> want = kept;
    want.push_back(folder_like_one.filename().string());
    want.push_back(link_like_one.filename().string());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(names_in(folder), want);
    // The link must not be followed to its target either.
    EXPECT_EQ(read_bytes(outside), "kept");

    // No credentials folder yet: nothing to do.
    EXPECT_TRUE(credentials::remove_unfinished_saves(dir / "fresh"));
}

TEST_F(CredentialsFiles, OnlyTheFilesOfConnectionsWithNoRowAreRemovedWithoutOne) {
    const fs::path folder = file.parent_path();
    const fs::path outside = dir / "elsewhere.json";
    write_bytes(outside, "kept");
    // "..x" is a proper file name and so a possible id, although it begins with two dots.
    const std::vector<std::string> removed{"gone.json", "..x.json"};
    // The ending must be exactly ".json", in lower case. Without it, ".json" leaves an empty id
    // and "..json" leaves ".", neither of which can be an id. The temporary name is left to
    // remove_unfinished_saves.
    const std::vector<std::string> kept{
        std::string(id) + ".json",  // its row is stored
        "gone.JSON", "gone.json.bak", "gone.json." + std::string("AbC-_0123xyz") + ".tmp", ".json", "..json", "notes",
    };
    for (const auto& name : removed) write_bytes(folder / name, R"({"access_token":"t"})");
    for (const auto& name : kept) write_bytes(folder / name, "x");
    // Both names fit and neither has a row, so again only the type of the entry protects them.
    fs::create_directory(folder / "folder.json");
    fs::create_symlink(outside, folder / "link.json");

    // The callback gets the file name without ".json" and tells whether a row exists; false means
    // that the file is removed.
    ASSERT_TRUE(credentials::remove_files_without_row(
        base, [](std::string_view connection_id) { return connection_id == id; }));
    std::vector<std::string> want = kept;
    want.insert(want.end(), {"folder.json", "link.json"});
    std::sort(want.begin(), want.end());
    EXPECT_EQ(names_in(folder), want);
    EXPECT_EQ(read_bytes(outside), "kept");

    // The callback denies every id, yet a folder that does not exist counts as success.
    EXPECT_TRUE(credentials::remove_files_without_row(dir / "fresh", [](std::string_view) { return false; }));
}

TEST_F(CredentialsFiles, SaveReportsTheSystemFailure) {
    // With a plain file at this path no folder can be created below it, and the system reports
    // ENOTDIR. The wanted text is asked from the system category, so it does not depend on the
    // platform's wording.
    write_bytes(base, "a file where the data folder should be");
    const auto saved = credentials::save(base, id, Credentials{SecretText("a")});
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), std::system_category().message(ENOTDIR));
}

TEST_F(CredentialsFiles, IdsThatAreNotOneFileNameAreRefused) {
    // The last id needs its length of 3, or the string would end at the zero byte and become a
    // plain "a".
    for (const std::string& bad :
         {std::string(""), std::string("."), std::string(".."), std::string("../escape"), std::string("a/b"),
          std::string("/etc/x"), std::string("a\0b", 3)}) {
        EXPECT_FALSE(credentials::path_for(base, bad)) << bad;
        const auto saved = credentials::save(base, bad, Credentials{SecretText("a")});
        ASSERT_FALSE(saved) << bad;
        EXPECT_EQ(saved.error(), bad_folder) << bad;
        // Load gives the same answer as for an absent file, while save and remove name the folder
        // as the reason.
        EXPECT_EQ(show(credentials::load(base, bad)), missing) << bad;
        const auto removed = credentials::remove(base, bad);
        ASSERT_FALSE(removed) << bad;
        EXPECT_EQ(removed.error(), bad_folder) << bad;
    }
    // Not even the data folder exists, so the id is checked before anything is created.
    EXPECT_TRUE(fs::is_empty(dir.path())) << "nothing was created";
}

TEST_F(CredentialsFiles, RemoveDeletesTheFileOrReportsWhyNot) {
    ASSERT_TRUE(credentials::save(base, id, Credentials{SecretText("a")}));
    EXPECT_TRUE(credentials::remove(base, id));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(show(credentials::load(base, id)), missing);

    // Removing a file that is not there is an error, not a silent success, and the system's own
    // message is passed on.
    const auto again = credentials::remove(base, id);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), std::system_category().message(ENOENT));
}

TEST_F(CredentialsFiles, ALinkPlantedAsTheFolderOrTheFileIsNotFollowed) {
    // Another user's folder, linked in the credentials folder's place.
    const fs::path theirs = dir / "theirs";
    fs::create_directories(theirs);
    const fs::path their_file = theirs / file.filename();
    // A readable record, so that following the link would show as "access=planted" and not as some
    // other failure.
    write_bytes(their_file, R"({"access_token":"planted"})");
    const fs::path their_leftover = credentials::temporary_path(their_file);
    // Has the name of an unfinished save, which remove_unfinished_saves would delete if it went
    // through the link.
    write_bytes(their_leftover, "kept");
    fs::create_directories(base);
    // Only the last folder is a link; the data folder above it is real.
    fs::create_symlink(theirs, file.parent_path());

    // The four calls that write or remove refuse the linked folder with the same message, while
    // load reports the login as missing.
    const auto saved = credentials::save(base, id, Credentials{SecretText("secret")});
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), bad_folder);
    EXPECT_EQ(show(credentials::load(base, id)), missing);
    const auto removed = credentials::remove(base, id);
    ASSERT_FALSE(removed);
    EXPECT_EQ(removed.error(), bad_folder);
    const auto cleaned = credentials::remove_unfinished_saves(base);
    ASSERT_FALSE(cleaned);
    EXPECT_EQ(cleaned.error(), bad_folder);
    // No id has a row here, so the planted record would be deleted if the link were followed.
    const auto orphans = credentials::remove_files_without_row(base, [](std::string_view) { return false; });
    ASSERT_FALSE(orphans);
    EXPECT_EQ(orphans.error(), bad_folder);
    EXPECT_EQ(read_bytes(their_file), R"({"access_token":"planted"})");
    EXPECT_EQ(read_bytes(their_leftover), "kept");
    EXPECT_EQ(names_in(theirs).size(), 2u) << "nothing was written there";

    // A link in the file's own place is not read either.
    fs::remove(file.parent_path());
    // The call above removed the link and not its target, so a real folder can take the same path
    // and only the file is a link from here on.
    fs::create_directories(file.parent_path());
    fs::create_symlink(their_file, file);
    EXPECT_EQ(show(credentials::load(base, id)), missing);
}
