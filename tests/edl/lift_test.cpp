// Lift-move, lift-copy, paste and flip chans as golden runs, each followed
// by the list invariants (checked after every command, the buffer's with
// the tracks') and the checkpoint; the lift buffer's files.
#include "edl/lift.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "edl/edl_lists.h"
#include "platform/dos/dos_faults.h"
#include "platform/dos/dos_files.h"
#include "tests/edl/edl_dump.h"
#include "tests/edl/move_script.h"
#include "tests/support/test_machine.h"

namespace {

// Video: 100, 200 and 300 frames; audio 1: cut at 250; audio 2: one event.
constexpr const char* kEdl = R"(
  event V 0 1 1000 1100 0 100
  event V 0 2 2000 2200 100 300 after 1
  event V 0 3 3000 3300 300 600 after 2
  event A 1 11 0 250 0 250
  event A 1 12 500 850 250 600 after 4
  event A 2 21 0 600 0 600
)";

// Serves both the golden table and the hand-built file test at the end. gtest builds a new object
// for each test, so nothing kept in a member passes from one to the next. Only the TEST_P body may
// call GetParam(): the TEST_F has no parameter, and gtest aborts when asked for one that isn't
// there.
class Lift : public ::testing::TestWithParam<Golden> {
 protected:
  // The scripts name MOVE.EDL, MOVESTAT.US and the lift mix files without a path, so they land in
  // the job entered here. Tests must not see each other's files: the row that loads without the
  // buffer's files expects "load: refused", and a MOVE.EDL left by an earlier row would change
  // that.
  void SetUp() override {
    EnterTestJob();
    // A fatal assertion inside a helper returns from the helper only, so its caller has to ask.
    // Steps added to SetUp belong below this check. gtest then skips the test body by itself, but
    // still calls TearDown.
    if (HasFatalFailure()) return;
  }
  // The full-disk row arms faults with diskfull 0, 1 and 2 and takes them away with "faults off".
  // Clearing them here as well covers a test that ends with a fault still armed, which would
  // otherwise make file calls of the next test fail. It runs after failed tests too.
  void TearDown() override { DosFaultClear(); }
  // As a member it is built before SetUp and destroyed after TearDown, so it is there for the
  // whole of EnterTestJob, the script and DosFaultClear.
  TestMachine machine_;
};

// The whole output is compared exactly, so a row pins the order of the editor calls as well as the
// lists. It also pins where a span ends. Mark 100 and pos 200 lift 100 frames, the end left out.
// Mark 500 and pos 599 lift 500 to 600, as the tracks end there and the last frame is taken in.
// Mark 200 and pos 299 give 99 frames on both tracks, although 299 is the last frame of audio 3,
// because the video goes on.
TEST_P(Lift, Golden) {
  const Golden& g = GetParam();
  // kEdl ends with a line break, so the row's first command starts a line of its own. Its six
  // events take slots 1 to 6, and an event the row adds gets slot 7, as A31 does in the dump of
  // the shorter-track row. Adding an event to kEdl would therefore shift slot numbers in nearly
  // all the expected dumps. A row that needs other events starts with "bank", which drops these
  // and counts from 1 again.
  std::string got = RunMoveScript(std::string(kEdl) + g.script);
  // gtest prints the two strings with their line breaks escaped; the message adds the row's name
  // and the output as plain lines, which can be laid beside the expected text.
  EXPECT_EQ(got, g.want) << g.name << "\n--- got ---\n" << got;
}

