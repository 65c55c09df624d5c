// Writes the seed corpus of the net fuzz target: every message either side sends, as frames,
// from the layer's own encoders, so that the seeds follow the wire format.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "net/args.h"
#include "net/internal/wire.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    namespace wire = qm::net::wire;
    std::filesystem::create_directories(argv[1]);
    qm::net::ArgTypes types;
    auto args = types.Encode({std::string("Question?"), std::string("R"), std::string("W"),
                              std::string(""), std::string(""), int32_t{10}, int32_t{3}});
    if (!args) return 1;
    auto unpacked = msgpack::unpack(args->data(), args->size());
    const std::vector<std::pair<const char*, std::string>> seeds = {
        {"hello", wire::FrameHello("Student")},
        {"hello_host", wire::FrameHello("Teacher", wire::kVersion, "0123456789abcdef", "")},
        {"hello_code", wire::FrameHello("Student", wire::kVersion, "", "", "K7Q2MX")},
        {"join_call", wire::FrameJoin(0, true) + wire::FrameCall(wire::TargetKind::Others, 0,
                                                                 "Network_GameManager",
                                                                 "Client_Receive_Question", *args)},
        {"kick_ping", wire::FrameKick(3, true) + wire::FramePing() + wire::FrameLeave()},
        {"welcome", wire::FrameWelcome(2, "00112233445566778899aabbccddeeff")},
        {"joined", wire::FrameJoined(0, {{1, "Teacher"}, {2, "Ann"}}) +
                       wire::FramePlayerJoined(0, {3, "Ben"}) +
                       wire::FramePlayerLeft(0, {3, "Ben"})},
        {"deliver",
         wire::FrameDeliver(1, "Network_GameManager", "Client_Receive_Question", unpacked.get())},
        {"refused", wire::FrameRefused("This game has its host") +
                        wire::FrameJoinRefused(4, "Only channel 0 exists")},
        // An empty list one level below the nesting limit, where the structure check and
        // msgpack once disagreed.
        {"deep_empty_list", std::string(wire::kMessageDepth, '\x91') + "\x90"},
    };
    for (const auto& [name, bytes] : seeds) {
        std::ofstream out(std::filesystem::path(argv[1]) / name, std::ios::binary);
        out << bytes;
        if (!out) return 1;
    }
    return 0;
}
