// Appending lines to a text file that several nodes write at once (FILES.BBS of an upload
// directory they share): each append holds a lock on the whole file while it finds the end and
// writes, so that two nodes' lines never land on the same bytes.
#pragma once

#include <string>

namespace core {
class Services;
}

namespace host {

// Appends text at the file's end, creating the file when it is missing. False when it cannot be
// opened, the lock is not had within kAppendPatienceMs, or the write falls short.
bool appendShared(core::Services &services, const std::string &path, const std::string &text);

inline constexpr int kAppendPatienceMs = 60000; // another node's line takes a moment at most
inline constexpr int kAppendRetryMs = 50;

} // namespace host
