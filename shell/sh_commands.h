// The commands behind the shell's menu entries that belong to the EDL
// clean and colour framing, EDL copy, on-line disk, assembly, file
// maintenance and report parts of the shell. Each is called by its name
// from the menu tree; until its part is built here it shows the notice box
// "Not Available" with its entry's label and does nothing else.
#pragma once
#include <cstdint>

// EDL clean and colour framing; EDL copy.
void ShColorFrameEdlCmd();
void ShCleanColorFrameEdlCmd();
void ShCleanEdlCmd();
void ShCopyEdlsCmd();

// On-line disk, assembly, reports.
void OutOnlineDiskCmd();
void AsmAssembleCmd();
void RepReportsCmd();

// File maintenance.
void FileCopyMediaCmd();
void FileImportMediaCmd();
void FileCopySceneLogCmd();
// The still-export dialog: the file to create (34 characters), the
// animation flag, the QVF number out; 1 on Okay.
int FileExportStillDialog(char* file, int animation, int* qvf);
// The target format code out ("t16", ..., "QVF"); 1 when chosen.
int FileStillFormatChoice(const char** code);
void FileRemoveEdlsCmd();
void FileRemoveMediaCmd();
void FileRemoveEffectsCmd(int kind);
void FileRemoveDigitizerCmd();
void FileRemoveStillsCmd();
void FileRemoveSpxrCmd();
