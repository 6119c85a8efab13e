# The item and dialog model, the screen-save store, views and menu bars,
# dialogs on screen and the item loops.
# They are part of the toolkit library itself: the menu system's start-up
# and exits prepare and release the views and the store.
target_sources(nk_ui PRIVATE
  tk_items.cpp tk_fields.cpp tk_place.cpp tk_layout.cpp
  mn_save.cpp mn_save_ems.cpp sh_save_mem.cpp sh_save_disk.cpp
  mn_view.cpp tk_open.cpp tk_focus.cpp tk_loop.cpp)
add_library(nk_ui2 INTERFACE)
target_link_libraries(nk_ui2 INTERFACE nk_ui)
