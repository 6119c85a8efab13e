// The editor's fatal exit of the playback engine: the hook it installs
// into PlayStop (play_stop.h).
#pragma once
#include <cstdint>

// Prints "Pxrss Fatal error %x. \nPress any key to exit\n" with the code
// negated, waits for a key (the keyboard or the input script), runs the
// shut-down steps (PlayEngineShutdown), switches the menu system's input
// off and ends the program through MnFatal ("Pxrss ERROR"), whose exit
// code is not 0.
[[noreturn]] void PlayFatal(int16_t code);
// Installs PlayFatal as the fatal stop.
void PlayUseFatalExit();
