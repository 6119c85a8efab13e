// The launch plans: every launch the shell makes as a pure function of the
// request, METAPATH and whether "NkFiles!" exists.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/sh_launch.h"

namespace {

using Argv = std::vector<std::string>;

// A null `c` is allowed and stands for the exit: the row "the exit" passes it and expects kExit
// with no file, arguments or lookups.
ShLaunchRequest Command(const char* c) {
  ShLaunchRequest r;
  r.command = c;
  return r;
}

ShLaunchRequest Kind(ShLaunchKind k) {
  ShLaunchRequest r;
  r.kind = k;
  return r;
}

// One row of the table: request, metapath and present are the inputs, the fields from kind on are
// what the plan must hold. A null metapath stands for the variable being unset. The order inside
// lookups counts, since the vectors are compared whole: the program file comes first, then the
// target.
struct Case {
  const char* what;
  ShLaunchRequest request;
  const char* metapath;
  bool present;
  ShLaunchPlan::Kind kind;
  std::string file;
  Argv argv;
  std::string leading;
  Argv lookups;
  bool text_mode;
};

TEST(LaunchPlan, EveryLaunchOfTheTable) {
  ShLaunchRequest format = Kind(ShLaunchKind::kFormat);
  format.number = 2;
  format.letter = 'B';
  ShLaunchRequest with_arg = Kind(ShLaunchKind::kWithArg);
  with_arg.command = "textrun";
  with_arg.argument = "CMX007.EDL";
  // The QVF number 12 shows up only as "/a12", placed between the path and the code "t16".
  ShLaunchRequest animation = Kind(ShLaunchKind::kStillExport);
  animation.argument = "D:\\STILLS\\A.TGA";
  animation.code = "t16";
  animation.animation = 1;
  animation.qvf = 12;
  // A copy, so the path and qvf = 12 stay set. With animation 0 the expected arguments have no
  // "/a12", which checks that the number is ignored for a single image.
  ShLaunchRequest image = animation;
  image.animation = 0;
  image.code = "QVF";
  // Reel 7 is padded to three digits, and the letter replaces only the drive of the current
  // directory: "C:\DEMO" with 'E' gives "E:\DEMO\reel007.qvf" and "E:\DEMO\audm007.qvf".
  ShLaunchRequest sndgrab = Kind(ShLaunchKind::kSndgrab);
  sndgrab.number = 7;
  sndgrab.letter = 'E';
  sndgrab.current_dir = "C:\\DEMO";
  // The root already ends in a backslash, so a second one must not be added: the result is
  // "E:\reel007.qvf".
  ShLaunchRequest sndgrab_root = sndgrab;
  sndgrab_root.current_dir = "C:\\";
  // The empty middle entry has to be dropped without ending the list; the check after the loop
  // expects the first and third commands, in that order.
  static const char* const kCommands[3] = {"COPY A B", "", "DEL C"};
  ShLaunchRequest restart = Kind(ShLaunchKind::kRestart);
  restart.commands = kCommands;

  // The optical rows depend on fixed columns. In "dskprep  00000010 nk1   2" the name is
  // characters 0-7, the mask 9-16, the target 18-22 and the '2' character 24. So the arguments
  // keep their padding ("dskprep ", "nk1  "), while the file to start is the trimmed "dskprep". A
  // "qvfprep 1 nk3" command splits in the same way, with "qvfprep 1" as the leading part and the
  // target from character 10. Case matters for qvfprep but not for the optical names.
  const Case cases[] = {
      {"Prepare without the handle", Command("qvfprep 1 nk2"), "C:\\NK", false, ShLaunchPlan::kExec,
       "C:\\NK\\qvfprep.exe", {"qvfprep", "1", "C:\\NK\\nk2"}, "qvfprep 1", {"C:\\NK\\qvfprep.exe", "C:\\NK\\nk2"},
       false},
      {"Edit with the handle: the editor itself", Command("qvfprep 1 nk3"), "C:\\NK", true, ShLaunchPlan::kExec,
       "C:\\NK\\nk3", {"C:\\NK\\nk3"}, "qvfprep 1", {"C:\\NK\\nk3"}, false},
      {"Edit without the handle", Command("qvfprep 1 nk3"), "C:\\NK", false, ShLaunchPlan::kExec,
       "C:\\NK\\qvfprep.exe", {"qvfprep", "1", "C:\\NK\\nk3"}, "qvfprep 1", {"C:\\NK\\qvfprep.exe", "C:\\NK\\nk3"},
       false},
      {"METAPATH with its backslash", Command("qvfprep 1 nk3"), "C:\\NK\\", false, ShLaunchPlan::kExec,
       "C:\\NK\\qvfprep.exe", {"qvfprep", "1", "C:\\NK\\nk3"}, "qvfprep 1", {"C:\\NK\\qvfprep.exe", "C:\\NK\\nk3"},
       false},
      {"METAPATH unset", Command("qvfprep 1 nk3"), nullptr, false, ShLaunchPlan::kExec, "qvfprep.exe",
       {"qvfprep", "1", "nk3"}, "qvfprep 1", {"qvfprep.exe", "nk3"}, false},
      {"METAPATH empty is unset", Command("qvfprep 1 nk3"), "", true, ShLaunchPlan::kExec, "nk3", {"nk3"},
       "qvfprep 1", {"nk3"}, false},
      {"QVFPREP in capitals is a program name", Command("QVFPREP 1 nk3"), "C:\\NK", false, ShLaunchPlan::kExec,
       "C:\\NK\\QVFPREP 1 nk3.exe", {"QVFPREP 1 nk3"}, "QVFPREP 1 nk3", {"C:\\NK\\QVFPREP 1 nk3.exe"}, false},
      {"Change Optical: 23 characters, two arguments", Command("dskmount 00000018 nk5sv"), "C:\\NK", true,
       ShLaunchPlan::kExec, "dskmount", {"dskmount", "00000018", "C:\\NK\\nk5sv"}, "dskmount", {"dskmount"}, false},
      {"re-preparation: 25 characters, the 2", Command("dskprep  00000010 nk1   2"), "C:\\NK", true,
       ShLaunchPlan::kExec, "dskprep", {"dskprep ", "00000010", "C:\\NK\\nk1  ", "2"}, "dskprep ", {"dskprep"},
       false},
      {"DSKMOUNT in capitals is still optical", Command("DSKMOUNT 00000001 nk5sv"), nullptr, true,
       ShLaunchPlan::kExec, "DSKMOUNT", {"DSKMOUNT", "00000001", "nk5sv"}, "DSKMOUNT", {"DSKMOUNT"}, false},
      {"job change", Command("nk5sv"), "C:\\NK", true, ShLaunchPlan::kExec, "C:\\NK\\nk5sv.exe", {"nk5sv"}, "nk5sv",
       {"C:\\NK\\nk5sv.exe"}, false},
      {"SupePXR", Command("spxr1"), "C:\\NK\\", false, ShLaunchPlan::kExec, "C:\\NK\\spxr1.exe", {"spxr1"}, "spxr1",
       {"C:\\NK\\spxr1.exe"}, false},
      {"SupePXR without METAPATH", Command("spxr1"), nullptr, false, ShLaunchPlan::kExec, "spxr1.exe", {"spxr1"},
       "spxr1", {"spxr1.exe"}, false},
      {"the exit", Command(nullptr), "C:\\NK", true, ShLaunchPlan::kExit, "", {}, "", {}, false},
      {"View EDL", with_arg, "C:\\NK", true, ShLaunchPlan::kExec, "textrun", {"textrun", "CMX007.EDL"}, "textrun",
       {"textrun"}, false},
      {"Backup Job", Kind(ShLaunchKind::kBackup), "C:\\NK", true, ShLaunchPlan::kExec, "ARSHELL.EXE",
       {"ARSHELL", "1"}, "ARSHELL", {"ARSHELL.EXE"}, true},
      {"Restore Job", Kind(ShLaunchKind::kRestore), "C:\\NK", true, ShLaunchPlan::kExec, "ARSHELL.EXE",
       {"ARSHELL", "0"}, "ARSHELL", {"ARSHELL.EXE"}, true},
      {"Format Disks", format, "C:\\NK", true, ShLaunchPlan::kExec, "DSKSHELL.EXE", {"DSKSHELL", "2", "B"},
       "DSKSHELL", {"DSKSHELL.EXE"}, true},
      {"Setup", Kind(ShLaunchKind::kSetup), "C:\\NK", true, ShLaunchPlan::kExec, "NKSET2.EXE", {"NKSET2", "/1"},
       "NKSET2", {"NKSET2.EXE"}, true},
      {"Export Still, animation", animation, "C:\\NK", true, ShLaunchPlan::kExec, "PICXPORT.EXE",
       {"PICXPORT", "D:\\STILLS\\A.TGA", "/a12", "t16", "nk1", "2"}, "PICXPORT", {"PICXPORT.EXE"}, false},
      {"Export Still, one image", image, "C:\\NK", true, ShLaunchPlan::kExec, "PICXPORT.EXE",
       {"PICXPORT", "D:\\STILLS\\A.TGA", "QVF", "nk1", "2"}, "PICXPORT", {"PICXPORT.EXE"}, false},
      {"QVF import", sndgrab, "C:\\NK", true, ShLaunchPlan::kExec, "sndgrab",
       {"sndgrab", "E:\\DEMO\\reel007.qvf", "E:\\DEMO\\audm007.qvf", "/s", "qvfprep", "0", "C:\\NK\\nk1.exe", "2"},
       "sndgrab", {"sndgrab"}, true},
      {"QVF import from the root", sndgrab_root, nullptr, true, ShLaunchPlan::kExec, "sndgrab",
       {"sndgrab", "E:\\reel007.qvf", "E:\\audm007.qvf", "/s", "qvfprep", "0", "nk1.exe", "2"}, "sndgrab",
       {"sndgrab"}, true},
      {"copy commands", restart, "C:\\NK", true, ShLaunchPlan::kExec, "qvfprep",
       {"qvfprep", "0", "C:\\NK\\nk1.exe", "2"}, "qvfprep", {"qvfprep"}, false},
  };
  // The checks are EXPECTs, so one wrong row reports each field that differs and the later rows
  // still run; the trace adds the row's label to the failure.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ShLaunchPlan p = ShPlanLaunch(c.request, c.metapath, c.present);
    EXPECT_EQ(p.kind, c.kind);
    EXPECT_EQ(p.file, c.file);
    EXPECT_EQ(p.argv, c.argv);
    EXPECT_EQ(p.leading, c.leading);
    EXPECT_EQ(p.lookups, c.lookups);
    EXPECT_EQ(p.text_mode, c.text_mode);
  }
  // Case has no field for the commands, so they are checked here on a plan of their own.
  EXPECT_EQ(ShPlanLaunch(restart, "C:\\NK", true).commands, (Argv{"COPY A B", "DEL C"}));
}