// Each row is a name, a script and the expected output. Refusals are printed at once but editor
// calls only at "log", so "paste: refused" stands above calls made before it. In a dump, L0 to L6
// are the buffer's lists. First row: the copy of 100 to 200 cuts V2 at 200, and its second piece
// starts at source 2000 + (200 - 100) = 2100. The paste at 500 cuts V3 after 500 - 300 = 200
// frames, at source 3200, and moves the rest from [500,600) to [600,700).
const Golden kRuns[] = {
    {"lift-copy on video and audio 1, paste later: the span is there twice",
     R"(arm 0 1
        mark 100
        pos 200
        lift copy
        log
        dump
        show
        pos 500
        paste
        log
        dump
        show)",
     R"(lift waiting 1
mix lift 100 100
overlay copy 100-200 cut 0
V: #1 V1 [0,100) s1000-1100 | #2 V2 [100,200) s2000-2100 | #8 V2 [200,300) s2100-2200 | #3 V3 [300,600) s3000-3300
A1: #4 A11 [0,100) s0-100 | #7 A11 [100,200) s100-200 | #9 A11 [200,250) s200-250 | #5 A12 [250,600) s500-850
A2: #6 A21 [0,600) s0-600
next 12
L0: #11 V2 [100,200) s2000-2100
L1: #10 A11 [100,200) s100-200
pos 200 changes 0 waiting 1 mark 1
mix shift 500 100
mix paste 500 100
overlay paste 500 100
checkpoint 0: Lift-move/copy
lift waiting 0
lift mark cleared
V: #3 V1 [0,100) s1000-1100 | #4 V2 [100,300) s2000-2200 | #6 V3 [300,500) s3000-3200 | #8 V2 [500,600) s2000-2100 | #10 V3 [600,700) s3200-3300
A1: #1 A11 [0,250) s0-250 | #5 A12 [250,500) s500-750 | #7 A11 [500,600) s100-200 | #9 A12 [600,700) s750-850
A2: #2 A21 [0,600) s0-600
next 11
pos 500 changes 1 waiting 0 mark 0
)"},
    {"lift-move closes the span at once; the paste counts after the close-up; Undo goes back",
     R"(checkpoint 2
        arm 0 1
        mark 100
        pos 200
        lift move
        log
        dump
        show
        pos 400
        paste
        log
        dump
        restore 0
        dump)",
     R"(checkpoint 0: Load EDL
lift waiting 1
mix lift 100 100
overlay copy 100-200 cut 1
mix shift 100 -100
V: #3 V1 [0,100) s1000-1100 | #8 V2 [100,200) s2100-2200 | #6 V3 [200,500) s3000-3300
A1: #1 A11 [0,100) s0-100 | #9 A11 [100,150) s200-250 | #5 A12 [150,500) s500-850
A2: #2 A21 [0,600) s0-600
next 12
L0: #11 V2 [100,200) s2000-2100
L1: #10 A11 [100,200) s100-200
pos 100 changes 1 waiting 1 mark 1
mix shift 400 100
mix paste 400 100
overlay paste 400 100
checkpoint 1: Lift-move/copy
lift waiting 0
lift mark cleared
V: #3 V1 [0,100) s1000-1100 | #5 V2 [100,200) s2100-2200 | #7 V3 [200,400) s3000-3200 | #9 V2 [400,500) s2000-2100 | #11 V3 [500,600) s3200-3300
A1: #1 A11 [0,100) s0-100 | #4 A11 [100,150) s200-250 | #6 A12 [150,400) s500-750 | #8 A11 [400,500) s100-200 | #10 A12 [500,600) s750-850
A2: #2 A21 [0,600) s0-600
next 12
V: #3 V1 [0,100) s1000-1100 | #4 V2 [100,300) s2000-2200 | #6 V3 [300,600) s3000-3300
A1: #1 A11 [0,250) s0-250 | #5 A12 [250,600) s500-850
A2: #2 A21 [0,600) s0-600
next 7
)"},
    {"lift-move in overwrite mode leaves black; the paste overwrites",
     R"(arm 0 1
        overwrite on
        mark 200
        pos 100
        lift move
        log
        dump
        show
        pos 400
        paste
        log
        dump
        show)",
     R"(lift waiting 1
