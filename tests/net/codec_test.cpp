// Framing, the argument codec and the messages: tables of inputs, both directions, and the
// limits that keep a peer's bytes from costing more memory than they carry.
#include <gtest/gtest.h>

#include "bench/heap_counter.h"
#include "net/internal/frame.h"
#include "net/internal/unpack.h"
#include "net/internal/wire.h"
#include "net/net_devices.h"

namespace qm::testing {
namespace {

using namespace qm::net;

// Writes the length that opens a frame, lowest byte first, so a test can claim a length without
// carrying the payload: 300 is 0x012c and becomes 2c 01 00 00.
std::string Header(uint32_t n) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(n >> (8 * i));
    return s;
}

// Takes ints so that values above 127 need no cast at the call, and appends them one at a time so
// that a 0x00 stays in the string, where a plain literal would end at it.
std::string Bytes(std::initializer_list<int> b) {
    std::string s;
    for (int c : b) s.push_back(static_cast<char>(c));
    return s;
}

// The heap counter (linked from bench/) shows what a decode spends at its peak.

// ---- frames

struct FrameCase {
    const char* name;
    std::string input;
    std::vector<std::string> frames;  // payloads expected, in order
    // The status that ends the drain after the expected frames: NeedMore if the decoder merely
    // waits for bytes, Error if it refuses the stream.
    FrameDecoder::Status last;
};

TEST(Frames, DecoderTable) {
    std::string max(kMaxFrameBytes, 'm');
    // Errors must come from the length alone: the oversize cases carry no payload, so a decoder
    // that waited for one would answer NeedMore and fail here. A length of 0 is refused too, even
    // with a byte behind it. Frames completed before a bad length are still handed out, as in
    // "good then oversize".
    const std::vector<FrameCase> cases = {
        {"empty input", "", {}, FrameDecoder::Status::NeedMore},
        {"partial length", Header(5).substr(0, 3), {}, FrameDecoder::Status::NeedMore},
        {"length only", Header(5), {}, FrameDecoder::Status::NeedMore},
        {"length 0", Header(0) + "x", {}, FrameDecoder::Status::Error},
        {"one byte", Header(1) + "a", {"a"}, FrameDecoder::Status::NeedMore},
        {"the maximum", Header(kMaxFrameBytes) + max, {max}, FrameDecoder::Status::NeedMore},
        {"the maximum + 1, header alone",
         Header(kMaxFrameBytes + 1),
         {},
         FrameDecoder::Status::Error},
        {"4 GiB claimed", Header(0xffffffff), {}, FrameDecoder::Status::Error},
        {"two at once",
         MakeFrame("ab") + MakeFrame("cde"),
         {"ab", "cde"},
         FrameDecoder::Status::NeedMore},
        {"one and a half",
         MakeFrame("ab") + MakeFrame("cde").substr(0, 5),
         {"ab"},
         FrameDecoder::Status::NeedMore},
        {"good then oversize",
         MakeFrame("ok") + Header(kMaxFrameBytes + 1),
         {"ok"},
         FrameDecoder::Status::Error},
    };
    for (const FrameCase& c : cases) {
        // A new decoder for each case, since bytes left over from one input would be read as the
        // start of the next.
        FrameDecoder d;
        d.Feed(c.input.data(), c.input.size());
        std::vector<std::string> got;
        std::string payload;
        FrameDecoder::Status s;
        while ((s = d.Next(payload)) == FrameDecoder::Status::Frame) got.push_back(payload);
        EXPECT_EQ(got, c.frames) << c.name;
        EXPECT_EQ(s, c.last) << c.name;
    }
}

TEST(Frames, SplitAtEveryByteGivesTheSameFramesOnce) {
    std::string stream = MakeFrame("first") + MakeFrame(std::string(300, 'x')) + MakeFrame("z");
    // The cut runs from 0 to the full size, so each half is empty once. The stream is 9 + 304 + 5
    // = 318 bytes, which gives 319 cuts. The length 300 fills two bytes (2c 01), so one cut falls
    // between two significant bytes of a length.
    for (size_t cut = 0; cut <= stream.size(); ++cut) {
        FrameDecoder d;
        std::vector<std::string> got;
        std::string payload;
        for (auto part : {stream.substr(0, cut), stream.substr(cut)}) {
            // Draining after each part matters: a frame that was complete in the first part must
            // not appear again once the second is fed.
            d.Feed(part.data(), part.size());
            while (d.Next(payload) == FrameDecoder::Status::Frame) got.push_back(payload);
        }
        ASSERT_EQ(got, (std::vector<std::string>{"first", std::string(300, 'x'), "z"})) << cut;
        EXPECT_TRUE(d.EndedCleanly());
    }
    // One byte per Feed makes the decoder resume at each position within a single stream, where
    // the loop above stops only once per decoder.
    FrameDecoder bytewise;
    std::string payload;
    int frames = 0;
    for (char c : stream) {
        bytewise.Feed(&c, 1);
        while (bytewise.Next(payload) == FrameDecoder::Status::Frame) ++frames;
    }
    EXPECT_EQ(frames, 3);
}

TEST(Frames, AStreamThatEndsInsideAFrameIsNotClean) {
    FrameDecoder d;
    // Seven bytes are the four of the length and "abc", half of the promised payload.
    std::string part = MakeFrame("abcdef").substr(0, 7);
    d.Feed(part.data(), part.size());
    std::string payload;
    EXPECT_EQ(d.Next(payload), FrameDecoder::Status::NeedMore);
    EXPECT_FALSE(d.EndedCleanly());
}

// ---- arguments

// A record that nests as deep as it is told (a record and its list: two levels each).
struct Tree {
    std::vector<Tree> children;
};

// Gives each test its own registry, since gtest builds a new fixture for each one. Card and Tree
// are registered here; a type left out, such as double, is what the refusal test relies on.
class Codec : public ::testing::Test {
  protected:
    // Tree travels as a record with one field, the list of its children. Its reader asks for a
    // list of Tree again, so reading descends as far as the bytes do and depends on the codec's
    // depth limit to stop.
    void SetUp() override {
        RegisterCard(types);
        RegisterArgType<Tree>(
            types, "Tree", [](ArgWriter& w, const Tree& t) { w.List(t.children); },
            [](ArgReader& r) { return Tree{r.List<Tree>()}; });
    }
    // Wraps a leaf levels - 1 times, so Deep(1) has no children. Each level costs a record and a
    // list: Deep(2) uses 4 levels of nesting and Deep(3) uses 6.
    static Tree Deep(int levels) {
        Tree t;
        for (int i = 1; i < levels; ++i) t = Tree{{t}};
        return t;
    }
    ArgTypes types;
};

TEST_F(Codec, RoundTripsEveryKindOfArgument) {
    std::vector<std::string> many(kMaxListItems, "s");
    // Values sit at the edges the codec must accept: the longest text, the longest list, both ends
    // of int32, and a Card whose second field is absent, empty or filled. Texts are spelled as
    // std::string because a bare literal would be stored as a const char*, which is another type
    // to std::any. The checks below use positions in this list, so add new values at the end.
    Args args = {std::string(""),
                 std::string("plain"),
                 std::string("\xd8\xb3\xd8\xa4\xd8\xa7\xd9\x84"),  // Arabic
                 std::string(kMaxTextBytes, 'x'),
                 INT32_MIN,
                 INT32_MAX,
                 int32_t{0},
                 int32_t{-1},
                 true,
                 false,
                 1.5f,
                 std::vector<std::string>{"a", "", "c"},
                 many,
                 std::vector<int32_t>{INT32_MIN, 0, INT32_MAX},
                 Card{3, std::nullopt, {"x"}},
                 std::vector<Card>{{1, "one", {}}, {2, "", {"", "y"}}}};
    auto bytes = types.Encode(args);
    ASSERT_TRUE(bytes) << bytes.error();
    auto back = types.Decode(*bytes);
    ASSERT_TRUE(back) << back.error();
    ASSERT_EQ(back->size(), args.size());
    // any_cast throws when the stored type differs, so these lines check that each value returns
    // as its original type as well as with its value.
    EXPECT_EQ(std::any_cast<std::string>((*back)[2]), "\xd8\xb3\xd8\xa4\xd8\xa7\xd9\x84");
    EXPECT_EQ(std::any_cast<std::string>((*back)[3]).size(), kMaxTextBytes);
    EXPECT_EQ(std::any_cast<int32_t>((*back)[4]), INT32_MIN);
    EXPECT_EQ(std::any_cast<int32_t>((*back)[5]), INT32_MAX);
    EXPECT_EQ(std::any_cast<int32_t>((*back)[7]), -1);
    EXPECT_EQ(std::any_cast<bool>((*back)[8]), true);
    EXPECT_EQ(std::any_cast<float>((*back)[10]), 1.5f);
    EXPECT_EQ(std::any_cast<std::vector<std::string>>((*back)[11]),
              (std::vector<std::string>{"a", "", "c"}));
    EXPECT_EQ(std::any_cast<std::vector<std::string>>((*back)[12]).size(), kMaxListItems);
    EXPECT_EQ(std::any_cast<std::vector<int32_t>>((*back)[13]),
              (std::vector<int32_t>{INT32_MIN, 0, INT32_MAX}));
    EXPECT_EQ(std::any_cast<Card>((*back)[14]), (Card{3, std::nullopt, {"x"}}));
    EXPECT_EQ(std::any_cast<std::vector<Card>>((*back)[15]),
              (std::vector<Card>{{1, "one", {}}, {2, "", {"", "y"}}}));
    // A tree and its child, each a record holding a list: the four levels an argument may use.
    auto tree = types.Encode({Deep(2)});
    ASSERT_TRUE(tree) << tree.error();
    EXPECT_TRUE(types.Decode(*tree)) << types.Decode(*tree).error();
}

TEST_F(Codec, RefusesToEncodeWhatCannotTravel) {
    struct Case {
        const char* name;
        Args args;
        const char* reason;
    };
    // Each case is just outside a rule. c0 af spells "/" (0x2f) in two bytes instead of one, and
    // ed a0 80 is U+D800, half of a UTF-16 pair. The long list holds empty strings, so its item
    // count is what breaks the limit, not its bytes. 3.0 is a double, while the float 1.5f above
    // is accepted.
    const std::vector<Case> cases = {
        {"text over 64 KiB", {std::string(kMaxTextBytes + 1, 'x')}, "a text over 64 KiB"},
        {"invalid UTF-8", {std::string("a\xff")}, "not valid UTF-8"},
        {"overlong UTF-8", {std::string("\xc0\xaf")}, "not valid UTF-8"},
        {"surrogate", {std::string("\xed\xa0\x80")}, "not valid UTF-8"},
        {"list over 4096", {std::vector<std::string>(kMaxListItems + 1)}, "more than 4096"},
        {"nesting 6", {Deep(3)}, "nested deeper than 4"},
        {"a type nobody registered", {3.0}, "cannot carry"},
    };
    for (const Case& c : cases) {
        auto r = types.Encode(c.args);
        // Must stop the test on success, because the next line reads an error that would not
        // exist.
        ASSERT_FALSE(r) << c.name;
        EXPECT_NE(r.error().find(c.reason), std::string::npos) << c.name << ": " << r.error();
    }
}

TEST_F(Codec, RefusesBadBytesBeforeAllocatingForThem) {
    // Builds one argument as it travels: a MessagePack list of two, the type tag and then the
    // value. pair("i", body) starts 92 a1 69.
    auto pair = [](std::string tag, std::string body) {
        return Bytes({0x92, 0xa0 | int(tag.size())}) + tag + body;
    };
    // One argument tagged Tree whose value is five lists, one inside the other. The limit is 4,
    // and the innermost, 90, is empty but still counts.
    std::string deep = Bytes({0x91, 0x92, 0xa4}) + "Tree" + Bytes({0x91, 0x91, 0x91, 0x91, 0x90});
    // Several cases promise more than they hold: dd 05 f5 e1 00 claims 100,000,000 items and
    // brings two, and db ff ff ff ff claims 4,294,967,295 bytes of text and brings two. ce 80 00
    // 00 00 is 2,147,483,648, one above INT32_MAX. A Card has three fields, so lists of one and of
    // four are both refused.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"empty", ""},
        {"not a list", Bytes({0x01})},
        {"a claimed 10^8 items", Bytes({0xdd, 0x05, 0xf5, 0xe1, 0x00, 0xc0, 0xc0})},
        {"a claimed 4 GiB text",
         Bytes({0x91}) + pair("s", Bytes({0xdb, 0xff, 0xff, 0xff, 0xff}) + "ab")},
        {"a text longer than the bytes", Bytes({0x91}) + pair("s", Bytes({0xa5}) + "ab")},
        {"truncated int", Bytes({0x91}) + pair("i", Bytes({0xd2, 0x00}))},
        {"a map", Bytes({0x91}) + pair("s", Bytes({0x80}))},
        {"a binary", Bytes({0x91}) + pair("s", Bytes({0xc4, 0x01, 0x00}))},
        {"an extension", Bytes({0x91}) + pair("s", Bytes({0xd4, 0x01, 0x00}))},
        {"trailing bytes", Bytes({0x90, 0xc0})},
        {"nested too deep", deep},
        {"an unknown type", Bytes({0x91}) + pair("Nope", Bytes({0x90}))},
        {"int32 out of range", Bytes({0x91}) + pair("i", Bytes({0xce, 0x80, 0x00, 0x00, 0x00}))},
        {"a text tagged int", Bytes({0x91}) + pair("i", Bytes({0xa1}) + "x")},
        {"invalid UTF-8", Bytes({0x91}) + pair("s", Bytes({0xa1, 0xff}))},
        {"a record missing a field", Bytes({0x91}) + pair("Card", Bytes({0x91, 0x01}))},
        {"a record with a field too many",
         Bytes({0x91}) + pair("Card", Bytes({0x94, 0x01, 0xc0, 0x90, 0x01}))},
        {"not a pair", Bytes({0x91, 0x91, 0xa1}) + "s"},
    };
    for (auto& [name, bytes] : cases) {
        // The peak is reset before each decode so that an earlier case's peak is not charged to
        // this one, and the live bytes are subtracted because the table of cases is itself on the
        // heap.
        bench::ResetHeapPeak();
        size_t before = bench::HeapLiveBytes();
        auto r = types.Decode(bytes);
        // Read before the expectations, whose failure messages would allocate as well.
        size_t spent = bench::HeapPeakBytes() - before;
        EXPECT_FALSE(r) << name;
        // One fixed bound for all the cases, whatever length they claim: room for an error message
        // and small buffers, far below what a claimed size would take.
        EXPECT_LT(spent, 16u * 1024) << name << " took " << spent << " bytes at its peak";
    }
}

