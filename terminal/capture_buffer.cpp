// The capture buffer's blocks, the spill file and the save. The counters follow the blocks: a
// block counts as full once it holds 1024 bytes and a new one follows it; the total counts every
// block captured since capture started, spilled ones included.
#include "terminal/capture_buffer.h"

#include <algorithm>
#include <memory>

#include "core/text.h"
#include "platform/console.h"
#include "platform/dos_fs.h"

namespace terminal {

namespace {

// Holds captured characters in a deque of fixed blocks and moves the oldest to a spill file when
// told to. start() or resume() must come before keep(), which stores nothing unless the state is
// On. keep() only reports that the limit is passed; the caller then runs spill(). Whenever blocks
// exist, the last is the one being filled and fullBlocks_ is one less than their number, which
// keep() and spill() both maintain. The free functions at the end turn captured text or the screen
// grid into lines for viewing, searching and dumping.
constexpr size_t kCopyChunk = 2048;
constexpr const char *kLeftoverName = "$$SPILL.OLD";

std::string joinPath(const std::string &dir, const std::string &name) {
  if (dir.empty())
    return name;
  const char last = dir.back();
  return last == '\\' || last == '/' ? dir + name : dir + "\\" + name;
}

// A short write counts as a failure. Zero bytes succeed without a call, which covers an empty
// block.
bool writeAll(platform::File &f, const void *data, size_t n) {
  return n == 0 || f.write(data, n) == long(n);
}

} // namespace

CaptureBuffer::CaptureBuffer(platform::DosFs &fs, std::string homeDir, int limitKb)
    : fs_(fs), spillPath_(joinPath(homeDir, kSpillName)), limitKb_(std::max(limitKb, 1)) {}

void CaptureBuffer::setLimit(int limitKb) {
  limitKb_ = std::max(limitKb, 1);
}

// Resets memory and counters but does not touch the spill file. An old one must already be gone,
// through discard() or setAsideLeftover(), or its text would come first in the next save.
void CaptureBuffer::start() {
  blocks_.clear();
  blocks_.emplace_back();
  fullBlocks_ = 0;
  blocksCaptured_ = 0;
  state_ = CaptureState::On;
}

void CaptureBuffer::toggleSuspend() {
  if (state_ == CaptureState::On)
    state_ = CaptureState::Suspended;
  else if (state_ == CaptureState::Suspended)
    state_ = CaptureState::On;
}

void CaptureBuffer::suspend() {
  if (state_ == CaptureState::On)
    state_ = CaptureState::Suspended;
}

bool CaptureBuffer::keep(uint8_t c) {
  if (state_ != CaptureState::On)
    return false;
  if (blocks_.empty())
    blocks_.emplace_back(); // everything went to the spill file before a child ran
  // Only text in memory can be taken back. When the first block is empty, the characters before it
  // are spilled or never existed, and the backspace is dropped.
  if (c == 8) {
    Block &tail = blocks_.back();
    if (tail.used > 0) {
      --tail.used;
    } else if (blocks_.size() > 1) {
      // The tail is empty, so the character to remove is the last of the full block before it.
      // That block drops from 1024 to 1023 bytes and becomes the tail again, so both counters go
      // back by one.
      blocks_.pop_back();
      --blocks_.back().used;
      --fullBlocks_;
      --blocksCaptured_;
    }
    return false;
  }
  Block &tail = blocks_.back();
  tail.data[tail.used++] = c;
  if (tail.used < kBlockSize)
    return false;
  // The next block is added at once, so the tail always has room and the store above needs no
  // bounds check.
  blocks_.emplace_back();
  ++fullBlocks_;
  ++blocksCaptured_;
  return fullBlocks_ > size_t(limitKb_);
}

size_t CaptureBuffer::spillBatch() const {
  // The floor of one matters for a limit of 1, where half would be 0 and a spill would free
  // nothing.
  return std::max<size_t>(size_t(limitKb_) / 2, 1);
}

std::string CaptureBuffer::spill(size_t n, bool withTail) {
  const std::string failure = "access SPILL file";
  std::unique_ptr<platform::File> f = fs_.open(spillPath_, platform::OpenMode::ReadWrite);
  if (!f)
    f = fs_.create(spillPath_);
  if (!f)
    return failure;
  // end is the file length known to be good. It grows only after a complete block, so a failed
  // write can be cut back to it.
  int64_t end = f->seek(0, 2);
  if (end < 0) {
    f->close();
    return failure;
  }
  auto writeFront = [&]() {
    const Block &b = blocks_.front();
    if (!writeAll(*f, b.data, b.used)) {
      f->truncate(end); // nothing of this block stays behind in the file
      return false;
    }
    end += b.used;
    return true;
  };
  // A block leaves memory only after it is written. If the third of five fails, two are in the
  // file and three are still in memory, in order.
  for (size_t i = 0; i < n && blocks_.size() > 1; ++i) {
    if (!writeFront()) {
      f->close();
      return failure;
    }
    blocks_.pop_front();
    --fullBlocks_;
  }
  // The size is 1 only if the loop moved every full block. With a smaller n the tail stays,
  // because writing it before older blocks would break the order.
  if (withTail && blocks_.size() == 1) {
    if (!writeFront()) {
      f->close();
      return failure;
    }
    // fullBlocks_ is not lowered, since the tail was never counted. The deque is now empty until
    // keep() adds a block.
    blocks_.pop_front();
  }
  if (f->close() != 0)
    return failure;
  return "";
}

std::string CaptureBuffer::saveTo(platform::File &out) {
  const std::string failure = "write capture file";
  if (fs_.exists(spillPath_)) {
    std::unique_ptr<platform::File> in = fs_.open(spillPath_, platform::OpenMode::Read);
    if (!in)
      return failure;
    char chunk[kCopyChunk];
    for (;;) {
      // A spill of 5000 bytes is read as 2048, 2048 and 904, and then 0 ends the loop.
      long got = in->read(chunk, sizeof chunk);
      if (got < 0) {
        in->close();
        return failure; // a spill that cannot be read back is kept, and so is the rest
      }
      if (got == 0)
        break;
      if (!writeAll(out, chunk, size_t(got))) {
        in->close();
        return failure;
      }
    }
    in->close();
  }
  for (const Block &b : blocks_)
    if (!writeAll(out, b.data, b.used))
      return failure;
  return "";
}

// Removes the spill file together with the blocks, so that the next start() begins with nothing on
// disk.
void CaptureBuffer::discard() {
  blocks_.clear();
  fullBlocks_ = 0;
  if (fs_.exists(spillPath_))
    fs_.remove(spillPath_);
  state_ = CaptureState::Off;
}

bool CaptureBuffer::isSpillFile(const std::string &path) {
  // Both sides go through hostPath(), so the comparison is between mapped paths and not the names
  // as typed.
  return fs_.hostPath(path) == fs_.hostPath(spillPath_);
}

bool CaptureBuffer::setAsideLeftover() {
  if (!fs_.exists(spillPath_))
    return false;
  // Cutting the name off the end keeps the separator, so the new name can be appended directly.
  // With an empty home directory, dir is empty too.
  const std::string dir = spillPath_.substr(0, spillPath_.size() - std::string(kSpillName).size());
  const std::string old = dir + kLeftoverName;
  // The older leftover is removed first so that the name is free for the rename.
  if (fs_.exists(old))
    fs_.remove(old);
  fs_.rename(spillPath_, old);
  return true;
}

void CaptureBuffer::resume(CaptureState state, long blocksCaptured) {
  // start() zeroes the count and sets On, so the restored state and count must be set after it.
  start();
  state_ = state == CaptureState::Off ? CaptureState::On : state;
  blocksCaptured_ = std::max(blocksCaptured, 0L);
}

std::string CaptureBuffer::memoryText() const {
  std::string text;
  for (const Block &b : blocks_)
    text.append(reinterpret_cast<const char *>(b.data), b.used);
  return text;
}

// Builds each line at full length and cuts it only when it ends, so a backspace works on the uncut
// line: 82 characters and three backspaces leave 79.
std::vector<std::string> reviewLines(const std::string &text) {
  constexpr size_t kWidth = 80;
  std::vector<std::string> lines;
  std::string line;
  bool open = false; // a line has begun and not ended
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      // Only the opposite character completes a pair, so CR LF ends one line while CR CR ends two
      // and keeps the blank line.
      const char pair = c == '\r' ? '\n' : '\r';
      if (i + 1 < text.size() && text[i + 1] == pair)
        ++i;
      lines.push_back(line.substr(0, kWidth));
      line.clear();
      open = false;
      continue;
    }
    open = true;
    if (c == '\t') {
      // At length 3 this adds 5 spaces to reach 8, and at length 8 it adds a full 8.
      line.append(8 - line.size() % 8, ' ');
    } else if (c == '\b') {
      if (!line.empty())
        line.pop_back();
    } else {
      line += c;
    }
  }
  // Text that ends with a line end gets no extra empty line, but an unfinished last line is still
  // shown.
  if (open)
    lines.push_back(line.substr(0, kWidth));
  return lines;
}

std::string screenDumpText(const platform::CellGrid &grid) {
  std::string text;
  for (int row = 1; row <= platform::CellGrid::kRows; ++row) {
    std::string line = grid.rowText(row);
    // For a blank row find_last_not_of() returns npos, and adding 1 wraps to 0, so the whole row
    // is erased and only CR LF remains.
    line.erase(line.find_last_not_of(' ') + 1);
    text += line + "\r\n";
  }
  return text;
}

int findLine(const std::vector<std::string> &lines, int from, const std::string &needle) {
  const int n = int(lines.size());
  // An empty list must leave here, because the search below takes a remainder by n.
  if (n == 0 || needle.empty())
    return -1;
  const std::string want = core::lower(needle);
  from = std::clamp(from, 0, n);
  for (int k = 0; k < n; ++k) {
    const int i = (from + k) % n;
    if (core::lower(lines[size_t(i)]).find(want) != std::string::npos)
      return i;
  }
  return -1;
}

} // namespace terminal
