// Saves and checkpoints stopped at every write, rename and delete they make,
// as a program killed there (NK_DOS_KILL), on a host drive and on a FAT
// image drive. After every stop a fresh program on the same machine (which
// reclaims what the killed one left, as after a crash) finds each EDL whole,
// old or new (and a listed EDL always has its table), and the next start-up
// recovers the newest checkpoint that was complete.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/machine/ini.h"
#include "tests/support/test_machine.h"

namespace {

namespace fs = std::filesystem;

struct CrashDrive {
  const char* name;
  bool image;
};

void PrintTo(const CrashDrive& d, std::ostream* os) { *os << d.name; }

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

bool Has(const std::string& text, const std::string& line) {
  for (const std::string& l : Lines(text))
    if (l == line) return true;
  return false;
}

class EdlCrash : public ::testing::TestWithParam<CrashDrive> {
 protected:
  void SetUp() override {
    std::string ini = TestMachine::DefaultIniText();
    if (GetParam().image) {
      ini = IniTextSet(ini, "disks", "disk1", "disk1.img, 80/4/32");
      ini = IniTextSet(ini, "dos", "drive_d", "image:disk1:1");
    }
    m_ = std::make_unique<TestMachine>(ini, false);
    std::string out;
    if (GetParam().image) {
      ASSERT_EQ(m_->Run("nkdisk", "create " + m_->Path("disk1.img") + " 80/4/32 6:10208", &out), 0) << out;
      ASSERT_EQ(m_->Run("nkdisk", "format " + m_->Path("disk1.img") + ":1 --cluster 2", &out), 0) << out;
    }
    const std::string drive = GetParam().image ? "D:" : "C:";
    job_ = drive + "\\KJOB";
    // The job as the shell makes it.
    for (const std::string& line : {drive, std::string("MD \\KJOB"), std::string("CD \\KJOB"),
                                    std::string("NKDONEW \\KJOB"), std::string("C:"), std::string("CD \\")}) {
      ASSERT_EQ(m_->Run("nkmachine", "--machine " + m_->dir() + " run COMMAND /C " + line, &out), 0) << line << out;
    }
  }

  // edlwork on the job; `kill` as NK_DOS_KILL.
  std::string Work(const std::string& args, const std::string& kill = "", int* rc = nullptr) {
    if (!kill.empty()) setenv("NK_DOS_KILL", kill.c_str(), 1);
    std::string out;
    int code = m_->Run("edlwork", job_ + " " + args, &out);
    unsetenv("NK_DOS_KILL");
    if (rc) *rc = code;
    else EXPECT_EQ(code, 0) << args << "\n" << out;
    return out;
  }
  // The first line of the output that starts with `prefix`.
  std::string Line(const std::string& out, const std::string& prefix) {
    for (const std::string& l : Lines(out))
      if (l.rfind(prefix, 0) == 0) return l;
    return "";
  }
  // EDLs 30 and 32 as a fresh program finds them.
  void Show(std::string* s30, std::string* s32) {
    std::string out = Work("show 30 32");
    *s30 = Line(out, "EDL 30 ");
    *s32 = Line(out, "EDL 32 ");
  }

  // The job's files as they were before the run.
  void Backup() {
    if (GetParam().image) {
      fs::copy_file(m_->Path("disk1.img"), m_->Path("backup.img"));
    } else {
      fs::copy(m_->Path("c/KJOB"), m_->Path("backup"), fs::copy_options::recursive);
    }
  }
  void Restore() {
    if (GetParam().image) {
      fs::copy_file(m_->Path("backup.img"), m_->Path("disk1.img"), fs::copy_options::overwrite_existing);
    } else {
      fs::remove_all(m_->Path("c/KJOB"));
      fs::copy(m_->Path("backup"), m_->Path("c/KJOB"), fs::copy_options::recursive);
    }
  }
  // Runs `args` killed at the 1st, 2nd, ... call of each kind until it
  // runs to its end; `check` looks at what each stop left.
  template <class Check>
  void KillAtEveryCall(const std::string& args, Check check) {
    for (const char* kind : {"write", "rename", "delete"}) {
      int stops = 0;
      for (int n = 1;; ++n) {
        std::string kill = std::string(kind) + ":" + std::to_string(n);
        SCOPED_TRACE("killed at " + kill);
        Restore();
        int rc = 0;
        std::string out = Work(args, kill, &rc);
        if (rc == 0) break;
        ASSERT_EQ(rc, 137) << out;
        ASSERT_NE(m_->Read("state/faults.log").find("EDLWORK killed at its " + std::string(kind) + " call " +
                                                     std::to_string(n)),
                  std::string::npos);
        ++stops;
        check(out);
        if (HasFatalFailure() || n > 400) return;
      }
      EXPECT_GT(stops, 0) << kind;
    }
  }

  std::unique_ptr<TestMachine> m_;
  std::string job_;
};

TEST_P(EdlCrash, SaveStoppedAnywhereLeavesTheOldOrTheNewEdl) {
  Work("save 41 31");
  Backup();
  std::string old30, none32, new30, new32;
  Show(&old30, &none32);
  ASSERT_EQ(none32, "EDL 32 unlisted none");
  Restore();
  std::string done = Work("save 42 32");
  ASSERT_TRUE(Has(done, "saved 32")) << done;
  Show(&new30, &new32);
  ASSERT_NE(old30, new30);
  ASSERT_EQ(new32.rfind("EDL 32 listed ", 0), 0u) << new32;
  const std::string unlisted32 = "EDL 32 unlisted " + new32.substr(14);
  KillAtEveryCall("save 42 32", [&](const std::string& out) {
    std::string s30, s32;
    Show(&s30, &s32);
    EXPECT_TRUE(s30 == new30 || (s30 == old30 && !Has(out, "saved 30"))) << s30;
    // A new EDL is there whole or not at all, and listed only with its table.
    EXPECT_TRUE(s32 == new32 || s32 == unlisted32 || s32 == none32) << s32;
  });
}

TEST_P(EdlCrash, CheckpointStoppedAnywhereRecoversTheNewestCompleteOne) {
  Work("save 41 31");
  // The previous run: its newest snapshot is the state after three clips.
  std::string previous = Work("session 41");
  const std::string p3 = Line(previous, "done 3 ").substr(7);
  Backup();
  Restore();
  std::string full = Work("session 42");
  std::vector<std::string> states;
  for (int k = 0; k <= 3; ++k) states.push_back(Line(full, "done " + std::to_string(k) + " ").substr(7));
  ASSERT_NE(states[3], p3);
  KillAtEveryCall("session 42", [&](const std::string& out) {
    std::string want = p3;
    for (int k = 0; k <= 3; ++k)
      if (!Line(out, "done " + std::to_string(k) + " ").empty()) want = states[size_t(k)];
    std::string recovered = Work("recover");
    // Slots 0 and 1, which the run writes again, are never missing (slot 2
    // becomes the recovery set at the start and is written again later).
    std::string slots = Line(recovered, "slots");
    EXPECT_TRUE(slots == "slots 0 1" || slots == "slots 0 1 2") << slots;
    EXPECT_EQ(Line(recovered, "recovered "), "recovered " + want);
  });
}

INSTANTIATE_TEST_SUITE_P(Drives, EdlCrash, ::testing::Values(CrashDrive{"host", false}, CrashDrive{"image", true}),
                         [](const auto& d) { return std::string(d.param.name); });

}  // namespace
