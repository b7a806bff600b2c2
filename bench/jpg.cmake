# The baseline: libjpeg-turbo's decoder, for the benchmark only.
target_link_libraries(${BENCH_TARGET} PRIVATE turbojpeg)
