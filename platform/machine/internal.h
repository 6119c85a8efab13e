// Between the files of the machine core only.
#pragma once

void CpuAttach();
// Before a spawned child starts: this program joins the waiting ones.
void CpuSpawnBegin();
// After a spawned child returned: the process image and its callbacks stay.
void CpuResume();
// The core's own devices (PIC, PIT and speaker), registered by MachineAttach
// before any other module's.
void PicAttach();
void PicDetach();
void PitAttach();
void PitDetach();
void PortsReset();
