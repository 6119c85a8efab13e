// The commands whose parts are not built yet (sh_commands.h): each says so.
#include "shell/sh_commands.h"

#include "ui/mn_message.h"

namespace {

// Stands in for menu commands by showing one notice box with a fixed title and the label each
// command passes. The commands keep no state and touch no files, and the two that return a value
// give 0, which their callers read as nothing chosen.
void NotAvailable(const char* label) { MnNoticeBox(-1, -1, "Not Available", label); }

}  // namespace

void ShColorFrameEdlCmd() { NotAvailable("Auto Color Frame"); }
void ShCleanColorFrameEdlCmd() { NotAvailable("Clean EDL"); }
void ShCleanEdlCmd() { NotAvailable("Clean EDL"); }
void ShCopyEdlsCmd() { NotAvailable("EDLs"); }
void OutOnlineDiskCmd() { NotAvailable("On-Line Disk"); }
void AsmAssembleCmd() { NotAvailable("PXR Assemble"); }
void RepReportsCmd() { NotAvailable("Reports"); }
void FileCopyMediaCmd() { NotAvailable("Straight Copy"); }
void FileImportMediaCmd() { NotAvailable("Import non-Norrik"); }
void FileCopySceneLogCmd() { NotAvailable("Scene Logs"); }

// Neither `file` nor the QVF number is written, so a caller must not use them after the 0.
int FileExportStillDialog(char*, int, int*) {
  NotAvailable("Export Still");
  return 0;
}

// The code pointer is left as the caller set it.
int FileStillFormatChoice(const char**) {
  NotAvailable("Export Still");
  return 0;
}

void FileRemoveEdlsCmd() { NotAvailable("EDLs"); }
void FileRemoveMediaCmd() { NotAvailable("QVF Files"); }
void FileRemoveEffectsCmd(int) { NotAvailable("FX Maintenance"); }
void FileRemoveDigitizerCmd() { NotAvailable("Digitizer Settings"); }
void FileRemoveStillsCmd() { NotAvailable("Overlays"); }
void FileRemoveSpxrCmd() { NotAvailable("SupePXR"); }
