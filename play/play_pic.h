// The 8259 pair as the engine and the shell program it: vectors 08h-0Fh are
// IRQ 0-7 on the master (20h/21h), 70h-77h IRQ 8-15 on the slave
// (A0h/A1h), cascaded on the master's line 2.
#pragma once
#include <cstdint>

// Specific end of interrupt for the vector's line: 60h + line to the slave
// and then 62h (the cascade line) to the master for slave vectors; 60h +
// line to the master otherwise.
void PlayPicEoi(uint8_t vector);
// Clears the line's mask bit (for a slave vector first the cascade bit 2 of
// the master's mask).
void PlayPicUnmask(uint8_t vector);
// Sets the line's mask bit.
void PlayPicMask(uint8_t vector);
// True when the line's mask bit is set.
bool PlayPicMasked(uint8_t vector);

// The shell's names for the same routines.
inline void ShPicEoi(uint8_t vector) { PlayPicEoi(vector); }
inline void ShPicUnmask(uint8_t vector) { PlayPicUnmask(vector); }
inline void ShPicMask(uint8_t vector) { PlayPicMask(vector); }