mix lift 100 100
overlay copy 100-200 cut 1
mix shift 100 -100
mix shift 99 100
fill gap 100-200 track 0
fill gap 100-200 track 1
V: #1 V1 [0,100) s1000-1100 | #12 V999 [100,200) s150-250 | #8 V2 [200,300) s2100-2200 | #3 V3 [300,600) s3000-3300
A1: #4 A11 [0,100) s0-100 | #13 A999 [100,200) s150-250 | #9 A11 [200,250) s200-250 | #5 A12 [250,600) s500-850
A2: #6 A21 [0,600) s0-600
next 14
L0: #11 V2 [100,200) s2000-2100
L1: #10 A11 [100,200) s100-200
pos 200 changes 1 waiting 1 mark 1
overlay cut 400 100 keep 0
mix shift 400 -100
mix shift 400 100
mix paste 400 100
overlay paste 400 100
checkpoint 0: Lift-move/copy
lift waiting 0
lift mark cleared
V: #3 V1 [0,100) s1000-1100 | #5 V999 [100,200) s150-250 | #7 V2 [200,300) s2100-2200 | #9 V3 [300,400) s3000-3100 | #11 V2 [400,500) s2000-2100 | #13 V3 [500,600) s3200-3300
A1: #1 A11 [0,100) s0-100 | #4 A999 [100,200) s150-250 | #6 A11 [200,250) s200-250 | #8 A12 [250,400) s500-650 | #10 A11 [400,500) s100-200 | #12 A12 [500,600) s750-850
A2: #2 A21 [0,600) s0-600
next 14
pos 400 changes 1 waiting 0 mark 0
)"},
    {"a span marked up to the last frame reaches the end; a paste on the last frame goes after it",
     R"(arm 0 2
        mark 500
        pos 599
        lift copy
        log
        pos 599
        paste
        log
        dump)",
     R"(lift waiting 1
mix lift 500 100
overlay copy 500-600 cut 0
mix shift 600 100
mix paste 600 100
overlay paste 600 100
checkpoint 0: Lift-move/copy
lift waiting 0
lift mark cleared
V: #3 V1 [0,100) s1000-1100 | #4 V2 [100,300) s2000-2200 | #6 V3 [300,600) s3000-3300 | #8 V3 [600,700) s3200-3300
A1: #1 A11 [0,250) s0-250 | #5 A12 [250,600) s500-850
A2: #2 A21 [0,600) s0-600 | #7 A21 [600,700) s500-600
next 9
)"},
    {"a paste at the EDL start goes in front of every track's first event",
     R"(arm 0 1 2
        mark 250
        pos 300
        lift copy
        pos 0
        paste
        log
        dump)",
     R"(lift waiting 1
mix lift 250 50
overlay copy 250-300 cut 0
mix shift 0 50
mix paste 0 50
overlay paste 0 50
checkpoint 0: Lift-move/copy
lift waiting 0
lift mark cleared
V: #3 V2 [0,50) s2150-2200 | #6 V1 [50,150) s1000-1100 | #7 V2 [150,350) s2000-2200 | #9 V3 [350,650) s3000-3300
A1: #1 A12 [0,50) s500-550 | #4 A11 [50,300) s0-250 | #8 A12 [300,650) s500-850
A2: #2 A21 [0,50) s250-300 | #5 A21 [50,650) s0-600
next 10
)"},
    {"a paste past a track's end fills that track with black first",
     R"(event A 3 31 0 50 0 50
        arm 0 3
        mark 0
        pos 40
        lift copy
        pos 500
        paste
        log
        dump)",
     R"(lift waiting 1
