#pragma once

// A loopback update host: the feed of both channels and the packages, with
// packages signed by the test's own minisign key.

#include "common/fake_server.hpp"
#include "common/temp_dir.hpp"
#include "json/json.hpp"
#include "common/signing_key.hpp"
#include "updater/settings.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <utility>

namespace updater_test {

inline const std::string stable_feed = "/update/lorquin/pelso-quota/linux-x86_64/0.12.0";

class UpdateServer {
public:
    UpdateServer(testing_support::FakeServer& host, SigningKey signing) : server(host), key(std::move(signing)) {}

    testing_support::FakeServer& server;
    SigningKey key;

    // The facility as setup builds it, pointed here and replacing `executable`.
    updater::Settings settings(const std::filesystem::path& executable) const {
        return updater::Settings{server.base_url(), key.public_key_setting(), "0.12.0", executable, "linux", "x86_64"};
    }

    // The feed at `path` offers `version` of `package`, served at /packages/<version>.
    void offer(const std::string& version, const std::string& package, std::optional<std::string> notes = "Fixes",
               const std::string& path = stable_feed) {
        offer_signed(version, package, release_signature(package, version), std::move(notes), path);
    }

    // The signature a release gets: its trusted comment names the version and the channel.
    std::string release_signature(const std::string& package, const std::string& version,
                                  const std::string& channel = "stable") const {
        return key.sign(package, false, "pelso-quota " + version + " " + channel);
    }

    void offer_signed(const std::string& version, const std::string& package, const std::string& signature,
                      std::optional<std::string> notes = "Fixes", const std::string& path = stable_feed) {
        server.on("GET", path, testing_support::FakeResponse{.status = 200, .body = manifest(version, signature, notes)});
        serve_package(version, package);
    }

    std::string manifest(const std::string& version, const std::string& signature,
                         const std::optional<std::string>& notes) const {
        json::Value manifest = {{"version", version},
                                {"url", server.base_url() + "/packages/" + version},
                                {"signature", base64(signature)},
                                {"pub_date", "2025-06-01T12:00:00Z"}};
        if (notes) manifest["notes"] = *notes;
        return manifest.dump();
    }

    void serve_package(const std::string& version, const std::string& package) {
        server.on("GET", "/packages/" + version, testing_support::FakeResponse{.status = 200, .body = package});
    }

    void offer_nothing(const std::string& path = stable_feed) {
        server.on("GET", path, testing_support::FakeResponse{.status = 204});
    }
};

// The facility's settings against an update host of the test's own.
class UpdateHostTest : public ::testing::Test {
protected:
    testing_support::TempDir dir;
    testing_support::FakeServer server;
    UpdateServer host{server, SigningKey(dir / "signing")};
    updater::Settings settings = host.settings(dir / "pelso-quota");
};

// A body in chunked framing, so the answer carries no Content-Length; serve
// it with the header Transfer-Encoding: chunked.
inline std::string chunked(const std::string& body, std::size_t piece) {
    std::string out;
    for (std::size_t at = 0; at < body.size(); at += piece) {
        const auto part = body.substr(at, piece);
        char size[32];
        std::snprintf(size, sizeof size, "%zx\r\n", part.size());
        out += size + part + "\r\n";
    }
    return out + "0\r\n\r\n";
}

// An executable of this machine to stand in for a package: a copy of one the
// system has, with a tag appended so two packages differ.
inline std::string program(const std::string& tag) { return read_file("/bin/true") + tag; }

}  // namespace updater_test
