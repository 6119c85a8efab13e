// The AT-bus method set: the AT task-file driver ('m') and the SCSI
// host-adapter driver ('o'-'t') behind the disk layer's hooks
// (play/disk_methods.h), and the exit hook both drivers arm.
#pragma once

// Arms, once a program, the program-exit hook (HostedAtExit) that puts
// the drivers' vectors back when the program ends or execs (INT 13h and 76h
// of the AT driver, 71h-77h of the SCSI driver): the SCSI method is shut
// down, realigning the adapters' mailboxes, and the AT driver uninstalled
// if they are still active.
void AtBusArmExitHook();
