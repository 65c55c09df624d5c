// quillmark: the game. With --headless it runs the same device without a window, driven by a
// script; otherwise it opens the window.
#include <CLI/CLI.hpp>
#include <fstream>
#include <iostream>
#include <random>

#include "app/script.h"
#include "scenes/game.h"

#ifdef QM_HAVE_WINDOW
#include "app/desktop_platform.h"
#include "app/sdl_audio.h"
#include "app/window.h"
#endif

int main(int argc, char** argv) {
    CLI::App app{"Quillmark, the classroom quiz"};
    bool headless = false;
    std::string script, dataDir, size = "1280x800";
    uint32_t seed = std::random_device{}();
    app.add_flag("--headless", headless, "Run without a window (needs --script)");
    app.add_option("--script", script, "Play a script of commands")->check(CLI::ExistingFile);
    app.add_option("--data-dir", dataDir, "The data folder (settings, banks, reports)");
    app.add_option("--seed", seed, "Seed of the random source, for repeatable runs");
    app.add_option("--size", size, "Window size WxH in points")->capture_default_str();
    CLI11_PARSE(app, argc, argv);

    qm::DeviceOptions options;
    options.dataDir = qm::ResolveDataDir(dataDir);
    options.seed = seed;
#ifdef QM_HAVE_WINDOW
    auto windowSize = qm::ParseWindowSize(size);
    if (!headless) {
        if (!windowSize) {
            std::cerr << windowSize.error() << "\n";
            return 2;
        }
        // The window's platform and sound exist before the device, which takes them over.
        options.platform = std::make_unique<qm::DesktopPlatform>();
        options.audio = std::make_unique<qm::SdlAudioOutput>();
    }
#endif
    qm::Device device(std::move(options));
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
    return qm::RunWindow(device, script, *windowSize);
#else
    std::cerr << "this build has no window; run with --headless --script FILE\n";
    return 2;
#endif
}
