/*
 * Feeds hand-built byte streams to Read and checks either the graph it returns or the text of its
 * refusal. GoodStream supplies one accepted stream with named marks, and most field tests swap a
 * single marked stretch of it through Replace, so a failure points at that field. ExpectGoodGraph
 * then requires an unchanged graph, while the refusal tables look for a reason inside the error
 * text. Tests for nesting depth, huge counts, omitted member types, primitives and distant ids
 * build streams of their own. A graph borrows the bytes it was read from, so a test that goes on
 * to use a graph keeps its buffer in a named variable or parameter.
 */
#include "nrbf/reader.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "bytes.h"
#include "nrbf/list.h"
#include "nrbf/writer.h"

namespace qm::nrbf {
namespace {

using test::Bytes;
using test::Le32;

// Joins byte vectors in order, so a record can be written as its type byte followed by Le32
// fields. A braced number such as {14} is a vector holding the single byte 14, not fourteen zero
// bytes; Cat({{14}, Le32(2)}) therefore gives the five bytes 14, 2, 0, 0, 0.
std::vector<uint8_t> Cat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A list of two "Item" records with capacity 4, in the forms the platform writes: the first
// item in full with a negative id, the second as class-with-id whose text refers forward to a
// string written after the array, a null run for the spare entries.
Bytes GoodStream() {
    // Marks are byte offsets taken just before the field they name, and the tables below pair them
    // with fixed byte counts. Changing the width of a marked field or the text of a string here
    // means adjusting those counts, and changing ids means checking the ids quoted in the expected
    // reasons.
    Bytes b;
    b.Mark("hdr").U8(0).Mark("hdr.root").I32(1).I32(-1);
    b.Mark("hdr.major").I32(1).Mark("hdr.minor").I32(0);
    b.Mark("lib").U8(12).Mark("lib.id").I32(2).Str("Lib, Version=1.0.0.0", "lib.name");
    // Record 4 carries no library id, which is why the root's class is later expected to have
    // library_id 0. The Item[] member type on the following lines does name library 2.
    b.Mark("list").U8(4).I32(1).Str(
        "System.Collections.Generic.List`1[[Item, Lib, Version=1.0.0.0]]");
    b.I32(3).Str("_items").Str("_size").Str("_version");
    b.U8(4).U8(0).U8(0).Str("Item[]").Mark("list.items.lib").I32(2).U8(8).U8(8);
    // The array with id 3 has not been read yet at this point, so this is a forward reference that
    // can only be resolved later.
    b.Mark("list._items").U8(9).Mark("list._items.ref").I32(3);
    // _size is 2 and _version is 7. Only the first is marked, for the list tests that make it
    // disagree with the array's four entries.
    b.Mark("list._size").I32(2).I32(7);
    b.Mark("arr").U8(7).I32(3).Mark("arr.shape").U8(0).Mark("arr.rank").I32(1);
    b.Mark("arr.length").I32(4).Mark("arr.type").U8(4).Str("Item").I32(2);
    // The id is negative, and item2 names this class by the same -4. An id of plain 4 elsewhere
    // still counts as a second use, as the refusal table checks.
    b.Mark("item1").U8(5).Mark("item1.id").I32(-4).Str("Item");
    b.Mark("item1.count").I32(2).Str("text").Str("n");
    b.Mark("item1.type0").U8(1).U8(0).Mark("item1.prim").U8(8).Mark("item1.lib").I32(2);
    // This string record takes 11 bytes: one for the type, four for the id, one for the length
    // prefix and five for "hello". Cases that replace the whole value pass 11 as their length. The
    // 42 after it is the raw value of "n", with no record type in front.
    b.Mark("item1.text").U8(6).I32(5).Str("hello", "item1.str").I32(42);
    b.Mark("item2").U8(1).Mark("item2.id").I32(-6).Mark("item2.meta").I32(-4);
    b.Mark("item2.text").U8(9).Mark("item2.ref").I32(8).I32(-1);
    // Two items plus a run of two nulls fill the array's four entries exactly, so a count of 3
    // already overruns it.
    b.Mark("run").U8(13).Mark("run.count").U8(2);
    b.Mark("later").U8(6).I32(8).Str("later");
    b.Mark("end").U8(11);
    return b;
}

// The values GoodStream holds, checked the same way for every accepted variant.
void ExpectGoodGraph(const std::vector<uint8_t>& bytes, const std::string& what) {
    // An ASSERT in a helper returns from the helper alone, so the caller goes on to its next
    // variant; the trace puts the variant's name on each failure.
    SCOPED_TRACE(what);
    const auto g = Read(bytes);
    ASSERT_TRUE(g) << g.error();
    const Value root = g->root();
    ASSERT_EQ(root.kind(), Kind::Class);
    EXPECT_EQ(g->class_of(root).library_id, 0);
    // The list yields two elements because _size is 2, while the array behind it keeps all four
    // entries, the last two null.
    const auto elements = ListElements(*g, root, "Item", "Lib");
    ASSERT_TRUE(elements) << elements.error();
    ASSERT_EQ(elements->size(), 2u);
    const Value array = g->members(root)[0];
    ASSERT_EQ(g->items(array).size(), 4u);
    EXPECT_TRUE(g->items(array)[2].is_null());
    EXPECT_TRUE(g->items(array)[3].is_null());
    const Value a = (*elements)[0], b = (*elements)[1];
    ASSERT_EQ(a.kind(), Kind::Class);
    ASSERT_EQ(b.kind(), Kind::Class);
    // item2 was written by reference to item1's class, so both must share one class entry and yet
    // remain separate objects.
    EXPECT_EQ(g->class_index(a), g->class_index(b));
    EXPECT_NE(g->object_index(a), g->object_index(b));
    EXPECT_EQ(g->class_of(a).name, "Item");
    EXPECT_EQ(*g->library_name(g->class_of(a).library_id), "Lib, Version=1.0.0.0");
    EXPECT_EQ(g->text(g->members(a)[0]), "hello");
    EXPECT_EQ(g->int32(g->members(a)[1]), 42);
    EXPECT_EQ(g->text(g->members(b)[0]), "later");
    EXPECT_EQ(g->int32(g->members(b)[1]), -1);
}

TEST(NrbfReader, ReadsThePlatformsForms) {
    ExpectGoodGraph(GoodStream().data, "as written");
}

TEST(NrbfReader, AcceptsOtherFormsOfTheSameGraph) {
    struct Case {
        const char* what;
        const char* mark;
        // The number of bytes dropped at the mark. With 0 nothing is dropped and the new bytes go
        // in just before the marked field.
        size_t length;
        std::vector<uint8_t> with;
    };
    // A further library under the unused id 30, so it clashes with nothing and its presence should
    // leave the graph as it was.
    Bytes other;
    other.U8(12).I32(30).Str("Other");
    // The five-byte run 14 takes an int32 count where run 13 takes one byte, so both stand for two
    // nulls here. The prefix 0x85 0x00 still decodes to 5: the low seven bits of the first byte,
    // plus zero from the second. Bytes after the first message end, even another 11, must not
    // affect the result.
    const Case cases[] = {
        {"library record before a member value", "item1.text", 0, other.data},
        {"library record before an array entry", "item2", 0, other.data},
        {"int32 null run", "run", 2, Cat({{14}, Le32(2)})},
        {"single nulls", "run", 2, {10, 10}},
        {"non-minimal length prefix", "item1.str.len", 1, {0x85, 0x00}},
        {"bytes after the message end", "end", 1, {11, 0xFF, 0x00, 0x07}},
        {"a second message end after the first", "end", 1, {11, 11}},
    };
    for (const auto& c : cases)
        ExpectGoodGraph(GoodStream().Replace(c.mark, c.length, c.with), c.what);

    // Libraries may be declared after the classes that name them.
    Bytes late = GoodStream();
    // Cuts out the whole library record, which spans from its own mark to the start of the list
    // record. Offsets are taken from the untouched stream, so they don't shift under the edit.
    auto moved = late.Replace("lib", late.At("list") - late.At("lib"), {});
    const auto lib = std::vector<uint8_t>(late.data.begin() + late.At("lib"),
                                          late.data.begin() + late.At("list"));
    // The last byte is the message end, so the record goes in just before it; placed after, it
    // would be ignored as trailing data. A library id can thus be judged undeclared only once the
    // message end is reached.
    moved.insert(moved.end() - 1, lib.begin(), lib.end());
    ExpectGoodGraph(moved, "library declared last");
}

TEST(NrbfReader, RefusesMalformedFields) {
    struct Case {
        const char* what;
        const char* mark;
        size_t length;
        std::vector<uint8_t> with;
        // Matched as a substring of the error, so the reader may add context around it.
        std::string reason;
    };
    // Repeats id 2, which the good stream has already declared, under another name.
    Bytes lib2;
    lib2.U8(12).I32(2).Str("Again");
    Bytes inline_item;  // an Item written in place of a string
    // Id 20 is free in the good stream and -4 names a class already described, so the record is
    // well formed with a null text and a 0 for "n". Its only fault is standing where a string
    // belongs.
    inline_item.U8(1).I32(20).I32(-4).U8(10).I32(0);
    // Length prefixes hold seven bits per byte, lowest first: 0xFF 0x7F is 127 + 127 * 128 =
    // 16383, and four bytes of 0x80 followed by 0x08 give 8 << 28 = 2^31, one above the limit. An
    // array length of 5 or INT_MAX fails the same way: two items and two nulls cover four entries,
    // and the string record "later" is then taken for the fifth. Forward and backward references
    // of the wrong kind are separate cases, since the target's kind is known at the reference only
    // in the second.
    const Case cases[] = {
        // framing
        {"wrong first byte", "hdr", 1, {1}, "does not start with a header record"},
        {"version 2.0", "hdr.major", 4, Le32(2), "format version 2.0 is not 1.0"},
        {"version 1.1", "hdr.minor", 4, Le32(1), "format version 1.1 is not 1.0"},
        {"root id 0", "hdr.root", 4, Le32(0), "root id is 0"},
        {"root id of no object", "hdr.root", 4, Le32(99), "root id 99 names no object"},
        {"no message end", "end", 1, {}, "ends without a message end record"},
        // record types
        {"unknown record type", "end", 1, {99}, "unknown record type 99"},
        {"reference at the top level", "end", 0, Cat({{9}, Le32(1)}),
         "record type 9 is not allowed at the top level"},
        {"null at the top level", "end", 0, {10}, "record type 10 is not allowed at the top level"},
        {"header as a value", "item1.text", 1, {0}, "record type 0 is not allowed as a value"},
        {"message end as a value",
         "item1.text",
         1,
         {11},
         "record type 11 is not allowed as a value"},
        {"array in place of a value",
         "item1.text",
         1,
         {7},
         "record type 7 is not allowed as a value"},
        {"string where an object belongs", "list._items", 5, Cat({{6}, Le32(20), {1, 'x'}}),
         "a string where an object belongs"},
        {"class where a string belongs", "item1.text", 11, inline_item.data,
         "a class record where a string belongs"},
        {"typed primitive where a string belongs", "item1.text", 11, Cat({{8, 8}, Le32(5)}),
         "a typed primitive where a string belongs"},
        {"null run among class members",
         "item2.text",
         5,
         {13, 1},
         "null run among the members of a class"},
        // strings
        {"length continuing past its fifth byte",
         "item1.str.len",
         1,
         {0x85, 0x80, 0x80, 0x80, 0x80},
         "length of string continues past its fifth byte"},
        {"length above 2^31 - 1",
         "item1.str.len",
         1,
         {0x80, 0x80, 0x80, 0x80, 0x08},
         "length of string is above 2^31 - 1"},
        {"length past the end",
         "item1.str.len",
         1,
         {0xFF, 0x7F},
         "string of 16383 bytes runs past the end"},
        {"overlong UTF-8",
         "item1.str",
         5,
         {'h', 'e', 0xC0, 0xAF, 'o'},
         "string is not valid UTF-8"},
        {"UTF-8 surrogate",
         "item1.str",
         5,
         {'h', 0xED, 0xA0, 0x80, 'o'},
         "string is not valid UTF-8"},
        {"invalid UTF-8 in a library name",
         "lib.name",
         1,
         {0xFF},
         "library name is not valid UTF-8"},
        // ids
        {"object id 0", "item1.id", 4, Le32(0), "object id is 0"},
        {"object id used twice", "item2.id", 4, Le32(-4), "object id -4 is used twice"},
        {"object id used twice by absolute value", "item2.id", 4, Le32(4),
         "object id 4 is used twice"},
        {"reference to no object", "list._items.ref", 4, Le32(77),
         "reference to id 77 names no object"},
        {"forward reference of the wrong kind", "list._items.ref", 4, Le32(8),
         "reference to id 8 where an object belongs"},
        {"backward reference of the wrong kind", "item2.ref", 4, Le32(-4),
         "reference to id -4 where a string belongs"},
        {"reference to id 0", "item2.ref", 4, Le32(0), "referenced id is 0"},
        {"class id of no object", "item2.meta", 4, Le32(55), "class id 55 names no earlier class"},
        {"class id of a string", "item2.meta", 4, Le32(5), "class id 5 names no earlier class"},
        {"class of an undeclared library", "item1.lib", 4, Le32(9),
         "\"Item\" refers to library id 9, which is not declared"},
        {"member type of an undeclared library", "list.items.lib", 4, Le32(9),
         "\"Item[]\" refers to library id 9, which is not declared"},
        {"library id 0", "lib.id", 4, Le32(0), "library id is 0"},
        {"library declared twice", "list", 0, lib2.data, "library id 2 is declared twice"},
        // class descriptions
        {"negative member count", "item1.count", 4, Le32(-1), "member count -1 is negative"},
        {"member count beyond the stream", "item1.count", 4, Le32(INT_MAX),
         "member count 2147483647 exceeds the stream"},
        {"bad member type", "item1.type0", 1, {8}, "bad member type 8"},
        {"primitive type 4", "item1.prim", 1, {4}, "bad primitive type 4"},
        {"primitive type String", "item1.prim", 1, {18}, "bad primitive type 18"},
        // arrays
        {"negative array length", "arr.length", 4, Le32(-1), "array length -1 is negative"},
        {"too few entries", "arr.length", 4, Le32(5), "a string where an object belongs"},
        {"overflowing array length", "arr.length", 4, Le32(INT_MAX),
         "a string where an object belongs"},
        {"rank 2", "arr.rank", 4, Le32(2), "array rank 2 is not 1"},
        {"jagged array", "arr.shape", 1, {1}, "array shape 1 is not supported"},
        {"bad element type", "arr.type", 1, {9}, "bad array element type 9"},
        {"null run of 0", "run.count", 1, {0}, "null run of 0"},
        {"null run past the end",
         "run.count",
         1,
         {3},
         "null run of 3 runs past the end of the array"},
        {"negative null run", "run", 2, Cat({{14}, Le32(-2)}), "null run of -2 is negative"},
    };
    for (const auto& c : cases) {
        // A temporary buffer is enough here: if the stream is accepted, the next assertion ends
        // the test, so no graph is used after its bytes are gone.
        const auto g = Read(GoodStream().Replace(c.mark, c.length, c.with));
        ASSERT_FALSE(g) << c.what;
        EXPECT_NE(g.error().find(c.reason), std::string::npos)
            << c.what << ": got \"" << g.error() << "\"";
        // Every refusal must fit on one line, whatever the field that caused it.
        EXPECT_EQ(g.error().find('\n'), std::string::npos) << c.what;
    }
}

TEST(NrbfReader, RefusesEveryShortenedStream) {
    const auto good = GoodStream().data;
    EXPECT_EQ(Read({}).error(), "empty stream");
    // The loop stops short of the full size, so each cut loses at least the final message end
    // byte. The longest cut lacks nothing else, which shows that complete objects alone don't make
    // a stream acceptable.
    for (size_t n = 0; n < good.size(); ++n) {
        const std::vector<uint8_t> cut(good.begin(), good.begin() + n);
        EXPECT_FALSE(Read(cut)) << "cut at " << n;
    }
}

// These streams are valid for Read, which knows nothing of what _size means; the refusal has to
// come from ListElements. The assertion on g keeps the two apart.
TEST(NrbfReader, ListRefusals) {
    struct Case {
        const char* what;
        const char* mark;
        size_t length;
        std::vector<uint8_t> with;
        const char* element;
        std::string reason;
    };
    // With _items replaced by a null, the array record stays in the stream with nothing referring
    // to it, and Read must still accept that. The "Other" case replaces nothing and only asks for
    // a different element. Turning "Lib" into "Bib" alters the declared library name alone, so the
    // list's own type name still says Lib and the mismatch shows up in the member types.
    const Case cases[] = {
        {"negative _size", "list._size", 4, Le32(-1), "Item", "has a negative _size -1"},
        {"_size above capacity", "list._size", 4, Le32(5), "Item",
         "has _size 5 above its capacity 4"},
        {"_items null with elements", "list._items", 5, {10}, "Item", "has no _items but _size 2"},
        {"another element class", "list", 0, {}, "Other", "is not a list of Other"},
        {"element class from another library",
         "lib.name",
         3,
         {'B', 'i', 'b'},
         "Item",
         "the member types of a list of Item do not match"},
    };
    for (const auto& c : cases) {
        // Kept in a variable because ListElements works on the graph, which still refers to these
        // bytes.
        const auto bytes = GoodStream().Replace(c.mark, c.length, c.with);
        const auto g = Read(bytes);
        ASSERT_TRUE(g) << c.what << ": " << g.error();
        const auto elements = ListElements(*g, g->root(), c.element, "Lib");
        ASSERT_FALSE(elements) << c.what;
        EXPECT_NE(elements.error().find(c.reason), std::string::npos)
            << c.what << ": got \"" << elements.error() << "\"";
    }
}

// Nodes with one member "next" of type Object, chained either inline or by reference.
std::vector<uint8_t> Chain(int count, bool inline_nodes, bool close_cycle = false) {
    Bytes b;
    b.Header(1).U8(12).I32(1000000).Str("Lib");
    // Node 1 describes the class, and later nodes reuse it through class id 1. The library id of
    // 1000000 lies far above the node ids, which run from 1 to count.
    b.U8(5).I32(1).Str("Node").I32(1).Str("next").U8(2).I32(1000000);
    for (int i = 2; i <= count; ++i) {
        if (inline_nodes) {
            // The new node is itself the value of the previous node's "next", so the records nest
            // in the stream.
            b.U8(1).I32(i).I32(1);
        } else {
            // The reference fills the previous node's "next", and the node then follows as a
            // record at the top level. The stream stays flat and depth arises only from following
            // references.
            b.U8(9).I32(i).U8(1).I32(i).I32(1);
        }
    }
    if (close_cycle) {
        // Fills the last node's "next" with a reference to node 1; for a count of 1 that is the
        // node itself.
        b.U8(9).I32(1);
    } else {
        b.U8(10);
    }
    return b.U8(11).data;
}

TEST(NrbfReader, BoundsNestingAndRefusesCycles) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        std::string reason;  // empty: accepted
    };
    // The root counts as level 0, so 65 nodes reach level 64 and pass, while a 66th would be level
    // 65. Both layouts must hit the same limit, so a bound on nested records alone would not do: a
    // chain of references has to be measured too.
    const Case cases[] = {
        {"65 nodes inline", Chain(65, true), ""},
        {"66 nodes inline", Chain(66, true), "nested deeper than 64 levels"},
        {"65 nodes by reference", Chain(65, false), ""},
        {"66 nodes by reference", Chain(66, false), "nested deeper than 64 levels"},
        {"one node referring to itself", Chain(1, false, true), "cycle"},
        {"three nodes in a ring", Chain(3, false, true), "cycle"},
        {"inline node referring to its parent", Chain(3, true, true), "cycle"},
    };
    for (const auto& c : cases) {
        const auto g = Read(c.bytes);
        if (c.reason.empty()) {
            EXPECT_TRUE(g) << c.what << ": " << g.error();
        } else {
            ASSERT_FALSE(g) << c.what;
            EXPECT_NE(g.error().find(c.reason), std::string::npos) << c.what << ": " << g.error();
        }
    }
}

