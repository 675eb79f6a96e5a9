// QK.LOG in the log directory: one dated line per event, opened on first use and kept open
// until the program ends. With the log printer flag each line is printed too.
#pragma once

#include <memory>
#include <string>

namespace platform {
class File;
class Printer;
}

namespace core {

struct Settings;
class Services;

class ActivityLog {
public:
  ActivityLog(const Settings &settings, Services &services, platform::Printer *printer);
  ~ActivityLog();
  // Append "%s %s %s\r\n": the date and time texts cut to 5 characters and the event text with
  // control characters replaced by "_" (the caller's text is changed too).
  void write(std::string &text);
  void write(const std::string &text) {
    std::string copy = text;
    write(copy);
  }
  void close();
  bool printerOn = false; // -P, a restart letter, or the log-printer command

private:
  const Settings &settings_;
  Services &services_;
  platform::Printer *printer_;
  std::unique_ptr<platform::File> file_;
  std::string path() const;
  bool open();
};

} // namespace core
