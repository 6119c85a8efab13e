// The shell's entry dialogs and pickers in the program shdialog, driven by
// scripts on fresh machines: what they draw and what they give back; and
// the optical-disk stand-ins the launcher starts.
#include <gtest/gtest.h>

#include <string>

#include "platform/dbf/dbf.h"
#include "platform/dos/dos_files.h"
#include "platform/ems/ems.h"
#include "platform/machine/ini.h"
#include "play/file_rec.h"
#include "play/shared_layout.h"
#include "shell/sh_shared.h"
#include "tests/shell/shell_chain.h"

namespace {

// Drives the program SHDIALOG with scripts of keys and clicks, and checks both the text it drew
// and the result it printed. A test first calls Make for a machine, then Dialog, whose arguments
// name the dialog to open; several runs may follow on the same machine and see what earlier ones
// left. To choose a row in a picker, a first run is left by Esc just to record where the row was
// drawn, and ClickOn turns that record into a click for a second run. The optical-disk programs
// are run directly, without SHDIALOG.
class ShellDialogs : public ShellChain {
 protected:
  Chain Dialog(const std::string& script, const std::vector<std::string>& args) {
    // The wait goes before every script, so a caller gives only the keys for its dialog; an empty
    // script still waits.
    return Run("wait 2\n" + script, args, {}, "SHDIALOG");
  }
};

// LABELS of the default job: `number` gets `text`.
void Label(int16_t number, const char* text) {
  int t = DbfOpen("LABELS");
  // A failed ASSERT leaves only this helper: the test is marked as failed, but its caller goes on.
  ASSERT_GT(t, 0);
  ASSERT_GE(DbfAppendBlank(t), 0);
  DbfPutInt(t, DbfFieldByName(t, "NUMBER"), number);
  DbfPutText(t, DbfFieldByName(t, "LABEL"), text);
  DbfCloseAll();
}

// Digits enter at the right and push the earlier ones left, so 1 2 3 reads 00:00:01:23. The frame
// count depends on the rate: 1 x 30 + 23 = 53, but 1 x 25 + 23 = 48; 01:02:03:04 at 25 is 3723 x
// 25 + 4 = 93079.
TEST_F(ShellDialogs, TimecodeTypingAtBothRates) {
  struct Case {
    const char* what;
    uint16_t fps;
    const char* keys;
    const char* shows;
    // The first figure is 1 for Enter and 0 for Esc or a click outside; the typed value is given
    // back in both cases. 45 frames at 30 a second stay 45 and are not carried into the seconds.
    const char* result;
  } cases[] = {
      {"1 2 3 Enter at 30", 30, "type 123\nkey Enter\n", "00:00:01:23*", "timecode 1 frames 53"},
      {"1 2 3 Enter at 25", 25, "type 123\nkey Enter\n", "00:00:01:23*", "timecode 1 frames 48"},
      {"Backspace shifts right, Esc", 30, "type 123\nkey Backspace\nkey Esc\n", "00:00:00:12*",
       "timecode 0 frames 12"},
      {"hours and minutes", 25, "type 1020304\nkey Enter\n", "01:02:03:04*", "timecode 1 frames 93079"},
      {"a click outside", 30, "type 45\nclick left 4 4\n", "00:00:00:45*", "timecode 0 frames 45"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without the shared state the count is the machine's rate.
    Make(IniTextSet(TestMachine::DefaultIniText(), "board0", "fps", std::to_string(c.fps)), false, c.fps);
    Chain r = Dialog(c.keys, {"timecode"});
    EXPECT_EQ(r.rc, 0) << r.out;
    EXPECT_NE(r.out.find(c.result), std::string::npos) << r.out;
    EXPECT_TRUE(r.Drew("Timecode", c.shows));
    // The first 11 characters are the time code itself; the blank takes the place of the asterisk
    // that marks typing mode.
    std::string left = std::string(c.shows, 11) + " ";
    EXPECT_TRUE(r.Drew(c.shows, left)) << "typing mode ends: " << left;
  }
}

// EDL 7 exists in the default job, so only typing 7 can bring up the warning. A number that is
// given back has three digits, and a dialog that was left gives [---].
TEST_F(ShellDialogs, EdlNumber) {
  struct Case {
    const char* what;
    // Passed on as the dialog's argument: "1" asks for the warning about an existing EDL, "0"
    // takes the number without it.
    const char* warn;
    const char* keys;
    const char* result;
  } cases[] = {
      {"000 accepted", "1", "key Enter\n", "number 1 [000]"},
      {"a new number", "1", "type 12\nkey Enter\n", "number 1 [012]"},
      {"Esc in the field leaves", "1", "type 12\nkey Esc\n", "number 0 [---]"},
      {"an existing EDL, Cancel", "1", "type 7\nkey Enter\nkey c\n", "number 0 [---]"},
      {"an existing EDL, Okay", "1", "type 7\nkey Enter\nkey Enter\n", "number 1 [007]"},
      {"no warning asked for", "0", "type 7\nkey Enter\n", "number 1 [007]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Make();
    Chain r = Dialog(c.keys, {"number", c.warn});
    EXPECT_EQ(r.rc, 0) << r.out;
    EXPECT_NE(r.out.find(c.result), std::string::npos) << r.out;
    EXPECT_TRUE(r.Drew("Enter New EDL#"));
    // Compared both ways: the warning must show when 7 is typed with the warning on, and must be
    // absent in the other cases.
    EXPECT_EQ(r.Drew("Warning:", "EDL already exists"), std::string(c.keys).find("type 7") == 0 && c.warn[0] == '1');
  }
}

// The EDL picker on A: without a diskette: the DOS error, then the empty
// list's box; and on the job's drive, the labelled EDL chosen.
TEST_F(ShellDialogs, EdlPicker) {
  Make(IniTextSet(TestMachine::DefaultIniText(), "dos", "not_ready", "A"));
  // Drive 1 is A:. One Enter answers the DOS error, the other the box of the empty list.
  Chain r = Dialog("key Enter\nkey Enter\n", {"pickedl", "1", "2"});
  EXPECT_EQ(r.rc, 0) << r.out;
  EXPECT_TRUE(r.Drew("DOS Error:", "error is 2"));
  EXPECT_TRUE(r.Drew("error is 2", "Request Denied"));
  EXPECT_TRUE(r.Drew("Request Denied", "No EDLs Present"));
  EXPECT_NE(r.out.find("pickedl 0 [---]"), std::string::npos) << r.out;

  // The second argument asks for the shared state, the third is the frame rate, and the function
  // fills the job's tables before the first run.
  Make(TestMachine::DefaultIniText(), true, 30, [] { Label(7, "Rough cut"); });
  r = Dialog("key Esc\n", {"pickedl", "0", "2"});
  EXPECT_TRUE(r.Drew("Select EDL to Copy", "007 Rough cut"));
  EXPECT_NE(r.out.find("pickedl 0 [---]"), std::string::npos) << r.out;
  // The click lands on the row only because this run draws the same list at the same place as the
  // run before it.
  Chain again = Dialog(r.ClickOn("007 Rough cut") + "key o\n", {"pickedl", "0", "2"});
  EXPECT_NE(again.out.find("pickedl 1 [007]"), std::string::npos) << again.out;
  // EDL 7 has no line in the job's EDL list: it is of both kinds.
  again = Dialog(r.ClickOn("007 Rough cut") + "key o\n", {"pickedl", "0", "1"});
  EXPECT_NE(again.out.find("pickedl 0 [---]"), std::string::npos) << "no DESTTAPE.NOS, no EDLs: " << again.out;
  // The check list: a row marked, Okay.
  r = Dialog("key Esc\n", {"pickedls", "0"});
  EXPECT_NE(r.out.find("pickedls 0 []"), std::string::npos) << r.out;
  again = Dialog(r.ClickOn("007 Rough cut") + "key o\n", {"pickedls", "0"});
  // The check list gives a count and plain numbers, so EDL 7 is "7" here and not "007".
  EXPECT_NE(again.out.find("pickedls 1 [7]"), std::string::npos) << again.out;
}

// Reel 12 has video and mono audio on D: and a long label: its row holds
// the media code and is cut to 31 characters.
TEST_F(ShellDialogs, QvfPicker) {
  Make(TestMachine::DefaultIniText(), false, 30, [] { Label(12, "Harbour at dawn from the north pier"); });
  Chain r = Dialog("key Enter\n", {"pickqvf"});
  EXPECT_TRUE(r.Drew("Cannot Select QVF File", "No Files Present")) << "no shared state, no media";
  EXPECT_NE(r.out.find("pickqvf 0 reel -1"), std::string::npos) << r.out;
  r = Dialog("", {"pickqvfs"});
  EXPECT_NE(r.out.find("pickqvfs 0 []"), std::string::npos) << r.out;
  EXPECT_FALSE(r.Drew("Select QVF Files"));

  Share();
  // The test process joins the machine itself to write the file records. The order counts: attach
  // and open the shared state before asking for a record, and detach before the next program runs.
  ASSERT_EQ(MachineAttach(m_->dir(), "TEST"), 0);
  ShSharedResetForTest();
  ASSERT_EQ(ShOpenSharedState(), kShAttached);
  // Reel 12 takes two records: 12 for the video and 1012, the reel plus 1000, for the audio.
  for (int id : {12, 1012}) {
    FileRec* f = ShFileRecord(id);
    ASSERT_NE(f, nullptr);
    f->frames = 900;
    f->status = kFileReady;
    f->drive_letter = 'D';
    // Only the audio record carries the letter M for mono. With both records on D: the row's code
    // becomes VD for the video and MD for the audio.
    f->audio_letter = id == 1012 ? 'M' : 0;
  }
  ShSharedResetForTest();
  MachineDetach();
  r = Dialog("key Esc\n", {"pickqvf"});
  // The reel, the code and the blanks take 11 characters, which leaves 20 of the 31 for the label.
  const std::string row = "012 VDMD   Harbour at dawn from";
  // On a failure only the last 3000 characters of the recorded text are printed.
  EXPECT_TRUE(r.Drew("Select QVF File", row)) << r.text.substr(r.text.size() > 3000 ? r.text.size() - 3000 : 0);
  EXPECT_NE(r.out.find("pickqvf 0 reel -1"), std::string::npos) << r.out;
  Chain again = Dialog(r.ClickOn(row) + "key o\n", {"pickqvf"});
  EXPECT_NE(again.out.find("pickqvf 1 reel 12"), std::string::npos) << again.out;
}

TEST_F(ShellDialogs, HardOrFloppy) {
  Make();
  Chain r = Dialog("key h\n", {"drive"});
  EXPECT_TRUE(r.Drew("Select Drive"));
  EXPECT_NE(r.out.find("drive 1 3"), std::string::npos) << "C:, 1 = A: " << r.out;
  r = Dialog("key f\n", {"drive"});
  EXPECT_NE(r.out.find("drive 1 1"), std::string::npos) << r.out;
  r = Dialog("key Esc\n", {"drive"});
  // Leaving by Esc gives -1, which cannot be taken for a drive, as the drives count from 1.
  EXPECT_NE(r.out.find("drive 0 -1"), std::string::npos) << r.out;
}

// The launcher's re-preparation line reaches dskprep, which starts nk1
// with "2": the Utilities menu.
TEST_F(ShellDialogs, DskprepReturnsToTheUtilitiesMenu) {
  Make(IniTextSet(TestMachine::DefaultIniText(), "dos", "drive_d", "host:d"));
  Chain r = Dialog("wait 2\nkey Esc\n" + std::string(kExit), {"launch", "dskprep  00000008 nk1   2"});
  EXPECT_EQ(r.rc, 0) << r.out;
  // The mask has one bit for each drive with A: as bit 0, so 00000008 is D:. The launcher adds the
  // directory to nk1 and keeps the blanks behind it; dskprep drops them when it starts the
  // program.
  EXPECT_NE(r.exec.find("SHDIALOG overlay C:\\NK\\DSKPREP.EXE dir=C:\\DEMO args=\"dskprep \" \"00000008\" "
                        "\"C:\\NK\\nk1  \" \"2\"\n"),
            std::string::npos)
      << r.exec;
  EXPECT_NE(r.exec.find("DSKPREP overlay C:\\NK\\NK1.EXE dir=C:\\DEMO args=\"C:\\NK\\nk1\" \"2\"\n"), std::string::npos)
      << r.exec;
  EXPECT_NE(r.out.find("Preparing the area of the deleted files again on the optical disk in drive D:\r\n"
                       "Drive D: answers"),
            std::string::npos)
      << r.out;
  EXPECT_TRUE(r.Drew("F1-Help             Norrik Zell V2.1               (C:\\\\DEMO)", "Utilities Menu"));
}

// A bad mask is named and the target still started; a target that cannot
// be started is named and the program ends with 1.
TEST_F(ShellDialogs, OpticalStandInsAndTheirErrors) {
  Make(IniTextSet(TestMachine::DefaultIniText(), "dos", "not_ready", "E"));
  // Bit 4 of the mask is E:, the drive set not ready. NK_STOP_AT ends the chain where NK1 would
  // start, which gives the return code 125.
  Chain r = Run("", {"00000010", "C:\\NK\\NK1  "}, {"NK_STOP_AT=NK1"}, "DSKMOUNT");
  EXPECT_EQ(r.rc, 125) << r.out;
  EXPECT_NE(r.out.find("Mounting the changed optical disk in drive E:\r\nDrive E: does not answer"), std::string::npos)
      << r.out;
  EXPECT_NE(r.exec.find("DSKMOUNT stop NK1 \"C:\\NK\\NK1\"\n"), std::string::npos) << r.exec;
  ASSERT_EQ(MachineAttach(m_->dir(), "TEST"), 0);
  uint16_t handle;
  // The search has to fail: the name must be gone by the time the next program would start.
  EXPECT_NE(EmsSearchName(kNkFilesName, &handle), kEmsOk) << "dskmount frees the shared state";
  MachineDetach();

  // "D:" is no hexadecimal mask. The error is printed and NK1 is still reached, with the "2" that
  // dskprep adds and dskmount does not.
  r = Run("", {"D:", "C:\\NK\\NK1"}, {"NK_STOP_AT=NK1"}, "DSKPREP");
  EXPECT_EQ(r.rc, 125) << r.out;
  EXPECT_NE(r.out.find("dskprep: bad drive mask \"D:\" (eight hexadecimal digits)"), std::string::npos) << r.out;
  EXPECT_NE(r.exec.find("DSKPREP stop NK1 \"C:\\NK\\NK1\" \"2\"\n"), std::string::npos) << r.exec;

  // The mask is good here, so the missing program alone causes the return code 1; DOS error 2 is
  // "file not found".
  r = Run("", {"00000008", "C:\\NK\\NOPE"}, {}, "DSKPREP");
  EXPECT_EQ(r.rc, 1) << r.out;
  EXPECT_NE(r.out.find("exec error 2 file C:\\NK\\NOPE"), std::string::npos) << r.out;
}

}  // namespace
