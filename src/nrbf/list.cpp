/*
 * Builds, parses and checks the generic list class, and gets a list's elements out of a graph.
 * ListElements is the full path: CheckListClass proves the class name, library, members and types
 * and says where each member sits, then the _items array is checked with IsListArray and cut to
 * _size. Libraries are compared by simple name, so a full name with version and culture matches a
 * bare one. ListClassName, ListCapacity and ListClass serve the writing side, while
 * ListMemberTypes supplies types for list classes written without them.
 */
#include "nrbf/list.h"

#include <algorithm>

namespace qm::nrbf {

namespace {

constexpr std::string_view kListPrefix = "System.Collections.Generic.List`1[[";
constexpr std::string_view kItems = "_items", kSize = "_size", kVersion = "_version";

// An id of 0 or one that is not declared has no name and so never matches. `simple` must already
// be a bare name, since only the declared name is shortened.
bool SameLibrary(std::span<const Library> libraries, int32_t id, std::string_view simple) {
    const auto name = LibraryName(libraries, id);
    return name && SimpleLibraryName(*name) == simple;
}

bool IsInt32(const MemberType& t) {
    return t.type == BinaryType::Primitive && t.primitive == PrimitiveType::Int32;
}

}  // namespace

std::string ListClassName(std::string_view element_class, std::string_view library) {
    std::string s;
    // The 4 is for ", " and the closing "]]".
    s.reserve(kListPrefix.size() + element_class.size() + library.size() + 4);
    s.append(kListPrefix).append(element_class).append(", ").append(library).append("]]");
    return s;
}

std::optional<ListName> ParseListClassName(std::string_view name) {
    if (!name.starts_with(kListPrefix) || !name.ends_with("]]")) return std::nullopt;
    // The subtraction cannot wrap: the prefix ends in "[", so the closing "]]" cannot overlap it
    // and the name is at least two characters longer than the prefix.
    name = name.substr(kListPrefix.size(), name.size() - kListPrefix.size() - 2);
    // Splitting at the first comma leaves the library its own commas: "A, Lib, Version=1" gives
    // element class "A" and library "Lib, Version=1".
    const size_t comma = name.find(',');
    if (comma == std::string_view::npos) return std::nullopt;
    ListName out{name.substr(0, comma), name.substr(comma + 1)};
    while (!out.library.empty() && out.library.front() == ' ') out.library.remove_prefix(1);
    if (out.element_class.empty() || out.library.empty()) return std::nullopt;
    return out;
}

std::string_view SimpleLibraryName(std::string_view library) {
    // Without a comma find returns npos and substr keeps the whole name.
    library = library.substr(0, library.find(','));
    while (!library.empty() && library.front() == ' ') library.remove_prefix(1);
    while (!library.empty() && library.back() == ' ') library.remove_suffix(1);
    return library;
}

int32_t ListCapacity(size_t size) {
    if (size == 0) return 0;
    // Doubling from 4 copies the list's growth: 4 elements give 4, 5 give 8 and 9 give 16.
    size_t cap = 4;
    while (cap < size) cap *= 2;
    return static_cast<int32_t>(std::min<size_t>(cap, 0x7FFFFFC7));  // the platform's array limit
}

ClassDesc ListClass(std::string_view list_class, std::string_view array_class, int32_t library_id) {
    ClassDesc d;
    d.name = list_class;
    d.member_names = {kItems, kSize, kVersion};
    // library_id goes to the storage array's class only. The list class keeps library_id 0, the
    // system library, and types_written stays true.
    d.member_types = {ClassMember(array_class, library_id), PrimitiveMember(PrimitiveType::Int32),
                      PrimitiveMember(PrimitiveType::Int32)};
    return d;
}

bool ListMemberTypes(std::span<const std::string_view> member_names,
                     std::vector<MemberType>& types) {
    types.clear();
    for (std::string_view m : member_names) {
        if (m == kItems) {
            // The member names do not tell the element class, so the array's class name and
            // library stay blank. CheckListClass skips its test of them when types_written is
            // false, and IsListArray still checks the array itself.
            types.push_back(ClassMember({}, 0));
        } else if (m == kSize || m == kVersion) {
            types.push_back(PrimitiveMember(PrimitiveType::Int32));
        } else {
            // types may already hold some entries here, so a caller must not use it after false.
            return false;
        }
    }
    return true;
}

Result<ListLayout> CheckListClass(const ClassDesc& d, std::span<const Library> libraries,
                                  std::string_view element_class, std::string_view library) {
    const std::string what = "a list of " + std::string(element_class);
    const auto name = ParseListClassName(d.name);
    if (!name || name->element_class != element_class ||
        SimpleLibraryName(name->library) != library) {
        return Error{"\"" + std::string(d.name) + "\" is not " + what};
    }
    // The list class lives in the system library, which some writers name explicitly.
    if (d.library_id != 0 && !SameLibrary(libraries, d.library_id, "mscorlib")) {
        return Error{"the list class of " + what + " is not from the system library"};
    }
    int items = -1, size = -1, version = -1;
    for (size_t i = 0; i < d.member_names.size(); ++i) {
        const std::string_view m = d.member_names[i];
        // Members may come in any order, each exactly once: _size, _items, _version gives size 0,
        // items 1, version 2. An unknown name has no slot, and a slot that is already filled means
        // a duplicate.
        int* slot = m == kItems ? &items : m == kSize ? &size : m == kVersion ? &version : nullptr;
        if (slot == nullptr || *slot >= 0) {
            return Error{"the members of " + what + " are not _items, _size and _version"};
        }
        *slot = static_cast<int>(i);
    }
    if (items < 0 || size < 0 || version < 0) {
        return Error{"the members of " + what + " are not _items, _size and _version"};
    }
    // Indexing member_types by a member's position relies on both lists being equally long, which
    // ClassInfo ensures for classes read from a stream.
    const MemberType& it = d.member_types[items];
    bool types_ok = it.type == BinaryType::Class && IsInt32(d.member_types[size]) &&
                    IsInt32(d.member_types[version]);
    if (types_ok && d.types_written) {
        // Length, start and end together mean the name is exactly the element class plus "[]": for
        // "Note" that is 4 + 2 = 6 characters, "Note[]".
        types_ok = it.class_name.size() == element_class.size() + 2 &&
                   it.class_name.starts_with(element_class) && it.class_name.ends_with("[]") &&
                   SameLibrary(libraries, it.library_id, library);
    }
    if (!types_ok) return Error{"the member types of " + what + " do not match"};
    return ListLayout{items, size, version};
}

bool IsListArray(const ArrayDesc& a, std::span<const Library> libraries,
                 std::string_view element_class, std::string_view library) {
    return a.element.type == BinaryType::Class && a.element.class_name == element_class &&
           SameLibrary(libraries, a.element.library_id, library);
}

Result<std::span<const Value>> ListElements(const Graph& g, Value v, std::string_view element_class,
                                            std::string_view library) {
    const std::string what = "a list of " + std::string(element_class);
    if (v.kind() != Kind::Class) return Error{"not " + what};
    const auto layout = CheckListClass(g.class_of(v), g.libraries(), element_class, library);
    if (!layout) return Error{layout.error()};
    const int size = layout->size, items = layout->items;

    const auto members = g.members(v);
    // The layout check has proved this member to be an Int32, which has to come before reading it
    // as one.
    const int32_t count = g.int32(members[size]);
    if (count < 0) return Error{what + " has a negative _size " + std::to_string(count)};
    const Value array = members[items];
    // A list without storage is taken as empty, but only when _size agrees.
    if (array.is_null()) {
        if (count > 0) return Error{what + " has no _items but _size " + std::to_string(count)};
        return std::span<const Value>{};
    }
    if (array.kind() != Kind::Array) return Error{"the _items of " + what + " is not an array"};
    const ArrayDesc& a = g.array_of(array);
    if (!IsListArray(a, g.libraries(), element_class, library)) {
        return Error{"the _items of " + what + " is not an array of " + std::string(element_class)};
    }
    // The count is known not to be negative here, so the cast keeps its value.
    if (static_cast<uint32_t>(count) > a.length) {
        return Error{what + " has _size " + std::to_string(count) + " above its capacity " +
                     std::to_string(a.length)};
    }
    // Entries past _size are spare capacity and not elements: _size 5 over an array of 8 returns
    // the first 5.
    return g.items(array).first(static_cast<size_t>(count));
}

}  // namespace qm::nrbf
