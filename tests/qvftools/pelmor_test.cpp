// Pelmor run as a program on a fresh machine, its commands from a script
// through COMMAND's input redirection (or typed at the console): files
// assembled from two sources with their VSH blocks, the errors as the user
// sees them, whole-file copies through the copy program, show and set, and
// the console's prompts and progress.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dos/dos_files.h"
#include "qvf/qfl.h"
#include "tests/qvftools/qvt_fixture.h"

namespace qvttest {
namespace {

// 30 frames of a video stream of `sub` (reference frames every 5; index
// bytes naming row 0's entry and row 1's second one) and adpcm4s audio, with
// a VSH block whose second table is `table`.
std::string Source(const char* sub, uint8_t table = 7) {
  // Row 0 has one entry and row 1 has two, so the block holds three. `table` fills row 1's second
  // entry, the one the index bytes name, so two sources with different `table` values differ only
  // there.
  std::vector<uint8_t> vsh = VshBlock({{VshRow0()}, {{1, 2, 3, 4}, {table, table, table, table}}});
  // `sub` becomes the stream's subtype, which decides whether Pelmor merges the blocks: the tests
  // below expect "Y" sources to be merged and "YVU" ones not.
  return std::string("frames 30\nstream video/") + sub +
         ":1000,800:Video:5\nindex 16:0,1\nstream audio:200:Audio\nheader Alg=adpcm4s.mpo\n" + VshLine(vsh);
}

// Builds a 20-frame list with two streams: video frames 0-9 from A, 10-19 from B, audio 0-19 from
// A. Nothing is written until a test adds its own write line. A destination without a frame range
// starts at frame 0.
const char* const kAssemble =
    "copy a.qvf(S 0, 0-9) out(S 0)\n"
    "copy b.qvf(S 0, 10-19) out(S 0, 10-19)\n"
    "copy a.qvf(S 1, 0-19) out(S 1)\n";

class Pelmor : public QvtTest {
 protected:
  Pelmor() : QvtTest({.audres = false, .board = false}) {}
  // The script as C:\E.TXT, run as COMMAND /C "PELMOR < C:\E.TXT > C:\O.TXT":
  // out is O.TXT, err Pelmor's standard error.
  RunResult Edit(const std::string& script) {
    PutBytes("E.TXT", std::vector<uint8_t>(script.begin(), script.end()));
    // Standard output goes to a file, so the text is read back from the machine's disk and put
    // into the result. Each call overwrites E.TXT and O.TXT, so a result must be used from its
    // RunResult and not from the disk after a second run.
    RunResult r = Command("PELMOR < C:\\E.TXT > C:\\O.TXT");
    r.out = machine_->Read("c/O.TXT");
    return r;
  }
  // The block's 32-bit offset and 16-bit size are read from the file itself. An offset of 0 means
  // there is no block and gives an empty vector. The file has to be complete, since the range is
  // cut straight from its bytes.
  std::vector<uint8_t> VshOf(const std::string& name) {
    std::vector<uint8_t> b = Bytes(name);
    uint32_t at = Peek32(b, 12 + 44), size = Get16At(b, 12 + 48);
    return at ? std::vector<uint8_t>(b.begin() + long(at), b.begin() + long(at + size)) : std::vector<uint8_t>{};
  }
};

TEST_F(Pelmor, AssemblesTwoSourcesIntoACleanFile) {
  Make("C:\\A", Source("YVU"));
  Make("C:\\B", Source("YVU"));
  // With the list written, plain quit is accepted and the exit code stays 0.
  // ErrorsAsTheUserSeesThem covers quit with lists still pending.
  RunResult r = Edit(std::string(kAssemble) + "write out\nquit\n");
  EXPECT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("Writing dest file frame 0 to 19 (for 20 frames)\nPlease Wait ...\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("All Done!\n"), std::string::npos);
  EXPECT_EQ(Program("TRESSIL", {"-v", "C:\\OUT"}).rc, 0);
  // FrameData gives one element per frame and stream, in frame order, so stream s of frame f is at
  // f * 2 + s and 20 frames make 40 elements.
  std::vector<std::vector<uint8_t>> a = FrameData("C:\\A"), b = FrameData("C:\\B"), out = FrameData("C:\\OUT");
  ASSERT_EQ(out.size(), 40u);
  for (size_t f = 0; f < 20; ++f) {
    // Video frame 15, for example, is out[30] and must equal b[30]: the copied range keeps its
    // frame numbers.
    EXPECT_EQ(out[f * 2], f < 10 ? a[f * 2] : b[f * 2]) << f;
    EXPECT_EQ(out[f * 2 + 1], a[f * 2 + 1]) << f;
  }
  // YVU streams are not merged: the first source's block, unchanged.
  EXPECT_EQ(VshOf("OUT.QVF"), VshOf("A.QVF"));
}

TEST_F(Pelmor, MergesTheVshBlocksOfItsSourcesAndRenamesTheIndexBytes) {
  Make("C:\\A", Source("Y"));
  Make("C:\\B", Source("Y"));
  // C differs from A and B in one table only, which is what forces a fourth entry in the second
  // half of this test.
  Make("C:\\C", Source("Y", 9));
  // Equal blocks: the merged block holds A's entries only.
  ASSERT_EQ(Edit(std::string(kAssemble) + "write out\n").rc, 0);
  std::vector<uint8_t> vsh = VshOf("OUT.QVF");
  ASSERT_FALSE(vsh.empty());
  // The 16-bit count at offset 4 stays at 3: B's one and two entries match A's and add nothing.
  EXPECT_EQ(Get16At(vsh, 4), 3) << "entries";
  // Frame 12 comes from B. As B's entries sit at the same places in the merged block, its index
  // bytes need no change and the data is equal byte for byte.
  EXPECT_EQ(FrameData("C:\\OUT")[12 * 2], FrameData("C:\\B")[12 * 2]);
  // A block with a table more: C's frames name it at its new place.
  std::string with_c = kAssemble;
  // Only the first "b.qvf" is replaced, and the script has just one, so frames 10-19 now come from
  // C.
  with_c.replace(with_c.find("b.qvf"), 1, "c");
  RunResult r = Edit(with_c + "write out\n");
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(Program("TRESSIL", {"-v", "C:\\OUT"}).rc, 0);
  vsh = VshOf("OUT.QVF");
  EXPECT_EQ(Get16At(vsh, 4), 4) << "entries";
  std::vector<std::vector<uint8_t>> a = FrameData("C:\\A"), c = FrameData("C:\\C"), out = FrameData("C:\\OUT");
  ASSERT_EQ(out.size(), 40u);
  EXPECT_EQ(out[5 * 2], a[5 * 2]) << "A's frames name A's entries";
  std::vector<uint8_t> want = c[15 * 2];
  // Confirms the starting value before it is patched. C's byte 17 names entry 1 of row 1. In the
  // merged block row 1 holds A's two tables first, so C's table becomes entry 2 and the byte must
  // change from 1 to 2.
  EXPECT_EQ(want[17], 1);
  want[17] = 2;
  EXPECT_EQ(out[15 * 2], want) << "only C's index byte changed";
  // The merged entries: A's, then C's table; the table no frame names unused.
  size_t e = 12 + 4 * 2;
  // Entries are 8 bytes each from e = 20, so e + 8 is the second and e + 24 the fourth. The source
  // frames name only entry 1 of row 1, so its entry 0 is unused and holds -1 in the word at +4.
  EXPECT_EQ(int16_t(Get16At(vsh, e + 8 + 4)), -1) << "row 1's first table";
  // The word at +2 of an entry is the offset of its table within the block, so this follows it and
  // reads the table's first byte.
  EXPECT_EQ(vsh[Get16At(vsh, e + 24 + 2)], 9) << "C's table is the fourth entry";
}

TEST_F(Pelmor, ErrorsAsTheUserSeesThem) {
  Make("C:\\A", Source("YVU"));
  std::vector<uint8_t> a = Bytes("A.QVF");
  std::string script =
      "copy x\n"
      "frobnicate a b\n"
      "set a->QflFileFrmsPerSec = -5\n"
      "write out 5\n"
      "show a.qvf(S 1, 00:01:00:00-00:02:00:00)\n"
      "write nothere\n"
      "show a.qvf->QflNoSuchField\n";
  for (int i = 1; i <= 26; ++i) {
    PutBytes("S" + std::to_string(i) + ".QVF", a);
    script += "show s" + std::to_string(i) + "->QflFileFrmsPerSec\n";
  }
  for (int i = 1; i <= 6; ++i) script += "copy a(S 0) d" + std::to_string(i) + "(S 0)\n";
  // The first quit is refused because lists are pending, and quit! then ends the run. The exit
  // code is still 1 from the earlier errors.
  script += "quit\nquit!\n";
  RunResult r = Edit(script);
  EXPECT_EQ(r.rc, 1);
  std::string want =
      "LINE   1:  copy x\n"
      "@------^\n"
      "ERROR: Command 'copy' does not take 1 argument\n"
      "LINE   2:  frobnicate a b\n"
      "@---------^\n"
      "ERROR: Undefined Command\n"
      "LINE   3:  set a->QflFileFrmsPerSec = -5\n"
      "@---------------------------^\n"
      "ERROR: Specification Error\n"
      "LINE   4:  write out 5\n"
      "@-----------^\n"
      "ERROR: Undefined Command\n"
      "LINE   5:  show a.qvf(S 1, 00:01:00:00-00:02:00:00)\n"
      "@---------------------------------------^\n"
      "ERROR: Original timecode range not implemented\n\n"
      "LINE   6:  write nothere\n"
      "@-------------^\n"
      "ERROR: File not defined\n"
      "LINE   7:  show a.qvf->QflNoSuchField\n"
      "@--------------------------^\n"
      "ERROR: Field QflNoSuchField does not exist\n\n";
  // Only the start is compared, because the number of open failures that follow depends on how
  // many handles are free.
  EXPECT_EQ(r.err.substr(0, want.size()), want);
  // As many sources stay open as DOS has handles for the program; every
  // one after them is refused, none silently.
  int refused = 0;
  // Moving `at` on by one after a match lets the next search find the following message and not
  // the same one again.
  for (size_t at = 0; (at = r.err.find("FAILURE: Can't open Source File s", at)) != std::string::npos; ++at) ++refused;
  int shown = 0;
  for (size_t at = 0; (at = r.out.find("Field QflFileFrmsPerSec = 0x1e (30)\n", at)) != std::string::npos; ++at) ++shown;
  // Every one of the 26 files gives either its value or a failure, so a source that is dropped
  // without a message makes the sum too small.
  EXPECT_EQ(shown + refused, 26) << r.err;
  EXPECT_GE(shown, 5);
  std::string tail =
      "LINE  39:  copy a(S 0) d6(S 0)\n"
      "@------------------^\n"
      "ERROR: Can't create edit list for Destination File\n"
      "LINE  40:  quit\n"
      "@----^\n"
      "ERROR: Not all files written (quit! overrides)\n";
  // Guards the subtraction below: with a shorter err the unsigned difference would wrap and substr
  // would throw.
  ASSERT_GE(r.err.size(), tail.size());
  // The text has to end here, so quit! itself adds nothing to standard error.
  EXPECT_EQ(r.err.substr(r.err.size() - tail.size()), tail);
  EXPECT_NE(r.out.find("No more output file command edit lists available\nWrite out existing files first and try again\n"),
            std::string::npos);
  EXPECT_NE(r.out.find("All Done!\n"), std::string::npos);
  EXPECT_EQ(Bytes("A.QVF"), a) << "a source is not changed by being opened";
}

TEST_F(Pelmor, OverlongLinesAndBinaryInputEndWithMessages) {
  struct Case {
    const char* what;
    std::string script;
    int rc;
    std::string err;  // in standard error
    bool done;        // "All Done!"
  };
  // 0x1A is left out because it ends the input, as the last case shows, and the bytes after it
  // would not be reached.
  std::string binary;
  for (int c = 0; c < 256; ++c)
    if (c != 0x1A) binary += char(c);
  // An overlong line is reported and the run goes on, so "All Done!" still appears; an overlong
  // token stops it. In the binary case '!' is followed by bytes up to 0xFF with no line feed, far
  // more than 100. The last literal is split after \x1A because the 'f' would otherwise be read as
  // another hex digit; its frobnicate would give an error if it were read, so an empty err proves
  // it was not.
  const Case cases[] = {
      {"a 300-byte line", "show a.qvf" + std::string(300, ' ') + "\nhelp\n", 1, "ERROR: Line too long", true},
      // '!' takes the rest of its line as one token: past 100 bytes it ends the run.
      {"binary bytes", binary + binary, 1, "ERROR: Undefined Command", false},
      {"a token of 101 characters", "show " + std::string(101, 'a') + "\nhelp\n", 1,
       "yylex: Token buffer overflow\n", false},
      {"a line end that is CR LF, then Ctrl-Z", "help\r\n\x1A" "frobnicate\n", 0, "", true},
  };
  for (const Case& c : cases) {
    RunResult r = Edit(c.script);
    EXPECT_EQ(r.rc, c.rc) << c.what << r.err;
    // An empty `err` needs its own branch: searching for an empty string succeeds in any text and
    // would prove nothing.
    if (c.err.empty()) {
      EXPECT_EQ(r.err, "") << c.what;
    } else {
      EXPECT_NE(r.err.find(c.err), std::string::npos) << c.what << r.err;
    }
    EXPECT_EQ(r.out.find("All Done!\n") != std::string::npos, c.done) << c.what;
  }
}

TEST_F(Pelmor, WholeFileCopiesRunTheCopyProgram) {
  Make("C:\\A", Source("YVU"));
  // Neither name has a stream or frame selection, which is what sends the copy to the other
  // program and not into an edit list.
  RunResult r = Edit("copy a.qvf z.qvf\nquit\n");
  EXPECT_EQ(r.rc, 0) << r.out << r.err;
  EXPECT_NE(machine_->Read("state/exec.log").find("RUNKEL.EXE dir=C:\\ args=\"runkel\" \"a.qvf\" \"z.qvf\""),
            std::string::npos)
      << machine_->Read("state/exec.log");
  EXPECT_EQ(Program("TRESSIL", {"-v", "C:\\Z"}).rc, 0);
  EXPECT_EQ(FrameData("C:\\Z"), FrameData("C:\\A"));
  // A truncated source: the copy program fails and the line says so.
  std::vector<uint8_t> b = Bytes("A.QVF");
  // The cut lies 300 bytes before an offset the file itself stores, so it follows the fixture's
  // size.
  b.resize(Peek32(b, 12 + 64) - 300);
  PutBytes("CUT.QVF", b);
  r = Edit("copy cut.qvf y.qvf\n");
  EXPECT_EQ(r.rc, 1);
  EXPECT_NE(r.err.find("ERROR: Runkel failed"), std::string::npos) << r.err;
  // A failed copy must not leave a partial destination behind.
  EXPECT_FALSE(Exists("Y.QVF"));
  // Onto its own source: refused before anything runs.
  r = Edit("copy a.qvf a.qvf\n");
  EXPECT_EQ(r.rc, 1);
  EXPECT_NE(r.err.find("ERROR: Source and destination are the same file"), std::string::npos) << r.err;
  // A still matches the copy made from it above, so the refused command did not touch its frames.
  EXPECT_EQ(FrameData("C:\\A"), FrameData("C:\\Z"));
}

TEST_F(Pelmor, ShowAndSetHeaderFields) {
  Make("C:\\A", Source("YVU"));
  Make("C:\\W", Source("YVU"));
  Make("C:\\RO", Source("YVU"));
  // Attribute 1 is the DOS read-only bit.
  ASSERT_EQ(DosSetAttr("C:\\RO.QVF", 1), 0);
  std::vector<uint8_t> ro = Bytes("RO.QVF"), w = Bytes("W.QVF");
  // The set lines write straight to A, so the later show lines and the TRESSIL run below read the
  // new values. The still period of 5 comes from the video line in Source.
  RunResult r = Edit(
      "show a.qvf (S 1, 10-12) F\n"
      "show a.qvf->QflFileFrmCnt\n"
      "set a.qvf->QflFileFrmsPerSec = 25\n"
      "set a(S 0)->QflStrmStrmName = \"Dialogue\"\n"
      "show a(S 0)->QflStrmStrmName\n"
      "show a(S 0, 12)->QflCimStillPeriod\n");
  EXPECT_EQ(r.rc, 0) << r.err;
  size_t frames = 0;
  for (size_t at = 0; (at = r.out.find("Header type is QflFrm\n", at)) != std::string::npos; ++at) ++frames;
  EXPECT_EQ(frames, 3u);
  EXPECT_NE(r.out.find("\tFrame Number = 10\n"), std::string::npos);
  EXPECT_NE(r.out.find("\tFrame Number = 12\n"), std::string::npos);
  EXPECT_NE(r.out.find("Field QflFileFrmCnt = 0x1e (30)\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Field QflStrmStrmName = \"Dialogue\"\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Field QflCimStillPeriod = 0x5 (5)\n"), std::string::npos) << r.out;
  // A second program reads the file, which proves that the 25 reached the disk and not just
  // Pelmor's memory.
  RunResult t = Program("TRESSIL", {"-v", "-i", "C:\\A"});
  EXPECT_EQ(t.rc, 0) << t.err;
  EXPECT_NE(t.out.find("File C:\\A.qvf: 25 fps"), std::string::npos) << t.out;

  struct Case {
    const char* line;
    const char* err;
  };
  const Case refused[] = {
      {"set ro.qvf->QflFileFrmsPerSec = 25", "Update Bit stuck off in update file"},
      {"set a.qvf->QflFileFrmsPerSec = 70000", "ERROR: Value out of range for field QflFileFrmsPerSec"},
      {"set a.qvf->QflFileFrmsPerSec = x", "ERROR: Field QflFileFrmsPerSec takes a number"},
      {"set a.qvf->QflFileHdrSize = 5", "Can't update field in header"},
      {"show a.qvf->QflStrmType", "ERROR: Field QflStrmType is not a field of this header"},
      {"set a.qvf->QflFileFrmsPerSec", "ERROR: Specification Error"},
      {"show a.qvf(2)", "ERROR: Stream Groups not implemented yet!"},
      {"copy w.qvf(S 0, 0-4) w.qvf(S 0)\nwrite w.qvf", "ERROR: Source and destination are the same file"},
  };
  // Each case is a run of its own, so the exit code and message belong to that case alone.
  for (const Case& c : refused) {
    r = Edit(std::string(c.line) + "\n");
    EXPECT_EQ(r.rc, 1) << c.line;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << c.line << "\n" << r.err;
  }
  // RO and W were the targets of refused changes and must be unchanged. A is not compared, as the
  // first script did change it.
  EXPECT_EQ(Bytes("RO.QVF"), ro);
  EXPECT_EQ(Bytes("W.QVF"), w);
}

TEST_F(Pelmor, AtTheConsolePromptsAndProgress) {
  Make("C:\\A", Source("YVU"));
  Make("C:\\B", Source("YVU"));
  std::string keys;
  for (const char* line : {"copy a.qvf(S 0, 0-9) out(S 0)", "copy b.qvf(S 0, 10-19) out(S 0, 10-19)",
                           "copy a.qvf(S 1, 0-19) out(S 1)", "write out 10 20"})
    keys += std::string("type ") + line + "\nkey Enter\n";
  // Ctrl-Z and Enter on a line of their own end console input, taking the place of a quit line.
  keys += "key ctrl+z\nkey Enter\n";
  RunResult r = Console("PELMOR", {}, keys);
  EXPECT_EQ(r.rc, 0) << r.out;
  EXPECT_NE(r.out.find("Waiting for input\n> "), std::string::npos) << r.out;
  // Both ends count, so 10 to 20 is 11 frames. Progress numbers start at 0 in the new file, so 10
  // is the last and 11 must not appear.
  EXPECT_NE(r.out.find("Writing dest file frame 10 to 20 (for 11 frames)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Processing frame 0 \r"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Processing frame 10 \r"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Processing frame 11 "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("All Done!\n"), std::string::npos) << r.out;
  std::vector<std::vector<uint8_t>> b = FrameData("C:\\B"), out = FrameData("C:\\OUT");
  ASSERT_EQ(out.size(), 22u);
  // Frame 0 of the result is list frame 10, which the script took from B's frame 10.
  EXPECT_EQ(out[0], b[10 * 2]);
  // The list ends at frame 19, so frame 20, the eleventh written, is empty in both streams. The
  // file must still pass TRESSIL.
  EXPECT_TRUE(out[10 * 2].empty() && out[10 * 2 + 1].empty()) << "frame 20 of the list has no data";
  EXPECT_EQ(Program("TRESSIL", {"-v", "C:\\OUT"}).rc, 0);
  // Through a pipe as well.
  PutBytes("E.TXT", {'h', 'e', 'l', 'p', '\r', '\n'});
  r = Command("TYPE C:\\E.TXT | PELMOR > C:\\O.TXT");
  EXPECT_EQ(r.rc, 0);
  EXPECT_NE(machine_->Read("c/O.TXT").find("This help message\n"), std::string::npos);
}

}  // namespace
}  // namespace qvttest
