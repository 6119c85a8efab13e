// Drop-frame time code. d(x, k) is a quotient truncated toward zero, as the
// rest of the system computes it.
//
// Advancing n frames from label L skips two labels at every minute boundary
// crossed that is not a ten-minute boundary. The labels skipped depend on
// where the result lands, which itself moves with every two labels added, so
// the correction is applied again until it no longer changes: two passes are
// enough below about 16 hours, later in the day a correction can cross
// further minute boundaries. Negative labels and counts keep the plain
// two-pass formula.
#include "edl/timecode.h"

namespace {

int32_t g_rate = 30;

int32_t d(int32_t x, int32_t k) { return x / k; }

bool DropRate() { return g_rate != 25; }

// Labels that do not exist below label x (x >= 0): two for every minute
// boundary up to x that is not a tenth one, less the part of minute x's
// own pair that lies at or after x.
int32_t DroppedBelow(int32_t x) {
  int32_t m = d(x, 1800);
  int32_t r = x % 1800;
  int32_t dropped = 2 * (m - d(m, 10));
  if (m % 10 != 0 && r < 2) dropped -= 2 - r;
  return dropped;
}

struct RateUnits {
  int32_t second, minute, hour;
};
RateUnits Units() { return g_rate == 25 ? RateUnits{25, 1500, 90000} : RateUnits{30, 1800, 108000}; }

}  // namespace

void TcSetFrameRate(int32_t frames_per_second) { g_rate = frames_per_second; }
int32_t TcFrameRate() { return g_rate; }

bool TcLabelExists(int32_t label) {
  if (!DropRate() || label < 0) return true;
  return label % 1800 >= 2 || label % 18000 == label % 1800;
}

int32_t TcAddFrames(int32_t label, int32_t count) {
  if (!DropRate()) return label + count;
  const int32_t t = label + count;
  auto corrected = [&](int32_t guess) {
    return t + 2 * (d(guess, 1800) - d(label, 1800)) - 2 * (d(guess, 18000) - d(label, 18000));
  };
  int32_t t2 = corrected(corrected(t));
  if (label >= 0 && count >= 0) {
    for (int32_t next = corrected(t2); next != t2; next = corrected(t2)) t2 = next;
  }
  if (t2 % 1800 == 0 && t2 % 18000 != 0) t2 += 1;
  if (t2 % 1800 == 1 && t2 % 18000 != 1) t2 += 1;
  return t2;
}

int32_t TcDropSpan(int32_t start, int32_t base, int32_t count) {
  if (!DropRate()) return base + count;
  const int32_t t = start + count;
  if (start < 0 || count < 0) {
    return base + count - 2 * (d(t, 1800) - d(start, 1800)) + 2 * (d(t, 18000) - d(start, 18000));
  }
  // Real frames are the labels that exist in [start, start + count).
  return base + count - (DroppedBelow(t) - DroppedBelow(start));
}

TcFields TcSplitLabel(int32_t label) {
  RateUnits u = Units();
  TcFields f;
  f.hours = label / u.hour;
  f.minutes = (label % u.hour) / u.minute;
  f.seconds = (label % u.minute) / u.second;
  f.frames = label % u.second;
  return f;
}

int32_t TcJoinLabel(const TcFields& f) {
  RateUnits u = Units();
  return f.hours * u.hour + f.minutes * u.minute + f.seconds * u.second + f.frames;
}
