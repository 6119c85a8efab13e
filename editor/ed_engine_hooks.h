// The EDL engine's calls into this layer: one installer fills the mix,
// overlay and label members of an EdlEditor (the caller fills the rest and
// hands it to EdlSetEditor), and one puts the label look-up into the
// toolkit's file lists.
#pragma once

struct EdlEditor;

void EdFillEngineHooks(EdlEditor* editor);
// The toolkit's label hook (numbered file lists) from the label bank.
void EdInstallLabelHook();
