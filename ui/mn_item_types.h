// The item loops' actions and drawings of the menu system's own item types
// (text fields, scroll thumbs, level bars, spin fields, text blocks, scroll
// bars), installed into the loops by a program after the menu system's
// start-up. The shell installs its real text blocks; the editor's build
// keeps them empty.
#pragma once

void MnInstallItemTypes(bool shell_text_blocks);
