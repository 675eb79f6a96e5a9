// The capture buffer: what the online screen shows while capture is on, kept in a list of
// 1024-byte blocks from the oldest in memory (front) to the one being filled (back). At most
// the limit's worth of full blocks stay in memory; older ones are moved to the spill file
// "$$SPILL" in the home directory, and a save copies the spill file first, then the blocks,
// so the saved file holds everything in arrival order. This class holds the text and its
// files; the windows and questions around it belong to the terminal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace platform {
class DosFs;
class File;
struct CellGrid;
} // namespace platform

namespace terminal {

enum class CaptureState { Off, On, Suspended };

class CaptureBuffer {
public:
  static constexpr size_t kBlockSize = 1024;
  static constexpr const char *kSpillName = "$$SPILL";

  // The spill file is homeDir + "\$$SPILL"; limitKb is the setting CL (8 to 256).
  CaptureBuffer(platform::DosFs &fs, std::string homeDir, int limitKb = 64);

  CaptureState state() const { return state_; }
  bool capturing() const { return state_ == CaptureState::On; }
  void setLimit(int limitKb);
  int limit() const { return limitKb_; }
  const std::string &spillPath() const { return spillPath_; }

  // Counters reset, one empty block, capture on.
  void start();
  // On <-> suspended; nothing while off.
  void toggleSuspend();
  void suspend();
  // Keep one character shown on the screen (capture on only). A backspace takes back the last
  // kept character, across a block boundary too. Returns true when the full blocks now exceed
  // the limit: the caller spills spillBatch() of them.
  bool keep(uint8_t c);
  // How many blocks one spill moves: half the limit, at least one.
  size_t spillBatch() const;

  // Moves up to n of the oldest full blocks to the spill file (never the one being filled);
  // withTail also writes and frees the block being filled (before a child program runs).
  // Returns "" or the failure's text for the "Cannot %s" message ("access SPILL file"). A
  // failed write leaves the file as long as it was before that block, and the block stays in
  // memory, so a later spill does not write it twice.
  std::string spill(size_t n, bool withTail = false);

  // Saves everything to `out`, positioned where writing starts: the spill file first, then the
  // blocks. Returns "" or the failure for "Cannot %s" ("write capture file"); nothing captured
  // is freed either way.
  std::string saveTo(platform::File &out);
  // Frees every block, deletes the spill file, capture off.
  void discard();
  // True when `path` names the spill file itself (a save there would copy it into itself).
  bool isSpillFile(const std::string &path);

  // At a fresh start a spill file left by a run that ended without saving is set aside under
  // "$$SPILL.OLD" (an older one is replaced), so it never joins a new capture. Returns whether
  // one was found.
  bool setAsideLeftover();
  // After a restart with capture on or suspended: go on with the earlier spill file and the
  // count of blocks captured before it.
  void resume(CaptureState state, long blocksCaptured = 0);

  size_t fullBlocks() const { return fullBlocks_; }
  long blocksCaptured() const { return blocksCaptured_; }
  size_t blocksInMemory() const { return blocks_.size(); }
  // The text in memory, oldest first (the spilled part is not included).
  std::string memoryText() const;

private:
  struct Block {
    uint16_t used = 0;
    uint8_t data[kBlockSize];
  };

  platform::DosFs &fs_;
  std::string spillPath_;
  int limitKb_;
  CaptureState state_ = CaptureState::Off;
  std::deque<Block> blocks_;
  size_t fullBlocks_ = 0;
  long blocksCaptured_ = 0;
};

// The review window's lines: a line ends at CR, LF, or a CR LF or LF CR pair; tabs expand to
// the next multiple of eight, a backspace erases the character before it, and a line is cut
// at 80 characters.
std::vector<std::string> reviewLines(const std::string &text);

// The screen as the dump "$$SCREEN" gets it: each of the 25 rows as its code page 437 bytes
// without trailing blanks, each ended by CR LF.
std::string screenDumpText(const platform::CellGrid &grid);

// The first line at or after `from` (wrapping round to the start, ending before `from`) that
// holds `needle` in any letter case, or -1.
int findLine(const std::vector<std::string> &lines, int from, const std::string &needle);

} // namespace terminal
