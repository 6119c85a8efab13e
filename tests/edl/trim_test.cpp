// The trim engine as golden runs: roll and slide on each track kind, the
// limits, the sync check, holds and trim pieces, further armed channels,
// each followed by the list invariants (checked after every command) and
// the Trim checkpoint.
#include "edl/trim.h"

#include <gtest/gtest.h>

#include "platform/dos/dos_files.h"
#include "tests/edl/edl_dump.h"
#include "tests/edl/move_script.h"
#include "tests/support/test_machine.h"

namespace {

// Video: three events of 100 frames; audio 1: two events cut at 150;
// audio 2: one event over the whole EDL.
constexpr const char* kEdl = R"(
  event V 0 1 1000 1100 0 100
  event V 0 2 2000 2100 100 200 after 1
  event V 0 3 3000 3100 200 300 after 2
  event A 1 11 0 150 0 150
  event A 1 12 500 650 150 300 after 4
  event A 2 21 0 300 0 300
)";

// Each case gets its own fixture object and with it its own TestMachine. The lift and trim
// globals, the undo ring and the frame rate live outside the fixture and outlast a case;
// RunMoveScript resets them when it starts. The precue case, for example, leaves the rate at 25,
// and the next case still begins at 30.
class Trim : public ::testing::TestWithParam<Golden> {
 protected:
  // The runner works in the current job directory, so EnterTestJob has to come before the test
  // body. A fatal failure inside EnterTestJob leaves only that function; googletest finds the
  // recorded failure after SetUp and skips the body, so no script runs without its job directory.
  void SetUp() override {
    EnterTestJob();
    if (HasFatalFailure()) return;
  }
  // As a member it is built before SetUp and destroyed after TearDown, so the machine is there for
  // the whole script run.
  TestMachine machine_;
};

// The expected text fixes the order of events as well as the result. A question about running past
// an event's end comes before the sync warning, so "no" then "yes" declines the shortening and
// accepts the trim. The head's mix shift is logged before the tail's, and the checkpoint comes
// last. That checkpoint also appears after Esc, a refused primitive or a full EDL, but not after a
// cancelled panel. The sync warning is expected when the length changes while some tracks in use
// are not armed: 10 0 on video alone asks, 10 10 does not.
TEST_P(Trim, Golden) {
  const Golden& g = GetParam();
  // kEdl ends with a line break, so the case's first command starts on its own line. Setup prints
  // nothing when it succeeds; a refused event or a broken list rule there adds a line to the
  // output and fails the case. Slot numbers in the dumps follow record start, not order of entry:
  // V2 is stored second but shows as #4, behind A11, A21 and V1, which start at 0.
  std::string got = RunMoveScript(std::string(kEdl) + g.script);
  // The output is streamed once more as plain text because googletest shows compared strings
  // quoted and escaped, which makes a dump of several lines hard to read.
  EXPECT_EQ(got, g.want) << g.name << "\n--- got ---\n" << got;
}

// The edit point is the cut at or before pos on the first armed track: with video, 150 picks 100
// and 350 picks 200. An answer moves the outgoing tail, then the incoming head, so a trim changes
// the length by their difference: 10 0 makes 300 into 310, and 10 -5 makes it 315. A slide keeps
// the end: 5 0 puts V2 at [105,205) and V3 starts at source 3005. A head of 150 exceeds V2's 100
// frames: Yes trims 100 and V3 follows whole, No trims 150 and V3 starts at 3050.
const Golden kRuns[] = {
    {"extending the outgoing tail with only video armed warns; No shows the panel again",
     R"(arm 0
        pos 100
        answer 10 0 trim
        no
        answer 10 0 trim
        yes
        trim
        log
        dump
        show)",
     R"(trim dialog A1 B2 tail 1099 head 2000 from 1099 2000 overlay 0
ask "Warning: Trim affects sync!" "Complete Trim?" -> no
trim button released
trim dialog A1 B2 tail 1109 head 2000 from 1099 2000 overlay 0
ask "Warning: Trim affects sync!" "Complete Trim?" -> yes
mix shift 101 0
mix shift 99 10
checkpoint 0: Trim
V: #3 V1 [0,110) s1000-1110 | #4 V2 [110,210) s2000-2100 | #6 V3 [210,310) s3000-3100
A1: #1 A11 [0,150) s0-150 | #5 A12 [150,300) s500-650
A2: #2 A21 [0,300) s0-300
next 7
pos 110 changes 1 waiting 0 mark 0
)"},
    {"a pure roll keeps the programme length and asks nothing; the overlay follows",
     R"(arm 0
        overlay on
        pos 150
        answer 10 10 trim
        trim
        log
        dump
        show)",
     R"(trim dialog A1 B2 tail 1099 head 2000 from 1099 2000 overlay 0
