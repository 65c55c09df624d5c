// A device with the real scenes over small content written to a temporary folder.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "common/quiz_statics.h"
#include "engine/engine.h"
#include "questions/questions_list.h"
#include "quiz/network_game_manager.h"
#include "scenes/game.h"
#include "text/arabic.h"

namespace qm::testing {

inline std::filesystem::path FreshDir(const std::string& name) {
    static int counter = 0;
    auto p = std::filesystem::temp_directory_path() /
             ("qm-" + name + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(p);
    std::filesystem::create_directories(p);
    return p;
}

inline void WriteText(const std::filesystem::path& p, const std::string& text) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// Loads the game scene of a class game and does what the host's start does with the bank: the
// refill from the stored files and the first draw. A device without a game server is no host,
// so its own start does neither.
inline QuestionsList& StartHostBank(Device& d) {
    Quiz(d).isNetworking = true;
    d.LoadSceneNow("QuizScene");
    d.Frame();
    QuestionsList& bank = *QuestionsList::instance(d);
    bank.CheckIfQuestionsEndReloadThemAgain();
    bank.LoadQuestionNow();
    return bank;
}

// levels: one text question list per level; every level gets `lives` lives.
struct Content {
    std::vector<std::string> levels;
    std::string bank;
    int lives = 3;
};

class GameDevice {
  public:
    // prepareData, when given, fills the data folder before the device first looks at it.
    explicit GameDevice(const Content& content, uint32_t seed = 7,
                        const std::function<void(const std::filesystem::path&)>& prepareData = {})
        : root_(FreshDir("game")),
          prepared_(Prepare(root_ / "data", prepareData)),
          device_({.dataDir = (root_ / "data").string(), .seed = seed}) {
        std::string table;
        for (size_t i = 0; i < content.levels.size(); ++i) {
            table += std::to_string(i + 1) + "|" + std::to_string(content.lives) + "\n";
            char name[32];
            std::snprintf(name, sizeof name, "level%02zu.txt", i + 1);
            // The same content in both languages, so a switch of language changes no questions.
            WriteText(root_ / "assets/levels/en" / name, content.levels[i]);
            WriteText(root_ / "assets/levels/ar" / name, content.levels[i]);
        }
        WriteText(root_ / "assets/levels/levels.txt", table);
        WriteText(root_ / "assets/bank/en.txt", content.bank);
        WriteText(root_ / "assets/bank/ar.txt", content.bank);
        device_.Statics<GameAssets>().dir = (root_ / "assets").string();
        InstallGame(device_);
    }
    ~GameDevice() { std::filesystem::remove_all(root_); }

    Device& device() { return device_; }
    std::filesystem::path dataDir() const { return root_ / "data"; }

    // Starts level `level` (from 1) as its button does, and loads the game scene.
    void StartLevel(int level, int lives, const std::string& player = "Sam") {
        QuizStatics& q = Quiz(device_);
        q.isNetworking = false;
        q.currentLevel = level - 1;
        q.maxLives = lives;
        q.singlePlayerName = player;
        device_.LoadSceneNow("QuizScene");
        device_.Frame();  // starts: the bank, then the controller's first draw
    }

    Network_GameManager& gm() { return *Network_GameManager::instance(device_); }
    GameObject& at(const std::string& path) {
        GameObject* o = device_.Find(path);
        if (!o) throw std::runtime_error("no object " + path);
        return *o;
    }
    std::string text(const std::string& path) { return at(path).GetComponent<Text>()->text; }
    // The position (1 to 4) whose label shows this answer.
    int PositionOf(const std::string& answer) {
        for (int i = 1; i <= 4; ++i)
            if (gm().AnswerLabel(i)->text == answer) return i;
        return 0;
    }
    Color background(int position) {
        return Network_GameManager::Background(*gm().AnswerLabel(position))->color;
    }
    void Answer(int position) {
        at("Canvas/Answers/Answer" + std::to_string(position) + "Button")
            .GetComponent<Button>()
            ->Click();
    }

  private:
    static bool Prepare(const std::filesystem::path& data,
                        const std::function<void(const std::filesystem::path&)>& prepare) {
        std::filesystem::create_directories(data);
        if (prepare) prepare(data);
        return true;
    }
    std::filesystem::path root_;
    bool prepared_;
    Device device_;
};

}  // namespace qm::testing
