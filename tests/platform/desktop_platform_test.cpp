// Opening a file with the desktop's viewer: xdg-open started without a shell, the path one
// argument whatever it holds, and a missing xdg-open only a line on stderr.
#include "platform/desktop_platform.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace qm {
namespace {

namespace fs = std::filesystem;

// PATH set to one folder for the life of the object.
class OnlyOnPath {
  public:
    explicit OnlyOnPath(const fs::path& dir)
        : old_(std::getenv("PATH") ? std::getenv("PATH") : "") {
        setenv("PATH", dir.c_str(), 1);
    }
    ~OnlyOnPath() { setenv("PATH", old_.c_str(), 1); }

  private:
    std::string old_;
};

std::string WaitForFile(const fs::path& p) {
    for (int i = 0; i < 200 && !fs::exists(p); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the stand-in finishes writing
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(DesktopPlatform, OpenFileStartsXdgOpenWithThePathAsOneArgument) {
    fs::path dir = fs::temp_directory_path() / ("qm-open-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "bin");
    fs::path record = dir / "args.txt";
    {
        std::ofstream stand(dir / "bin" / "xdg-open");
        stand << "#!/bin/sh\nfor a in \"$@\"; do echo \"[$a]\"; done > '" << record.string()
              << "'\n";
    }
    fs::permissions(dir / "bin" / "xdg-open", fs::perms::owner_all);
    DesktopPlatform platform;
    const std::string path = dir.string() + "/class 7b; rm -rf $HOME `x`.txt";
    {
        OnlyOnPath only(dir / "bin");
        platform.OpenFile(path);
        EXPECT_EQ(WaitForFile(record), "[" + path + "]\n");
    }
    EXPECT_EQ(platform.openedFiles, std::vector<std::string>{path});
    EXPECT_EQ(OpenFileCommand("-n.txt"), (std::vector<std::string>{"xdg-open", "./-n.txt"}));

    // Without xdg-open the request is recorded and the game goes on.
    fs::remove(dir / "bin" / "xdg-open");
    {
        OnlyOnPath only(dir / "bin");
        platform.OpenFile(path);
    }
    EXPECT_EQ(platform.openedFiles.size(), 2u);
    fs::remove_all(dir);
}

// On a machine without a viewer xdg-open tries program after program, a line for each: they
// belong in the log file, and the terminal gets one line that nothing opened the file.
TEST(DesktopPlatform, AnOpenerThatFindsNoViewerIsOneLineOnTheTerminal) {
    fs::path dir = fs::temp_directory_path() / ("qm-open-none-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "bin");
    {
        std::ofstream stand(dir / "bin" / "xdg-open");
        stand << "#!/bin/sh\nfor b in 1 2 3 4 5 6 7 8; do echo \"www-browser$b: not found\" >&2; "
                 "done\nexit 3\n";
    }
    fs::permissions(dir / "bin" / "xdg-open", fs::perms::owner_all);
    DesktopPlatform platform;
    platform.openerOutput = (dir / "quillmark.log").string();
    const fs::path terminal = dir / "terminal.txt";
    std::fflush(stderr);
    const int saved = ::dup(2), sink = ::open(terminal.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(sink, 2);
    {
        OnlyOnPath only(dir / "bin");
        platform.OpenFile((dir / "report.txt").string());
    }
    std::string said;
    for (int i = 0; i < 500 && said.find('\n') == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream in(terminal);
        said.assign(std::istreambuf_iterator<char>(in), {});
    }
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    ::close(sink);
    EXPECT_EQ(said, "Nothing on this machine opened " + (dir / "report.txt").string() + "\n");
    std::ifstream log(dir / "quillmark.log");
    std::string logged((std::istreambuf_iterator<char>(log)), {});
    EXPECT_NE(logged.find("www-browser8: not found"), std::string::npos) << logged;
    fs::remove_all(dir);
}

}  // namespace
}  // namespace qm