// Paths built from the program directory hold 49 characters; a longer one
// is refused (DOS error 3) before anything is released, whether it is the
// program file or a target. Launches that do not use the directory are not
// refused for it. METAPATH "C:\NNN..." of k letters gives a directory of
// k + 4 characters with its backslash.
TEST(LaunchPlan, PathsLongerThan49CharactersAreRefused) {
  // The rows come in pairs on either side of the limit. With k = 34 the directory is 38 characters
  // and "qvfprep.exe" adds 11, giving 49, which passes; k = 35 gives 50 and is refused. With the
  // handle present only "nk3" is added, so the limit moves to k = 42: 46 + 3 = 49.
  struct Refusal {
    const char* command;
    bool present;
    int k;
    bool refused;
  } cases[] = {
      {"qvfprep 1 nk3", false, 34, false},  // qvfprep.exe: 49
      {"qvfprep 1 nk3", false, 35, true},   // 50
      {"qvfprep 1 nk3", true, 42, false},   // the target alone: 49
      {"qvfprep 1 nk3", true, 43, true},
      {"spxr1", false, 36, false},  // spxr1.exe: 49
      {"spxr1", false, 37, true},
      {"dskmount 00000001 nk5sv", true, 40, false},  // the target: 49
      {"dskmount 00000001 nk5sv", true, 41, true},
  };
  for (const Refusal& c : cases) {
    std::string metapath = "C:\\" + std::string(size_t(c.k), 'N');
    ShLaunchPlan p = ShPlanLaunch(Command(c.command), metapath.c_str(), c.present);
    EXPECT_EQ(p.kind == ShLaunchPlan::kRefuse, c.refused) << c.command << " " << c.k;
    if (c.refused) {
      EXPECT_EQ(p.refusal, 3);
    }
  }
  // The directory alone is 64 characters here, but ARSHELL.EXE is started by its bare name, so the
  // plan stays an exec.
  ShLaunchPlan backup = ShPlanLaunch(Kind(ShLaunchKind::kBackup), ("C:\\" + std::string(60, 'N')).c_str(), true);
  EXPECT_EQ(backup.kind, ShLaunchPlan::kExec);
  ShLaunchPlan refused = ShPlanLaunch(Command("spxr1"), ("C:\\" + std::string(47, 'N')).c_str(), true);
  EXPECT_EQ(refused.kind, ShLaunchPlan::kRefuse);
  // A refused plan still carries the leading part of the command.
  EXPECT_EQ(refused.leading, "spxr1");
}

// The fixed columns must be cut to the length of the command. Missing middle text becomes an empty
// argument, and a missing target leaves the program directory alone, as in "C:\NK\".
TEST(LaunchPlan, ShortOpticalAndQvfprepCommandsReadNothingPastTheirEnd) {
  ShLaunchPlan p = ShPlanLaunch(Command("dsk"), "C:\\NK", true);
  EXPECT_EQ(p.argv, (Argv{"dsk", "", "C:\\NK\\"}));
  p = ShPlanLaunch(Command("qvfprep"), "C:\\NK", false);
  EXPECT_EQ(p.argv, (Argv{"qvfprep", "", "C:\\NK\\"}));
  // The length alone does not add the fourth argument: character 24 is a space here, so the plan
  // stops at name, mask and target.
  p = ShPlanLaunch(Command("dskprep  00000010 nk1    "), "C:\\NK", true);  // 25 characters, no '2'
  EXPECT_EQ(p.argv.size(), 3u);
}

}  // namespace