TEST(NrbfReader, HugeCountsWithoutDataAreRefusedBeforeAllocation) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        std::string reason;
    };
    // An array with id 1 of strings (element type 1), with the claimed length and whatever bytes
    // the case puts where the entries belong.
    auto array = [](int32_t length, std::vector<uint8_t> tail) {
        Bytes b;
        b.Header(1).U8(7).I32(1).U8(0).I32(1).I32(length).U8(1);
        b.data.insert(b.data.end(), tail.begin(), tail.end());
        return b.data;
    };
    // The null run matches the claimed length exactly, so the check against the array's end can't
    // catch it; the limit on nulls relative to the stream's size has to. The first two cases fail
    // on the first entry, one by meeting the message end and the other by finding no bytes left.
    const Case cases[] = {
        {"string array of 2^31 - 1 entries, none written", array(INT_MAX, {11}),
         "record type 11 is not allowed as a value"},
        {"string array of 2^31 - 1 entries, stream cut", array(INT_MAX, {}),
         "array entry runs past the end"},
        {"null run of 2^31 - 1", array(INT_MAX, Cat({{14}, Le32(INT_MAX), {11}})),
         "null runs add up to more entries than the stream can hold"},
        {"class of 2^31 - 1 members", Bytes().Header(1).U8(4).I32(1).Str("C").I32(INT_MAX).data,
         "member count 2147483647 exceeds the stream"},
    };
    for (const auto& c : cases) {
        const auto g = Read(c.bytes);
        ASSERT_FALSE(g) << c.what;
        EXPECT_NE(g.error().find(c.reason), std::string::npos) << c.what << ": " << g.error();
    }
}

