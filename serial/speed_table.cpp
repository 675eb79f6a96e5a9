// The speed-code table and the status line's speed text.
#include "serial/speed_table.h"

#include <array>
#include <cstdio>

namespace serial {

namespace {

struct Row {
  long bps;
  SpeedCode code;
};

// 600 has a code of its own and a string slot (S3) but is never selected: it runs at 1200.
constexpr std::array<Row, 8> kSpeeds{{
    {300, {2, 384, 0}},
    {1200, {4, 96, 2}},
    {2400, {5, 48, 3}},
    {4800, {6, 24, 4}},
    {9600, {7, 12, 5}},
    {19200, {8, 6, 6}},
    {38400, {9, 3, 7}},
    {115200, {10, 1, 8}},
}};

} // namespace

SpeedCode speedCodeFor(long bps) {
  for (const Row &r : kSpeeds)
    if (r.bps == bps)
      return r.code;
  return kSpeeds[1].code;
}

std::string speedText(long bps) {
  if (bps > 99999)
    return "115k ";
  char buf[24];
  std::snprintf(buf, sizeof buf, "%5ld", bps);
  return buf;
}

} // namespace serial