mix shift 101 -10
overlay trim tail 100 -10
mix shift 99 10
overlay trim head 100 10
checkpoint 0: Trim
V: #3 V1 [0,110) s1000-1110 | #4 V2 [110,200) s2010-2100 | #6 V3 [200,300) s3000-3100
A1: #1 A11 [0,150) s0-150 | #5 A12 [150,300) s500-650
A2: #2 A21 [0,300) s0-300
next 7
pos 110 changes 1 waiting 0 mark 0
)"},
    {"a head past the incoming event's end: Yes shortens to the whole event",
     R"(arm 0
        pos 100
        answer 0 150 trim
        yes
        yes
        trim
        log
        dump)",
     R"(trim dialog A1 B2 tail 1099 head 2000 from 1099 2000 overlay 0
ask "Past End of Event" "Shorten Trim?" -> yes
ask "Warning: Trim affects sync!" "Complete Trim?" -> yes
mix shift 101 -100
checkpoint 0: Trim
V: #3 V1 [0,100) s1000-1100 | #4 V3 [100,200) s3000-3100
A1: #1 A11 [0,150) s0-150 | #5 A12 [150,300) s500-650
A2: #2 A21 [0,300) s0-300
next 6
)"},
    {"a head past the incoming event's end: No runs into the next event",
     R"(arm 0
        pos 100
        answer 0 150 trim
        no
        yes
        trim
        log
        dump)",
     R"(trim dialog A1 B2 tail 1099 head 2000 from 1099 2000 overlay 0
ask "Past End of Event" "Shorten Trim?" -> no
ask "Warning: Trim affects sync!" "Complete Trim?" -> yes
mix shift 101 -150
checkpoint 0: Trim
V: #3 V1 [0,100) s1000-1100 | #4 V3 [100,150) s3050-3100
A1: #1 A11 [0,150) s0-150 | #5 A12 [150,300) s500-650
A2: #2 A21 [0,300) s0-300
next 6
)"},
    {"a head past the incoming event's end: Esc changes nothing, even for a slide",
     R"(arm 0
        pos 100
        answer 0 150 slide
        esc
        trim
        log
        dump)",
     R"(trim dialog A1 B2 tail 1099 head 2000 from 1099 2000 overlay 0
ask "Past End of Event" "Shorten Trim?" -> esc
checkpoint 0: Trim
V: #3 V1 [0,100) s1000-1100 | #4 V2 [100,200) s2000-2100 | #6 V3 [200,300) s3000-3100
A1: #1 A11 [0,150) s0-150 | #5 A12 [150,300) s500-650
A2: #2 A21 [0,300) s0-300
next 7
)"},
    {"a tail before the outgoing event's start: Yes removes the whole outgoing event",
     R"(arm 0 1 2
        pos 100
        answer -150 0 trim
        yes
        trim
        log
        dump)",
     R"(trim dialog A1 B2 tail 1099 head 2000 from 1099 2000 overlay 0
ask "Past End of Event" "Shorten Trim?" -> yes
mix shift 101 0
mix shift 0 -100
checkpoint 0: Trim
V: #3 V2 [0,100) s2000-2100 | #5 V3 [100,200) s3000-3100
A1: #1 A11 [0,50) s100-150 | #4 A12 [50,200) s500-650
A2: #2 A21 [0,200) s100-300
next 6
)"},
    {"a head trimmed to the track's last frame keeps that frame",
     R"(arm 0
        pos 250
        answer 0 99 trim
        yes
        trim
        log
        dump)",
     R"(trim dialog A2 B3 tail 2099 head 3000 from 2099 3000 overlay 0
