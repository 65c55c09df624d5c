// The game's scenes and resources, built in code from the content in assets/.
#pragma once

#include <string>
#include <vector>

#include "common/records.h"
#include "engine/engine.h"

namespace qm {

// Where the content comes from; set before the first scene load to use other content.
struct GameAssets {
    std::string dir;  // "" for the default: $QUILLMARK_ASSETS_DIR, else the source tree's assets/
};

struct LevelContent {
    int32_t level = 0;
    int32_t maxLives = 0;
    std::vector<Question_Data> questions;
};

std::string AssetsDir(Device& d);
// "en" or "ar", from the stored language number.
std::string ContentLanguage(Device& d);
std::vector<LevelContent> LoadLevels(Device& d);
std::vector<Question_Data> LoadBuiltInBank(Device& d);

// Registers the sound clips, textures, templates and both scenes with the device.
void InstallGame(Device& d);

void BuildMainMenu(Device& d);
void BuildQuizScene(Device& d);

}  // namespace qm
