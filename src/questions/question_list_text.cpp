/*
 * Turns questions into "|"-separated lines and back, and checks text for what would spoil that.
 * Writing and reading both walk the members of Question_Data through ForEachMember, so a line's
 * field order is the member order in either direction. Reading cuts the text into lines and each
 * line into views of the caller's text, and copies the fields only when it fills a question. The
 * two checks stand apart from the reader, which calls neither of them.
 */
#include "questions/question_list_text.h"

#include <array>
#include <charconv>
#include <cstdio>

#include "base/utf8.h"

namespace qm {

namespace {

bool ParseInt32(std::string_view s, int32_t& out) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    // from_chars accepts a minus sign but no plus, so one "+" is dropped here; the digit test
    // keeps "+-5" from passing as -5.
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
        if (s.empty() || s.front() < '0' || s.front() > '9') return false;
    }
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    // The number must use up the whole field: "12x" stops early and fails, while an empty field or
    // a value beyond int32 fails through ec.
    return ec == std::errc() && end == s.data() + s.size();
}

}  // namespace

void AppendQuestionLine(std::string& out, const Question_Data& q) {
    bool first = true;
    ForEachMember<Question_Data>([&](const auto& member) {
        if (!first) out += '|';
        first = false;
        const auto& field = q.*(member.ptr);
        if constexpr (kIsNullableText<decltype(field)>)
            out += field.value_or({});
        else
            out += std::to_string(field);
    });
}

std::string FormatQuestionList(const std::vector<Question_Data>& list) {
    std::string out;
    for (const Question_Data& q : list) {
        AppendQuestionLine(out, q);
        out += '\n';
    }
    // The reader sees this extra line end as a line with a single empty field and stops there.
    out += '\n';
    return out;
}

size_t SplitQuestionLine(std::string_view line, std::span<std::string_view> fields) {
    size_t n = 0, start = 0;
    for (;;) {
        const size_t bar = line.find('|', start);
        // For the last field bar is npos, and npos - start is at least what is left, so substr
        // runs to the end of the line.
        if (n < fields.size()) fields[n] = line.substr(start, bar - start);
        // Counting goes on when `fields` is full, so the result can exceed its size. "a||b" gives
        // 3 and an empty line gives 1.
        ++n;
        if (bar == std::string_view::npos) return n;
        start = bar + 1;
    }
}

std::vector<Question_Data> ParseQuestionList(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);  // a byte-order mark from editors
    std::vector<Question_Data> out;
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t eol = text.find_first_of("\r\n", pos);
        const std::string_view line =
            text.substr(pos, eol == std::string_view::npos ? std::string_view::npos : eol - pos);
        if (eol == std::string_view::npos) {
            pos = text.size();
        } else {
            // "\r\n" is stepped over as one line end; taken as two, it would leave an empty line
            // between questions and end the reading there.
            pos = eol + (text.compare(eol, 2, "\r\n") == 0 ? 2 : 1);
        }
        std::array<std::string_view, kMemberCount<Question_Data>> f;
        const size_t fields = SplitQuestionLine(line, f);
        if (fields < f.size()) break;
        Question_Data q;
        bool numbers = true;
        size_t k = 0;
        ForEachMember<Question_Data>([&](const auto& member) {
            auto& field = q.*(member.ptr);
            // Text fields are always set, so a null text that was written as "" comes back as an
            // empty string.
            if constexpr (kIsNullableText<decltype(field)>)
                field = std::string(f[k]);
            else
                numbers = numbers && ParseInt32(f[k], field);
            ++k;
        });
        if (!numbers) break;
        out.push_back(std::move(q));
    }
    return out;
}

std::optional<TextFault> FindTextFault(std::string_view text) {
    if (text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF"))
        return TextFault{1, "UTF-16 text; save it as UTF-8"};
    size_t line = 1;
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        // "\r\n" is counted once, at its "\n"; a "\r" counts by itself only when no "\n" follows
        // it.
        if (c == '\n' || (c == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) ++line;
        if (c == 0) return TextFault{line, "a NUL byte: binary data, not text"};
        const Utf8Sequence seq = DecodeUtf8(text, i);
        if (!seq.valid) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "0x%02X", c);
            return TextFault{line, std::string("not UTF-8 text (byte ") + hex + ")"};
        }
        i += seq.size;
    }
    return std::nullopt;
}

std::vector<size_t> QuestionsTheListSplits(const std::vector<Question_Data>& list) {
    std::vector<size_t> out;
    for (size_t i = 0; i < list.size(); ++i) {
        const Question_Data& q = list[i];
        for (const NullableText* t : {&q.question, &q.answer1, &q.answer2, &q.answer3, &q.answer4})
            if (*t && (*t)->find_first_of("\r\n|") != std::string::npos) {
                out.push_back(i + 1);
                // One bad text is enough, so a question is listed once however many of its texts
                // hold a separator.
                break;
            }
    }
    return out;
}

}  // namespace qm
