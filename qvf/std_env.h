// The one place the board libraries read an environment variable (VERR,
// VMSG, VDCFID, VROOT and the directory kinds): the DOS environment of the
// running program when the process is attached to a machine, else the
// process environment (tools run outside a machine).
#pragma once

// The value of `name`, or null when it is not set.
const char* StdGetEnv(const char* name);
// Tests: `value` replaces the variable for this process (null: not set);
// StdEnvClearForTest drops every replacement.
void StdEnvSetForTest(const char* name, const char* value);
void StdEnvClearForTest();
