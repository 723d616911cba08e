/*
 * Issues six-digit SMS codes and keeps one entry per phone: a keyed BLAKE2b digest of its current
 * code, the code's expiry, the last send time, a count of wrong tries and a lock-out end. remember
 * stores a fresh code and starts the resend interval, and verify checks a typed code against the
 * digest, counting misses until it locks the phone out. useUp spends an accepted code. Expired
 * codes and lock-outs are cleared lazily when a phone is touched, and remember first drops entries
 * with nothing left to track.
 */
#include "account/sms_code_book.h"

#include <cstdio>
#include <iterator>

#include <sodium.h>

namespace cfcore {

namespace {

constexpr std::uint32_t kCodeRange = 1'000'000;

void ensureSodium()
{
    // The function-local static runs sodium_init once per process; later calls return at once.
    static const bool ready = sodium_init() >= 0;
    (void)ready;
}

} // namespace

std::string SmsCodeBook::newCode()
{
    ensureSodium();
    char text[8];
    // %06u pads with zeros, so a draw of 4207 becomes "004207"; six digits and the terminator fit
    // the eight bytes.
    std::snprintf(text, sizeof text, "%06u", static_cast<unsigned>(randombytes_uniform(kCodeRange)));
    return text;
}

SmsCodeBook::Digest SmsCodeBook::digestOf(const std::string& code, const Digest& key)
{
    Digest digest{};
    // Each code has its own random key, so the same code sent to two phones gives unrelated
    // digests.
    crypto_generichash(digest.data(), digest.size(), reinterpret_cast<const unsigned char*>(code.data()), code.size(),
                       key.data(), key.size());
    return digest;
}

void SmsCodeBook::endExpiredLockOut(PhoneEntry& entry, std::int64_t nowMs)
{
    // Zero means not locked, and a lock still in the future is left alone; a lock that has ended
    // also clears the wrong count, so the phone gets its full tries again.
    if (entry.lockedUntilMs == 0 || entry.lockedUntilMs > nowMs)
        return;
    entry.lockedUntilMs = 0;
    entry.wrongCodes = 0;
}

// Phones with nothing left to remember are dropped, so the book does not
// grow with every number ever typed.
void SmsCodeBook::forgetSettled(std::int64_t nowMs)
{
    for (auto it = m_phones.begin(); it != m_phones.end();) {
        PhoneEntry& entry = it->second;
        endExpiredLockOut(entry, nowMs);
        if (entry.code && entry.code->expiresAtMs <= nowMs)
            entry.code.reset();
        // An entry is kept while its resend interval runs, so that secondsUntilResend still sees
        // lastSentAtMs.
        const bool settled = !entry.code && entry.lockedUntilMs == 0 && entry.wrongCodes == 0
            && nowMs - entry.lastSentAtMs >= kResendIntervalMs;
        it = settled ? m_phones.erase(it) : std::next(it);
    }
}

std::int64_t SmsCodeBook::secondsUntilResend(const std::string& phone, std::int64_t nowMs) const
{
    const auto it = m_phones.find(phone);
    if (it == m_phones.end())
        return 0;
    const std::int64_t leftMs = it->second.lastSentAtMs + kResendIntervalMs - nowMs;
    if (leftMs <= 0)
        return 0;
    // Rounds up: 59001 ms left gives 60 seconds, and 1 ms gives 1.
    return (leftMs + 999) / 1000;
}

void SmsCodeBook::remember(const std::string& phone, const std::string& code, std::int64_t nowMs)
{
    ensureSodium();
    forgetSettled(nowMs);
    PhoneEntry& entry = m_phones[phone];
    PendingCode pending;
    randombytes_buf(pending.key.data(), pending.key.size());
    pending.digest = digestOf(code, pending.key);
    pending.expiresAtMs = nowMs + kValidityMs;
    // Replaces any earlier code but leaves wrongCodes as it is, so a resend does not restore
    // tries.
    entry.code = pending;
    entry.lastSentAtMs = nowMs;
}

SmsCodeBook::Verdict SmsCodeBook::verify(const std::string& phone, const std::string& code, std::int64_t nowMs)
{
    const auto it = m_phones.find(phone);
    if (it == m_phones.end())
        return Verdict::noCode;
    PhoneEntry& entry = it->second;
    endExpiredLockOut(entry, nowMs);
    if (entry.lockedUntilMs != 0)
        return Verdict::lockedOut;
    if (!entry.code || entry.code->expiresAtMs <= nowMs) {
        entry.code.reset();
        return Verdict::noCode;
    }
    const Digest typed = digestOf(code, entry.code->key);
    // sodium_memcmp compares in constant time, so the time taken does not depend on how many
    // digest bytes match.
    if (sodium_memcmp(typed.data(), entry.code->digest.data(), typed.size()) == 0)
        return Verdict::accepted;
    // With kMaxWrongCodes at 5, tries one to four answer wrongCode and the fifth locks the phone
    // for 15 minutes.
    if (++entry.wrongCodes < kMaxWrongCodes)
        return Verdict::wrongCode;
    entry.lockedUntilMs = nowMs + kLockOutMs;
    entry.code.reset();
    return Verdict::lockedOut;
}

void SmsCodeBook::useUp(const std::string& phone)
{
    const auto it = m_phones.find(phone);
    if (it == m_phones.end())
        return;
    it->second.code.reset();
    it->second.wrongCodes = 0;
}

} // namespace cfcore
