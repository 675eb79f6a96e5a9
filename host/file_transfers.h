// The transfers behind the file commands D and U: the block engine in the Transmit or Receive
// window, or an external entry run with the files already checked. Downloads go out as the real
// paths the section offered; uploads are created only through SectionPaths (exclusively, in the
// upload directory, under a name the caller may leave), by an external entry too: it receives
// in a directory of its own, and what it left lands through the same rules. Before and after
// each one the node's activity is shown, and the line is left quiet: output purged, half a
// second, input purged.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "host/files.h"

namespace core {
class ActivityLog;
class NodeStatus;
class Services;
} // namespace core
namespace screen {
class Screen;
class Window;
} // namespace screen
namespace transfer {
class Transfer;
}

namespace host {

class HostFileTransfers : public FileTransfers {
public:
  // External entries: direction "TX" or "RX", the real paths to send (none for a receive), the
  // code M..V. Unset, an external entry is not run and the transfer ends as canceled.
  using ExternalRun = std::function<transfer::TransferResult(
      const std::string &direction, const std::vector<std::string> &paths,
      transfer::ProtocolCode code)>;

  // log: where an upload's file that does not land is noted ("Refused name %s", or
  // "DUPLICATE: %s" for a name in use).
  HostFileTransfers(core::Services &services, transfer::Transfer &transfer, screen::Screen &screen,
                    screen::Window &windows, SectionPaths &paths, core::NodeStatus *node = nullptr,
                    ExternalRun external = {}, core::ActivityLog *log = nullptr);

  transfer::TransferResult send(transfer::ProtocolCode code,
                                const std::vector<OfferedFile> &files) override;
  transfer::TransferResult receive(transfer::ProtocolCode code, const std::string &directory,
                                   const std::string &name,
                                   std::vector<std::string> &received,
                                   std::string &taken) override;

private:
  void activity(const char *text);
  void settle();
  // An external receive: its own directory under the upload directory, the files it left
  // created there through the upload rules, and the directory removed.
  std::string makeStaging(const std::string &directory);
  transfer::TransferResult landStaged(const std::string &staging, const std::string &directory,
                                      transfer::TransferResult r,
                                      std::vector<std::string> &received, std::string &taken);
  void removeStaging(const std::string &dir, int depth);
  void noteRefused(const std::string &name, bool inUse);
  core::Services &services_;
  transfer::Transfer &transfer_;
  screen::Screen &screen_;
  screen::Window &windows_;
  SectionPaths &paths_;
  core::NodeStatus *node_;
  ExternalRun external_;
  core::ActivityLog *log_;
};

} // namespace host
