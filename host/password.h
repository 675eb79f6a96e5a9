// Personal passwords in the user record. Old records hold the password in clear (upper case,
// zero-terminated, in the 21 password bytes); the program writes a salted Argon2id hash in their
// place, spread over the password bytes and the record's unused bytes, behind a marker byte that
// no clear password can start with. A clear record is upgraded at its next good logon.
// Comparisons take the same time whatever the bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host {

namespace password {

inline constexpr size_t kField = 113; // 21 bytes: the password, or the marker, salt and hash
inline constexpr size_t kFieldLength = 21;
inline constexpr size_t kVersion = 139;  // unused byte: which hashing parameters were used
inline constexpr size_t kHashRest = 156; // unused bytes after the key hash: the hash's tail
inline constexpr uint8_t kMarker = 0x01;

// No password chosen yet (a new caller).
bool isEmpty(const std::vector<uint8_t> &record);
bool isHashed(const std::vector<uint8_t> &record);
// Stores the hash of the password (upper-cased, as passwords are compared) in the record.
// False when hashing failed (out of memory); the record is then unchanged.
bool store(std::vector<uint8_t> &record, const std::string &password);
// The typed password against the record, clear or hashed.
bool matches(const std::vector<uint8_t> &record, const std::string &typed);

} // namespace password

} // namespace host
