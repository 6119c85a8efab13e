// The help files of the shell and the editor ("nkhelp1.hlp" to
// "nkhelp7.hlp", "edhelp.hlp", data/help) copied into the system directory
// of a new machine, where the help viewer finds them through METAPATH.
#pragma once

void HelpInstallRegister();
