// Runs a benchmark program inside the real game: the sample data set is
// written into a fresh temporary folder, the game starts there headless and
// gameMain runs as its main function (start-up, the mission, the timed
// benchmarks, shutdown). The folder is removed afterwards.
#pragma once
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/plat.h"
#include "shell/app.h"
#include "shell/sys.h"
#include "tools/kit/sample.h"

inline int bench_RunInSample(const char* name, int (*gameMain)(char*), int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  setenv("BR2_PLATFORM", "headless", 1);
  std::string tmpl = std::string("/tmp/br2_bench_") + name + "_XXXXXX";
  if (!mkdtemp(tmpl.data())) return 1;
  const std::filesystem::path dir = tmpl, old = std::filesystem::current_path();
  std::string error;
  if (!kit_WriteSample(dir.string(), &error)) return 1;
  std::filesystem::current_path(dir);
  const int code = sys_WinMain("br2", app_Configure, gameMain);
  plat_Shutdown();
  std::filesystem::current_path(old);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  benchmark::Shutdown();
  return code;
}
