// The default job's media made at boot ([media] demo = yes).
#pragma once

void StandinMediaRegister();
