// The platform's generic list as these streams hold it: the system class
// "System.Collections.Generic.List`1[[<element class>, <library>]]" with the members _items
// (the storage array, its length the capacity), _size and _version. Names and shapes of the
// list only; what the elements mean is the caller's.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "nrbf/format.h"
#include "nrbf/reader.h"

namespace qm::nrbf {

std::string ListClassName(std::string_view element_class, std::string_view library);

struct ListName {
    std::string_view element_class;
    std::string_view library;
};
std::optional<ListName> ParseListClassName(std::string_view name);

// "Quillmark, Version=..., Culture=..." -> "Quillmark": older writers keep only that part.
std::string_view SimpleLibraryName(std::string_view library);

// The capacity the list's own growth reaches for size elements: 0, 4, 8, 16, ...
int32_t ListCapacity(size_t size);

// The description to write a list of records with: _items typed as class "<element>[]" of
// the given library, _size and _version as Int32. The names must outlive the result.
ClassDesc ListClass(std::string_view list_class, std::string_view array_class, int32_t library_id);

// Member types of a list class written without them (records 2 and 3).
bool ListMemberTypes(std::span<const std::string_view> member_names,
                     std::vector<MemberType>& types);

// Where a list class keeps its members, by index among the class's members.
struct ListLayout {
    int items, size, version;
};

// The layout of d if it is the list class of element_class from the library whose simple name
// is given, with the member types the list has; an Error saying why not.
Result<ListLayout> CheckListClass(const ClassDesc& d, std::span<const Library> libraries,
                                  std::string_view element_class, std::string_view library);

// Whether a is the storage array of such a list: elements of class element_class.
bool IsListArray(const ArrayDesc& a, std::span<const Library> libraries,
                 std::string_view element_class, std::string_view library);

// The elements (the first _size entries of _items) of a list of element_class from the library
// whose simple name is given; an Error when v is anything else.
Result<std::span<const Value>> ListElements(const Graph& g, Value v, std::string_view element_class,
                                            std::string_view library);

}  // namespace qm::nrbf
