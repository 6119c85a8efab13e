// The time-code device on COM1, driven as the playback engine drives it:
// the preset with the control characters, the start time code and the user
// bits, the start when the first frame shows, the halt at the end; a test
// program sends at 9600 baud and reads the answers with interrupts.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "platform/machine/ini.h"
#include "platform/serial/serial.h"
#include "tests/support/test_machine.h"

namespace {

TEST(Timecode, PresetStartAndHaltAsThePlayerSendsThem) {
  std::string ini = IniTextSet(TestMachine::DefaultIniText(), "timecode", "enabled", "yes");
  TestMachine m(ini, false);
  std::string out;
  // The preset for 01:00:00:00 at 30 frames a second, user bits 0000ABCD
  // and the control characters N and 0; the start, two seconds of play, the
  // halt; then a line the device does not know.
  ASSERT_EQ(m.Run("serialprobe", "9600 HN0QX\\r KT\\r 01000000T\\r KU\\r 0000ABCDU\\r H S\\r wait:2000 H\\r Z\\r",
                  &out),
            0)
      << out;
  EXPECT_NE(out.find("answers 06 06 06 06 06 06 06 15\n"), std::string::npos) << out;
  std::string log = m.Read("state/timecode.log");
  for (const char* line : {"set-up N 0", "preset 01:00:00:00", "user bits 0000ABCD", "start at 01:00:00:00",
                           "halt at 01:00:02:00"})
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  // Every byte on the line in order with its machine time, a character
  // time (1041 us at 9600 baud) or more apart.
  std::istringstream com(m.Read("state/com1.log"));
  std::vector<uint64_t> sent;
  std::string sent_text;
  for (std::string l; std::getline(com, l);) {
    uint64_t t;
    char program[16], what[16];
    unsigned byte;
    if (std::sscanf(l.c_str(), "%llu %15s %15s %xh", reinterpret_cast<unsigned long long*>(&t), program, what,
                    &byte) != 4 ||
        std::string(what) != "sent")
      continue;
    sent.push_back(t);
    sent_text += char(byte);
  }
  EXPECT_EQ(sent_text, "HN0QX\rKT\r01000000T\rKU\r0000ABCDU\rHS\rH\rZ\r");
  for (size_t i = 1; i < sent.size(); ++i) EXPECT_GE(sent[i] - sent[i - 1], 1041u) << i;
}

TEST(Timecode, SettingsOfTheDevice) {
  std::string ini = IniTextSet(TestMachine::DefaultIniText(), "timecode", "enabled", "yes");
  ini = IniTextSet(ini, "timecode", "port", "com2");
  ini = IniTextSet(ini, "timecode", "start", "10:59:59:29");
  ini = IniTextSet(ini, "timecode", "user_bits", "c0ffee");
  ini = IniTextSet(ini, "timecode", "char1", "O");
  IniFile f;
  std::string err;
  ASSERT_TRUE(IniParse(ini, "machine.ini", &f, &err)) << err;
  TimecodeConfig c;
  ASSERT_TRUE(TimecodeReadConfig(f, &c, &err)) << err;
  EXPECT_TRUE(c.enabled);
  EXPECT_EQ(c.com, 1);
  EXPECT_EQ(c.port, 0x2F8);
  EXPECT_EQ(c.char1, 'O');
  EXPECT_EQ(c.char2, '0');
  EXPECT_EQ(c.start_bcd, 0x10595929u);
  EXPECT_EQ(c.user_bits, 0x00C0FFEEu);
}

}  // namespace
