/*
 * Finds the content folder, reads the levels and the built-in bank from it in the stored language,
 * and makes the sound clips. Both loaders go through ReadList, so an unreadable question file is
 * logged and yields an empty list instead of stopping the game. InstallGame puts the clips, the
 * sound template and the two scene builders into the device.
 */
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "questions/stored_files.h"
#include "scenes/game.h"
#include "services/sounds.h"

#ifndef QM_ASSETS_DIR
#define QM_ASSETS_DIR "assets"
#endif
#ifndef QM_INSTALLED_ASSETS
#define QM_INSTALLED_ASSETS "../share/quillmark"
#endif

namespace qm {

// The content of an installed copy: QM_INSTALLED_ASSETS from the program's folder, "" when
// there is none there (a program run from its build folder).
static std::string InstalledAssetsDir() {
    std::error_code ec;
    // Linux keeps a link to the running program here; where it cannot be read, there is no
    // installed copy to find.
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty()) return "";
    std::filesystem::path dir = (exe.parent_path() / QM_INSTALLED_ASSETS).lexically_normal();
    // The level table must be there too: a folder without it does not count as content.
    return std::filesystem::exists(dir / "levels" / "levels.txt", ec) ? dir.string() : "";
}

std::string AssetsDir(Device& d) {
    const std::string& set = d.Statics<GameAssets>().dir;
    if (!set.empty()) return set;
    if (const char* env = std::getenv("QUILLMARK_ASSETS_DIR"); env && *env) return env;
    // Looked up on the first call that gets this far, then kept for the whole process.
    static const std::string installed = InstalledAssetsDir();
    return installed.empty() ? QM_ASSETS_DIR : installed;
}

std::string ContentLanguage(Device& d) {
    return d.settings().GetInt("language") == 1 ? "ar" : "en";
}

static std::vector<Question_Data> ReadList(Device& d, const std::string& path) {
    auto text = ReadFileText(path);
    if (!text) {
        d.log().Error(text.error());  // names the path and the reason
        return {};
    }
    return ParseQuestionList(*text);
}

std::vector<LevelContent> LoadLevels(Device& d) {
    std::string dir = AssetsDir(d) + "/levels";
    auto table = ReadFileText(dir + "/levels.txt");
    if (!table) {
        d.log().Error(table.error());
        return {};
    }
    std::vector<LevelContent> levels;
    std::istringstream lines(*table);
    std::string line;
    while (std::getline(lines, line)) {
        size_t bar = line.find('|');
        if (bar == std::string::npos) continue;
        LevelContent l;
        l.level = std::atoi(line.substr(0, bar).c_str());
        l.maxLives = std::atoi(line.substr(bar + 1).c_str());
        char name[32];
        std::snprintf(name, sizeof name, "/level%02d.txt", l.level);
        // A level whose file cannot be read stays in the list, with no questions.
        l.questions = ReadList(d, dir + "/" + ContentLanguage(d) + name);
        levels.push_back(std::move(l));
    }
    return levels;
}

std::vector<Question_Data> LoadBuiltInBank(Device& d) {
    return ReadList(d, AssetsDir(d) + "/bank/" + ContentLanguage(d) + ".txt");
}

// Short, soft clips made at start, so no sound files are needed.
static ClipRef Synth(std::string name, std::vector<std::pair<float, float>> notes, float noteLength,
                     float decay) {
    auto clip = std::make_shared<AudioClip>();
    clip->name = std::move(name);
    const int rate = clip->sampleRate;
    size_t per = static_cast<size_t>(noteLength * rate);
    clip->samples.reserve(per * notes.size());
    for (auto [freq, gain] : notes)
        for (size_t i = 0; i < per; ++i) {
            float t = static_cast<float>(i) / rate;
            // The sound rises over the first 5 ms (0.005 * 200 = 1), which avoids a click, then
            // fades; the tick is down to about 0.03 after its 0.06 s.
            float env = std::exp(-decay * t) * std::min(1.f, t * 200);
            float v = std::sin(2 * 3.14159265f * freq * t) * 0.7f +
                      std::sin(4 * 3.14159265f * freq * t) * 0.2f;
            // At gain 1 the peak is at most 0.9 * 12000 = 10800, well inside 16 bits.
            clip->samples.push_back(static_cast<int16_t>(v * env * gain * 12000));
        }
    clip->length = static_cast<double>(clip->samples.size()) / rate;
    return clip;
}

void InstallGame(Device& d) {
    Resources& r = d.resources();
    r.AddClip(Synth("tick", {{1320, 0.5f}}, 0.06f, 60));
    r.AddClip(Synth("click", {{880, 0.5f}}, 0.05f, 70));
    r.AddClip(Synth("new_question", {{523, 0.8f}, {784, 0.8f}}, 0.12f, 14));
    r.AddClip(Synth("answer_selected", {{660, 0.9f}}, 0.15f, 18));
    r.AddClip(Synth("right_answer", {{523, 1}, {659, 1}, {784, 1}}, 0.11f, 10));
    r.AddClip(Synth("wrong_answer", {{330, 1}, {247, 1}}, 0.18f, 8));
    r.AddClip(Synth("the_right_answer", {{784, 0.8f}, {1047, 0.8f}}, 0.14f, 12));
    RegisterSoundObjectTemplate(d);
    d.RegisterScene("MainMenu", BuildMainMenu);
    d.RegisterScene("QuizScene", BuildQuizScene);
}

}  // namespace qm
