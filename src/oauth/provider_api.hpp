#pragma once

#include "net/endpoints.hpp"
#include "net/http_client.hpp"

namespace oauth {

// What every provider request needs: the shared provider client (20 s limit)
// and the base URLs to send to.
struct ProviderApi {
    net::HttpClient http;
    net::Endpoints endpoints;
};

}  // namespace oauth
