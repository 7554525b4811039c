#pragma once

#include "support/result.hpp"

#include <openssl/types.h>

#include <memory>
#include <string_view>

namespace net {

// The PEM bundle of public root authorities compiled into the program
// (generated at build time from the distribution's CA bundle).
std::string_view builtin_roots_pem();

using RootStore = std::shared_ptr<X509_STORE>;

// Parses a PEM bundle into a certificate store. This is what a TLS library
// does with a CA bundle on every new connection, and it costs milliseconds.
Result<RootStore> parse_root_store(std::string_view pem);

// The built-in roots parsed once per process and shared by every client and
// connection; the store is only read after it is built.
Result<RootStore> builtin_root_store();

}  // namespace net
