// The shell's client of the shared media state "NkFiles!" and its link to
// the board: the system header copy, the file table reached by file id, the
// EDL work area in expanded memory, the reset of the board's resident
// drivers, the free space of a drive counted through its FAT, and the title
// of a still.
//
// Definitions:
//   attached    ShOpenSharedState found "NkFiles!", mapped its pages and
//               copied the header; otherwise the header copy is neutral
//               (below) and nothing reads the file table.
//   neutral     the header of a shell that is not attached: B = 0 (no
//               driver link), every drive-type byte 'x', optical mask 0,
//               the frame rate and time-code weights of the machine's
//               board rate.
//   page 2      physical page 2 of the page frame, where the shell maps
//               the pages of "NkFiles!" (the file table, the header page).
//   cached page the file-table page shown at page 2 now, -1 when unknown.
//   work area   the shell's own 16-page EMS handle: pages 0-3 the EDL
//               event array (mapped at physical pages 0-3), 4-7 the label
//               array, 8-11 the output area; both of the latter are mapped
//               at physical pages 0-3 in place of the events. Without EMS
//               the event array is a 20,800-byte DOS block (400 events) and
//               the label and output areas are DOS blocks of their own.
//
// Invariants:
//   1. The cached page is the file-table page physical page 2 shows, or -1.
//      Every map of the work area (its pages cover physical page 2) and the
//      header write-back set it to -1, so ShFileRecord maps again after
//      them: an event written above slot 630 never lands in a file-table
//      page of "NkFiles!".
//   2. ShFileRecord gives null for an id outside 0-4095, when not attached
//      and when the page cannot be mapped: null is "no file".
//   3. Nothing of the work area aliases another: without EMS the event,
//      label and output areas are three separate blocks.
#pragma once
#include <cstdint>

#include "edl/edl_event.h"
#include "platform/machine/arena.h"
#include "play/file_rec.h"
#include "play/sys_header.h"

constexpr uint32_t kShTextBufferSize = 32768;
constexpr uint32_t kShSmallBufferSize = 4000;

// ShOpenSharedState results.
constexpr int16_t kShAttached = 0;
constexpr int16_t kShNoEms = -1;
constexpr int16_t kShNoHandle = -2;
constexpr int16_t kShMapFailed = -3;
constexpr int16_t kShNoTextBuffer = -4;
constexpr int16_t kShNoSmallBuffer = -5;

// Attachment. The port globals of the board code the shell shares with the
// playback engine are set from the header (PlayDerivePorts); the disk layer
// and the FAT mapper read the header copy's drive tables.
int16_t ShOpenSharedState();
bool ShSharedStateAttached();
// 1 when an EMS driver is present and "NkFiles!" exists, else 0.
int ShSharedStatePresent();
// Frees "NkFiles!" when it exists; the shell is no longer attached.
void ShSharedStateFree();
// The header copy every part of the shell reads; the export settings
// change it and then write it back (ShSysHeaderWriteBack).
SysHeader& ShSysHeader();
// Maps logical page 11 at page 2 and copies the header copy into it: 0, or
// the EMS status of the failed map (1 when not attached).
int ShSysHeaderWriteBack();
FileRec* ShFileRecord(int id);
void ShFileTableMapFirst();
// The shell's port n (0-3): header 02h, 04h, 2 x port 1 - port 0, 06h.
uint16_t ShBoardPort(int n);
// The DOS blocks of attachment (null when they could not be had): the
// 32,768-byte text and transfer buffer and the 4,000-byte one.
FarPtr ShTextBuffer();
FarPtr ShSmallBuffer();

// The EDL work area.
EdlEvent* ShEdlAreaInit();
int16_t ShEdlAreaCapacity();  // slots of the event array (0: no work area)
bool ShEdlAreaInEms();
// Each forgets the cached file-table page. MapLow and MapHigh return the
// status of the last map (0 without EMS).
int ShEdlAreaMapLow();
int ShEdlAreaMapHigh();
int ShEdlAreaMapLabels();
// The label array (2,048 entries of 32 bytes) and the output area (as many
// events as the event array holds), mapped or in their own blocks; null
// without a work area.
uint8_t* ShLabelArea();
EdlEvent* ShOutputArea();
// Frees the work area's EMS handle (the launcher, before every exec); the
// DOS blocks go with the program.
void ShEdlAreaFree();
// True when the work area exists; otherwise shows "EDL Work Area" /
// "Not enough memory" and gives false (commands that need it then change
// nothing).
bool ShEdlAreaUsable();

// The board link and the drives.
void ShDriverReset();
// 1 with the free bytes of drive n (0 = A:), or 0 with 0 bytes when the
// count is not known (a drive the header marks 'x', the 8 EMS pages for
// the FAT copy not to be had, a volume that does not mount).
int ShDriveFreeBytes(int drive, uint32_t* bytes);
// The title of still n (file id 3500 + n): "Empty Overlay" for 0, empty
// for a still with no usable record and above 595.
const char* ShStillTitle(int still);

// The shell's fatal stop of the FAT and disk code it shares with the
// playback engine is ShFatalPxrss (play/play_stop.h); this installs it with
// the menu system's fatal exit as its end.
void ShUseFatalPxrss();

// Forgets every handle and block (tests that attach again).
void ShSharedResetForTest();