// The structure check guards msgpack: whatever it lets through must unpack, and an empty list
// counts as a level of nesting for msgpack as much as a full one.
TEST(Structure, NestingAtTheLimitAgreesWithMsgpack) {
    struct Case {
        const char* name;
        // Lists of one item wrapped around the innermost value. They add to its own depth: an
        // empty list inside is one level more, a nil is none.
        size_t lists;
        std::string innermost;
        bool ok;
    };
    const size_t limit = wire::kMessageDepth;
    // With a limit of 3, both 91 91 91 c0 and 91 91 90 would be three deep and pass; one more 91
    // in front of either would be too many.
    const std::vector<Case> cases = {
        {"full lists up to the limit", limit, Bytes({0xc0}), true},
        {"empty list at the limit", limit - 1, Bytes({0x90}), true},
        {"full lists one past the limit", limit + 1, Bytes({0xc0}), false},
        {"empty list one past the limit", limit, Bytes({0x90}), false},
        {"empty list far past the limit", limit + 4, Bytes({0x90}), false},
        {"empty list at the top", 0, Bytes({0x90}), true},
    };
    for (const Case& c : cases) {
        std::string bytes = std::string(c.lists, '\x91') + c.innermost;
        // Both get the same bytes and the same limit. If the check passed something that Unpack
        // refuses, or the reverse, one of the two expectations below would fail.
        auto shaped = CheckStructure(bytes, limit);
        auto unpacked = Unpack(bytes, limit);
        EXPECT_EQ(shaped.ok(), c.ok) << c.name;
        EXPECT_EQ(unpacked.ok(), c.ok) << c.name;
        if (!c.ok && !shaped.ok()) {
            EXPECT_NE(shaped.error().find("nested too deep"), std::string::npos) << c.name;
        }
    }
}