mix lift 0 40
overlay copy 0-40 cut 0
mix shift 500 40
mix paste 500 40
overlay paste 500 40
fill gap 50-500 track 3
checkpoint 0: Lift-move/copy
lift waiting 0
lift mark cleared
V: #4 V1 [0,100) s1000-1100 | #6 V2 [100,300) s2000-2200 | #8 V3 [300,500) s3000-3200 | #10 V1 [500,540) s1000-1040 | #11 V3 [540,640) s3200-3300
A1: #1 A11 [0,250) s0-250 | #7 A12 [250,600) s500-850
A2: #2 A21 [0,600) s0-600
A3: #3 A31 [0,50) s0-50 | #5 A999 [50,500) s150-600 | #9 A31 [500,540) s0-40
next 12
)"},
    {"a paste with nextNumber at 995 changes nothing and ends the lift",
     R"(arm 0 1
        mark 100
        pos 200
        lift copy
        next 995
        pos 500
        paste
        log
        dump
        show)",
     R"(paste: refused
lift waiting 1
mix lift 100 100
overlay copy 100-200 cut 0
box centred "Move Error" "EDL too full"
checkpoint 0: Lift-move/copy
lift waiting 0
lift mark cleared
V: #3 V1 [0,100) s1000-1100 | #7 V2 [100,300) s2000-2200 | #9 V3 [300,600) s3000-3300
A1: #6 A11 [0,250) s0-250 | #8 A12 [250,600) s500-850
A2: #2 A21 [0,600) s0-600
next 10
pos 500 changes 0 waiting 0 mark 0
)"},
    {"a lift of an empty span ends the lift without a box",
     R"(arm 0 1 2
        mark 100
        pos 100
        lift copy
        log)",
     R"(lift: refused
lift waiting 1
lift waiting 0
lift mark cleared
)"},
    {"a lift in a full EDL",
     R"(arm 0 1 2
        mark 150
        pos 160
        next 999
        lift copy
        log
        dump)",
     R"(lift: refused
lift waiting 1
box centred "Move Error" "EDL too full"
lift waiting 0
lift mark cleared
V: #1 V1 [0,100) s1000-1100 | #2 V2 [100,300) s2000-2200 | #3 V3 [300,600) s3000-3300
A1: #4 A11 [0,250) s0-250 | #5 A12 [250,600) s500-850
A2: #6 A21 [0,600) s0-600
next 7
)"},
    {"a lift whose split would pass slot 1000 ends with the tracks joined again",
     R"(arm 0 1 2
        mark 150
        pos 160
        next 998
        lift copy
        log
        dump)",
     R"(lift: refused
lift waiting 1
box centred "Move Error" "Split Fails "
lift waiting 0
lift mark cleared
V: #1 V1 [0,100) s1000-1100 | #998 V2 [100,300) s2000-2200 | #3 V3 [300,600) s3000-3300
A1: #999 A11 [0,250) s0-250 | #5 A12 [250,600) s500-850
A2: #1000 A21 [0,600) s0-600
next 1001
)"},
    {"a lift whose copy would pass slot 1000",
     R"(arm 0 1 2
        mark 0
        pos 599
        next 996
        lift copy
        log
        dump)",
     R"(lift: refused
lift waiting 1
box centred "Move Error" " Copy Fails "
lift waiting 0
lift mark cleared
V: #1 V1 [0,100) s1000-1100 | #2 V2 [100,300) s2000-2200 | #3 V3 [300,600) s3000-3300
A1: #4 A11 [0,250) s0-250 | #5 A12 [250,600) s500-850
A2: #6 A21 [0,600) s0-600
next 7
)"},
    {"a span ending on a shorter track's last frame is lifted alike on every track",
     R"(event A 3 31 0 300 0 300
        arm 0 3
        mark 200
        pos 299
        lift copy
        log
        dump)",
     R"(lift waiting 1
