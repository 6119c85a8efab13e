# The simulated board devices: display processor, our microcode functions,
# our video codec, the audio processor, the video monitor and the board
# assets.
find_package(PNG REQUIRED)
find_package(ZLIB REQUIRED)
nk_library(nk_board_sim
  SOURCES board_crc.cpp codec.cpp dp_core.cpp dp_draw.cpp dp_codec.cpp board_assets.cpp ap_sim.cpp monitor.cpp sim_module.cpp
  LIBS nk_board nk_ems nk_gfx nk_input nk_machine PNG::PNG ZLIB::ZLIB)
