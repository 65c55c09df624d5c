// The stored files' record classes as the nrbf layer reads and writes them: names, members from
// the records' own declarations, and which member holds a list. Shared by the readers and the
// writers of stored_files.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "nrbf/record_lists.h"

namespace qm::stored {

constexpr std::string_view kLibrary =
    "Quillmark, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null";
constexpr std::string_view kLibraryName = "Quillmark";  // what older writers keep of it
constexpr std::string_view kQuestionClass = "QuestionsList+Question_Data";
constexpr std::string_view kButtonClass = "ButtonsList+Btn_Data";
constexpr std::string_view kPlayerClass = "NetworkManager+Player_data";
constexpr std::string_view kFormClass = "NetworkManager+Question_form";

// Shape numbers in the schema; the first three may be a file's root.
enum ShapeIndex : uint8_t { kQuestion = 0, kButton = 1, kPlayer = 2, kForm = 3 };

const nrbf::Schema& Schema();
const nrbf::Shape& ShapeOf(ShapeIndex s);

// The list and array class names of a shape's records.
const std::string& ListClassOf(ShapeIndex s);
const std::string& ArrayClassOf(ShapeIndex s);

}  // namespace qm::stored
