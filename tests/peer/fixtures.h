// The values the Mono peer writes in its "fixtures" mode (Peer.cs), built again here so both
// directions can be checked against one expectation. Keep the two in step.
#pragma once

#include <climits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/records.h"

namespace qm::test {

inline std::string Repeat(std::string_view unit, int count) {
    std::string s;
    for (int i = 0; i < count; i++) s += unit;
    return s;
}

// Exactly `bytes` UTF-8 bytes of a digit pattern; 127/128 and 16383/16384 are where the
// stream's 7-bit length prefix grows by a byte.
inline std::string OfBytes(int bytes) {
    std::string s;
    for (int i = 0; i < bytes; i++) s += static_cast<char>('0' + i % 10);
    return s;
}

inline std::vector<Question_Data> FixtureBank() {
    std::string shared = Repeat("shared ", 2);
    return {
        {"What is 2+2?", "4", shared, "5", "22", 10},
        {"ما عاصمة مصر؟", "القاهرة", std::nullopt, "", shared, 30},
        // 100 two-byte letters: 200 bytes but fewer than 128 characters.
        {OfBytes(128), OfBytes(127), OfBytes(16383), OfBytes(16384), Repeat("ب", 100), INT32_MIN},
    };
}

inline std::vector<Btn_Data> FixtureQuestionFile() {
    return {
        {"Pick \"one\" | or, two", "a\r\nb", "\xF0\x9F\x98\x80", std::nullopt, "=1+1", INT32_MAX},
        {"", std::nullopt, std::nullopt, std::nullopt, std::nullopt, 0},
    };
}

inline std::vector<Player_data> FixtureReport() {
    auto answers = std::make_shared<std::vector<Question_form>>(std::vector<Question_form>{
        {"What is 2+2?", "4", "4", 10},
        {"ما عاصمة مصر؟", "القاهرة", "الجيزة", -10},
        {"Capital of France?", "Paris", std::nullopt, -10},
    });
    auto long_answers = std::make_shared<std::vector<Question_form>>(
        std::vector<Question_form>{{OfBytes(16384), Repeat("ب", 100), "", 10}});
    return {
        {1, "Teacher", answers},
        {2, "أحمد", answers},
        {3, std::nullopt, nullptr},
        {4, "", std::make_shared<std::vector<Question_form>>()},
        {5, "Sara", std::make_shared<std::vector<Question_form>>()},
        {-7, "Omar", long_answers},
    };
}

}  // namespace qm::test