mix lift 200 99
overlay copy 200-299 cut 0
V: #1 V1 [0,100) s1000-1100 | #2 V2 [100,200) s2000-2100 | #8 V2 [200,299) s2100-2199 | #10 V2 [299,300) s2199-2200 | #3 V3 [300,600) s3000-3300
A1: #4 A11 [0,250) s0-250 | #5 A12 [250,600) s500-850
A2: #6 A21 [0,600) s0-600
A3: #7 A31 [0,200) s0-200 | #9 A31 [200,299) s200-299 | #11 A31 [299,300) s299-300
next 14
L0: #13 V2 [200,299) s2100-2199
L3: #12 A31 [200,299) s200-299
)"},
    {"a B event in the buffer: on both lists, or on the one its unlocked track gives",
     R"(bank
        event B 1 5 0 100 0 100
        arm 0 1
        mark 20
        pos 60
        lift copy
        dump
        save
        movefile
        bank
        event B 1 5 0 100 0 100
        arm 1
        mark 20
        pos 60
        lift copy
        dump
        bank
        event B 1 5 0 100 0 100 D 10
        arm 0
        mark 20
        pos 60
        lift copy
        dump)",
     R"(V: #1 B5 [0,20) s0-20 | #2 B5 [20,60) s20-60 | #3 B5 [60,100) s60-100
A1: #1 B5 [0,20) s0-20 | #2 B5 [20,60) s20-60 | #3 B5 [60,100) s60-100
next 5
L0: #4 B5 [20,60) s20-60
L1: #4 B5 [20,60) s20-60
MOVE.EDL: V0/5 s20-60 A1/5 s20-60
MOVESTAT.US: FALSE,FALSE,TRUE,TRUE,TRUE,TRUE,TRUE,
V: #1 B5 [0,20) s0-20 | #2 B5 [20,60) s20-60 | #3 B5 [60,100) s60-100
A1: #1 B5 [0,20) s0-20 | #2 B5 [20,60) s20-60 | #3 B5 [60,100) s60-100
next 5
L1: #4 A5 [20,60) s20-60
V: #1 B5 [0,20) s0-20 D10 | #2 B5 [20,60) s20-60 | #3 B5 [60,100) s60-100
A1: #1 B5 [0,20) s0-20 D10 | #2 B5 [20,60) s20-60 | #3 B5 [60,100) s60-100
next 5
L0: #4 V5 [20,60) s20-60
)"},
    {"flip chans exchanges two channels' events and mix files; a short channel is padded",
     R"(event A 3 31 0 30 0 30
        mixfiles
        arm 1 3
        mark 0
        pos 50
        flip
        log
        dump
        cat AUD1LIFT.MIX
        cat AUD3LIFT.MIX)",
     R"(fill gap 30-50 track 3
mix lift 0 50
mix shift 0 -50
mix shift 0 50
mix paste 0 50
AUD1LIFT.MIX: points of channel 3 at 0+50
AUD3LIFT.MIX: points of channel 1 at 0+50
checkpoint 0: Flip tracks
V: #4 V1 [0,100) s1000-1100 | #7 V2 [100,300) s2000-2200 | #9 V3 [300,600) s3000-3300
A1: #1 A31 [0,30) s0-30 | #5 A999 [30,50) s150-170 | #6 A11 [50,250) s50-250 | #8 A12 [250,600) s500-850
A2: #2 A21 [0,600) s0-600
A3: #3 A11 [0,50) s0-50
next 10
AUD1LIFT.MIX: points of channel 3 at 0+50
AUD3LIFT.MIX: points of channel 1 at 0+50
)"},
    {"flip chans uses the two lowest armed channels and never the video track; one channel does nothing",
     R"(mixfiles
        arm 0 1 2 3
        mark 240
        pos 260
        flip
        log
        dump
        disarm
        arm 2
        flip
        log)",
     R"(mix lift 240 20
