// Failed logons counted across calls and nodes: by caller name and by caller address, in a
// small file on the LAN path (the home directory without one) that the nodes read and rewrite in
// turn. Past the limit within the window, the name or the address is refused
// for the lockout time; a good logon clears its name's count. The file holds no password.
#pragma once

#include <cstdint>
#include <string>

namespace platform {
class Clock;
class DosFs;
struct WallTime;
} // namespace platform

namespace host {

// Seconds of a local date and time on one continuous scale (days since 1970 and the time of
// day), for comparing moments across nodes and restarts.
int64_t wallSeconds(const platform::WallTime &t);

class LogonLimits {
public:
  static constexpr const char *kFileName = "QKFAILS.BBS";
  static constexpr int kLimit = 5;            // failures that lock a name or an address out
  static constexpr int64_t kWindow = 15 * 60; // within this many seconds
  static constexpr int64_t kLockout = 15 * 60;

  LogonLimits(platform::DosFs &fs, platform::Clock &clock, std::string directory);

  // Whether a logon by this name from this address is refused now (either is enough).
  bool refused(const std::string &name, const std::string &address);
  // One failed password; returns true when this failure locked the name or the address out.
  bool failed(const std::string &name, const std::string &address);
  // A good logon: the name's failures are forgotten (the address keeps its count).
  void succeeded(const std::string &name);

private:
  template <class Change> bool update(Change change);

  platform::DosFs &fs_;
  platform::Clock &clock_;
  std::string path_, lockPath_, tempPath_;
};

} // namespace host