TEST_F(Codec, AFrameOfEmptyValuesIsRefusedRatherThanGrownTwentyFold) {
    // 256 lists of 4096 nils: a megabyte that msgpack alone would turn into ~24 MB of objects.
    std::string bytes = Bytes({0xdc, 0x01, 0x00});
    std::string list = Bytes({0xdc, 0x10, 0x00}) + std::string(4096, '\xc0');
    for (int i = 0; i < 256; ++i) bytes += list;
    // Measured only once the megabyte of input is built, so that the input counts as live and not
    // as spent.
    bench::ResetHeapPeak();
    size_t before = bench::HeapLiveBytes();
    auto r = Unpack(bytes, 4);
    EXPECT_FALSE(r);
    EXPECT_NE(r.error().find("65536 values"), std::string::npos) << r.error();
    EXPECT_LT(bench::HeapPeakBytes() - before, 16u * 1024);
}

TEST(Texts, CleanTextCutsCharactersNotBytesAndDropsInvalidBytes) {
    // The limit counts code points: two Arabic letters keep four bytes, and one emoji keeps all
    // four of its own. Invalid bytes are dropped wherever they stand, both the ff in the middle
    // and the c3 at the end that lacks its second byte.
    EXPECT_EQ(CleanText("abc", 2), "ab");
    EXPECT_EQ(CleanText("\xd8\xb9\xd8\xb1\xd8\xa8", 2), "\xd8\xb9\xd8\xb1");
    EXPECT_EQ(CleanText("a\xffz\xc3", 10), "az");
    EXPECT_EQ(CleanText("\xf0\x9f\x98\x80!", 1), "\xf0\x9f\x98\x80");
    // f4 8f bf bf is U+10FFFF, the last code point there is.
    EXPECT_TRUE(Utf8Valid("\xf4\x8f\xbf\xbf"));
    EXPECT_FALSE(Utf8Valid("\xf4\x90\x80\x80"));  // past U+10FFFF
}

