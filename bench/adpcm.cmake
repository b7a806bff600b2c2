# The baseline decodes the same MS ADPCM file through libsox.
target_link_libraries(${BENCH_TARGET} PRIVATE sox)
