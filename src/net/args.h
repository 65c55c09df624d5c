// Arguments of remote calls on the wire: texts, int32, bools, floats and records that the game
// registers from outside, with lists of them. The layer knows no game record; a record is a tag
// and its encode and decode functions, and travels as the list of its fields. Every read is
// checked against the limits below. Each argument is sent as [type tag, value], so the receiver
// rebuilds the same C++ type and the operation's argument types can be checked.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <vector>

#include "base/result.h"
#include "base/shared_text.h"
#include "engine/object.h"

namespace qm::net {

inline constexpr size_t kMaxTextBytes = 64 * 1024;
inline constexpr size_t kMaxListItems = 4096;
inline constexpr int kMaxNesting = 4;        // lists and records inside one argument
inline constexpr size_t kMaxNameBytes = 64;  // object identities, operation names, record tags
// The argument list and each argument's [type, value] pair sit above an argument's own nesting.
inline constexpr size_t kArgsDepth = 2 + kMaxNesting;

class ArgTypes;

template <typename T>
struct IsVector : std::false_type {};
template <typename T>
struct IsVector<std::vector<T>> : std::true_type {};
// A list that copies of a record share; a null one travels as nil.
template <typename T>
struct IsSharedVector : std::false_type {};
template <typename T>
struct IsSharedVector<std::shared_ptr<std::vector<T>>> : std::true_type {};

// Appends values to the list being written; a record is written as the list of its fields.
// The first fault (bad UTF-8, a text or list over the limit, too deep) sticks and ends the encode.
class ArgWriter {
  public:
    ArgWriter(const ArgTypes& types, std::string& out) : types_(&types), out_(&out) {}

    void Text(std::string_view s);
    void OptText(const std::optional<std::string>& s);  // nil for none
    void Int(int32_t v);
    void Bool(bool v);
    void Float(float v);
    void Nil();
    template <typename T>
    void Value(const T& v);
    template <typename T>
    void List(const std::vector<T>& items) {
        BeginList();
        for (const T& item : items) Value(item);
        EndList();
    }

    void BeginList();
    void EndList();
    void Fail(std::string reason);
    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }

  private:
    void Counted();
    struct Open {
        size_t header;  // where the count is patched in
        uint32_t count;
    };
    const ArgTypes* types_;
    std::string* out_;
    std::vector<Open> open_;
    std::string error_;
};

// Reads the values of one list in order. A failed read returns an empty value and sticks, so a
// decoder reads its fields straight through and the caller checks ok() once.
class ArgReader {
  public:
    std::string Text();
    std::optional<std::string> OptText();
    int32_t Int();
    bool Bool();
    float Float();
    bool Nil();  // consumes the next value when it is nil
    template <typename T>
    T Value();
    template <typename T>
    std::vector<T> List() {
        std::vector<T> out;
        ArgReader sub = EnterList();
        if (!ok()) return out;
        out.reserve(sub.remaining());  // the count was checked against the bytes received
        while (ok() && !sub.AtEnd()) out.push_back(sub.template Value<T>());
        return out;
    }

    // The next value, which must be a list, as a reader of its items.
    ArgReader EnterList();
    // A fault when values are left over.
    void ExpectEnd();
    bool AtEnd() const { return index_ >= count_; }
    size_t remaining() const { return count_ - index_; }
    void Fail(std::string reason);
    bool ok() const { return error_->empty(); }
    const std::string& error() const { return *error_; }

  private:
    friend class ArgTypes;
    ArgReader(const ArgTypes& types, const void* items, size_t count, int depth, std::string* error)
        : types_(&types), items_(items), count_(count), depth_(depth), error_(error) {}
    const void* Take(const char* what);  // the next value, or null after a fault
    const ArgTypes* types_;
    const void* items_;  // the list's values (msgpack objects)
    size_t count_;
    size_t index_ = 0;
    int depth_;
    std::string* error_;  // shared by nested readers
};

// The argument types one device can send and receive. Texts, int32, bool, float and lists of
// texts and of int32 are built in; records come from Register.
class ArgTypes {
  public:
    ArgTypes();

    // Registers a record T under a tag, and std::vector<T> with it.
    template <typename T>
    void Register(std::string tag, std::function<void(ArgWriter&, const T&)> encode,
                  std::function<T(ArgReader&)> decode);
    bool Has(std::type_index type) const { return byType_.count(type) > 0; }

    // The arguments as one MessagePack list.
    Result<std::string> Encode(const Args& args) const;
    // Structure and limits are checked before anything is allocated; trailing bytes are a fault.
    Result<Args> Decode(std::string_view bytes) const;
    // The same from a list already unpacked and checked (a msgpack object).
    Result<Args> DecodeUnpacked(const void* list) const;

    // For ArgWriter::Value and ArgReader::Value on records.
    void WriteRecord(std::type_index type, ArgWriter& w, const void* value) const;
    void ReadRecord(std::type_index type, ArgReader& r, void* value) const;