// Names that would look like another's, hide a line break, or smear over the rows around them.
TEST(Texts, PlayerNamesLoseInvisibleCharactersAndMostStackedMarks) {
    const std::string acute = "\xcc\x81";  // U+0301
    std::string smeared = "Z";
    for (int i = 0; i < 63; ++i) smeared += acute;
    // The first input is split into two literals because a hex escape takes in every hex digit
    // that follows, and the c of "cher" is one. Marks are limited per letter, not banned: Arabic
    // vowels, one to a letter, pass unchanged. A name with nothing left becomes "Player" rather
    // than empty.
    struct Case {
        const char* what;
        std::string in, out;
    } cases[] = {
        {"zero width space",
         "Tea\xe2\x80\x8b"
         "cher",
         "Teacher"},
        {"right-to-left mark", "\xe2\x80\x8fTeacher", "Teacher"},
        {"line separator", "Teacher\xe2\x80\xa8", "Teacher"},
        {"byte order mark", "\xef\xbb\xbfTeacher", "Teacher"},
        {"wide spaces become one", "Ali\xc2\xa0\xe3\x80\x80 Ben", "Ali Ben"},
        {"63 marks keep three", smeared, "Z" + acute + acute + acute},
        {"a mark with no letter", acute + "Ali", "Ali"},
        {"Arabic with its vowels", "\xd8\xb9\xd9\x8e\xd9\x84\xd9\x90\xd9\x8a",
         "\xd8\xb9\xd9\x8e\xd9\x84\xd9\x90\xd9\x8a"},
        {"nothing visible", "\xe2\x80\x8b\xef\xbb\xbf", "Player"},
    };
    for (const Case& c : cases) EXPECT_EQ(CleanPlayerName(c.in), c.out) << c.what;
}

