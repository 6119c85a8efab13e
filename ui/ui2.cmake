# The item and dialog model, the screen-save store, views and menu bars,
# dialogs on screen and the item loops.
nk_library(nk_ui2 SOURCES
  tk_items.cpp tk_fields.cpp tk_place.cpp tk_layout.cpp
  mn_save.cpp mn_save_ems.cpp sh_save_mem.cpp sh_save_disk.cpp
  mn_view.cpp tk_open.cpp tk_focus.cpp tk_loop.cpp
  LIBS nk_ui)
