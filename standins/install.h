// Installation data we author (data/) copied onto a new machine's drives by
// boot steps, as a real installation's setup disks would have done.
#pragma once
#include <string>
#include <vector>

// A boot step's file calls need a running program: brackets them with a
// handle table of their own.
void InstallBegin();
void InstallEnd();
// Copies a host file to a DOS path. 0 or a DOS error (2 when the host file
// is missing; 0x1D when the drive is full, and then no file is left).
int InstallHostFile(const std::string& host_path, const std::string& dos_path);
// Makes a DOS directory and its parents when missing.
void InstallDir(const std::string& dos_path);
// Copies every regular file of a host directory into a DOS directory (made
// when missing), keeping the names; the number of files copied.
int InstallHostDir(const std::string& host_dir, const std::string& dos_dir);

void StandinInstallRegister();
