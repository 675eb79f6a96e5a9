// The transfers behind D and U: the engine or an external entry, with the checked files.
#include "host/file_transfers.h"

#include "core/activity_log.h"
#include "core/node_status.h"
#include "core/services.h"
#include "host/files_bbs.h"
#include "platform/clock.h"
#include "screen/screen.h"
#include "screen/window.h"
#include "serial/serial_port.h"
#include "transfer/received_names.h"
#include "transfer/transfer.h"

namespace host {

namespace {

constexpr int kLeft = 1, kTop = 3, kRight = 80, kBottom = 22;
constexpr int kSettleMs = 500;
// The directory an external receive runs in: "QK$UPLD$.n" under the upload directory.
constexpr const char *kStaging = "QK$UPLD$";
constexpr int kStagingTries = 99;
constexpr int kStagingDepth = 4;
constexpr size_t kCopyChunk = 64 * 1024;
constexpr size_t kLoggedName = 64;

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
                                     ExternalRun external, core::ActivityLog *log)
    : services_(services), transfer_(transfer), screen_(screen), windows_(windows), paths_(paths), node_(node),
      external_(std::move(external)), log_(log) {}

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
                                                    std::vector<std::string> &received,
                                                    std::string &taken) {
  activity("UPLOAD");
  received.clear();
  taken.clear();
  transfer::TransferResult r = transfer::TransferResult::Canceled;
  if (!transfer::isBlockProtocol(code)) {
    // The entry receives in a directory of this run's own under the upload directory (its
    // work directory inside that one); only then does each file it left land, through the
    // upload rules, as a block protocol's would.
    platform::DosFs &fs = services_.fs();
    const std::string noted = fs.currentDirectory();
    const std::string staging = external_ ? makeStaging(directory) : std::string();
    if (!staging.empty()) {
      if (fs.changeDirectory(staging))
        r = external_("RX", {}, code);
      fs.changeDirectory(noted);
      r = landStaged(staging, directory, r, received, taken);
      removeStaging(staging, 0);
    }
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
      else
        noteRefused(baseName(path), c.exists);
      return std::move(c.file);
    };
    transfer_.refusedName = [this](const std::string &announced) {
      noteRefused(announced, false);
    };
    transfer_.received.clear();
    transfer_.existingFile.clear();
    const bool shown = windows_.open(kLeft, kTop, kRight, kBottom, "Receive");
    screen_.puts(" Receiving: " + (name.empty() ? std::string("*") : name) + "\n");
    r = transfer_.receiveFiles(directory + "/" + name);
    if (shown)
      windows_.close();
    transfer_.createReceived = nullptr;
    transfer_.refusedName = nullptr;
    if (r == transfer::TransferResult::FileProblem)
      taken = baseName(transfer_.existingFile);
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

std::string HostFileTransfers::makeStaging(const std::string &directory) {
  // Made exclusively: two nodes uploading into one directory each get their own.
  platform::DosFs &fs = services_.fs();
  for (int n = 1; n <= kStagingTries; ++n) {
    const std::string dir = directory + "/" + kStaging + "." + std::to_string(n);
    if (!fs.exists(dir) && !fs.isLink(dir) && fs.makeDirectory(dir))
      return dir;
  }
  return {};
}

transfer::TransferResult HostFileTransfers::landStaged(const std::string &staging,
                                                       const std::string &directory,
                                                       transfer::TransferResult r,
                                                       std::vector<std::string> &received,
                                                       std::string &taken) {
  platform::DosFs &fs = services_.fs();
  if (r != transfer::TransferResult::Done)
    return r; // what a failed run left is dropped with the staging directory
  bool refused = false;
  for (const platform::FileInfo &entry : fs.find(staging + "/*.*")) {
    const std::string from = staging + "/" + entry.name;
    platform::FileInfo info;
    if (fs.isLink(from) || !fs.stat(from, info) || !info.regular) {
      refused = true;
      noteRefused(entry.name, false);
      continue;
    }
    SectionPaths::Created c = paths_.createUpload(directory, entry.name);
    if (!c.file) {
      if (c.exists && taken.empty())
        taken = entry.name;
      refused = refused || !c.exists;
      noteRefused(entry.name, c.exists);
      continue;
    }
    // Copied into the file the upload rules created: it keeps their mode (never executable),
    // whatever the program gave its own.
    bool whole = false;
    if (auto in = fs.open(from, platform::OpenMode::Read)) {
      std::vector<char> buf(kCopyChunk);
      long n = 0;
      whole = true;
      while (whole && (n = in->read(buf.data(), buf.size())) > 0)
        whole = c.file->write(buf.data(), size_t(n)) == n;
      whole = whole && n == 0;
      in->close();
    }
    whole = c.file->close() == 0 && whole;
    if (whole)
      received.push_back(entry.name);
    else
      fs.remove(c.path);
  }
  if (!received.empty()) {
    taken.clear(); // what came is described; the name in use is the log's
    return transfer::TransferResult::Done;
  }
  if (!taken.empty())
    return transfer::TransferResult::FileProblem;
  return refused ? transfer::TransferResult::Canceled : transfer::TransferResult::Done;
}

// The name as the caller's program sent it, without the control characters that would act on
// whoever reads the log.
void HostFileTransfers::noteRefused(const std::string &name, bool inUse) {
  const std::string shown = storedText(name, kLoggedName);
  if (log_)
    log_->write(inUse ? "DUPLICATE: " + shown : transfer::refusedNameText(shown));
}

// Everything under the staging directory goes, links as links (never followed).
void HostFileTransfers::removeStaging(const std::string &dir, int depth) {
  platform::DosFs &fs = services_.fs();
  for (const platform::FileInfo &entry : fs.find(dir + "/*.*", true)) {
    const std::string path = dir + "/" + entry.name;
    if ((entry.attrib & platform::kDirectory) && !fs.isLink(path) && depth < kStagingDepth)
      removeStaging(path, depth + 1);
    else
      fs.remove(path);
  }
  fs.removeDirectory(dir); // stays only when it holds what no listing shows (a dot file)
}

} // namespace host