mix shift 240 -20
mix shift 240 20
mix paste 240 20
AUD1LIFT.MIX: points of channel 2 at 240+20
AUD2LIFT.MIX: points of channel 1 at 240+20
AUD3LIFT.MIX: points of channel 3 at 240+20
checkpoint 0: Flip tracks
V: #3 V1 [0,100) s1000-1100 | #4 V2 [100,300) s2000-2200 | #10 V3 [300,600) s3000-3300
A1: #1 A11 [0,240) s0-240 | #5 A21 [240,260) s240-260 | #8 A12 [260,600) s510-850
A2: #2 A21 [0,240) s0-240 | #6 A11 [240,250) s240-250 | #7 A12 [250,260) s500-510 | #9 A21 [260,600) s260-600
next 11
)"},
    {"flip chans removes a stale temporary mix file first",
     R"(mixfiles
        arm 1 2
        write AUDXLIFT.MIX stale
        mark 0
        pos 50
        flip
        log
        cat AUDXLIFT.MIX
        dump)",
     R"(mix lift 0 50
mix shift 0 -50
mix shift 0 50
mix paste 0 50
AUD1LIFT.MIX: points of channel 2 at 0+50
AUD2LIFT.MIX: points of channel 1 at 0+50
checkpoint 0: Flip tracks
AUDXLIFT.MIX: missing
V: #3 V1 [0,100) s1000-1100 | #6 V2 [100,300) s2000-2200 | #8 V3 [300,600) s3000-3300
A1: #1 A21 [0,50) s0-50 | #4 A11 [50,250) s50-250 | #7 A12 [250,600) s500-850
A2: #2 A11 [0,50) s0-50 | #5 A21 [50,600) s50-600
next 9
)"},
    {"flip chans whose mix files cannot be exchanged puts both channels back",
     R"(mixfiles
        arm 1 2
        mkdir AUDXLIFT.MIX
        mark 0
        pos 50
        flip
        log
        dump
        cat AUD1LIFT.MIX
        cat AUD2LIFT.MIX)",
     R"(mix lift 0 50
mix shift 0 -50
mix shift 0 50
box centred "Move Error" " Move Fails "
mix paste 0 50
AUD1LIFT.MIX: points of channel 1 at 0+50
AUD2LIFT.MIX: points of channel 2 at 0+50
checkpoint 0: Flip tracks
V: #3 V1 [0,100) s1000-1100 | #4 V2 [100,300) s2000-2200 | #6 V3 [300,600) s3000-3300
A1: #1 A11 [0,250) s0-250 | #5 A12 [250,600) s500-850
A2: #2 A21 [0,600) s0-600
next 7
AUD1LIFT.MIX: points of channel 1 at 0+50
AUD2LIFT.MIX: points of channel 2 at 0+50
)"},
    {"the lift buffer and its locks in MOVE.EDL and MOVESTAT.US",
     R"(arm 1 2 4 5 6
        mark 200
        pos 300
        lift copy
        save
        movefile
        arm 0
        mark 200
        pos 300
        end
        lift copy
        save
        movefile)",
     R"(MOVE.EDL: A1/11 s200-250 A1/12 s500-550 A2/21 s200-300
MOVESTAT.US: TRUE,FALSE,FALSE,TRUE,FALSE,FALSE,FALSE,
MOVE.EDL: V0/2 s2100-2200 A1/11 s200-250 A1/12 s500-550 A2/21 s200-300
MOVESTAT.US: FALSE,FALSE,FALSE,TRUE,FALSE,FALSE,FALSE,
)"},
    {"a lift saved in one EDL is pasted in another by a new program",
     R"(arm 0 1
        mark 100
        pos 200
        lift copy
        save
        clear
        fresh
        event V 0 7 0 50 0 50
        event A 1 77 0 50 0 50
        event A 2 78 0 50 0 50
        load
        dump
        show
        pos 25
        paste
        log
        dump)",
     R"(V: #1 V7 [0,50) s0-50
