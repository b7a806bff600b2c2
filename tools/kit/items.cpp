/*
 * Turns item records into the text lines of a definition file, one begin/end block a record, and
 * hands those lines to kit_DefFileWrite for output. kit_ItemsWrite is a thin step over
 * kit_ItemsLines, so a change to the block layout belongs in the latter.
 */
#include "tools/kit/items.h"

#include "tools/kit/deffile.h"

std::vector<std::string> kit_ItemsLines(const std::vector<KitItem>& items) {
  std::vector<std::string> out;
  auto quoted = [](const std::string& s) { return "\"" + s + "\""; };
  for (const KitItem& it : items) {
    out.push_back("begin " + quoted(it.name));
    // Widened to 64 bits before the offset is added, so an id near the int32_t limit cannot
    // overflow; id 5 is written as 100005.
    out.push_back("id " + std::to_string(static_cast<int64_t>(it.id) + 100000));
    if (!it.type.empty()) out.push_back("type " + it.type);
    if (!it.graphic.empty()) out.push_back("graphic " + it.graphic);
    if (!it.husk.empty()) out.push_back("husk " + it.husk);
    if (!it.chrFile.empty()) out.push_back("chr_file " + it.chrFile);
    if (!it.animDef.empty()) out.push_back("anim_def " + it.animDef);
    if (!it.aiFunction.empty()) out.push_back("ai_function " + it.aiFunction);
    if (!it.moveFunction.empty()) out.push_back("move_function " + it.moveFunction);
    // The words share one line: {"a", "b"} gives "attrib: a b".
    if (!it.attrib.empty()) {
      std::string line = "attrib:";
      for (const std::string& w : it.attrib) line += " " + w;
      out.push_back(line);
    }
    if (!it.hp.empty()) {
      std::string line = "hp";
      for (int32_t v : it.hp) line += " " + std::to_string(v);
      out.push_back(line);
    }
    // For this and the other single numbers below, zero means unset: no line comes out, so a zero
    // cannot be written explicitly.
    if (it.acceleration) out.push_back("acceleration " + std::to_string(it.acceleration));
    if (it.turnRate) out.push_back("turn_rate " + std::to_string(it.turnRate));
    if (!it.axleDist.empty()) out.push_back("axle_dist " + it.axleDist);
    if (it.phraseSet) out.push_back("phrase_set " + std::to_string(it.phraseSet));
    if (it.faceSet) out.push_back("face_set " + std::to_string(it.faceSet));
    if (it.interruptSound) out.push_back("interrupt_sound_id " + std::to_string(it.interruptSound));
    for (const auto& a : it.ambients) out.push_back("ambient " + a.first + " " + std::to_string(a.second));
    out.push_back("end");
  }
  return out;
}

bool kit_ItemsWrite(const std::string& path, const std::vector<KitItem>& items, bool keyed,
                    uint32_t key, std::string* error) {
  return kit_DefFileWrite(path, kit_ItemsLines(items), keyed, key, error);
}
