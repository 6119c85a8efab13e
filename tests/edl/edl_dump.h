// Text pictures of the EDL in memory for golden tests.
#pragma once
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "edl/edl_event.h"

// One event: "#3 V12 [0,100) s150-250 D10 m=R fx4 hold".
std::string DumpEvent(int16_t n);
// Every non-empty track as "V: ev | ev ..." ("A1".."A6" for the channels,
// "P5" for a parked channel), then "next N".
std::string DumpLists();

// The rest of a script's "event" line, "KIND CH ROLL SIN SOUT RIN ROUT
// [TRANS LEN] [after N]", inserted with EdlInsertEvent; false when the bank
// refused it.
bool ScriptInsertEvent(std::istream& in);

// One golden case: a script and what it must print. Its test name comes
// from the description ("insert at a cut, then retime" ->
// "insert_at_a_cut_then_retime"), so that `ctest -R` picks one case by a
// name that stays the same from build to build.
struct Golden {
  const char* name;
  const char* script;
  const char* want;
};
std::string GoldenTestName(const char* description);
// What the test lists print as the case's value: its description.
void PrintTo(const Golden& g, std::ostream* os);
// The name generator of INSTANTIATE_TEST_SUITE_P for golden cases.
struct GoldenName {
  template <class Info>
  std::string operator()(const Info& info) const {
    return GoldenTestName(info.param.name);
  }
};

// Makes C:\JOB with its UNDO directory on the test's machine and enters it
// (drive C: current): the job every engine test works in.
void EnterTestJob();

// A bank for tests: `capacity` zeroed slots, bound with EdlReset, lists and
// the fake editor reset.
struct TestBank {
  explicit TestBank(int16_t capacity = 1260);
  std::vector<EdlEvent> slots;
};