A1: #2 A77 [0,50) s0-50
A2: #3 A78 [0,50) s0-50
next 6
L0: #4 V2 [100,200) s2000-2100
L1: #5 A11 [100,200) s100-200
pos 200 changes 0 waiting 1 mark 1
lift waiting 1
mix lift 100 100
overlay copy 100-200 cut 0
lift waiting 1
mix shift 25 100
mix paste 25 100
overlay paste 25 100
checkpoint 0: Lift-move/copy
lift waiting 0
lift mark cleared
V: #3 V7 [0,25) s0-25 | #5 V2 [25,125) s2000-2100 | #7 V7 [125,150) s25-50
A1: #1 A77 [0,25) s0-25 | #4 A11 [25,125) s100-200 | #6 A77 [125,150) s25-50
A2: #2 A78 [0,50) s0-50
next 8
)"},
    {"a held event split by the lift is held on every piece",
     R"(arm 0
        hold 2
        mark 150
        pos 250
        lift copy
        dump)",
     R"(V: #1 V1 [0,100) s1000-1100 | #2 V2 [100,150) s2000-2050 hold | #7 V2 [150,250) s2050-2150 hold | #8 V2 [250,300) s2150-2200 hold | #3 V3 [300,600) s3000-3300
A1: #4 A11 [0,250) s0-250 | #5 A12 [250,600) s500-850
A2: #6 A21 [0,600) s0-600
next 10
L0: #9 V2 [150,250) s2050-2150 hold
)"},
    {"a save on a full disk leaves no buffer files",
     R"(arm 0 1
        mark 100
        pos 200
        lift copy
        diskfull 0
        save
        diskfull 1
        save
        diskfull 2
        save
        faults off
        cat MOVE.EDL
        cat MOVESTAT.US
        save
        movefile)",
     R"(save: refused
save: refused
save: refused
MOVE.EDL: missing
MOVESTAT.US: missing
MOVE.EDL: V0/2 s2000-2100 A1/11 s100-200
MOVESTAT.US: FALSE,FALSE,TRUE,TRUE,TRUE,TRUE,TRUE,
)"},
    {"loading the buffer reads lock lines in any case and with blanks",
     R"(arm 0 1
        mark 100
        pos 200
        lift copy
        save
        write MOVESTAT.US  true |False|FALSE  |TRUE|x|false
        load
        locks
        dump
        show)",
     R"(locks L--L---
V: #1 V1 [0,100) s1000-1100 | #2 V2 [100,200) s2000-2100 | #8 V2 [200,300) s2100-2200 | #3 V3 [300,600) s3000-3300
A1: #4 A11 [0,100) s0-100 | #7 A11 [100,200) s100-200 | #9 A11 [200,250) s200-250 | #5 A12 [250,600) s500-850
A2: #6 A21 [0,600) s0-600
next 14
L1: #13 A11 [100,200) s100-200
pos 200 changes 0 waiting 1 mark 1
)"},
    {"loading the buffer into an EDL too full ends the lift",
     R"(arm 0 1
        mark 100
        pos 200
        lift copy
        save
        next 998
        load
        log
        dump
        show)",
     R"(load: refused
lift waiting 1
mix lift 100 100
overlay copy 100-200 cut 0
box centred "Move Error" "EDL too full"
lift waiting 0
V: #1 V1 [0,100) s1000-1100 | #2 V2 [100,200) s2000-2100 | #8 V2 [200,300) s2100-2200 | #3 V3 [300,600) s3000-3300
A1: #4 A11 [0,100) s0-100 | #7 A11 [100,200) s100-200 | #9 A11 [200,250) s200-250 | #5 A12 [250,600) s500-850
A2: #6 A21 [0,600) s0-600
next 998
pos 200 changes 0 waiting 0 mark 1
)"},
    {"loading without the buffer's files ends the lift",
     R"(load
        log
        show)",
     R"(load: refused
box centred "Move Error" " Move Fails "
lift waiting 0
pos 0 changes 0 waiting 0 mark 0
)"},
};

// Three rows above start near the last slot, 1000, and fail at different steps. With next 999 the
// lift is refused before any cut. With next 998 the cuts at 150 take slots 998, 999 and 1000 on
// three tracks, the cut at 160 finds none left, and the pieces are joined again. With next 996 the
// span 0 to 600 needs no cut, but its 3 + 2 + 1 = 6 copies don't fit in the five slots 996 to
// 1000. A changed limit or order of steps moves these numbers.
INSTANTIATE_TEST_SUITE_P(Runs, Lift, ::testing::ValuesIn(kRuns), GoldenName());

