# The compressor: the exports that make a Vexa file, the look-ahead rate
# control and the container writer. The frame compression is the video
# encoder's (VexaCompressVideoFrame).
add_library(vexa_compressor STATIC
  make/settings.cpp make/file_layer.cpp make/split_planes.cpp make/complexity.cpp
  make/writer_lock.cpp make/container_writer.cpp make/audio_writer.cpp make/rate_control.cpp
  make/make.cpp make/close.cpp make/output_bytes.cpp)
target_link_libraries(vexa_compressor PUBLIC vexa_video_encoder vexa_workers vexa_sound_encoder vexa_util_fraction vexa_util_file
                                             vexa_base vexa_platform)
vexa_deliver(vexamake LIBS vexa_compressor)