  private:
    struct Entry {
        std::string tag;
        std::function<void(ArgWriter&, const std::any&)> writeAny;  // the body of an argument
        std::function<std::any(ArgReader&)> readAny;                // from the body's reader
        std::function<void(ArgWriter&, const void*)> writeRecord;   // records only
        std::function<void(ArgReader&, void*)> readRecord;          // records only
    };
    void Add(std::type_index type, Entry e);
    std::map<std::type_index, Entry> byType_;
    std::map<std::string, std::type_index, std::less<>> byTag_;
};

// The free form of ArgTypes::Register.
template <typename T, typename Enc, typename Dec>
void RegisterArgType(ArgTypes& types, std::string tag, Enc encode, Dec decode) {
    types.Register<T>(std::move(tag), std::function<void(ArgWriter&, const T&)>(encode),
                      std::function<T(ArgReader&)>(decode));
}

// Registers a record given as its members: a tuple of descriptions whose `ptr` is a pointer to
// the member, in the order the record travels. Each member goes as ArgWriter::Value writes its
// type; a shared list arrives as a list of the receiver's own, empty for nil.
template <typename T, typename Members>
void RegisterRecordType(ArgTypes& types, std::string tag, const Members& members) {
    types.Register<T>(
        std::move(tag),
        [members](ArgWriter& w, const T& r) {
            std::apply([&](const auto&... m) { (w.Value(r.*(m.ptr)), ...); }, members);
        },
        [members](ArgReader& rd) {
            T r{};
            std::apply(
                [&](const auto&... m) {
                    ((r.*(m.ptr) = rd.template Value<std::decay_t<decltype(r.*(m.ptr))>>()), ...);
                },
                members);
            return r;
        });
}

// ---- templates

template <typename T>
void ArgWriter::Value(const T& v) {
    if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::string_view>)
        Text(v);
    else if constexpr (std::is_same_v<T, std::optional<std::string>>)
        OptText(v);
    else if constexpr (std::is_same_v<T, SharedText>) {
        if (v)
            Text(*v);
        else
            Nil();
    } else if constexpr (std::is_same_v<T, bool>)
        Bool(v);
    else if constexpr (std::is_same_v<T, int32_t>)
        Int(v);
    else if constexpr (std::is_same_v<T, float>)
        Float(v);
    else if constexpr (IsVector<T>::value)
        List(v);
    else if constexpr (IsSharedVector<T>::value) {
        if (v)
            List(*v);
        else
            Nil();
    } else
        types_->WriteRecord(std::type_index(typeid(T)), *this, &v);
}

template <typename T>
T ArgReader::Value() {
    if constexpr (std::is_same_v<T, std::string>)
        return Text();
    else if constexpr (std::is_same_v<T, std::optional<std::string>>)
        return OptText();
    else if constexpr (std::is_same_v<T, SharedText>) {
        auto t = OptText();
        return t ? SharedText(*t) : SharedText();
    } else if constexpr (std::is_same_v<T, bool>)
        return Bool();
    else if constexpr (std::is_same_v<T, int32_t>)
        return Int();
    else if constexpr (std::is_same_v<T, float>)
        return Float();
    else if constexpr (IsVector<T>::value)
        return List<typename T::value_type>();
    else if constexpr (IsSharedVector<T>::value) {
        auto list = std::make_shared<typename T::element_type>();
        if (!Nil()) *list = List<typename T::element_type::value_type>();
        return list;
    } else {
        T v{};
        types_->ReadRecord(std::type_index(typeid(T)), *this, &v);
        return v;
    }
}

template <typename T>
void ArgTypes::Register(std::string tag, std::function<void(ArgWriter&, const T&)> encode,
                        std::function<T(ArgReader&)> decode) {
    QM_ASSERT(!tag.empty() && tag.size() + 2 <= kMaxNameBytes, "record tag empty or too long");
    Entry rec;
    rec.tag = tag;
    rec.writeRecord = [encode](ArgWriter& w, const void* p) {
        w.BeginList();
        encode(w, *static_cast<const T*>(p));
        w.EndList();
    };
    rec.readRecord = [decode](ArgReader& r, void* p) {
        ArgReader fields = r.EnterList();
        if (!r.ok()) return;
        *static_cast<T*>(p) = decode(fields);
        fields.ExpectEnd();
    };
    rec.writeAny = [w = rec.writeRecord](ArgWriter& wr, const std::any& a) {
        w(wr, std::any_cast<T>(&a));
    };
    rec.readAny = [r = rec.readRecord](ArgReader& rd) -> std::any {
        T v{};
        r(rd, &v);
        return v;
    };
    Add(std::type_index(typeid(T)), std::move(rec));

    Entry list;
    list.tag = tag + "[]";
    list.writeAny = [](ArgWriter& w, const std::any& a) {
        w.List(*std::any_cast<std::vector<T>>(&a));
    };
    list.readAny = [](ArgReader& r) -> std::any { return r.List<T>(); };
    Add(std::type_index(typeid(std::vector<T>)), std::move(list));
}

}  // namespace qm::net
