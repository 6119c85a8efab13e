// The hosted DOS as a platform module: its handler ids, its boot step and
// its registration (platform/hosted's table calls DosRegister).
//
// Boot (order 200, after the BIOS): the kernel record, the list of lists and
// the device chain, the system file table's standard devices, the MCB chain,
// the master environment from machine.ini [dos], vectors 20h-26h, the
// drives' directories and the program stubs in the system directory.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/machine/cpu.h"
#include "platform/machine/ini.h"

constexpr ThunkId kThunkDosInt21 = 0x0200;
constexpr ThunkId kThunkDosInt20 = 0x0201;
constexpr ThunkId kThunkDosCritFail = 0x0202;  // the default INT 24h: answers fail
constexpr ThunkId kThunkDosInt25 = 0x0203;     // absolute disk read (stub until a disk layer hooks it)
constexpr ThunkId kThunkDosInt26 = 0x0204;     // absolute disk write (stub)
constexpr ThunkId kThunkDosInt23 = 0x0205;     // Ctrl-Break: returns
constexpr ThunkId kThunkDosInt22 = 0x0206;     // terminate address: never called here
constexpr ThunkId kThunkDosInt1B = 0x0207;     // Ctrl-Break from the BIOS keyboard

constexpr int kDosBootOrder = 200;

void DosRegister();

// The settings of [dos] that programs see, with their defaults.
struct DosConfig {
  std::string system_dir = "C:\\NK";  // METAPATH: the programs and their data
  std::string path = "C:\\NK";
  std::string tmp = "C:\\TMP";
  std::string comspec = "C:\\NK\\COMMAND.COM";
  std::vector<std::string> extra_env;  // "NAME=value" from env.NAME keys
};
DosConfig DosReadConfig();
// The settings check of [dos] and [faults] (dos_settings.cpp).
bool DosSettingsCheck(const IniFile& ini, std::string* error);
// [faults]: the fault injection machine.ini sets for the program that
// attaches (dos_settings.cpp).
void DosApplyFaultSettings();
// The environment strings programs started from outside get.
std::vector<std::string> DosMasterEnvStrings(const DosConfig& c);