// Records that cannot stand on a list take no slot; the rest are listed
// with the channel their kind implies.
TEST_F(Lift, LoadKeepsOnlyRecordsThatFitAList) {
  // Makes a record as it would lie in MOVE.EDL, with kind and channel free to contradict each
  // other. The reel number differs per record, so the dump tells which ones were kept.
  auto record = [](char kind, uint8_t channel, int16_t reel) {
    EdlEvent e{};
    // The record is written to the file as raw bytes, so every byte is set, padding included.
    // recordIn isn't assigned below and stays 0 from here.
    std::memset(&e, 0, sizeof e);
    e.kind = uint8_t(kind);
    e.channel = channel;
    e.roll = reel;
    e.transition = 'C';
    // Source and record spans are both 10 frames long, so a record can be turned down only for its
    // kind or channel. Kept ones show as [0,10) s0-10.
    e.sourceIn = 0;
    e.sourceOut = 10;
    e.recordOut = 10;
    e.mark = ' ';
    e.videoNext = 77;  // links of another EDL, never followed
    // Slot 5 is in use in the receiving EDL: it holds A12 on audio 1. If this link were kept, the
    // buffer would be tied into a live track.
    e.channelPrev = 5;
    return e;
  };
  // A video record with channel 5 and a B record with channel 4 have a wrong channel but a kind
  // that settles their lists, so both are kept. Kind X belongs to no list and audio channel 9 does
  // not exist, so these two are dropped. The A record on channel 3 is right as it stands.
  std::vector<EdlEvent> file = {record('V', 5, 1), record('X', 1, 2), record('A', 9, 3), record('A', 3, 4),
                                record('B', 4, 5)};
  uint16_t h = 0, done = 0;
  // The file has to be complete before the script runs, because its "load" reads MOVE.EDL by the
  // same bare name from the current directory.
  ASSERT_EQ(DosCreate("MOVE.EDL", 0, &h), 0);
  ASSERT_EQ(DosWrite(h, file.data(), uint16_t(file.size() * sizeof(EdlEvent)), &done), 0);
  ASSERT_EQ(DosClose(h), 0);
  // FALSE means unlocked, so tracks 0, 1 and 3 take part. A locked track gets no list, as the row
  // with "locks L--L---" shows, so locking one of these would hide a record for a reason this test
  // isn't about.
  std::string got =
      RunMoveScript(std::string(kEdl) + "write MOVESTAT.US FALSE|FALSE|TRUE|FALSE|TRUE|TRUE|TRUE|\nload\ndump\nshow\n");
  // The EDL's own events fill slots 1 to 6, so loading starts at 7: V1 gets 7, X and channel 9 use
  // up no number, A4 gets 8 and B5 gets 9, which leaves next at 10. B5 appears as #9 on both L0
  // and L1, one slot on two lists, with its stored channel 4 ignored. The three tracks come out as
  // they went in, and loading leaves the lift waiting without setting a mark or the changes flag.
  EXPECT_EQ(got,
            "V: #1 V1 [0,100) s1000-1100 | #2 V2 [100,300) s2000-2200 | #3 V3 [300,600) s3000-3300\n"
            "A1: #4 A11 [0,250) s0-250 | #5 A12 [250,600) s500-850\n"
            "A2: #6 A21 [0,600) s0-600\n"
            "next 10\n"
            "L0: #7 V1 [0,10) s0-10 | #9 B5 [0,10) s0-10\n"
            "L1: #9 B5 [0,10) s0-10\n"
            "L3: #8 A4 [0,10) s0-10\n"
            "pos 0 changes 0 waiting 1 mark 0\n");
}

}  // namespace
