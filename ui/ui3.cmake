# Message boxes and the progress window, spin fields, scroll thumbs and
# bars, level bars and text blocks, text fields, list boxes and file lists,
# and the help viewer.
# Part of the toolkit library itself, so that the menu system's start-up
# installs the item types.
target_sources(nk_ui PRIVATE
  help_view.cpp mn_message.cpp mn_bars.cpp mn_textfield.cpp mn_filelist.cpp mn_listbox.cpp sh_textblock.cpp
  mn_item_types.cpp)
target_link_libraries(nk_ui PUBLIC nk_edl_db)
add_library(nk_ui3 INTERFACE)
target_link_libraries(nk_ui3 INTERFACE nk_ui)
