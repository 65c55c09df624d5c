// The canonical text form of stored records, byte for byte the one the Mono peer's "dump" mode
// prints (Peer.cs), so values read on either side can be compared as text.
#pragma once

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "common/records.h"

namespace qm::test {

inline std::string CanonicalText(const NullableText& t) {
    if (!t) return "null";
    std::string s = "\"";
    // The unsigned type matters: as signed chars, UTF-8 bytes from 0x80 up would be negative and
    // fall into the control character branch.
    for (unsigned char c : *t) {
        if (c == '"' || c == '\\') {
            s += '\\';
            s += static_cast<char>(c);
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            s += buf;
        } else {
            s += static_cast<char>(c);
        }
    }
    return s + "\"";
}

// One template serves both question records because it uses member names alone; the kind word at
// the head keeps their texts apart, even for empty lists.
template <typename Q>
std::string CanonicalQuestions(const char* kind, const std::vector<Q>& list) {
    std::string s = std::string(kind) + " " + std::to_string(list.size()) + "\n";
    for (const Q& q : list) {
        s += "question=" + CanonicalText(q.question) + " answer1=" + CanonicalText(q.answer1) +
             " answer2=" + CanonicalText(q.answer2) + " answer3=" + CanonicalText(q.answer3) +
             " answer4=" + CanonicalText(q.answer4) + " time=" + std::to_string(q.time) + "\n";
    }
    return s;
}

inline std::string Canonical(const std::vector<Question_Data>& l) {
    return CanonicalQuestions("bank", l);
}
inline std::string Canonical(const std::vector<Btn_Data>& l) {
    return CanonicalQuestions("questions", l);
}

// Answer lists are labelled by first appearance, so which players share a list is compared too.
inline std::string Canonical(const std::vector<Player_data>& players) {
    std::string s = "report " + std::to_string(players.size()) + "\n";
    std::vector<const std::vector<Question_form>*> seen;
    for (const Player_data& p : players) {
        std::string label = "null";
        if (p.Questions) {
            // Lists are matched by address, not content, so two separate empty lists get different
            // labels. When nothing is found, k equals the old size, which is the index the new
            // entry takes. Players holding A, A, null, B print list0, list0, null, list1.
            auto it = std::find(seen.begin(), seen.end(), p.Questions.get());
            size_t k = it - seen.begin();
            if (it == seen.end()) seen.push_back(p.Questions.get());
            label = "list" + std::to_string(k) + " count=" + std::to_string(p.Questions->size());
        }
        s += "player id=" + std::to_string(p.id) + " name=" + CanonicalText(p.name) +
             " questions=" + label + "\n";
        if (!p.Questions) continue;
        for (const Question_form& a : *p.Questions) {
            s += "  answer question=" + CanonicalText(a.question) +
                 " rightAnswer=" + CanonicalText(a.rightAnswer) +
                 " myAnswer=" + CanonicalText(a.myAnswer) + " score=" + std::to_string(a.score) +
                 "\n";
        }
    }
    return s;
}

}  // namespace qm::test
