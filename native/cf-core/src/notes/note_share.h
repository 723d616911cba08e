#pragma once

// The secrets of a note's share link. There is no share service, so a
// share is kept on this computer and its link points at a reserved host
// that resolves nowhere. The token and the password are capabilities:
// only hashes of them are stored, and neither is ever logged.

#include <string>

namespace cfcore {

inline constexpr char kShareHost[] = "share.confera.invalid";

struct NoteShareSecret {
    // 128 random bits, URL-safe.
    std::string token;
    // Six characters, without ones that are easily confused (0/O, 1/I/l).
    std::string password;
};

// From the system's secure random source; throws std::runtime_error when
// it cannot be read.
NoteShareSecret newShareSecret();
std::string shareUrlOf(const std::string& token);

std::string hashShareToken(const std::string& token);
// Salted and slow (Argon2id), since a short password is all that guards
// the link.
std::string hashSharePassword(const std::string& password);
bool sharePasswordMatches(const std::string& storedHash, const std::string& password);

} // namespace cfcore
