// PID_FILE.BBS in the LAN path: one 320-byte record per node, indexed by the PID number. A
// record is locked while it is read, changed and written back, so nodes sharing the file never
// lose each other's updates.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace platform {
class File;
}

namespace core {

struct Settings;
class Services;

class NodeStatus {
public:
  static constexpr int kRecordSize = 320;
  static constexpr int kInitialRecords = 10;
  enum Code : int16_t { kInactive = 0, kCallerOnline = 2, kTerminalMode = 3 };

  NodeStatus(const Settings &settings, Services &services);
  ~NodeStatus();
  // Update this node's record. Nothing happens when LR is empty; the file is created (ten
  // zero-filled records) only when create is set, otherwise a missing file is left alone.
  // A file that cannot be created, opened or read is a fatal exit.
  void write(int16_t code, const std::string &text, bool create = false);
  void close();

  std::string partyName;       // the caller, or the dialled entry
  std::string messagePath;     // current message base path
  std::string fileSectionPath; // current file section path

private:
  const Settings &settings_;
  Services &services_;
  std::unique_ptr<platform::File> file_;
  std::string path() const;
};

} // namespace core
