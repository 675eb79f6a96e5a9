// QK.LOG: opened on the first write and kept open; each event is one line of date (month-day),
// time (hours:minutes, hour 0 as 24) and text. A log that is missing is created with a header;
// one that exists is never truncated, only appended to.
#include "core/activity_log.h"

#include "core/services.h"
#include "core/settings.h"
#include "platform/dos_fs.h"
#include "platform/printer.h"

namespace core {

ActivityLog::ActivityLog(const Settings &settings, Services &services, platform::Printer *printer)
    : settings_(settings), services_(services), printer_(printer) {}

ActivityLog::~ActivityLog() {
  close();
}

std::string ActivityLog::path() const {
  return settings_.LO.empty() ? std::string("QK.LOG") : settings_.LO + "\\QK.LOG";
}

bool ActivityLog::open() {
  platform::DosFs &fs = services_.fs();
  std::string name = path();
  file_ = fs.open(name, platform::OpenMode::ReadWrite, platform::Share::DenyNone);
  if (!file_) {
    // Only a log that is not there yet is created; createNew cannot empty one another
    // program is holding or that just failed to open for some other reason.
    if (std::unique_ptr<platform::File> fresh = fs.createNew(name)) {
      std::string header = "\r\nLOG STARTED: " + services_.dateString() + "\r\n\r\n";
      fresh->write(header.data(), header.size());
      fresh->close();
    }
    file_ = fs.open(name, platform::OpenMode::ReadWrite, platform::Share::DenyNone);
  }
  if (!file_) {
    services_.print("ERROR: Cannot open log: " + name);
    return false;
  }
  file_->seek(0, 2);
  return true;
}

void ActivityLog::write(std::string &text) {
  if (!settings_.LG.empty() && (settings_.LG[0] == 'F' || settings_.LG[0] == 'f'))
    return;
  if (!file_ && !open())
    return;
  for (char &c : text)
    if (static_cast<unsigned char>(c) < 32)
      c = '_';
  std::string line = services_.dateString().substr(0, 5) + " " +
                     services_.timeString().substr(0, 5) + " " + text + "\r\n";
  file_->write(line.data(), line.size()); // as ever, a failed log write is not an error
  if (printerOn && printer_)
    printer_->write(reinterpret_cast<const uint8_t *>(line.data()), line.size());
}

void ActivityLog::close() {
  if (file_) {
    file_->close();
    file_.reset();
  }
}

} // namespace core
