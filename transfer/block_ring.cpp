// The sender's block ring: buffer count and size by protocol, and the window table.
#include "transfer/block_ring.h"

namespace transfer {

BlockRing::BlockRing(ProtocolFlags &flags) {
  int count = 32;
  bufferSize_ = 148;
  if (flags.oneK) {
    count = 4;
    bufferSize_ = 1044;
    flags.sliding = false;
  } else if (flags.megaLink) {
    bufferSize_ = 532;
  }
  slots_.resize(size_t(count));
  numbers_.assign(size_t(count), 0);
}

RingParams BlockRing::paramsFor(const ProtocolFlags &flags, bool wxmodem) {
  if (flags.megaLink)
    return {3, 32000, 31};
  if (flags.seaLink && flags.sliding)
    return {3, 6, 31};
  // WXmodem replies name a block by two bits: with four blocks out, an answer repeating the
  // last acknowledged one would name the newest too. Three out keeps every name apart.
  if (wxmodem)
    return {2, kWxmodemWindow, 3};
  return {1, 1, 3};
}

} // namespace transfer