ask "Warning: Trim affects sync!" "Complete Trim?" -> yes
mix shift 201 -99
checkpoint 0: Trim
V: #3 V1 [0,100) s1000-1100 | #4 V2 [100,200) s2000-2100 | #6 V3 [200,201) s3099-3100
A1: #1 A11 [0,150) s0-150 | #5 A12 [150,300) s500-650
A2: #2 A21 [0,300) s0-300
next 7
)"},
    {"slide with the tail extended: B moves later, the next event loses its head",
     R"(arm 0
        pos 100
        answer 5 0 slide
        trim
        log
        dump
        show)",
     R"(trim dialog A1 B2 tail 1099 head 2000 from 1099 2000 overlay 0
mix shift 101 0
mix shift 99 5
mix shift 206 -5
checkpoint 0: Trim
V: #3 V1 [0,105) s1000-1105 | #4 V2 [105,205) s2000-2100 | #6 V3 [205,300) s3005-3100
A1: #1 A11 [0,150) s0-150 | #5 A12 [150,300) s500-650
A2: #2 A21 [0,300) s0-300
next 7
pos 105 changes 1 waiting 0 mark 0
)"},
    {"slide with the head advanced: B keeps its place and length",
     R"(arm 0
        pos 100
        answer 0 5 slide
        trim
        log
        dump
        show)",
     R"(trim dialog A1 B2 tail 1099 head 2000 from 1099 2000 overlay 0
mix shift 101 -5
mix shift 196 0
mix shift 194 5
checkpoint 0: Trim
V: #3 V1 [0,100) s1000-1100 | #4 V2 [100,200) s2005-2105 | #6 V3 [200,300) s3000-3100
A1: #1 A11 [0,150) s0-150 | #5 A12 [150,300) s500-650
A2: #2 A21 [0,300) s0-300
next 7
pos 100 changes 1 waiting 0 mark 0
)"},
    {"slide at the last edit point, with the position past the end",
     R"(arm 0
        pos 350
        answer 5 0 slide
        trim
        log
        dump
        show)",
     R"(trim dialog A2 B3 tail 2099 head 3000 from 2099 3000 overlay 0
mix shift 201 0
mix shift 199 5
box centred "Cannot Slide" "Performed Trim"
checkpoint 0: Trim
V: #3 V1 [0,100) s1000-1100 | #4 V2 [100,205) s2000-2105 | #6 V3 [205,305) s3000-3100
A1: #1 A11 [0,150) s0-150 | #5 A12 [150,300) s500-650
A2: #2 A21 [0,300) s0-300
next 7
pos 205 changes 1 waiting 0 mark 0
)"},
    {"an audio-only trim on channel 1 at its own cut",
     R"(arm 1
        pos 160
        answer 10 0 trim
        yes
        trim
        log
        dump)",
     R"(trim dialog A11 B12 tail 149 head 500 from 149 500 overlay 0
ask "Warning: Trim affects sync!" "Complete Trim?" -> yes
mix shift 151 0
mix shift 149 10
checkpoint 0: Trim
V: #3 V1 [0,100) s1000-1100 | #4 V2 [100,200) s2000-2100 | #6 V3 [200,300) s3000-3100
A1: #1 A11 [0,160) s0-160 | #5 A12 [160,310) s500-650
A2: #2 A21 [0,300) s0-300
next 7
)"},
    {"other armed channels take the change at their own events",
     R"(arm 0 1 2
        pos 150
        answer 10 -5 trim
        trim
        log
        dump)",
     R"(trim dialog A1 B2 tail 1099 head 2000 from 1099 2000 overlay 0
mix shift 101 5
mix shift 99 10
checkpoint 0: Trim
V: #3 V1 [0,110) s1000-1110 | #5 V2 [110,215) s1995-2100 | #7 V3 [215,315) s3000-3100
A1: #1 A11 [0,160) s0-160 | #6 A12 [160,315) s495-650
A2: #2 A21 [0,15) s0-15 | #4 A21 [15,315) s0-300
next 8
)"},
    {"a channel that ends before the edit point gets black at its end",
     R"(event A 3 31 0 50 0 50
        arm 0 3
        pos 100
        answer 0 -10 trim
        yes
        trim
        log
        dump)",
     R"(trim dialog A1 B2 tail 1099 head 2000 from 1099 2000 overlay 0
