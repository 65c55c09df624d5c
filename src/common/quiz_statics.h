// The quiz controller's shared static settings: they carry the menu's choices into the game
// scene and keep their values across scene loads. One set per device.
#pragma once

#include <cstdint>
#include <string>

#include "engine/device.h"

namespace qm {

// The stored setting that keeps the sound muted (1) from one run to the next.
inline constexpr const char* kSoundMutedSetting = "sound_muted";
// The stored sound volume, 0..1 (1 when never set).
inline constexpr const char* kSoundVolumeSetting = "sound_volume";

struct QuizStatics {
    Ref<Component> controller;  // the quiz controller of the game scene loaded last
    Ref<Component> bank;        // the question bank of the game scene loaded last
    bool isNetworking = false;
    std::string singlePlayerName;
    int32_t maxLives = 0;
    int32_t MaxLevels = 14;
    int32_t currentLevel = 0;
    int32_t MaxQuestionsCount = 0;
    // The host's choices for a class game (the create window, or the host command).
    // Each student answers every question; else the first takes it. Students that do not know
    // this game's calls speak an older connection version and are refused at the door.
    bool everyoneAnswers = false;
    bool teacherPlays = true;  // the host is a player with a row in the results
    bool fasterScoresMore = false;
    // The question file the game draws from; "" for the working bank.
    std::string questionsFile;
};

inline QuizStatics& Quiz(Device& d) {
    return d.Statics<QuizStatics>();
}

}  // namespace qm
