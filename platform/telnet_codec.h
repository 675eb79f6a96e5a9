// Telnet as the built-in modem speaks it on a call: option negotiation (BINARY both ways, SGA,
// ECHO by the side that answered), IAC escaping, and CR NUL while a direction is not binary.
// Pure byte logic, no I/O: the modem feeds it what the socket gave and sends what it returns.
// Everything the remote sends is capped or answered once, so a hostile peer cannot make it loop.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace platform {

namespace telnet {
// Commands (RFC 854) and the options we speak (RFC 856, 857, 858).
inline constexpr uint8_t kSe = 240, kNop = 241, kDm = 242, kBrk = 243, kIp = 244, kAo = 245,
                         kAyt = 246, kEc = 247, kEl = 248, kGa = 249, kSb = 250, kWill = 251,
                         kWont = 252, kDo = 253, kDont = 254, kIac = 255;
inline constexpr uint8_t kOptBinary = 0, kOptEcho = 1, kOptSga = 3;
} // namespace telnet

class TelnetCodec {
public:
  // Who placed the call decides who echoes: a host that answers (a BBS) offers WILL ECHO; the
  // side that dialled accepts the remote's echo.
  enum class Role { Dialled, Answered };

  // The longest subnegotiation skipped; past it the codec gives up on the SE and reads data again,
  // so a peer that never sends SE cannot swallow the rest of the call.
  static constexpr size_t kMaxSubnegotiation = 512;
  // How often one option may be refused or switched at the peer's request before further
  // requests for it go unanswered (an option flood gets a bounded reply).
  static constexpr int kMaxAnswers = 8;

  explicit TelnetCodec(Role role);

  // The negotiated options as a short text, for a program that takes the call over across an
  // exec: the role letter (D or A), then BINARY, ECHO and SGA as 0/1 for our side and the
  // remote's, e.g. "D101111". resume() reads it back; nullopt for a text it does not know.
  std::string handOverText() const;
  static std::optional<TelnetCodec> resume(const std::string &text);

  // The opening offers, sent as soon as the connection is up.
  std::string start();
  // Decode bytes from the network: data for the program is appended to data, negotiation
  // replies to toNet. State carries across calls, so a command split between reads works.
  void decode(const uint8_t *in, size_t n, std::string &data, std::string &toNet);
  // Encode program bytes for the network, appended to toNet.
  void encode(const uint8_t *in, size_t n, std::string &toNet) const;
  // A BREAK from the program, as the telnet command.
  static std::string breakCommand() { return {char(telnet::kIac), char(telnet::kBrk)}; }

  // Whether each direction is binary: we send binary (the remote said DO BINARY to our WILL), the
  // remote sends binary (it said WILL and we said DO).
  bool sendsBinary() const { return local_[telnet::kOptBinary].on; }
  bool receivesBinary() const { return remote_[telnet::kOptBinary].on; }
  bool weEcho() const { return local_[telnet::kOptEcho].on; }
  bool remoteEchoes() const { return remote_[telnet::kOptEcho].on; }

private:
  struct OptionState {
    bool on = false;
    bool asked = false; // we sent the request and await the answer
    int answers = 0;
  };
  enum class State { Data, Iac, Verb, Sb, SbIac, Cr };

  bool localSupported(uint8_t opt) const;
  bool remoteSupported(uint8_t opt) const;
  void request(std::string &toNet, uint8_t verb, uint8_t opt);
  void onVerb(uint8_t verb, uint8_t opt, std::string &toNet);
  static void reply(std::string &toNet, uint8_t verb, uint8_t opt);

  Role role_;
  State state_ = State::Data;
  uint8_t verb_ = 0;
  size_t sbLength_ = 0;
  std::array<OptionState, 256> local_{};  // options we perform (WILL/WONT from us)
  std::array<OptionState, 256> remote_{}; // options the remote performs (DO/DONT from us)
};

} // namespace platform
