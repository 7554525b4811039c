/*
 * Turns PEM text into an OpenSSL certificate store and keeps one parsed store for the built-in
 * roots. Parsing runs from a memory BIO to a stack of X509_INFO entries to the store; the first
 * two are freed on return, while the store leaves through a shared pointer. A certificate that
 * cannot be added fails the whole parse, so no partly filled store gets out.
 */
#include "net/builtin_roots.hpp"

#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <climits>

namespace net {
namespace {

struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
struct InfoStackFree {
    void operator()(STACK_OF(X509_INFO) * infos) const { sk_X509_INFO_pop_free(infos, X509_INFO_free); }
};

}  // namespace

Result<RootStore> parse_root_store(std::string_view pem) {
    // BIO_new_mem_buf takes an int length and reads a negative one as "use strlen", so the size is
    // bounded before the cast.
    if (pem.empty() || pem.size() > static_cast<std::size_t>(INT_MAX))
        return fail("The built-in root certificates are missing.");
    std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    if (!bio) return fail("The built-in root certificates could not be read.");
    std::unique_ptr<STACK_OF(X509_INFO), InfoStackFree> infos(
        PEM_X509_INFO_read_bio(bio.get(), nullptr, nullptr, nullptr));
    if (!infos) return fail("The built-in root certificates could not be read.");

    RootStore store(X509_STORE_new(), X509_STORE_free);
    if (!store) return fail("The built-in root certificates could not be read.");
    int added = 0;
    for (int i = 0; i < sk_X509_INFO_num(infos.get()); ++i) {
        const X509_INFO* info = sk_X509_INFO_value(infos.get(), i);
        // An entry may hold just a key or a CRL.
        if (info->x509 == nullptr) continue;
        // The store takes its own reference, so freeing the stack later leaves the added
        // certificates alive.
        if (X509_STORE_add_cert(store.get(), info->x509) != 1)
            return fail("The built-in root certificates could not be read.");
        ++added;
    }
    if (added == 0) return fail("The built-in root certificates are missing.");
    X509_STORE_set_flags(store.get(), X509_V_FLAG_TRUSTED_FIRST);
    return store;
}

Result<RootStore> builtin_root_store() {
    // A failed parse is kept too and is not retried; copies of a good result share one store.
    static const Result<RootStore> store = parse_root_store(builtin_roots_pem());
    return store;
}

}  // namespace net
