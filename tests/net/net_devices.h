// Devices for the LAN layer's tests: each has an object carrying a remote-call endpoint
// ("Probe") and a listener that writes the connection events as short lines.
#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net/network.h"
#include "support/lan_fixture.h"

namespace qm::testing {

// A small record with a nested list, as the game's records are.
struct Card {
    int32_t number = 0;
    std::optional<std::string> title;
    std::vector<std::string> tags;
    bool operator==(const Card&) const = default;
};

inline void RegisterCard(net::ArgTypes& types) {
    net::RegisterArgType<Card>(
        types, "Card",
        [](net::ArgWriter& w, const Card& c) {
            w.Int(c.number);
            w.OptText(c.title);
            w.List(c.tags);
        },
        [](net::ArgReader& r) {
            Card c;
            c.number = r.Int();
            c.title = r.OptText();
            c.tags = r.List<std::string>();
            return c;
        });
}

class Probe : public Component {
    QM_COMPONENT(Probe, Component)
  public:
    static void BindMethods(MethodTable& t) {
        t.Bind("Note", &Probe::Note, kMethodRemote);
        t.Bind("HostNote", &Probe::Note, kMethodRemote | kMethodHostOnly);
        t.Bind("LocalNote", &Probe::Note);  // not remote
        t.Bind("Deal", &Probe::Deal, kMethodRemote);
        t.Bind("Count", &Probe::Count, kMethodRemote);
        t.Bind("Texts", &Probe::Texts, kMethodRemote);
    }
    void Texts(std::vector<std::string> texts) {
        size_t bytes = 0;
        for (auto& t : texts) bytes += t.size();
        Got("texts " + std::to_string(bytes));
    }
    void Note(std::string text) { Got(text); }
    void Deal(std::vector<Card> cards) {
        Got("deal " + std::to_string(cards.size()));
        if (onDeal) onDeal(cards);
        last = cards;
    }
    void Count(int32_t n) { Got("count " + std::to_string(n)); }

    struct Received {
        int32_t sender;
        std::string what;
        bool operator==(const Received&) const = default;
    };
    std::vector<Received> received;
    std::vector<Card> last;
    std::function<void(const std::vector<Card>&)> onDeal;  // optional

  private:
    void Got(std::string what) {
        received.push_back({net::Net(device()).sender(), std::move(what)});
    }
};

class Listener : public Component, public net::ConnectionListener {
    QM_COMPONENT(Listener, Component)
  public:
    static void BindMethods(MethodTable&) {}
    std::vector<std::string> events;
    std::function<void()> onConnected;               // optional: acts on a connection
    std::function<void(const net::Player&)> onJoin;  // optional: acts on a player's join

    void OnConnect(bool success, const std::string&) override {
        events.push_back(success ? "connected" : "connect failed");
        if (success && onConnected) onConnected();
    }
    void OnDisconnect() override { events.push_back("disconnected"); }
    void OnJoinChannel(int32_t ch, bool success, const std::string&) override {
        events.push_back((success ? "joined " : "join failed ") + std::to_string(ch));
    }
    void OnLeaveChannel(int32_t ch) override { events.push_back("left " + std::to_string(ch)); }
    void OnPlayerJoin(int32_t, const net::Player& p) override {
        events.push_back("+" + std::to_string(p.id) + " " + p.name);
        if (onJoin) onJoin(p);
    }
    void OnPlayerLeave(int32_t, const net::Player& p) override {
        events.push_back("-" + std::to_string(p.id) + " " + p.name);
    }
    bool Saw(const std::string& e) const {
        return std::find(events.begin(), events.end(), e) != events.end();
    }
};

// A log line containing part (Log::Contains wants the whole line).
inline bool LogHas(const Log& log, std::string_view part) {
    for (auto& l : log.lines())
        if (l.text.find(part) != std::string::npos) return true;
    return false;
}

struct NetDevice {
    // With a loop, the device's network runs on it (before anything else makes one).
    explicit NetDevice(std::string playerName, net::SharedLoop* loop = nullptr) {
        if (loop) net::Net(device, *loop);
        GameObject& o = device.CreateObject("Net");
        probe = &o.AddComponent<Probe>();
        listener = &o.AddComponent<Listener>();
        net::Network& n = net();
        n.SetListener(*listener);
        n.Register("Probe", *probe);
        RegisterCard(n.argTypes());
        n.SetPlayerName(std::move(playerName));
    }
    net::Network& net() { return net::Net(device); }
    // Connects (to this device's own server when port is 0) and joins channel 0 as the game
    // does: the name is set, then the join is asked for in the connected event.
    void Join(uint16_t port = 0) {
        listener->onConnected = [this] { net().JoinChannel(0); };
        if (port == 0)
            net().ConnectToOwnServer();
        else
            net().Connect("127.0.0.1", port);
    }
    Device device;
    Probe* probe = nullptr;
    Listener* listener = nullptr;
};

}  // namespace qm::testing
