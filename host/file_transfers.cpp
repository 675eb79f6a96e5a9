// The transfers behind D and U: the engine or an external entry, with the checked files.
#include "host/file_transfers.h"

#include "core/node_status.h"
#include "core/services.h"
#include "platform/clock.h"
#include "screen/screen.h"
#include "screen/window.h"
#include "serial/serial_port.h"
#include "transfer/transfer.h"

namespace host {

namespace {

constexpr int kLeft = 1, kTop = 3, kRight = 80, kBottom = 22;
constexpr int kSettleMs = 500;

std::string baseName(const std::string &path) {
  return path.substr(path.find_last_of("/\\:") + 1);
}
std::string dirPart(const std::string &path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

} // namespace

HostFileTransfers::HostFileTransfers(core::Services &services, transfer::Transfer &transfer,
                                     screen::Screen &screen, screen::Window &windows,
                                     SectionPaths &paths, core::NodeStatus *node,
                                     ExternalRun external)
    : services_(services), transfer_(transfer), screen_(screen), windows_(windows), paths_(paths), node_(node),
      external_(std::move(external)) {}

void HostFileTransfers::activity(const char *text) {
  if (node_)
    node_->write(core::NodeStatus::kCallerOnline, text);
}

// Whatever the other end still sends after the transfer (the last ACKs, a stray CAN) is not
// taken for the caller's next command.
void HostFileTransfers::settle() {
  serial::SerialPort &port = transfer_.port();
  port.purgeOutput();
  services_.waitFor(services_.clock().nowMs() + kSettleMs, [] { return false; });
  port.purgeInput();
}

transfer::TransferResult HostFileTransfers::send(transfer::ProtocolCode code,
                                                 const std::vector<OfferedFile> &files) {
  activity("DOWNLOAD");
  transfer::TransferResult r = transfer::TransferResult::Canceled;
  if (!transfer::isBlockProtocol(code)) {
    std::vector<std::string> paths;
    for (const OfferedFile &f : files)
      paths.push_back(f.path);
    if (external_ && !paths.empty())
      r = external_("TX", paths, code);
  } else if (!files.empty()) {
    // The list holds the real paths: the engine opens prefix + name, so each file goes out of
    // its own directory through a one-entry list when the directories differ.
    transfer_.selectProtocol(code, transfer::Direction::Send);
    transfer::TransferList list;
    list.prefix = dirPart(files.front().path);
    bool oneDirectory = true;
    for (const OfferedFile &f : files) {
      oneDirectory = oneDirectory && dirPart(f.path) == list.prefix;
      list.files.push_back({baseName(f.path), 1});
    }
    if (!oneDirectory)
      list.files.resize(1);
    const bool shown = windows_.open(kLeft, kTop, kRight, kBottom, "Transmit");
    screen_.puts(" Transmitting: " + baseName(files.front().path) + "\n");
    r = transfer_.sendFiles(list);
    if (shown)
      windows_.close();
  }
  settle();
  return r;
}

transfer::TransferResult HostFileTransfers::receive(transfer::ProtocolCode code,
                                                    const std::string &directory,
                                                    const std::string &name,
                                                    std::vector<std::string> &received) {
  activity("UPLOAD");
  received.clear();
  transfer::TransferResult r = transfer::TransferResult::Canceled;
  if (!transfer::isBlockProtocol(code)) {
    // The entry receives into the work directory under the upload directory and moves what
    // came out of it there.
    platform::DosFs &fs = services_.fs();
    const std::string noted = fs.currentDirectory();
    if (external_ && fs.changeDirectory(directory))
      r = external_("RX", {}, code);
    fs.changeDirectory(noted);
  } else {
    transfer_.selectProtocol(code, transfer::Direction::Receive);
    std::vector<std::string> landed;
    transfer_.createReceived = [&](const std::string &path,
                                   bool &exists) -> std::unique_ptr<platform::File> {
      SectionPaths::Created c = paths_.createUpload(directory, baseName(path));
      exists = c.exists;
      if (c.file)
        landed.push_back(baseName(c.path));
      return std::move(c.file);
    };
    transfer_.received.clear();
    transfer_.existingFile.clear();
    const bool shown = windows_.open(kLeft, kTop, kRight, kBottom, "Receive");
    screen_.puts(" Receiving: " + (name.empty() ? std::string("*") : name) + "\n");
    r = transfer_.receiveFiles(directory + "/" + name);
    if (shown)
      windows_.close();
    transfer_.createReceived = nullptr;
    // A file the engine gave up on is not kept as if it had come whole.
    for (const transfer::TransferEntry &e : transfer_.received.files)
      for (const std::string &l : landed)
        if (l == e.name)
          received.push_back(l);
    for (const std::string &l : landed) {
      bool whole = false;
      for (const std::string &g : received)
        whole = whole || g == l;
      if (!whole)
        services_.fs().remove(directory + "/" + l);
    }
  }
  settle();
  return r;
}

} // namespace host
