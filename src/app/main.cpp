// quillmark: the game. With --headless it runs the same device without a window, driven by a
// script; otherwise it opens the window.
#include <CLI/CLI.hpp>
#include <fstream>
#include <iostream>
#include <random>

#include "app/script.h"
#include "scenes/game.h"

#ifdef QM_HAVE_WINDOW
#include "app/window.h"
#endif

int main(int argc, char** argv) {
    CLI::App app{"Quillmark, the classroom quiz"};
    bool headless = false;
    std::string script, dataDir;
    uint32_t seed = std::random_device{}();
    app.add_flag("--headless", headless, "Run without a window (needs --script)");
    app.add_option("--script", script, "Play a script of commands")->check(CLI::ExistingFile);
    app.add_option("--data-dir", dataDir, "The data folder (settings, banks, reports)");
    app.add_option("--seed", seed, "Seed of the random source, for repeatable runs");
    CLI11_PARSE(app, argc, argv);

    qm::Device device({.dataDir = qm::ResolveDataDir(dataDir), .seed = seed});
    device.log().sink = [](const qm::Log::Line& l) { std::cerr << l.text << "\n"; };
    qm::InstallGame(device);
    device.LoadSceneNow("MainMenu");

    if (headless) {
        if (script.empty()) {
            std::cerr << "--headless needs --script FILE\n";
            return 2;
        }
        std::ifstream in(script);
        return qm::RunScript(device, in, std::cout, std::cerr);
    }
#ifdef QM_HAVE_WINDOW
    return qm::RunWindow(device, script);
#else
    std::cerr << "this build has no window; run with --headless --script FILE\n";
    return 2;
#endif
}
