/*
 * Runs a small HTTPS server on one background thread. The constructor prepares the key,
 * certificate, TLS context and listening socket and starts the thread last, so serve finds them
 * all ready. For each connection serve does the handshake, reads the request head, asks the
 * handler for an answer, writes it and closes. The destructor raises a flag that the thread checks
 * between connections.
 */
#include "common/tls_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace testing_support {

namespace {

// The free function is part of the type, so each alias below releases its object with the right
// call and stores no function pointer.
template <class T, void (*Free)(T*)>
struct Freer {
    void operator()(T* p) const { Free(p); }
};
using Key = std::unique_ptr<EVP_PKEY, Freer<EVP_PKEY, EVP_PKEY_free>>;
using Certificate = std::unique_ptr<X509, Freer<X509, X509_free>>;
using Context = std::unique_ptr<SSL_CTX, Freer<SSL_CTX, SSL_CTX_free>>;
using Session = std::unique_ptr<SSL, Freer<SSL, SSL_free>>;
using Bio = std::unique_ptr<BIO, Freer<BIO, BIO_free_all>>;

void check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("TLS test server: ") + what);
}

void add_extension(X509* certificate, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The certificate is both issuer and subject here, as it signs itself.
    X509V3_set_ctx(&ctx, certificate, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    check(extension != nullptr, "extension");
    X509_add_ext(certificate, extension, -1);
    // X509_add_ext adds a copy, so this one is still ours to free.
    X509_EXTENSION_free(extension);
}

Certificate self_signed(EVP_PKEY* key) {
    Certificate certificate(X509_new());
    check(certificate != nullptr, "certificate");
    X509* c = certificate.get();
    // The field counts from zero: 2 means X.509 version 3, the one that has extensions.
    X509_set_version(c, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(c), 1);
    // Valid from an hour ago until a day from now, so it is already in force when the first client
    // connects.
    X509_gmtime_adj(X509_getm_notBefore(c), -3600);
    X509_gmtime_adj(X509_getm_notAfter(c), 24 * 3600);
    X509_set_pubkey(c, key);
    X509_NAME* name = X509_get_subject_name(c);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1,
                               -1, 0);
    X509_set_issuer_name(c, name);
    add_extension(c, NID_basic_constraints, "critical,CA:TRUE");
    // A client connecting to an IP address matches it against an IP entry here, so the common name
    // alone would not do.
    add_extension(c, NID_subject_alt_name, "IP:127.0.0.1");
    check(X509_sign(c, key, EVP_sha256()) > 0, "signature");
    return certificate;
}

std::string pem_of(X509* certificate) {
    Bio bio(BIO_new(BIO_s_mem()));
    check(bio && PEM_write_bio_X509(bio.get(), certificate) == 1, "PEM");
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    // The bytes belong to the BIO, so they are copied before it is freed on return.
    return std::string(data, static_cast<std::size_t>(size));
}

// The request's target from its head, read up to the blank line.
std::string read_target(SSL* ssl) {
    std::string head;
    char buffer[4096];
    // One read may bring only part of the head. A closed connection, an error or a timeout ends
    // the loop with an empty target, which serve takes as no request.
    while (head.find("\r\n\r\n") == std::string::npos) {
        const int n = SSL_read(ssl, buffer, sizeof buffer);
        if (n <= 0) return {};
        head.append(buffer, static_cast<std::size_t>(n));
    }
    // In "GET /a HTTP/1.1" the spaces are at 3 and 6, so the target is the 2 characters from 4:
    // "/a".
    const auto first = head.find(' ');
    const auto second = head.find(' ', first + 1);
    if (first == std::string::npos || second == std::string::npos) return {};
    return head.substr(first + 1, second - first - 1);
}

}  // namespace

struct TlsServer::Tls {
    Key key;
    Certificate certificate;
    Context context;
};

TlsServer::TlsServer(Handler handler) : handler_(std::move(handler)), tls_(std::make_unique<Tls>()) {
    tls_->key.reset(EVP_EC_gen("P-256"));
    check(tls_->key != nullptr, "key");
    tls_->certificate = self_signed(tls_->key.get());
    certificate_pem_ = pem_of(tls_->certificate.get());
    tls_->context.reset(SSL_CTX_new(TLS_server_method()));
    check(tls_->context != nullptr, "context");
    check(SSL_CTX_use_certificate(tls_->context.get(), tls_->certificate.get()) == 1 &&
              SSL_CTX_use_PrivateKey(tls_->context.get(), tls_->key.get()) == 1,
          "certificate and key");

    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    check(listener_ >= 0, "socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port is still zero at bind, so the kernel picks a free one; getsockname then writes it
    // into `address`.
    check(::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
              ::listen(listener_, 8) == 0 &&
              ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) == 0,
          "listen");
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
}

TlsServer::~TlsServer() {
    stopping_ = true;
    // The thread uses the listener and the TLS context, so it must have ended before either goes
    // away.
    if (thread_.joinable()) thread_.join();
    ::close(listener_);
}

std::string TlsServer::base_url() const { return "https://127.0.0.1:" + std::to_string(port_); }

void TlsServer::serve() {
    while (!stopping_) {
        pollfd waiting{listener_, POLLIN, 0};
        // Waking every 50 ms lets an idle thread notice the stop flag soon; a blocking accept
        // would hold up the destructor's join.
        if (::poll(&waiting, 1, 50) <= 0) continue;
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        // Limits each wait for data to five seconds, so a client that connects and stays silent
        // cannot block the thread, and with it the join, for good.
        timeval limit{5, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        Session ssl(SSL_new(tls_->context.get()));
        if (ssl && SSL_set_fd(ssl.get(), fd) == 1 && SSL_accept(ssl.get()) == 1) {
            const std::string target = read_target(ssl.get());
            if (!target.empty()) {
                const std::string answer = handler_(target);
                SSL_write(ssl.get(), answer.data(), static_cast<int>(answer.size()));
                ++served_;
            }
            SSL_shutdown(ssl.get());
        }
        ::close(fd);
    }
}

}  // namespace testing_support