ask "Warning: Trim affects sync!" "Complete Trim?" -> yes
mix shift 101 10
checkpoint 0: Trim
V: #4 V1 [0,100) s1000-1100 | #6 V2 [100,210) s1990-2100 | #8 V3 [210,310) s3000-3100
A1: #1 A11 [0,150) s0-150 | #7 A12 [150,300) s500-650
A2: #2 A21 [0,300) s0-300
A3: #3 A31 [0,50) s0-50 | #5 A999 [50,60) s150-160
next 9
)"},
    {"held events keep the hold through their trim pieces, joined again",
     R"(hold 1
        hold 2
        arm 0
        pos 100
        answer 10 -10 trim
        yes
        trim
        log
        dump)",
     R"(trim dialog A1 B2 tail 1099 head 2000 from 1099 2000 overlay 0
ask "Warning: Trim affects sync!" "Complete Trim?" -> yes
mix shift 101 10
mix shift 99 10
checkpoint 0: Trim
V: #3 V1 [0,110) s1000-1110 hold | #4 V2 [110,220) s1990-2100 hold | #6 V3 [220,320) s3000-3100
A1: #1 A11 [0,150) s0-150 | #5 A12 [150,300) s500-650
A2: #2 A21 [0,300) s0-300
next 7
)"},
    {"a refused primitive: Trim Fails, what changed stays and is checkpointed",
     R"(arm 0
        pos 100
        answer -150 5 trim
        no
        yes
        trim
        log
        dump)",
     R"(trim dialog A1 B2 tail 1099 head 2000 from 1099 2000 overlay 0
ask "Past End of Event" "Shorten Trim?" -> no
ask "Warning: Trim affects sync!" "Complete Trim?" -> yes
mix shift 101 -5
mix shift -50 -150
box centred "Trim Error" "Trim Fails"
checkpoint 0: Trim
V: #3 V1 [0,100) s1000-1100 | #4 V2 [100,195) s2005-2100 | #6 V3 [195,295) s3000-3100
A1: #1 A11 [0,150) s0-150 | #5 A12 [150,300) s500-650
A2: #2 A21 [0,300) s0-300
next 7
)"},
    {"an EDL too full to trim",
     R"(arm 0
        next 999
        pos 100
        answer 10 0 trim
        trim
        log
        dump)",
     R"(trim dialog A1 B2 tail 1099 head 2000 from 1099 2000 overlay 0
box centred "Cannot Trim" "EDL is too full"
checkpoint 0: Trim
V: #3 V1 [0,100) s1000-1100 | #4 V2 [100,200) s2000-2100 | #6 V3 [200,300) s3000-3100
A1: #1 A11 [0,150) s0-150 | #5 A12 [150,300) s500-650
A2: #2 A21 [0,300) s0-300
next 7
)"},
    {"precue after trim at 25 frames a second",
     R"(arm 0 1 2
        precue on
        rate 25
        pos 200
        answer 0 5 trim
        trim
        show
        pos 100
        answer 0 5 trim
        trim
        show)",
     R"(pos 75 changes 1 waiting 0 mark 0
pos 0 changes 1 waiting 0 mark 0
)"},
    {"a cancelled panel, an empty first armed track, no armed track",
     R"(arm 0
        pos 100
        answer cancel
        trim
        log
        disarm
        arm 4
        trim
        log
        disarm
        trim
        log)",
     R"(trim dialog A1 B2 tail 1099 head 2000 from 1099 2000 overlay 0
overlay trim
)"},
};

// googletest appends the name produced by GoldenName() to Runs/Trim.Golden/. These suffixes must
// be unique and made of letters, digits and underscores, or registration aborts the program before
// a test runs. The titles in kRuns contain spaces and punctuation, so they cannot serve as
// suffixes unchanged. A new entry in kRuns becomes a test of its own with no further registration.
INSTANTIATE_TEST_SUITE_P(Runs, Trim, ::testing::ValuesIn(kRuns), GoldenName());

}  // namespace
