#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace cfcore {

// The SMS codes handed out and the wrong tries per phone number, kept in
// memory by the worker. Only a keyed hash of each code is kept, so the code
// itself cannot be read back from here.
class SmsCodeBook final {
public:
    static constexpr std::int64_t kResendIntervalMs = 60'000;
    static constexpr std::int64_t kValidityMs = 300'000;
    static constexpr int kMaxWrongCodes = 5;
    static constexpr std::int64_t kLockOutMs = 15 * 60'000;

    enum class Verdict { accepted, wrongCode, noCode, lockedOut };

    // A uniformly random code of six decimal digits.
    static std::string newCode();

    // Whole seconds (rounded up) until `phone` may be sent another code; 0
    // when it may be now.
    std::int64_t secondsUntilResend(const std::string& phone, std::int64_t nowMs) const;
    // Makes `code` the phone's one valid code, replacing any earlier one.
    void remember(const std::string& phone, const std::string& code, std::int64_t nowMs);
    // Checks a login try. An accepted code stays valid until useUp: a login
    // that fails after the check (a full disk) leaves it for another try.
    // The last allowed wrong try locks the phone out and voids its code.
    Verdict verify(const std::string& phone, const std::string& code, std::int64_t nowMs);
    // Spends the phone's code once its login has gone through, and starts
    // the count of wrong tries again.
    void useUp(const std::string& phone);

private:
    using Digest = std::array<unsigned char, 32>;

    struct PendingCode {
        Digest key{};
        Digest digest{};
        std::int64_t expiresAtMs = 0;
    };

    struct PhoneEntry {
        std::optional<PendingCode> code;
        std::int64_t lastSentAtMs = 0;
        int wrongCodes = 0;
        std::int64_t lockedUntilMs = 0;
    };

    static Digest digestOf(const std::string& code, const Digest& key);
    static void endExpiredLockOut(PhoneEntry& entry, std::int64_t nowMs);
    void forgetSettled(std::int64_t nowMs);

    std::map<std::string, PhoneEntry> m_phones;
};

} // namespace cfcore
