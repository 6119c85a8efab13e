// The error log: immediate prints chosen by VERR, the report with message
// texts from the message files, the 100-entry cap, message texts' failure
// cases, the message port and the critical-error hook.
#include "qvf/std_err.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "qvf/rtx.h"
#include "qvf/std_env.h"
#include "tests/qvf/qvf_fixture.h"

namespace qvftest {
namespace {

// Builds on the common fixture, which starts each test with an empty log and with VERR, VMSG and
// VETC unset. Tests that expect message texts call InstallMessages first.
class StdErr : public QvfTest {
 protected:
  // The system's message files where VETC's default finds them (\v\etc):
  // only these three, in place of what the machine was installed with.
  void InstallMessages() {
    std::filesystem::remove_all(machine_.Path("c/V/ETC"));
    for (const char* name : {"verrQfl.dat", "verrStd.dat", "verrMSC.dat"}) {
      std::ifstream in(std::string(NK_SOURCE_DIR) + "/data/msg/" + name, std::ios::binary);
      std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      // A file that can't be opened gives an empty vector, so this catches a wrong source folder
      // too.
      ASSERT_FALSE(b.empty()) << name;
      PutBytes(std::string("V/ETC/") + name, b);
    }
  }
};

TEST_F(StdErr, GoldenReportWithMessageTexts) {
  InstallMessages();
  StdErrLog(QflErrChkSum);
  StdErrLog(StdErrOpen);
  StdRtlSetError(StdRtlENOENT);
  StdErrLog(-1);               // the run-time library's error number
  // Library 3, for which no message file is installed. The report must still print the entry, with
  // a substitute text.
  StdErrLog(StdStat(0xE303));  // a library without a message file here
  // Capture starts after the logging. With VERR unset nothing is printed at that time, so the
  // report alone makes up the output.
  testing::internal::CaptureStderr();
  StdErrReport("qvfcheck");
  std::string out = testing::internal::GetCapturedStderr();
  EXPECT_EQ(out,
            "qvfcheck:\n"
            "    Task    Subsystem Severity Error  Code  Message\n"
            "    -----------------------------------------------\n"
            "    N/A       Qfl     Failure    13  0x860d Frame checksum wrong\n"
            "    N/A       Std     Failure     1  0x8101 File open failed\n"
            "    N/A       MSC     Failure     2  0x0002 No such file or directory\n"
            "    N/A       Vid     Fatal       3  0xe303 Message file unavailable for Sub-System\n");
  EXPECT_EQ(ErrCount(), 0) << "auto-clear";
}

TEST_F(StdErr, VerrChoosesWhatPrintsAtOnce) {
  InstallMessages();
  struct Case {
    const char* verr;
    std::string want;
  };
  // The message is looked up by library and number, not by severity, so 0xE60D and 0xC60D share
  // the text of 0x860D.
  const std::string fatal_text = "    N/A       Qfl     Fatal      13  0xe60d Frame checksum wrong\n";
  const std::string fatal_bare = "    N/A       Qfl     Fatal      13  0xe60d Message not requested\n";
  const std::string fail_bare = "    N/A       Qfl     Failure    13  0x860d Message not requested\n";
  const std::string warn_text = "    N/A       Qfl     Warning    13  0xc60d Frame checksum wrong\n";
  // A level selects its own severity and no other: "FAIL" doesn't print the fatal one. STR adds
  // the message text, case doesn't matter, and an unknown word prints nothing.
  const Case cases[] = {
      {nullptr, ""},         {"NONE", ""},        {"none STR", ""},        {"FATAL STR", fatal_text},
      {"fatal", fatal_bare}, {"FAIL", fail_bare}, {"Warn str", warn_text}, {"LOUD", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.verr ? c.verr : "(not set)");
    // Empties the log for each case, as the count of 3 below depends on it.
    StdErrResetForTest();
    StdEnvSetForTest("VERR", c.verr);
    testing::internal::CaptureStderr();
    for (uint16_t w : {0x860D, 0xC60D, 0xE60D}) StdErrLog(StdStat(w));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.want);
    EXPECT_EQ(ErrCount(), 3) << "every status is logged";
  }
}

TEST_F(StdErr, LogKeepsAHundredAndTheNewestLast) {
  // Entries 0-98 keep the first 99 statuses, and once the log is full each new status replaces the
  // last entry. After 105 calls entry 98 is 0x8662 and entry 99 is 0x8668, the newest; the five
  // logged between them are gone.
  for (int i = 0; i < 105; ++i) StdErrLog(StdStat(uint16_t(0x8600 + i)));
  EXPECT_EQ(ErrCount(), 100);
  int16_t s = 0;
  ASSERT_EQ(StdErrGet(2, 98, &s), StdOk);
  EXPECT_EQ(uint16_t(s), 0x8600 + 98);
  ASSERT_EQ(StdErrGet(2, 99, &s), StdOk);
  EXPECT_EQ(uint16_t(s), 0x8600 + 104);
  EXPECT_EQ(StdErrGet(2, 100, &s), StdErrArg);
  EXPECT_EQ(StdErrSet(9, 0), StdErrArg);
  StdErrSet(3, 0);
  EXPECT_EQ(ErrCount(), 0);
  // The print limit and auto-clear.
  for (int i = 0; i < 3; ++i) StdErrLog(QflErrRead);
  StdErrSet(1, 1);
  StdErrSet(2, 0);
  testing::internal::CaptureStderr();
  StdErrReport("t");
  std::string out = testing::internal::GetCapturedStderr();
  // Three heading lines and one entry, as the limit is 1. With auto-clear off all three statuses
  // stay in the log, including the two that weren't printed.
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 4) << out;
  EXPECT_EQ(ErrCount(), 3);
}

