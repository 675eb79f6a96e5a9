// Argon2id through libsodium: a 16-byte salt and a 16-byte hash. Byte layout in the 176-byte
// user record: 113 the marker, 114-129 the salt, 130-133 the hash's first four bytes, 139 the
// parameter version, 156-167 the hash's other twelve bytes.
#include "host/password.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>

#include "core/text.h"

namespace host::password {

namespace {

constexpr size_t kSaltLength = 16;
constexpr size_t kHashLength = 16;
constexpr size_t kHashHead = 4; // in the password bytes, after the marker and salt
constexpr uint8_t kInteractive = 1;

using core::upper;

bool ready() {
  static const bool ok = sodium_init() >= 0;
  return ok;
}

bool derive(const std::string &password, const uint8_t *salt, uint8_t *out) {
  const std::string key = upper(password);
  return crypto_pwhash(out, kHashLength, key.data(), key.size(), salt,
                       crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE,
                       crypto_pwhash_ALG_ARGON2ID13) == 0;
}

bool wellFormed(const std::vector<uint8_t> &record) {
  return record.size() >= kHashRest + kHashLength - kHashHead;
}

} // namespace

bool isEmpty(const std::vector<uint8_t> &record) {
  return !wellFormed(record) || record[kField] == 0;
}

bool isHashed(const std::vector<uint8_t> &record) {
  return wellFormed(record) && record[kField] == kMarker;
}

bool store(std::vector<uint8_t> &record, const std::string &password) {
  if (!wellFormed(record) || !ready())
    return false;
  uint8_t salt[kSaltLength], hash[kHashLength];
  randombytes_buf(salt, sizeof salt);
  if (!derive(password, salt, hash))
    return false;
  std::fill_n(record.begin() + long(kField), kFieldLength, 0);
  record[kField] = kMarker;
  std::memcpy(&record[kField + 1], salt, kSaltLength);
  std::memcpy(&record[kField + 1 + kSaltLength], hash, kHashHead);
  record[kVersion] = kInteractive;
  std::memcpy(&record[kHashRest], hash + kHashHead, kHashLength - kHashHead);
  sodium_memzero(hash, sizeof hash);
  return true;
}

bool matches(const std::vector<uint8_t> &record, const std::string &typed) {
  if (!wellFormed(record) || !ready())
    return false;
  if (isHashed(record)) {
    if (record[kVersion] != kInteractive)
      return false;
    uint8_t hash[kHashLength], stored[kHashLength];
    std::memcpy(stored, &record[kField + 1 + kSaltLength], kHashHead);
    std::memcpy(stored + kHashHead, &record[kHashRest], kHashLength - kHashHead);
    if (!derive(typed, &record[kField + 1], hash))
      return false;
    const bool same = sodium_memcmp(hash, stored, kHashLength) == 0;
    sodium_memzero(hash, sizeof hash);
    return same;
  }
  // An old clear record: the field as a zero-padded text, compared whole.
  uint8_t given[kFieldLength] = {};
  const std::string key = upper(typed);
  if (key.empty() || key.size() >= kFieldLength)
    return false;
  std::memcpy(given, key.data(), key.size());
  return sodium_memcmp(given, &record[kField], kFieldLength) == 0;
}

} // namespace host::password