TEST(NrbfReader, ClassesWithoutMemberTypesUseTheCallersTypes) {
    // Record 3 at the root holding a record 2 inline, as writers that leave types out do.
    Bytes b;
    b.Header(1).U8(12).I32(2).Str("Lib");
    // The trailing 2 is Outer's library id. Record 2 on the next line has no such field, so Inner
    // ends up with library 0.
    b.U8(3).I32(1).Str("Outer").I32(2).Str("inner").Str("k").I32(2);
    // Inner stands directly as the value of "inner", and the string "deep" as the value of its
    // "s". The 9 that follows is the raw int32 for "k", which can be located only if the member
    // types are known.
    b.U8(2).I32(-3).Str("Inner").I32(1).Str("s").U8(6).I32(4).Str("deep");
    b.I32(9).U8(11);

    ReadOptions options;
    // Fills in the types in member order and returns true, or returns false for a class it doesn't
    // know. The member count is checked as well as the name, so the types given always match the
    // names in number. Inner is declared with library 0, in keeping with its record 2 form.
    options.member_types = [](std::string_view cls, std::span<const std::string_view> names,
                              std::vector<MemberType>& types) {
        if (cls == "Outer" && names.size() == 2) {
            types = {ClassMember("Inner", 0), PrimitiveMember(PrimitiveType::Int32)};
            return true;
        }
        if (cls == "Inner" && names.size() == 1) {
            types = {StringMember()};
            return true;
        }
        return false;
    };
    const auto g = Read(b.data, options);
    ASSERT_TRUE(g) << g.error();
    const Value root = g->root();
    EXPECT_FALSE(g->class_of(root).types_written);
    EXPECT_EQ(g->class_of(root).library_id, 2);
    const Value inner = g->members(root)[0];
    ASSERT_EQ(inner.kind(), Kind::Class);
    EXPECT_EQ(g->class_of(inner).library_id, 0);
    EXPECT_EQ(g->text(g->members(inner)[0]), "deep");
    EXPECT_EQ(g->int32(g->members(root)[1]), 9);

    // The same bytes without the callback must be refused, because the size and form of Outer's
    // values can't be told from the stream.
    const auto unknown = Read(b.data);
    ASSERT_FALSE(unknown);
    EXPECT_NE(unknown.error().find("\"Outer\" is written without member types and is not known"),
              std::string::npos)
        << unknown.error();
}

