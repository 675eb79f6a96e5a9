// The sender's ring of block buffers: 32 frames of 148 bytes, 4 of 1044 with 1024-byte blocks,
// 32 of 532 for MegaLink. The slot of block n is n AND mask; the window says how many blocks may
// be outstanding before a reply must be awaited.
#pragma once

#include <vector>

#include "transfer/block_frame.h"
#include "transfer/protocol.h"

namespace transfer {

// The most WXmodem blocks outstanding: one fewer than its four reply slots.
constexpr int kWxmodemWindow = 3;

struct RingParams {
  int replyBytes = 1;
  int window = 1;
  int mask = 3;
};

class BlockRing {
public:
  // Buffers by flags; with oneK, sliding is cleared (1k protocols never slide).
  explicit BlockRing(ProtocolFlags &flags);
  static RingParams paramsFor(const ProtocolFlags &flags, bool wxmodem);
  int count() const { return int(slots_.size()); }
  int bufferSize() const { return bufferSize_; }
  // Memory the sender requires before allocating, in KB.
  int requiredKb() const { return bufferSize_ * count() / 1024 + 6; }
  Frame &slot(int index) { return slots_[size_t(index) % slots_.size()]; }
  int blockNumber(int index) const { return numbers_[size_t(index) % numbers_.size()]; }
  void setBlockNumber(int index, int block) { numbers_[size_t(index) % numbers_.size()] = block; }

private:
  std::vector<Frame> slots_;
  std::vector<int> numbers_;
  int bufferSize_;
};

} // namespace transfer
