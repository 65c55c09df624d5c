// libFuzzer target for the stream reader: the generic graph reader and the three record
// readers. Beyond not crashing, every stream a record reader accepts must survive our writer:
// written again and read back, it gives the same records; and the readers' one pass must take
// what the graph takes, with the same records, and refuse what it refuses, for the same reason.
#include <cstddef>
#include <cstdint>
#include <span>
#include <unordered_set>
#include <vector>

#include "nrbf/reader.h"
#include "questions/stored_files.h"

namespace {

using qm::nrbf::Kind;
using qm::nrbf::Value;

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

// Touches every value reachable from the root through the graph's accessors.
void Walk(const qm::nrbf::Graph& g) {
    std::vector<Value> todo = {g.root()};
    std::unordered_set<uint32_t> seen;
    size_t sum = 0;
    while (!todo.empty()) {
        const Value v = todo.back();
        todo.pop_back();
        switch (v.kind()) {
            case Kind::Null:
                break;
            case Kind::Primitive:
                sum += g.primitive_bits(v) + size_t(g.primitive_type(v));
                break;
            case Kind::String:
                sum += g.text(v).size();
                break;
            case Kind::Class:
            case Kind::Array: {
                if (!seen.insert(g.object_index(v)).second) break;
                const auto values = v.kind() == Kind::Class ? g.members(v) : g.items(v);
                if (v.kind() == Kind::Class) {
                    const auto& d = g.class_of(v);
                    Check(d.member_names.size() == values.size());
                    Check(d.member_types.size() == values.size());
                    if (d.library_id != 0) Check(g.library_name(d.library_id).has_value());
                } else {
                    Check(g.array_of(v).length == values.size());
                }
                todo.insert(todo.end(), values.begin(), values.end());
                break;
            }
        }
    }
    Check(sum != 1234567);  // keeps the walk from being optimised away
}

// Types for classes written without them, taken from the member name so the fuzzer reaches
// every kind of member.
bool GuessTypes(std::string_view, std::span<const std::string_view> names,
                std::vector<qm::nrbf::MemberType>& types) {
    using namespace qm::nrbf;
    for (std::string_view n : names) {
        const char c = n.empty() ? 'o' : n[0];
        types.push_back(c == 'i'   ? PrimitiveMember(PrimitiveType::Int32)
                        : c == 'b' ? PrimitiveMember(PrimitiveType::Boolean)
                        : c == 'd' ? PrimitiveMember(PrimitiveType::Double)
                        : c == 's' ? StringMember()
                        : c == 'c' ? ClassMember("C", 0)
                                   : MemberType{});
    }
    return true;
}

template <typename T>
void Agree(const qm::Result<T>& one, const qm::Result<T>& graph) {
    Check(one.ok() == graph.ok());
    if (!one.ok()) Check(one.error() == graph.error());
}

template <typename Rec, typename Read, typename Write>
void RoundTrip(std::span<const uint8_t> bytes, Read read, Write write) {
    const auto first = read(bytes);
    if (!first) return;
    const auto again = read(write(*first));
    Check(again.ok());
    Check(*again == *first);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    if (const auto g = qm::nrbf::Read(bytes)) Walk(*g);
    qm::nrbf::ReadOptions guess;
    guess.member_types = GuessTypes;
    if (const auto g = qm::nrbf::Read(bytes, guess)) Walk(*g);

    const auto kind = qm::DetectStreamKind(bytes);
    Agree(kind, qm::by_graph::DetectStreamKind(bytes));
    if (kind) Check(*kind == *qm::by_graph::DetectStreamKind(bytes));
    const auto bank = qm::ReadQuestionBank(bytes);
    Agree(bank, qm::by_graph::ReadQuestionBank(bytes));
    if (bank) Check(*bank == *qm::by_graph::ReadQuestionBank(bytes));
    const auto file = qm::ReadQuestionFile(bytes);
    Agree(file, qm::by_graph::ReadQuestionFile(bytes));
    if (file) Check(*file == *qm::by_graph::ReadQuestionFile(bytes));
    const auto report = qm::ReadReport(bytes), report_graph = qm::by_graph::ReadReport(bytes);
    Agree(report, report_graph);
    if (report) {
        Check(report->size() == report_graph->size());
        for (size_t i = 0; i < report->size(); ++i) {
            Check(qm::SameValues((*report)[i], (*report_graph)[i]));
        }
    }

    RoundTrip<qm::Question_Data>(bytes, qm::ReadQuestionBank, qm::WriteQuestionBank);
    RoundTrip<qm::Btn_Data>(bytes, qm::ReadQuestionFile, qm::WriteQuestionFile);
    if (const auto& players = report) {
        const auto again = qm::ReadReport(qm::WriteReport(*players));
        Check(again.ok() && again->size() == players->size());
        for (size_t i = 0; i < players->size(); ++i) {
            Check(qm::SameValues((*again)[i], (*players)[i]));
        }
    }
    return 0;
}
