// The one step every wait of the playback engine runs while it waits: the
// read scheduler and the upload step of the stream pipelines, installed by
// the engine once it has them. Without an installed step a pass only lets
// the machine run (HostYield).
#pragma once

using PlayPumpStep = void (*)();
void PlaySetPumpStep(PlayPumpStep step);
// One pass of a wait: the installed step, then a yield to the machine.
void PlayPump();