// ---- messages

std::string Payload(const std::string& frame) {
    // The message decoders take a payload without its length, which FrameDecoder would have
    // removed. substr throws if the frame is shorter than its header.
    return frame.substr(kFrameHeaderBytes);
}

TEST(Messages, ACallPassesThroughTheServerWithItsArguments) {
    ArgTypes types;
    RegisterCard(types);
    Args args = {std::string("x"), std::vector<Card>{{9, "nine", {"a"}}}};
    auto encoded = types.Encode(args);
    ASSERT_TRUE(encoded);
    // Decoding on the server's side takes no ArgTypes, so the Card list gets through without the
    // server knowing the type.
    auto call = wire::DecodeClientMessage(
        Payload(wire::FrameCall(wire::TargetKind::Player, 7, "Probe", "Deal", *encoded)));
    ASSERT_TRUE(call) << call.error();
    EXPECT_EQ(call->type, wire::Type::Call);
    EXPECT_EQ(call->target, wire::TargetKind::Player);
    EXPECT_EQ(call->number, 7);
    EXPECT_EQ(call->identity, "Probe");
    EXPECT_EQ(call->op, "Deal");

    // The decoded arguments go straight into the outgoing frame. The receiver finds the 3 given
    // here in number, not the 7 of the call.
    auto deliver = wire::DecodeServerMessage(
        Payload(wire::FrameDeliver(3, call->identity, call->op, *call->args)), types);
    ASSERT_TRUE(deliver) << deliver.error();
    EXPECT_EQ(deliver->number, 3);
    ASSERT_EQ(deliver->args.size(), 2u);
    EXPECT_EQ(std::any_cast<std::vector<Card>>(deliver->args[1]),
              (std::vector<Card>{{9, "nine", {"a"}}}));

    // A receiver that does not know the record keeps the message and says why.
    ArgTypes plain;
    auto unknown = wire::DecodeServerMessage(
        Payload(wire::FrameDeliver(3, call->identity, call->op, *call->args)), plain);
    // An unknown argument type does not fail the message: the decode succeeds and the reason is in
    // argsError. Code that uses args has to look at argsError first.
    ASSERT_TRUE(unknown);
    EXPECT_NE(unknown->argsError.find("unknown type Card[]"), std::string::npos)
        << unknown->argsError;

    // Kept as bytes until its turn, it decodes to the same arguments, or the same reason.
    const std::string payload =
        Payload(wire::FrameDeliver(3, call->identity, call->op, *call->args));
    // Runs once with a registry that knows Card and once with one that does not, as the kept bytes
    // must be released in both outcomes.
    for (const ArgTypes* t : {&types, &plain}) {
        auto later = wire::DecodeServerMessageLater(payload);
        ASSERT_TRUE(later) << later.error();
        EXPECT_EQ(later->identity, "Probe");
        // Until the arguments are decoded, raw holds the whole payload and args is empty.
        // DecodeDeliveredArgs then fills args or argsError and empties raw.
        EXPECT_EQ(later->raw, payload);
        EXPECT_TRUE(later->args.empty());
        wire::DecodeDeliveredArgs(*later, *t);
        EXPECT_TRUE(later->raw.empty());
        if (t == &types) {
            ASSERT_EQ(later->args.size(), 2u) << later->argsError;
            EXPECT_EQ(std::any_cast<std::vector<Card>>(later->args[1]),
                      (std::vector<Card>{{9, "nine", {"a"}}}));
        } else {
            EXPECT_EQ(later->argsError, unknown->argsError);
        }
    }
}

