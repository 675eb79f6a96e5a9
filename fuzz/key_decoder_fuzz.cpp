// Feeds arbitrary bytes to the key decoder, as a terminal (or whatever is typed or pasted into
// it) might send them: pieces of varying size, each after a pause chosen by its first byte, so
// that Esc time-outs fall inside and between sequences. Checked after every piece: no key is
// empty, an extended key has a scan code, the decoder never makes more keys than it was given
// bytes, and a half-read sequence always has a deadline that settles it.
//
// Build (clang only) and run:
//   CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DQK_FUZZ=ON
//   cmake --build build-fuzz --target key_decoder_fuzz
//   build-fuzz/fuzz/key_decoder_fuzz -max_len=1024 -max_total_time=300 /tmp/keys-corpus \
//       fuzz/corpus/key_decoder_fuzz
// Bytes recorded from `cat -v` while pressing keys in xterm, tmux and the Linux console are good
// seeds.
#include <cstdint>
#include <cstdlib>

#include "platform/key_decoder.h"

namespace {

void check(bool ok) {
  if (!ok)
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  platform::KeyDecoder decoder;
  int64_t now = 0;
  size_t fed = 0, keys = 0;
  auto drain = [&] {
    while (auto key = decoder.pop()) {
      check(!key->empty());
      if (key->isExtended())
        check(key->scan() != 0);
      ++keys;
    }
  };
  size_t i = 0;
  while (i < size) {
    const uint8_t head = data[i++];
    now += head % 97; // a pause of 0 to 96 ms: around the 50 ms Esc time-out
    size_t piece = head >> 5;
    if (piece > size - i)
      piece = size - i;
    if (decoder.pendingDeadline() <= now)
      decoder.flush(now);
    for (size_t k = 0; k < piece; ++k)
      decoder.feed(data[i + k], now);
    i += piece;
    fed += piece;
    if (head & 16)
      drain();
    check(keys + decoder.queuedKeys() <= fed);
    if (decoder.pendingDeadline() != platform::kNever)
      check(decoder.pendingDeadline() <= now + platform::KeyDecoder::kEscTimeoutMs);
  }
  decoder.flushAll();
  check(decoder.pendingDeadline() == platform::kNever);
  drain();
  check(keys <= fed);
  return 0;
}
