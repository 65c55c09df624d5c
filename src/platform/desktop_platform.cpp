#include "platform/desktop_platform.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <thread>

extern char** environ;

namespace qm {

namespace {

// Starts the command without a shell, its output into `output` (or nowhere); false when it
// could not be started. A failed run is one line on stderr about `what`.
bool Spawn(std::vector<std::string> command, const std::string& output, const std::string& what) {
    std::vector<char*> argv;
    for (auto& a : command) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const char* sink = output.empty() ? "/dev/null" : output.c_str();
    posix_spawn_file_actions_addopen(&actions, 1, sink, O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return false;
    // Reaped in the background, so a viewer that keeps running leaves no zombie behind.
    std::thread([pid, what] {
        int status = 0;
        if (waitpid(pid, &status, 0) == pid && !(WIFEXITED(status) && WEXITSTATUS(status) == 0))
            std::fprintf(stderr, "Nothing on this machine opened %s\n", what.c_str());
    }).detach();
    return true;
}

}  // namespace

std::vector<std::string> OpenUrlCommand(const std::string& url) {
    if (url.empty() || url[0] == '-') return {};
    for (unsigned char c : url)
        if (c < 0x20 || c == 0x7F) return {};
    return {"xdg-open", url};
}

std::vector<std::string> OpenFileCommand(const std::string& path) {
    if (path.empty()) return {};
    return {"xdg-open", path[0] == '-' ? "./" + path : path};
}

void DesktopPlatform::OpenURL(const std::string& url) {
    Platform::OpenURL(url);
    std::vector<std::string> command = OpenUrlCommand(url);
    if (command.empty()) {
        std::fprintf(stderr, "Not opening \"%s\": not a link\n", url.c_str());
        return;
    }
    if (!Spawn(std::move(command), openerOutput, url))
        std::fprintf(stderr, "Cannot start xdg-open for %s\n", url.c_str());
}

void DesktopPlatform::OpenFile(const std::string& path) {
    Platform::OpenFile(path);
    std::vector<std::string> command = OpenFileCommand(path);
    if (command.empty()) return;
    if (!Spawn(std::move(command), openerOutput, path))
        std::fprintf(stderr, "Cannot start xdg-open for %s\n", path.c_str());
}

}  // namespace qm
