// The game's scenes and resources, built in code from the content in assets/.
#pragma once

#include <string>
#include <vector>

#include "common/records.h"
#include "engine/engine.h"

namespace qm {

// Where the content comes from; set before the first scene load to use other content.
struct GameAssets {
    // "" for the default: $QUILLMARK_ASSETS_DIR, else the installed content beside the program
    // (../share/quillmark from its folder), else the source tree's assets/.
    std::string dir;
};

// What the about window tells a teacher who must send the log: the log file ("" when the program
// keeps no log file, as in tests). Set by the program before the main menu loads.
struct AboutDetails {
    std::string logFile;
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
// The permission, advertising and push components; part of the main menu.
void AddDeviceServices(Device& d);
// "top", "bottom", "top-left", "top-right", "bottom-left", "bottom-right", "center"; else bottom.
AdPosition ParseAdPosition(const std::string& name);

// Settings of the advertising, all empty by default: a classroom copy shows no ads unless
// someone sets a unit id (or ad_test_ads, which uses the ad service's own test ids).
inline constexpr const char* kAdAppIdKey = "ad_app_id";
inline constexpr const char* kAdBannerKey = "ad_banner";
inline constexpr const char* kAdInterstitialKey = "ad_interstitial";
inline constexpr const char* kAdRewardedKey = "ad_rewarded";
inline constexpr const char* kAdTestAdsKey = "ad_test_ads";
inline constexpr const char* kAdBannerPositionKey = "ad_banner_position";
void BuildQuizScene(Device& d);

}  // namespace qm
