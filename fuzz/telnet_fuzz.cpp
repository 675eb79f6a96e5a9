// Feeds arbitrary bytes to the built-in modem's telnet codec, as a hostile peer would send them
// on a call, starting either fresh or from a handed-over state (the QKLINETELNET text of a
// restart after a door). The first byte chooses the role and whether the next seven bytes are
// tried as a handed-over text; the rest arrives in pieces of varying size. Checked: the replies
// stay bounded (no byte may cost more than one reply of three bytes), a handed-over state reads
// back as itself, and the data decoded, encoded again and decoded by a fresh codec in the matching
// binary state comes out unchanged.
//
// Build (clang only) and run:
//   CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DQK_FUZZ=ON
//   cmake --build build-fuzz --target telnet_fuzz
//   build-fuzz/fuzz/telnet_fuzz -max_len=2048 -max_total_time=300 /tmp/telnet-corpus \
//       fuzz/corpus/telnet_fuzz
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/telnet_codec.h"

namespace {

void check(bool ok) {
  if (!ok)
    std::abort();
}

using platform::TelnetCodec;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0)
    return 0;
  const uint8_t setup = data[0];
  const TelnetCodec::Role role =
      (setup & 1) ? TelnetCodec::Role::Answered : TelnetCodec::Role::Dialled;
  size_t i = 1;
  std::optional<TelnetCodec> codec;
  if ((setup & 2) && size >= 8) {
    const std::string text(reinterpret_cast<const char *>(data + 1), 7);
    codec = TelnetCodec::resume(text);
    i = 8;
    if (codec) {
      // What was handed over is what the next program hands over in turn, options the role
      // never performs aside.
      std::optional<TelnetCodec> again = TelnetCodec::resume(codec->handOverText());
      check(again && again->handOverText() == codec->handOverText());
      check(codec->handOverText()[0] == text[0]);
    }
  }
  if (!codec)
    codec.emplace(role);
  std::string toNet = (setup & 4) ? codec->start() : std::string();
  std::string decoded;
  while (i < size) {
    size_t piece = 1 + (data[i] % 37);
    if (piece > size - i)
      piece = size - i;
    const size_t before = toNet.size();
    codec->decode(data + i, piece, decoded, toNet);
    check(toNet.size() - before <= 3 * piece);
    check(decoded.size() <= size);
    i += piece;
  }

  // The program's bytes through the encoder, and back through a decoder that receives in the
  // same binary state as this side sends: unchanged.
  const std::string state = codec->handOverText();
  std::string peerText = state;
  peerText[0] = state[0] == 'D' ? 'A' : 'D';
  for (int k = 0; k < 3; ++k)
    std::swap(peerText[size_t(1 + k)], peerText[size_t(4 + k)]);
  std::optional<TelnetCodec> peer = TelnetCodec::resume(peerText);
  check(peer.has_value());
  check(peer->receivesBinary() == codec->sendsBinary());
  std::string wire;
  codec->encode(reinterpret_cast<const uint8_t *>(decoded.data()), decoded.size(), wire);
  std::string back, answers;
  peer->decode(reinterpret_cast<const uint8_t *>(wire.data()), wire.size(), back, answers);
  check(answers.empty());
  check(back == decoded); // binary or not: IAC doubled, and a CR's NUL taken off again
  return 0;
}
