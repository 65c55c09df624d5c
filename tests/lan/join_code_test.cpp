// The join code and what the join field takes: an address, ADDRESS:PORT or a code.
#include "lan/join_code.h"

#include <gtest/gtest.h>

#include <tuple>

namespace qm {
namespace {

// Each address and port is encoded, checked for shape and parsed back, so the encoder and the
// parser are held to each other rather than to a fixed string.
TEST(JoinCode, TenCharactersInTwoGroupsThatGiveBackTheAddressAndPort) {
    for (auto [address, port] :
         {std::pair{"192.168.1.20", 5127}, std::pair{"10.0.0.1", 1},
          std::pair{"255.255.255.255", 65535}, std::pair{"127.0.0.1", 40001}}) {
        const std::string code = MakeJoinCode(address, static_cast<uint16_t>(port));
        // Five characters, the dash at index 5 and five more make 11.
        ASSERT_EQ(code.size(), 11u) << address;
        EXPECT_EQ(code[5], '-');
        EXPECT_EQ(code.find_first_of("ILOU"), std::string::npos) << code;
        // The second argument is the port for text that names none. Three of the four rows use
        // another port, so the port must come out of the code itself.
        EXPECT_EQ(ParseJoinTarget(code, 5127), (JoinTarget{address, static_cast<uint16_t>(port)}))
            << code;
    }
    // Only a complete IPv4 address has a code; other input gives an empty string.
    EXPECT_EQ(MakeJoinCode("fe80::1", 5127), "");
    EXPECT_EQ(MakeJoinCode("10.0.0", 5127), "");
}

TEST(JoinCode, AGamesKeyMakesSixteenCharactersInFourGroupsThatGiveItBack) {
    const std::string key = NewJoinKey();
    ASSERT_EQ(key.size(), kJoinKeyChars);
    EXPECT_EQ(key.find_first_not_of("0123456789ABCDEFGHJKMNPQRSTVWXYZ"), std::string::npos) << key;
    EXPECT_NE(NewJoinKey(), key);  // 30 random bits: equal once in a billion
    for (auto [address, port, k] :
         {std::tuple{"192.168.1.20", 5127, key}, std::tuple{"0.0.0.1", 1, std::string("000000")},
          std::tuple{"255.255.255.255", 65535, std::string("ZZZZZZ")},
          std::tuple{"127.0.0.1", 40001, std::string("K7Q2MX")}}) {
        const std::string code = MakeJoinCode(address, static_cast<uint16_t>(port), k);
        ASSERT_EQ(code.size(), 19u) << address;
        EXPECT_TRUE(code[4] == '-' && code[9] == '-' && code[14] == '-') << code;
        EXPECT_EQ(code.find_first_of("ILOU"), std::string::npos) << code;
        EXPECT_EQ(ParseJoinTarget(code, 5127),
                  (JoinTarget{address, static_cast<uint16_t>(port), k}))
            << code;
    }
    // Typed loosely, the key comes back as it was made.
    EXPECT_EQ(ParseJoinTarget(MakeJoinCode("10.0.0.1", 5127, "k7q2mx"), 1)->key, "K7Q2MX");
    // The same address with another key is another code; no key, the older form.
    EXPECT_NE(MakeJoinCode("10.0.0.1", 5127, "K7Q2MX"), MakeJoinCode("10.0.0.1", 5127, "K7Q2MY"));
    EXPECT_EQ(ParseJoinTarget(MakeJoinCode("10.0.0.1", 5127), 1)->key, "");
    for (const char* bad : {"K7Q2M", "K7Q2MXX", "K7Q2MU"})
        EXPECT_EQ(MakeJoinCode("10.0.0.1", 5127, bad), "") << bad;
}

// A slipped character in a keyed code is told as such, never tried as a host name: the name
// tried would reach the log, and it is most of the key.
TEST(JoinCode, ASlipInAKeyedCodeIsNotTakenForAHostName) {
    const std::string code = MakeJoinCode("192.168.1.20", 5127, "K7Q2MX");
    int caught = 0, slips = 0;
    for (size_t i = 0; i < code.size(); ++i) {
        if (code[i] == '-') continue;
        for (char c : std::string("0123456789ABCDEFGHJKMNPQRSTVWXYZ")) {
            if (c == code[i]) continue;
            std::string slip = code;
            slip[i] = c;
            ++slips;
            auto target = ParseJoinTarget(slip, 5127);
            if (!target) {
                ++caught;
                continue;
            }
            EXPECT_FALSE(target->key.empty()) << slip;  // read as a code, or not at all
            EXPECT_NE(*target, *ParseJoinTarget(code, 5127)) << slip;
        }
    }
    EXPECT_GT(caught, slips / 2);  // two check bits catch about three slips in four
}

TEST(JoinCode, TheJoinFieldTakesAnAddressAPortOrACodeTypedLoosely) {
    const std::string code = MakeJoinCode("192.168.1.20", 5127);
    // Index 5 is the dash, so this puts a space in its place.
    std::string loose = code.substr(0, 5) + " " + code.substr(6);
    for (char& c : loose) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string lookalike = code;
    for (char& c : lookalike) c = c == '0' ? 'O' : c == '1' ? 'l' : c;
    std::string slip = code;
    // Picking B when the character is already A guarantees a real change.
    slip[2] = slip[2] == 'A' ? 'B' : 'A';
    const std::vector<std::pair<std::string, std::optional<JoinTarget>>> cases = {
        {"192.168.1.20", JoinTarget{"192.168.1.20", 5127}},
        {"  192.168.1.20\n", JoinTarget{"192.168.1.20", 5127}},
        {"192.168.1.20:6000", JoinTarget{"192.168.1.20", 6000}},
        {"teacher-laptop:6000", JoinTarget{"teacher-laptop", 6000}},
        {"teacher-laptop", JoinTarget{"teacher-laptop", 5127}},
        {code, JoinTarget{"192.168.1.20", 5127}},
        {loose, JoinTarget{"192.168.1.20", 5127}},
        {lookalike, JoinTarget{"192.168.1.20", 5127}},
        {"192.168.1.20:0", std::nullopt},
        {"192.168.1.20:65536", std::nullopt},
        {"192.168.1.20:x", std::nullopt},
        {":5127", std::nullopt},
        {"   ", std::nullopt},
    };
    for (const auto& [typed, expected] : cases)
        EXPECT_EQ(ParseJoinTarget(typed, 5127), expected) << typed;
    // A slip in one character is not read as another host's code.
    auto slipped = ParseJoinTarget(slip, 5127);
    // The altered text may be refused or taken as a host name, as "teacher-laptop" is, but it must
    // not decode to some other address.
    EXPECT_TRUE(!slipped || slipped->address == slip) << slip;
}

}  // namespace
}  // namespace qm
