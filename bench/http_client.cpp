// One request round trip of the HTTPS client against a loopback peer, and the
// cost of reading the built-in root bundle that the client avoids per connection.
#include "net/builtin_roots.hpp"
#include "net/http_client.hpp"

#include "common/fake_server.hpp"

#include <benchmark/benchmark.h>

namespace {

void BM_GetRoundTrip(benchmark::State& state) {
    testing_support::FakeServer server;
    server.on("GET", "/usage", testing_support::FakeResponse{.body = std::string(2000, 'u')});
    auto client = net::HttpClient::create({.trust = net::Trust::System});
    if (!client) {
        state.SkipWithError(client.error().c_str());
        return;
    }
    const auto request = net::Request::get(server.base_url() + "/usage")
                             .sensitive_header("Authorization", "Bearer token")
                             .header("Accept", "application/json");
    for (auto _ : state) {
        auto response = client->send(request);
        if (!response || response->status != 200) {
            state.SkipWithError("request failed");
            return;
        }
        benchmark::DoNotOptimize(response->body.data());
    }
}
BENCHMARK(BM_GetRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

// What giving curl the bundle as a blob would cost on every new TLS connection.
void BM_ParseBuiltinRoots(benchmark::State& state) {
    for (auto _ : state) {
        auto store = net::parse_root_store(net::builtin_roots_pem());
        if (!store) {
            state.SkipWithError(store.error().c_str());
            return;
        }
        benchmark::DoNotOptimize(store->get());
    }
}
BENCHMARK(BM_ParseBuiltinRoots)->Unit(benchmark::kMillisecond);

}  // namespace
