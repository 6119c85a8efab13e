// The video driver's services as typed procedures, grouped by topic file:
// vd_screen.cpp (screens and ports), vd_dlist.cpp (display lists),
// vd_mode.cpp (display and key modes, output timing), vd_param.cpp
// (parameter block, colours), vd_dispatch.cpp (the entry and the table),
// vd_irq.cpp (board interrupt), vd_install.cpp (start-up, hardware set-up).
#pragma once
#include <cstdint>

#include "platform/machine/arena.h"

// Screens, ports and display lists.
uint16_t VdScreenCreate(FarPtr desc);
uint16_t VdPortCreate(FarPtr desc, uint16_t screen);
uint16_t VdPortShow(uint16_t port);
uint16_t VdShownPort(FarPtr out);
uint16_t VdPortFree(uint16_t port);
uint16_t VdScreenFree(uint16_t screen);
uint16_t VdFreeAll();
uint16_t VdWaitIdle();
uint16_t VdShownScreen(FarPtr out);
// Builds the display list of screen h from its block (create and tests).
uint16_t VdBuildList(int h);
// The pending list goes to the parameter page (interrupts off).
void VdApplyPending();
// One frame has passed for the release slots.
void VdCountDown();
// The default screen (handle 0) and port (handle 1) on a fresh pool;
// 0 or 830Eh.
uint16_t VdMakeDefaults();

// Display modes and output.
uint16_t VdSetMode(uint16_t m);
uint16_t VdSetKey(uint16_t k);
uint16_t VdStop();
// The template of the present set-up and its maximum width; null when the
// display mode has none.
const uint32_t* VdTemplate(uint16_t* max_width);
// Output timing from a mode word, and the output word (interrupt time).
void VdProgramMode(uint16_t mode_word, bool timing);
void VdOutputOff();

// Parameter block and colours.
void VdWriteStart(uint16_t v);
uint16_t VdRun(uint16_t entry);
uint16_t VdHalt();
uint16_t VdHaltPulse();
uint16_t VdParamRead(uint16_t n, FarPtr out);
uint16_t VdParamWrite(uint16_t n, uint32_t v);
uint16_t VdRoutineWrite(FarPtr words, uint16_t index);
uint16_t VdRoutineRead(uint16_t index, FarPtr words);
uint16_t VdIndexedWrite(uint16_t index, uint32_t v);
uint16_t VdIndexedRead(uint16_t index, FarPtr out);
uint16_t VdRoutineLoad(uint32_t board_addr, uint16_t first, uint16_t count);
// Colour conversions: 0, or 8308h with nothing written.
uint16_t VdRgbToYvu(uint16_t r, uint16_t g, uint16_t b, uint16_t out[3]);
uint16_t VdYvuToRgb(uint16_t y, uint16_t v, uint16_t u, uint16_t out[3]);
uint16_t VdYiqToYvu(uint16_t y, uint16_t i, uint16_t q, uint16_t out[3]);
uint16_t VdYvuToYiq(uint16_t y, uint16_t v, uint16_t u, uint16_t out[3]);
uint16_t VdYvuPass(uint16_t a, uint16_t b, uint16_t c, uint16_t out[3]);

// Status block of service 2.
uint16_t VdStatus(FarPtr out);

// Start-up pieces shared with service 3.
int16_t VdHardwareSetup();
void VdUnhookBoard();

// A bounded wait for the next frame interrupt: false after the time-out.
bool VdWaitFrame(uint64_t deadline);
uint64_t VdWaitDeadline();
