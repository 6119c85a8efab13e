// The shell's critical-error handler (sh_critical.h).
#include "shell/sh_critical.h"

#include "platform/machine/cpu.h"

namespace {

ShCritErrRecord g_record{};
FarPtr g_thunk{};
bool g_installed = false;

// Entered by DOS with AH, AL and DI as it defines them. It calls no DOS
// service.
void ShTkCritErrHandler(Regs& r, void*) {
  Sti();
  g_record.error = 1;
  g_record.disk_error = (r.ah() & 0x80) ? 0 : 1;
  g_record.drive = r.al();
  g_record.code = uint8_t(r.di);
  r.set_al(0);  // ignore; AH as it came
}

}  // namespace

const ShCritErrRecord& ShTkCritErr() { return g_record; }

void ShTkCritErrInstall() {
  if (g_installed) return;
  if (!ThunkCallable(g_thunk)) g_thunk = ThunkLocal(ShTkCritErrHandler, nullptr);
  g_record.saved = GetVector(0x24);
  SetVector(0x24, g_thunk);
  g_installed = true;
}

void ShTkCritErrRemove() {
  if (g_installed) SetVector(0x24, g_record.saved);
  g_installed = false;
  g_record.error = 0;
}

void ShTkCritErrClear() { g_record.error = 0; }
