/*
 * Checks the stream writer against exact bytes and then against the reader. Each stream is built
 * by calls on one Writer in record order, closed with End and taken out with Take. The bytes are
 * compared with a hand-built expectation, and Read must then give the same values back. A last
 * test covers the helpers that size a list's storage and build or parse its class name, which need
 * no stream.
 */
#include "nrbf/writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bytes.h"
#include "nrbf/list.h"
#include "nrbf/reader.h"

namespace qm::nrbf {
namespace {

using test::Bytes;

TEST(NrbfWriter, WritesThePlatformsRecordForms) {
    ClassDesc item{"Item",
                   2,
                   {"s", "n", "l", "c"},
                   {StringMember(), PrimitiveMember(PrimitiveType::Int32), SystemClassMember("L"),
                    ClassMember("C[]", 2)}};
    ClassDesc c{"C", 2, {"x"}, {PrimitiveMember(PrimitiveType::Int32)}};
    Writer w(1);
    w.Library(2, "Lib");
    w.Class(1, item);
    w.String(3, "\xC3\xA9");
    w.Int32(-2);
    w.Null();
    w.Reference(4);
    // The 301 slots must be filled exactly: two objects, then null runs of 1, 2, 40 and 256, which
    // make 299.
    w.Array(4, 301, ClassMember("C", 2));
    w.Class(-5, c);
    w.Int32(7);
    w.ClassWithId(-6, -5);
    w.Int32(8);
    // The run length picks the record: 1 gives the plain null (10), 2 and 40 give 13 with a
    // one-byte count, and 256 no longer fits a byte, so it gives 14 with a four-byte count.
    for (int32_t run : {1, 2, 40, 256}) w.Nulls(run);
    w.End();
    const auto bytes = w.Take();

    Bytes want;
    want.U8(0).I32(1).I32(-1).I32(1).I32(0);
    want.U8(12).I32(2).Str("Lib");
    want.U8(5).I32(1).Str("Item").I32(4).Str("s").Str("n").Str("l").Str("c").U8(1).U8(0).U8(3).U8(
        4);
    // Extra type data follows in member order; the string member "s" has none, so the first byte
    // here belongs to "n".
    want.U8(8).Str("L").Str("C[]").I32(2).I32(2);
    want.U8(6).I32(3).Str("\xC3\xA9").I32(-2).U8(10).U8(9).I32(4);
    want.U8(7).I32(4).U8(0).I32(1).I32(301).U8(4).Str("C").I32(2);
    want.U8(5).I32(-5).Str("C").I32(1).Str("x").U8(0).U8(8).I32(2).I32(7);
    // The second object names -5 as the owner of its layout and carries just its value, without
    // repeating names or types.
    want.U8(1).I32(-6).I32(-5).I32(8);
    want.U8(10).U8(13).U8(2).U8(13).U8(40).U8(14).I32(256);
    want.U8(11);
    EXPECT_EQ(bytes, want.data);

    const auto g = Read(bytes);
    ASSERT_TRUE(g) << g.error();
    const auto m = g->members(g->root());
    EXPECT_EQ(g->text(m[0]), "\xC3\xA9");
    EXPECT_EQ(g->int32(m[1]), -2);
    EXPECT_TRUE(m[2].is_null());
    const auto items = g->items(m[3]);
    ASSERT_EQ(items.size(), 301u);
    EXPECT_EQ(g->int32(g->members(items[1])[0]), 8);
    EXPECT_TRUE(items[300].is_null());
}

TEST(NrbfWriter, LengthPrefixes) {
    struct Case {
        size_t length;
        std::vector<uint8_t> prefix;
    };
    // Each pair sits on both sides of a point where the prefix grows, since a prefix byte holds
    // seven bits of length. For 128 the low seven bits are 0 with the continue bit set (0x80),
    // then 1.
    const Case cases[] = {
        {0, {0x00}},
        {127, {0x7F}},
        {128, {0x80, 0x01}},
        {16383, {0xFF, 0x7F}},
        {16384, {0x80, 0x80, 0x01}},
        {2097151, {0xFF, 0xFF, 0x7F}},
        {2097152, {0x80, 0x80, 0x80, 0x01}},
    };
    for (const auto& c : cases) {
        const std::string text(c.length, 'q');
        Writer w(1);
        w.String(1, text);
        w.End();
        const auto bytes = w.Take();
        constexpr size_t kAt = 17 + 1 + 4;  // header, record type, id
        ASSERT_GE(bytes.size(), kAt + c.prefix.size());
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + kAt, bytes.begin() + kAt + c.prefix.size()),
                  c.prefix)
            << c.length;
        // The final 1 is the end record's single byte.
        EXPECT_EQ(bytes.size(), kAt + c.prefix.size() + c.length + 1) << c.length;
        const auto g = Read(bytes);
        ASSERT_TRUE(g) << g.error();
        EXPECT_EQ(g->text(g->root()), text);
    }
}

TEST(NrbfList, NamesAndCapacity) {
    // Capacities start at 4 and double until the size fits, so 5 gives 8 and 100 gives 128; an
    // empty list gets 0.
    const std::pair<size_t, int32_t> capacities[] = {{0, 0},     {1, 4},          {3, 4},  {4, 4},
                                                     {5, 8},     {8, 8},          {9, 16}, {17, 32},
                                                     {100, 128}, {100000, 131072}};
    for (const auto& [size, cap] : capacities) EXPECT_EQ(ListCapacity(size), cap) << size;

    const std::string name = ListClassName("A+B", "Lib, Version=1.0.0.0, Culture=neutral");
    EXPECT_EQ(name,
              "System.Collections.Generic.List`1[[A+B, Lib, Version=1.0.0.0, Culture=neutral]]");
    const auto parsed = ParseListClassName(name);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->element_class, "A+B");
    EXPECT_EQ(SimpleLibraryName(parsed->library), "Lib");
    EXPECT_EQ(SimpleLibraryName("Lib"), "Lib");
    // In turn: no library after the element, a missing closing bracket, another generic type, and
    // a plain class name.
    for (std::string_view bad : {"System.Collections.Generic.List`1[[A+B]]",
                                 "System.Collections.Generic.List`1[[A+B, Lib]",
                                 "System.Collections.Generic.Dictionary`2[[A, L],[B, L]]", "A+B"}) {
        EXPECT_FALSE(ParseListClassName(bad)) << bad;
    }
}

}  // namespace
}  // namespace qm::nrbf
