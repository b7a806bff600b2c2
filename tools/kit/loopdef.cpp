/*
 * Formats loop definitions as text: a version line and a comment naming the columns, then one
 * blank-separated line a loop in input order, with a flag word added where its setting is true.
 */
#include "tools/kit/loopdef.h"

std::vector<std::string> kit_LoopDefLines(const std::vector<KitLoopDef>& loops, int version) {
  std::vector<std::string> lines;
  lines.push_back("version " + std::to_string(version));
  lines.push_back("// name  wave  volume  maximum  range  a  b  flags");
  for (const KitLoopDef& l : loops) {
    std::string s = l.name + " " + l.wave + " " + std::to_string(l.volume) + " " + std::to_string(l.maximum) + " " +
                    std::to_string(l.range) + " " + std::to_string(l.value6) + " " + std::to_string(l.value7);
    if (l.useRpm) s += " UseRPM";
    if (l.useDoppler) s += " UseDoppler";
    lines.push_back(s);
  }
  return lines;
}
