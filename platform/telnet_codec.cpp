// Telnet negotiation and escaping for the built-in modem. The option rules keep negotiation from
// looping: a request is answered only when it changes the option's state (or refuses an option we
// do not speak), and an answer to our own request is taken silently.
#include "platform/telnet_codec.h"

namespace platform {

using namespace telnet;

TelnetCodec::TelnetCodec(Role role) : role_(role) {}

namespace {
constexpr uint8_t kHandedOptions[] = {kOptBinary, kOptEcho, kOptSga};
} // namespace

std::string TelnetCodec::handOverText() const {
  std::string out(1, role_ == Role::Dialled ? 'D' : 'A');
  for (const auto *side : {&local_, &remote_})
    for (uint8_t opt : kHandedOptions)
      out += (*side)[opt].on ? '1' : '0';
  return out;
}

std::optional<TelnetCodec> TelnetCodec::resume(const std::string &text) {
  if (text.size() != 7 || (text[0] != 'D' && text[0] != 'A') ||
      text.find_first_not_of("01", 1) != std::string::npos)
    return std::nullopt;
  TelnetCodec codec(text[0] == 'D' ? Role::Dialled : Role::Answered);
  size_t i = 1;
  for (auto *side : {&codec.local_, &codec.remote_})
    for (uint8_t opt : kHandedOptions)
      (*side)[opt].on = text[i++] == '1';
  // An option the role never performs stays off, whatever the text claims.
  if (!codec.localSupported(kOptEcho))
    codec.local_[kOptEcho].on = false;
  if (!codec.remoteSupported(kOptEcho))
    codec.remote_[kOptEcho].on = false;
  return codec;
}

bool TelnetCodec::localSupported(uint8_t opt) const {
  if (opt == kOptBinary || opt == kOptSga)
    return true;
  return opt == kOptEcho && role_ == Role::Answered;
}

bool TelnetCodec::remoteSupported(uint8_t opt) const {
  if (opt == kOptBinary || opt == kOptSga)
    return true;
  return opt == kOptEcho && role_ == Role::Dialled;
}

void TelnetCodec::reply(std::string &toNet, uint8_t verb, uint8_t opt) {
  toNet += char(kIac);
  toNet += char(verb);
  toNet += char(opt);
}

void TelnetCodec::request(std::string &toNet, uint8_t verb, uint8_t opt) {
  OptionState &s = (verb == kWill || verb == kWont) ? local_[opt] : remote_[opt];
  s.asked = true;
  reply(toNet, verb, opt);
}

std::string TelnetCodec::start() {
  std::string out;
  if (role_ == Role::Answered)
    request(out, kWill, kOptEcho);
  request(out, kWill, kOptSga);
  request(out, kDo, kOptSga);
  request(out, kWill, kOptBinary);
  request(out, kDo, kOptBinary);
  return out;
}

void TelnetCodec::onVerb(uint8_t verb, uint8_t opt, std::string &toNet) {
  const bool aboutUs = (verb == kDo || verb == kDont);
  OptionState &s = aboutUs ? local_[opt] : remote_[opt];
  const bool supported = aboutUs ? localSupported(opt) : remoteSupported(opt);
  const bool wantOn = (verb == kDo || verb == kWill);
  const uint8_t yes = aboutUs ? kWill : kDo;
  const uint8_t no = aboutUs ? kWont : kDont;
  const bool wasAsked = s.asked;
  s.asked = false;

  if (wantOn && !supported) {
    // Refuse; an option we never speak stays off however often it is asked for.
    if (s.answers < kMaxAnswers) {
      ++s.answers;
      reply(toNet, no, opt);
    }
    return;
  }
  if (wantOn == s.on)
    return; // already so: an acknowledgement, or a repeat
  s.on = wantOn;
  if (wasAsked)
    return; // the answer to our own request
  if (s.answers < kMaxAnswers) {
    ++s.answers;
    reply(toNet, wantOn ? yes : no, opt);
  }
}

void TelnetCodec::decode(const uint8_t *in, size_t n, std::string &data, std::string &toNet) {
  for (size_t i = 0; i < n; ++i) {
    const uint8_t b = in[i];
    switch (state_) {
    case State::Cr:
      state_ = State::Data;
      if (b == 0)
        break; // CR NUL is a bare CR
      [[fallthrough]];
    case State::Data:
      if (b != kIac && b != '\r') {
        // Plain data is most of what arrives: the run up to the next IAC or CR goes at once.
        size_t end = i + 1;
        while (end < n && in[end] != kIac && in[end] != '\r')
          ++end;
        data.append(reinterpret_cast<const char *>(in + i), end - i);
        i = end - 1;
      } else if (b == kIac) {
        state_ = State::Iac;
      } else {
        data += char(b);
        if (b == '\r' && !receivesBinary())
          state_ = State::Cr;
      }
      break;
    case State::Iac:
      state_ = State::Data;
      if (b == kIac) {
        data += char(kIac);
      } else if (b >= kWill) {
        verb_ = b;
        state_ = State::Verb;
      } else if (b == kSb) {
        sbLength_ = 0;
        state_ = State::Sb;
      } else if (b < kSe) {
        // Not a telnet command at all: a peer that sends raw FFh. Keep both bytes.
        data += char(kIac);
        data += char(b);
        if (b == '\r' && !receivesBinary())
          state_ = State::Cr;
      }
      // NOP, DM, BRK, IP, AO, AYT, EC, EL, GA, a stray SE: nothing for a modem to do.
      break;
    case State::Verb:
      state_ = State::Data;
      onVerb(verb_, b, toNet);
      break;
    case State::Sb:
      if (b == kIac) {
        state_ = State::SbIac;
      } else if (++sbLength_ > kMaxSubnegotiation) {
        state_ = State::Data;
      }
      break;
    case State::SbIac:
      // IAC SE ends it; IAC IAC is an escaped FFh inside it; anything else is skipped with it.
      state_ = (b == kSe) ? State::Data : State::Sb;
      if (state_ == State::Sb && ++sbLength_ > kMaxSubnegotiation)
        state_ = State::Data;
      break;
    }
  }
}

void TelnetCodec::encode(const uint8_t *in, size_t n, std::string &toNet) const {
  const bool binary = sendsBinary();
  for (size_t i = 0; i < n; ++i) {
    const uint8_t b = in[i];
    toNet += char(b);
    if (b == kIac) {
      toNet += char(kIac);
    } else if (b == '\r' && !binary) {
      toNet += '\0';
    }
  }
}

} // namespace platform
