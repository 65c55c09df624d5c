// `push send`: a push message to the game running for this user on this machine, through the
// local socket in the user's runtime folder. Nothing leaves the machine.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "engine/local_push.h"

namespace qm::cli {
namespace {

struct SendOptions {
    std::string from;
    std::vector<std::string> words;
};

int Send(const SendOptions& o) {
    std::string text;
    for (const std::string& w : o.words) text += (text.empty() ? "" : " ") + w;
    push::Message m{o.from, text};
    // The game would refuse it anyway; saying why here is clearer.
    if (auto checked = push::Decode(push::Encode(m)); !checked) {
        std::fprintf(stderr, "Not sent: %s\n", checked.error().c_str());
        return kExitUsage;
    }
    auto dir = push::RuntimeDir();
    if (!dir) {
        std::fprintf(stderr, "Not sent: %s\n", dir.error().c_str());
        return kExitFileError;
    }
    auto reply = push::Send(push::SocketPath(*dir), m);
    if (!reply) {
        std::fprintf(stderr, "Not sent: %s\n", reply.error().c_str());
        return kExitFileError;
    }
    if (*reply != "ok") {
        std::fprintf(stderr, "The game %s\n", reply->c_str());
        return kExitFileError;
    }
    std::printf("Delivered\n");
    return kExitOk;
}

}  // namespace

void AddPushCommands(CLI::App& app, CommandStatus& status) {
    CLI::App* group =
        app.add_subcommand("push", "Push messages to the game running on this machine");
    group->require_subcommand(1);
    auto opt = std::make_shared<SendOptions>();
    CLI::App* send = group->add_subcommand("send", "Send one message; the game logs its sender");
    send->add_option("--from", opt->from, "The sender's name")->required();
    send->add_option("text", opt->words, "The message")->required();
    send->callback([&status, opt] { status.exit = Send(*opt); });
}

}  // namespace qm::cli
