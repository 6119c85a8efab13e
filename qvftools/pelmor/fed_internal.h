// Shared by the file editor's modules: the open-file and edit-list lists,
// the commands the parser's actions call, and the program's settings.
#pragma once
#include <cstdint>

#include "qvf/std_file.h"
#include "qvftools/lib/qfl_cmd.h"
#include "qvftools/pelmor/fed_lang.h"

// One slot of the open-file list or of the edit-list list: a circular
// doubly linked list through a head slot named "list head". The slot used
// most recently stands first; a slot closed or freed moves to the end, so
// free slots (empty name) gather at the end and searches stop at the first.
struct FedSlot {
  FedSlot* next;
  FedSlot* prev;
  int16_t locked;     // open-file list: never closed to make room; edit lists: in use
  QflOpenFile* file;  // an open source
  QflCmdList* list;   // a destination's edit list
  char name[FedNameMax];
  char full[StdPathMax + 1];  // the path an open source was found at
};

constexpr int FedOpenFiles = 25;
constexpr int FedEditLists = 5;
constexpr int32_t FedDefaultBuffer = 32256;
constexpr StdStatus FedErrCommand = StdStat(0x8610);  // a command refused by the editor

struct FedState {
  FedSlot* files = nullptr;  // head of the open-file list
  FedSlot* lists = nullptr;  // head of the edit-list list
  int32_t buffer = FedDefaultBuffer;
  bool terminal_out = false;
};
extern FedState g_fed;

// A list of `count` slots after its head; null (8601h logged) without memory.
FedSlot* FedListNew(int count);
// Frees a list's slots and head: 0, or the first status of a free.
StdStatus FedListDelete(FedSlot* head);

StdStatus FedOpenSource(const char* name, QflOpenFile** out);
void FedLock(const char* name);
void FedUnlock(const char* name);
StdStatus FedCloseOne(const char* name);
StdStatus FedCloseAll();
// The slot of the open source whose path is `full`, or null.
FedSlot* FedSourceAt(const char* full);
StdStatus FedEditListNew(const char* name, QflCmdList** out);
FedSlot* FedEditListFind(const char* name);
StdStatus FedEditListFree(const char* name);
bool FedAllWritten();
// Sets (on) or clears the in-place-update flag of an open file's header.
StdStatus FedSetUpdateFlag(QflOpenFile* file, bool on);

StdStatus FedCopy(int cmd, FedSpec* src, FedSpec* dst);
StdStatus FedShowSet(QflOpenFile* file, int group, int strm, int32_t first, int32_t last, bool frames, bool show,
                     const char* field, const FedValue* value);
void FedHelp();
// The parser's actions of the editor.
extern const FedActions FedEditorActions;
