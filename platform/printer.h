// The printer: QKPRN names a command to pipe to ("|lpr", or a bare command found on PATH) or a
// file to append to. Unset, printed bytes go nowhere.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

class Printer {
public:
  virtual ~Printer() = default;
  // Send bytes; false when the printer cannot take them.
  virtual bool write(const uint8_t *data, size_t n) = 0;
  // Finish the current job (close the pipe so the spooler prints).
  virtual void flush() {}
  // Whether a printer is there at all (QKPRN names one).
  virtual bool available() const { return true; }
};

} // namespace platform
