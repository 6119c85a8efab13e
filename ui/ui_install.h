// The toolkit's installation data on a new machine: the boot step copies the
// icon sets, scheme files and palette (data/ui) and the menu fonts
// (data/fonts, *.ISS) into the system directory, where the programs find
// them through METAPATH and PATH.
#pragma once

void UiInstallRegister();