TEST(Messages, TheServerRefusesMalformedClientMessages) {
    // Writes a call by hand as a list of six: type 5, target kind, number 0, identity, the
    // operation "Note" and the arguments. The parameters let a case spoil one part while the
    // others keep their defaults.
    auto call = [](std::string args, std::string identity = "Probe", int kind = 1) {
        std::string s = Bytes({0x96, 0x05, kind, 0x00, 0xa0 | int(identity.size())}) + identity +
                        Bytes({0xa4}) + "Note" + args;
        return s;
    };
    // c1 is the one byte MessagePack leaves unused. The argument cases show how much is checked
    // without ArgTypes: a plain tag must match its value, a record must be a list, and texts
    // inside a record must be valid UTF-8.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"not MessagePack", "\xc1\xc1"},
        {"an unknown type", Bytes({0x91, 0x63})},
        {"a server's message", Bytes({0x92, 0x14, 0x01})},
        {"a ping with a field", Bytes({0x92, 0x07, 0x01})},
        {"a hello with the wrong magic",
         Bytes({0x94, 0x01, 0xa4}) + "XXXX" + Bytes({0x01, 0xa1}) + "n"},
        {"a join without its flag", Bytes({0x92, 0x03, 0x00})},
        {"a call to target kind 9", call(Bytes({0x90}), "Probe", 9)},
        {"an identity of 65 bytes", call(Bytes({0x90}), std::string(65, 'i'))},
        {"an empty identity", call(Bytes({0x90}), "")},
        {"arguments that are not a list", call(Bytes({0x01}))},
        {"a text tagged as int", call(Bytes({0x91, 0x92, 0xa1}) + "i" + Bytes({0xa1}) + "x")},
        {"a record that is not a list", call(Bytes({0x91, 0x92, 0xa4}) + "Card" + Bytes({0x01}))},
        {"invalid UTF-8 inside a record",
         call(Bytes({0x91, 0x92, 0xa4}) + "Card" + Bytes({0x91, 0xa1, 0xfe}))},
    };
    for (auto& [name, payload] : cases) EXPECT_FALSE(wire::DecodeClientMessage(payload)) << name;
    // The same builder with a proper text argument is accepted, so the refusals above are not
    // caused by the fixed bytes it adds.
    EXPECT_TRUE(
        wire::DecodeClientMessage(call(Bytes({0x91, 0x92, 0xa1}) + "s" + Bytes({0xa1}) + "x")));
}

}  // namespace
}  // namespace qm::testing
