#pragma once

#include <string>
#include <string_view>

namespace support {

// Overwrites every byte the string owns, spare capacity included.
void wipe(std::string& text) noexcept;

// A text that wipes its memory whenever it is replaced or destroyed, so tokens
// do not linger in freed heap blocks.
class SecretText {
public:
    SecretText() = default;
    explicit SecretText(std::string value) : value_(std::move(value)) { wipe(value); }
    SecretText(const SecretText& other) : value_(other.value_) {}
    SecretText(SecretText&& other) noexcept : value_(std::move(other.value_)) { wipe(other.value_); }
    SecretText& operator=(const SecretText& other) {
        if (this != &other) {
            wipe(value_);
            value_ = other.value_;
        }
        return *this;
    }
    SecretText& operator=(SecretText&& other) noexcept {
        if (this != &other) {
            wipe(value_);
            value_ = std::move(other.value_);
            wipe(other.value_);
        }
        return *this;
    }
    ~SecretText() { wipe(value_); }

    const std::string& reveal() const { return value_; }
    bool empty() const { return value_.empty(); }
    friend bool operator==(const SecretText& a, const SecretText& b) { return a.value_ == b.value_; }

private:
    std::string value_;
};

}  // namespace support
