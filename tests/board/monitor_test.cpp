// The video monitor: the frame trace reads back a shown sequence of tagged
// pictures with their texts, and a decoded frame comes out as a PNG.
#include "platform/board/monitor.h"

#include <gtest/gtest.h>

#include <sstream>

#include "platform/gfx/gfx.h"
#include "platform/input/input.h"
#include "platform/input/script.h"
#include "platform/machine/ports.h"
#include "tests/board/dp_test_util.h"

namespace {

constexpr uint32_t kList = 0x1F8000, kFont = 0x1E0000;
constexpr uint32_t kLuma[3] = {0x010000, 0x04D000, 0x08A000}, kChroma[3] = {0x0C7000, 0x0D0000, 0x0D8000};

// What the video driver's pending list writes for a shown port.
void Show(int b) {
  const std::pair<uint16_t, uint16_t> pairs[] = {
      {214, uint16_t(kLuma[b])},   {215, uint16_t(kLuma[b] >> 16)},   {216, 512},
      {218, uint16_t(kChroma[b])}, {219, uint16_t(kChroma[b] >> 16)},
  };
  for (auto [num, v] : pairs) Put(kBoardParamPage + 2 * num, v);
}

void WaitFields(int k) {
  uint32_t end = BoardFieldCount(0) + uint32_t(k);
  while (BoardFieldCount(0) < end) HostYield();
}

struct Traced {
  uint32_t field;
  std::string tag, texts;
};

std::vector<Traced> Trace(const std::string& log) {
  std::vector<Traced> out;
  std::istringstream in(log);
  for (std::string l; std::getline(in, l);) {
    size_t f = l.find("field "), t = l.find(" tag ");
    if (f == std::string::npos || t == std::string::npos) continue;
    size_t end = l.find(' ', t + 5);
    out.push_back({uint32_t(std::stoul(l.substr(f + 6))), l.substr(t + 5, end - t - 5),
                   end == std::string::npos ? "" : l.substr(end + 1)});
  }
  return out;
}

TEST(Monitor, TraceReadsBackTheShownSequence) {
  auto m = DpMachine();
  uint16_t height = 0;
  ASSERT_TRUE(BoardLoadBuiltinFont(0, kFont, &height));
  const std::pair<uint16_t, uint16_t> shown[] = {{1, 0}, {1, 1}, {1, 2}, {2, 100}, {2, 101}};
  TestList l(kList);
  StartAt(kList + 4);
  for (size_t i = 0; i < std::size(shown); ++i) {
    int b = int(i % 3);
    std::vector<uint8_t> pic(kCodecRawBytes);
    CodecTestPicture(pic.data(), shown[i].first, shown[i].second);
    PutPicture(kLuma[b], kChroma[b], pic);
    l.Command({uint16_t(kLuma[b] + 512 * 230), uint16_t((kLuma[b] + 512 * 230) >> 16), 512, 1, 64, 1, 16, 1, 0, 648},
              kDpFill);  // drops the texts of the picture before
    if (shown[i].first == 2) TextCmd(l, kFont, kLuma[b] + 512 * 220 + 20, "Reel 002", height);
    ASSERT_TRUE(WaitDone(l));
    Show(b);
    WaitFields(2);
  }
  WaitFields(3);  // the last one is held
  auto t = Trace(m->Read("state/monitor.log"));
  ASSERT_EQ(t.size(), std::size(shown));
  for (size_t i = 0; i < t.size(); ++i) {
    EXPECT_EQ(t[i].tag, std::to_string(shown[i].first) + ":" + std::to_string(shown[i].second));
    EXPECT_EQ(t[i].texts, shown[i].first == 2 ? "text \"Reel 002\"" : "");
    if (i > 0) {
      EXPECT_GE(t[i].field - t[i - 1].field, 2u);
    }
  }
}

// The picture is taken when a show takes effect: a buffer shown right
// after its commands were handed over is traced without their effect (the
// later field traces it with). A switched-off output is dark.
TEST(Monitor, AShowIsTracedAsItTakesEffectAndAnOutputOffIsDark) {
  auto m = DpMachine();
  std::vector<uint8_t> pic(kCodecRawBytes);
  CodecTestPicture(pic.data(), 1, 1);
  PutPicture(kLuma[0], kChroma[0], pic);
  TestList l(kList);
  StartAt(kList + 4);
  ASSERT_TRUE(WaitDone(l));
  // The tag row wiped, then the buffer shown at once.
  l.Command({uint16_t(kLuma[0]), uint16_t(kLuma[0] >> 16), 512, 1, 256, 1, 16, 1, 0, 648}, kDpFill);
  Show(0);
  ASSERT_TRUE(WaitDone(l));
  WaitFields(2);
  auto t = Trace(m->Read("state/monitor.log"));
  ASSERT_EQ(t.size(), 2u) << m->Read("state/monitor.log");
  EXPECT_EQ(t[0].tag, "1:1");
  EXPECT_EQ(t[1].tag, "-");
  // Output off: dark, traced once; on again: the picture comes back.
  uint16_t port = uint16_t(BoardGetConfig(0).port + kPortControl);
  Out8(port, 0x00);
  WaitFields(2);
  MonitorFrame f;
  EXPECT_FALSE(MonitorScan(0, &f));
  Out8(port, 0x80);
  WaitFields(2);
  std::string log = m->Read("state/monitor.log");
  size_t off = log.find(" output off\n");
  ASSERT_NE(off, std::string::npos) << log;
  EXPECT_EQ(log.find(" output off", off + 1), std::string::npos) << log;
  EXPECT_NE(log.find("tag -", off), std::string::npos) << log;
}

TEST(Monitor, NothingShownTracesNothingAndASnapshotIsAPng) {
  auto m = DpMachine();
  WaitFields(4);
  EXPECT_EQ(m->Read("state/monitor.log"), "");
  MonitorFrame f;
  EXPECT_FALSE(MonitorScan(0, &f));
  std::vector<uint8_t> pic(kCodecRawBytes), frame(kCodecMaxFrame), out(kCodecRawBytes);
  CodecTestPicture(pic.data(), 7, 42);
  uint32_t size = CodecEncode(pic.data(), nullptr, frame.data());
  ASSERT_EQ(CodecDecode(frame.data(), size, nullptr, out.data()), kCodecOk);
  PutPicture(kLuma[0], kChroma[0], out);
  Show(0);
  ASSERT_TRUE(MonitorScan(0, &f));
  EXPECT_TRUE(f.tagged);
  EXPECT_EQ(f.reel, 7);
  EXPECT_EQ(f.frame, 42);
  ASSERT_EQ(MonitorSnapshot("decoded"), 0);
  std::string png = m->Read("state/decoded.png");
  ASSERT_GT(png.size(), 8u);
  EXPECT_EQ(png.substr(1, 3), "PNG");
  EXPECT_NE(m->Read("state/snapshots.log").find("monitor snapshot state/decoded.png"), std::string::npos);
  if (const char* keep = std::getenv("NK_MONITOR_PNG")) MonitorWritePng(0, keep);
  std::vector<uint32_t> rgb(640 * 480);
  ASSERT_TRUE(MonitorWindowSource(rgb.data(), 640, 480));
  // A 256-pitch screen (a still slot) scans out as 256 x 240.
  constexpr uint32_t kStill = 0x1B0000;
  CodecTestPicture(pic.data(), 8, 9);
  BoardWriteBlock(0, kStill, pic.data(), kCodecLumaBytes);
  Put(kBoardParamPage + 2 * 214, uint16_t(kStill));
  Put(kBoardParamPage + 2 * 215, uint16_t(kStill >> 16));
  Put(kBoardParamPage + 2 * 216, 256);
  ASSERT_TRUE(MonitorScan(0, &f));
  EXPECT_EQ(f.reel, 8);
  EXPECT_EQ(f.frame, 9);
}

}  // namespace

namespace {

// A script's snapshot mark takes the VGA screen and, while a screen is
// shown, the monitor's picture.
TEST(Monitor, ScriptSnapshotMarkAlsoTakesTheMonitor) {
  GfxRegister();
  InputRegister();
  auto m = DpMachine();
  std::vector<uint8_t> pic(kCodecRawBytes);
  CodecTestPicture(pic.data(), 4, 4);
  PutPicture(kLuma[1], kChroma[1], pic);
  Show(1);
  std::string script = m->Path("marks.txt");
  FILE* f = fopen(script.c_str(), "w");
  fputs("snapshot shot\n", f);
  fclose(f);
  setenv("NK_SCRIPT", script.c_str(), 1);
  ScriptAttach();
  ScriptPull();
  unsetenv("NK_SCRIPT");
  EXPECT_EQ(m->Read("state/shot.png").substr(1, 3), "PNG");
  EXPECT_EQ(m->Read("state/shot-monitor.png").substr(1, 3), "PNG");
  EXPECT_NE(m->Read("state/snapshots.log").find("monitor snapshot state/shot-monitor.png"), std::string::npos);
}

}  // namespace
