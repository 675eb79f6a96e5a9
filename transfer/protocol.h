// What the block protocols and the transfer front-end share: the control bytes, the protocol
// codes of the menu, the protocol flags, the list of files of one transfer and the result of a
// transfer. Pure data, no behaviour; the engine is transfer.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace transfer {

// Control bytes of the block protocols.
namespace ctl {
inline constexpr uint8_t SOH = 0x01; // start of a 128-byte block
inline constexpr uint8_t STX = 0x02; // start of a 1024-byte block
inline constexpr uint8_t ETX = 0x03; // a start reply that aborts (Ctrl-C)
inline constexpr uint8_t EOT = 0x04; // end of file; also "no more files"
inline constexpr uint8_t ACK = 0x06;
inline constexpr uint8_t BS = 0x08;  // part of the cancel sequence
inline constexpr uint8_t DLE = 0x10; // quote prefix (WXmodem, MegaLink)
inline constexpr uint8_t XON = 0x11;
inline constexpr uint8_t XOFF = 0x13;
inline constexpr uint8_t NAK = 0x15; // negative reply; checksum-mode start character
inline constexpr uint8_t SYN = 0x16; // WXmodem frame start; Telink header block start
inline constexpr uint8_t CAN = 0x18;
inline constexpr uint8_t MEGA = 0x19;   // start of a 512-byte MegaLink block
inline constexpr uint8_t SUB = 0x1A;    // pad byte; start of the Modem7 name checksum
inline constexpr uint8_t STATUS = 0x1E; // MegaLink "request for status"
inline constexpr uint8_t CRC_START = 'C';
inline constexpr uint8_t WX_START = 'W';
inline constexpr uint8_t NAME_REFUSED = 'u'; // Modem7: file name not accepted
} // namespace ctl

// One letter per protocol, in the order of the Protocol Menu. A to L are the internal entries
// (C, H and L are placeholders reached only through external entries, J is CIS "B"); M to V are
// the external entries E0 to E9.
enum class ProtocolCode : char {
  Telink = 'A',
  Telink1k = 'B',
  Kermit = 'C',
  Xmodem = 'D',
  Wxmodem = 'E',
  Ymodem = 'F',
  YmodemBatch = 'G',
  Zmodem = 'H',
  Sealink = 'I',
  CisB = 'J',
  Megalink = 'K',
  YmodemG = 'L',
  External0 = 'M', // ... External9 = 'V'
};

// True for the codes the block engine runs (A, B, D, E, F, G, I, K).
bool isBlockProtocol(ProtocolCode code);

enum class Direction { Send, Receive };

// 0 done, 1 canceled or failed, 3 a file could not be opened (send) or exists (host receive).
enum class TransferResult : int { Done = 0, Canceled = 1, FileProblem = 3 };

struct ProtocolFlags {
  bool oneK = false;        // data blocks carry 1024 bytes (STX)
  bool seaLink = false;     // SEAlink framing: sent raw, replies with block numbers
  bool sliding = false;     // replies carry block number and complement (SEAlink, MegaLink)
  bool ymodemBatch = false; // block 0 names the file; a null block ends the batch
  bool megaLink = false;    // 512-byte blocks, 32-bit check value, NAK-only streaming
  bool windowed = false;    // several blocks may be outstanding
  bool fileHeader = false;  // a header block precedes each file; several files may follow
  int checkMode = 0;        // 0 checksum, 1 CRC-16, 2 32-bit check value
  bool startSeen = false;   // the receiver's start character has been received
};

inline constexpr int kChecksum = 0, kCrc16 = 1, kCrc32 = 2;

// One file of a transfer. flag: 1 selected (the pick list clears it; host mode marks received
// files with 1 as well).
struct TransferEntry {
  std::string name; // at most 13 characters, without directory
  uint8_t flag = 1;
};

// The files of one transfer, in order; prefix (a directory ending in "\" or ":" or empty)
// precedes every name when the file is opened.
struct TransferList {
  std::string prefix;
  std::vector<TransferEntry> files;
  void clear() {
    prefix.clear();
    files.clear();
  }
};

} // namespace transfer
