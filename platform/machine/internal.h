// Between the files of the machine core only.
#pragma once

void CpuAttach();
// The core's own devices (PIC, PIT and speaker), registered by MachineAttach
// before any other module's.
void PicAttach();
void PicDetach();
void PitAttach();
void PitDetach();
void PortsReset();