TEST(NrbfReader, ReadsEveryPrimitive) {
    struct Prim {
        PrimitiveType type;
        std::vector<uint8_t> bytes;
        // The expected value as raw bits, widened with zeros: the SByte 0x80 stays 0x80 and the
        // Int32 -2 stays 0xFFFFFFFE, with no sign extension. Char holds the decoded code unit, so
        // 0xD8 0xB3 becomes (0x18 << 6) | 0x33 = 0x633.
        uint64_t bits;
    };
    const std::vector<Prim> prims = {
        {PrimitiveType::Boolean, {1}, 1},
        {PrimitiveType::Byte, {0xFE}, 0xFE},
        {PrimitiveType::SByte, {0x80}, 0x80},
        {PrimitiveType::Char, {0xD8, 0xB3}, 0x633},  // Arabic seen
        {PrimitiveType::Int16, {0x34, 0x12}, 0x1234},
        {PrimitiveType::UInt16, {0xFF, 0xFF}, 0xFFFF},
        {PrimitiveType::Int32, {0xFE, 0xFF, 0xFF, 0xFF}, 0xFFFFFFFE},
        {PrimitiveType::UInt32, {1, 2, 3, 4}, 0x04030201},
        {PrimitiveType::Single, {0, 0, 0x80, 0x3F}, 0x3F800000},
        {PrimitiveType::Int64, {1, 2, 3, 4, 5, 6, 7, 8}, 0x0807060504030201},
        {PrimitiveType::UInt64, {0, 0, 0, 0, 0, 0, 0, 0x80}, 0x8000000000000000},
        {PrimitiveType::Double, {0, 0, 0, 0, 0, 0, 0xF0, 0x3F}, 0x3FF0000000000000},
        {PrimitiveType::TimeSpan, {9, 0, 0, 0, 0, 0, 0, 0}, 9},
        {PrimitiveType::DateTime, {0, 0, 0, 0, 0, 0, 0, 0x40}, 0x4000000000000000},
    };
    // One class with a raw member of each type, then one Object member per type holding a
    // typed primitive record.
    Bytes b;
    // Fourteen primitives give 28 members: m0 to m13 raw, m14 to m27 of type Object.
    b.Header(1).U8(4).I32(1).Str("Prims").I32(static_cast<int32_t>(2 * prims.size()));
    for (size_t i = 0; i < 2 * prims.size(); ++i) b.Str("m" + std::to_string(i));
    for (size_t i = 0; i < prims.size(); ++i) b.U8(0);
    for (size_t i = 0; i < prims.size(); ++i) b.U8(2);
    // Only the first fourteen members have a primitive type byte in the class description; type 2,
    // Object, adds nothing there. Each Object value names its type in its own record instead.
    for (const auto& p : prims) b.U8(static_cast<uint8_t>(p.type));
    for (const auto& p : prims) b.data.insert(b.data.end(), p.bytes.begin(), p.bytes.end());
    for (const auto& p : prims) {
        b.U8(8).U8(static_cast<uint8_t>(p.type));
        b.data.insert(b.data.end(), p.bytes.begin(), p.bytes.end());
    }
    b.U8(11);
    const auto g = Read(b.data);
    ASSERT_TRUE(g) << g.error();
    const auto m = g->members(g->root());
    for (size_t i = 0; i < prims.size(); ++i) {
        // Compares the two forms of one primitive: with 14 types, member i is the raw value and
        // member 14 + i the typed record.
        for (const Value v : {m[i], m[prims.size() + i]}) {
            ASSERT_EQ(v.kind(), Kind::Primitive) << i;
            EXPECT_EQ(g->primitive_type(v), prims[i].type) << i;
            EXPECT_EQ(g->primitive_bits(v), prims[i].bits) << i;
        }
    }

    struct Bad {
        PrimitiveType type;
        std::vector<uint8_t> bytes;
        std::string reason;
    };
    const Bad bad[] = {
        {PrimitiveType::Boolean, {2}, "boolean value 2 is neither 0 nor 1"},
        {PrimitiveType::Char, {0xC0, 0x80}, "char value is not valid UTF-8"},
        {PrimitiveType::Decimal, {1, '1'}, "decimal values are not supported"},
        {PrimitiveType::Int64, {1, 2, 3}, "primitive value runs past the end"},
    };
    for (const auto& c : bad) {
        Bytes s;
        // One class with one raw primitive member, so the bad bytes come directly after the type
        // byte.
        s.Header(1).U8(4).I32(1).Str("P").I32(1).Str("m").U8(0).U8(static_cast<uint8_t>(c.type));
        s.data.insert(s.data.end(), c.bytes.begin(), c.bytes.end());
        // The message end is appended in each case, so the Int64 with three bytes sees four in
        // total, still short of the eight it needs.
        const auto r = Read(s.U8(11).data);
        ASSERT_FALSE(r) << c.reason;
        EXPECT_NE(r.error().find(c.reason), std::string::npos) << r.error();
    }
}

TEST(NrbfReader, IdsFarApartAndInAnyOrder) {
    // A far-off id first, then enough ids for the dense table to grow past it: a second use of
    // the far-off id must still be seen.
    auto strings = [](bool repeat_far) {
        Bytes b;
        b.Header(5000).U8(6).I32(5000).Str("far");
        // Three thousand ids in descending order, each used once, between the two distant ones.
        for (int id = 3000; id >= 1; --id) b.U8(6).I32(id).Str("s");
        b.U8(6).I32(-7000000).Str("negative and far");
        // Has the opposite sign to the first string's 5000 and must clash with it all the same,
        // being equal in absolute value.
        if (repeat_far) b.U8(6).I32(-5000).Str("again");
        return b.U8(11).data;
    };
    const auto bytes = strings(false);  // the graph borrows them
    const auto g = Read(bytes);
    ASSERT_TRUE(g) << g.error();
    EXPECT_EQ(g->text(g->root()), "far");
    const auto dup = Read(strings(true));
    ASSERT_FALSE(dup);
    EXPECT_NE(dup.error().find("object id -5000 is used twice"), std::string::npos) << dup.error();
}

}  // namespace
}  // namespace qm::nrbf