TEST_F(StdErr, MessageTextFailuresLeaveTheCountAlone) {
  InstallMessages();
  // Three blank records of 61 bytes each: record 2 exists but is empty, while record 5 lies past
  // the end of the file.
  PutBytes("V/ETC/verrRtx.dat", std::vector<uint8_t>(61 * 3, ' '));
  StdErrLog(QflErrRead);
  struct Case {
    uint16_t status;
    const char* text;
  };
  const Case cases[] = {
      {0x8609, "Read failed or short in the QVF file"},
      {0x86FF, "Message unavailable: can't be read"},  // beyond the file's records
      {0x8205, "Message unavailable: can't be read"},  // a file too short for record 5
      {0x8202, ""},                                    // a blank record
      {0x8801, "Message file unavailable for Sub-System"},
  };
  for (const Case& c : cases) {
    const char* text = nullptr;
    // The lookup succeeds even when there is no text to find, and hands back a substitute. The
    // count must stay at 1, because a failed lookup that logged its own error would change the log
    // being reported.
    ASSERT_EQ(StdErrGet(4, c.status, &text), StdOk);
    EXPECT_STREQ(text, c.text) << std::hex << c.status;
    EXPECT_EQ(ErrCount(), 1);
  }
  const char* text = nullptr;
  // Code 3 takes the position of a log entry, where code 4 above takes a status word. Entry 0 is
  // the QflErrRead logged at the start.
  ASSERT_EQ(StdErrGet(3, 0, &text), StdOk);
  EXPECT_STREQ(text, "Read failed or short in the QVF file");
}

TEST_F(StdErr, MessagePortWritesToTheSelectedOutputs) {
  StdEnvSetForTest("VMSG", "3");
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  StdMsgLine("hello");
  std::string err = testing::internal::GetCapturedStderr();
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "hello\n");
  EXPECT_EQ(err, "hello\n");
  // StdMsgPort returns the selection it replaces, here the 3 that came from VMSG and sent the line
  // to both outputs.
  EXPECT_EQ(StdMsgPort(StdMsgLogFile), 3);
  StdMsgPuts("to the log");
  StdMsgPort(StdMsgStdout);
  StdErrResetForTest();  // closes the log file
  // StdMsgPuts adds no line end, unlike StdMsgLine above.
  EXPECT_EQ(machine_.Read("c/VMSG.LOG"), "to the log");
}

TEST_F(StdErr, CriticalErrorHookRaisesTheAbortFlags) {
  struct Case {
    uint16_t status, flags;
    bool request;
  };
  // Each severity bit raises its own flag: 0x2000 in the status gives 0x800, and 0x4000 gives
  // 0x80. 0xE301 has both bits and gives 0x880, while 0x8301 has neither and requests no abort.
  const Case cases[] = {{0x8301, 0, false}, {0xA301, 0x800, true}, {0xC301, 0x80, true}, {0xE301, 0x880, true}};
  for (const Case& c : cases) {
    // Cleared for each case, since flags left from the second and third cases would add up to the
    // 0x880 expected in the last.
    RtxAbortFlags = 0;
    RtxAbortRequest = false;
    StdCritErrHook(c.status);
    EXPECT_EQ(RtxAbortFlags, c.flags);
    EXPECT_EQ(RtxAbortRequest, c.request);
  }
  // These are globals that outlive the test, so a raised abort must not reach the next one.
  RtxAbortFlags = 0;
  RtxAbortRequest = false;
}

}  // namespace
}  // namespace qvftest
