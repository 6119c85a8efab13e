// The editor's EMS banks.
//
// Definitions (logical pages of the main handle):
//   event bank    0-3 in physical 0-3: the EDL event array
//   image bank    4-7 in physical 0-3: saved screen image, work EDL
//   label bank    8-9 in physical 1-2: the label list
//   spare bank    10-13 in physical 0-3
//   catalog bank  14-17 in physical 0-3: the source catalog
//   mix pages     mix handle pages n - 1 and n + 5 in physical 0 and 1
//   cache page    cache handle page n in physical 0
//
// Invariants:
//   1. The event bank is the resting state: whoever maps another bank maps
//      the event bank back before EDL code runs.
//   2. A bank whose handle is -1 is never mapped, so nothing is written
//      through pages that some other handle (the shared state, a screen
//      save) left in the frame.
#include <cstdio>

#include "ui/ems_services.h"
#include "ui/mn_input.h"
#include "ui/mn_message.h"
#include "ui/mn_startup.h"
#include "ui/sys_services.h"

namespace {

EmsBankLayout g_banks;
bool g_own_main = false;  // the main handle came from EmsInitEditor

void MapRun(int16_t handle, uint16_t first_logical, int first_physical, int count) {
  if (handle < 0) return;
  for (int i = 0; i < count; ++i) EmsMap(handle, first_physical + i, uint16_t(first_logical + i));
}

// The editor cannot run without its banks: the notice box tells the user
// why (input on, a beep, the two lines centred), and once it is answered
// the fatal exit ends the program, leaving the same two lines on the
// console.
[[noreturn]] void Refuse(const char* reason) {
  MnInputOn(1);
  SysBeep();
  MnNoticeBox(-1, -1, "EMS Memory Error:", reason);
  MnInputOff();
  static char text[96];
  snprintf(text, sizeof text, "EMS Memory Error:\n%s", reason);
  MnFatal(text);
}

}  // namespace

const EmsBankLayout& EmsBanks() { return g_banks; }

void EmsInitEditor() {
  if (!EmsDetect()) Refuse("EMS Memory not loaded.");
  g_banks.frame = EmsPageFrame();
  g_banks.total = EmsTotalPages();
  g_banks.free = EmsFreePages();
  g_banks.main = EmsAlloc(kEmsMainPages);
  g_banks.mix = EmsAlloc(kEmsMixPages);
  g_banks.cache = EmsAlloc(kEmsCachePages);
  if (g_banks.frame == 0 || g_banks.main < 0 || g_banks.mix < 0 || g_banks.cache < 0) {
    EmsFreeEditor();
    Refuse("Not enough EMS Memory.");
  }
  g_own_main = true;
  EmsMapEventBank();
  g_banks.events = g_banks.page0 = EmsPagePtr(0);
}

void EmsUseWorkHandle(int16_t handle) {
  g_banks.main = handle;
  g_own_main = false;
  g_banks.events = g_banks.page0 = handle >= 0 ? EmsPagePtr(0) : FarPtr{};
}

void EmsFreeEditor() {
  for (int16_t* h : {&g_banks.main, &g_banks.mix, &g_banks.cache}) {
    if (*h >= 0 && (h != &g_banks.main || g_own_main)) EmsFree(*h);
    *h = -1;
  }
  g_own_main = false;
  g_banks.events = g_banks.page0 = FarPtr{};
}

void EmsMapEventBank() { MapRun(g_banks.main, 0, 0, 4); }
void EmsMapImageBank() { MapRun(g_banks.main, 4, 0, 4); }
void EmsMapLabelBank() { MapRun(g_banks.main, 8, 1, 2); }
void EmsMapSpareBank() { MapRun(g_banks.main, 10, 0, 4); }
void EmsMapCatalogBank() { MapRun(g_banks.main, 14, 0, 4); }

void EmsMapMixPages(int track) {
  if (g_banks.mix < 0 || track < 1 || track > 6) return;
  EmsMap(g_banks.mix, 0, uint16_t(track - 1));
  EmsMap(g_banks.mix, 1, uint16_t(track + 5));
}

void EmsMapCachePage(int slot) {
  if (g_banks.cache < 0 || slot < 0 || slot > 3) return;
  EmsMap(g_banks.cache, 0, uint16_t(slot));
}
