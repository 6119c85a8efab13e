// The item loops' actions and drawings of the menu system's own item types
// (text fields, scroll thumbs, level bars, spin fields, text blocks, scroll
// bars), installed into the loops by the menu system's start-up with the
// editor's empty text blocks; the shell installs its real text blocks after
// its start-up.
#pragma once

void MnInstallItemTypes(bool shell_text_blocks);
// The choice of the last MnInstallItemTypes: the shell's text blocks or the
// editor's empty ones.
bool MnShellTextBlocks();
