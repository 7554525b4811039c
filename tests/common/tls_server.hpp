#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace testing_support {

// A loopback HTTPS server on 127.0.0.1 with a free port and a certificate of
// its own, made when it starts (self-signed, for the address 127.0.0.1). A
// client trusts it by taking `certificate_pem()` as its only root. Each
// request is answered with the raw HTTP answer the handler gives for its
// target, then the connection is closed; one connection at a time.
class TlsServer {
public:
    using Handler = std::function<std::string(const std::string& target)>;

    explicit TlsServer(Handler handler);
    ~TlsServer();
    TlsServer(const TlsServer&) = delete;
    TlsServer& operator=(const TlsServer&) = delete;

    std::string base_url() const;  // "https://127.0.0.1:PORT"
    const std::string& certificate_pem() const { return certificate_pem_; }
    std::size_t count() const { return served_; }  // requests answered

private:
    struct Tls;
    void serve();

    Handler handler_;
    std::unique_ptr<Tls> tls_;
    std::string certificate_pem_;
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<std::size_t> served_{0};
    std::thread thread_;
};

}  // namespace testing_support
