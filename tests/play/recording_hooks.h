#pragma once
#include <string>
#include <vector>

// The calls the recording AT and SCSI hooks saw, in order.
std::vector<std::string>& HookLog();
