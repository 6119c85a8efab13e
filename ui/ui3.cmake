# Message boxes and the progress window, spin fields, scroll thumbs and
# bars, level bars and text blocks, text fields, list boxes and file lists,
# and the help viewer.
nk_library(nk_ui3 SOURCES
  help_view.cpp mn_message.cpp mn_bars.cpp mn_textfield.cpp mn_filelist.cpp mn_listbox.cpp sh_textblock.cpp mn_item_types.cpp
  LIBS nk_ui nk_ui2 nk_edl_db)
