/*
 * Does the arithmetic of window and canvas sizes and lays text out in a box, with no state kept
 * between calls. FitText is the main path: it classifies the text, wraps it at a font size,
 * measures the lines as they will be drawn, and tries smaller sizes until the block fits or the
 * smallest is reached, where CutLine shortens what still overflows. Arabic text may come in
 * logical order or already shaped in visual order, and wrapping, cutting and alignment all depend
 * on which it is.
 */
#include "platform/layout.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>

#include "base/utf8.h"
#include "text/arabic.h"

namespace qm {

Result<WindowSize> ParseWindowSize(std::string_view text) {
    size_t x = text.find_first_of("xX");
    if (x == std::string_view::npos)
        return Error{"window size \"" + std::string(text) + "\" is not WxH"};
    // The whole string must be a number. from_chars stops at the first character it can't use, so
    // "720p" fails on the end check, and a value too large for int fails on ec.
    auto number = [](std::string_view s, int& out) {
        auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
        return ec == std::errc() && end == s.data() + s.size() && !s.empty();
    };
    WindowSize size;
    if (!number(text.substr(0, x), size.width) || !number(text.substr(x + 1), size.height))
        return Error{"window size \"" + std::string(text) + "\" is not WxH"};
    // Both limits are allowed. Negative numbers parse above and are refused here.
    if (size.width < 64 || size.height < 64 || size.width > 16384 || size.height > 16384)
        return Error{"window size \"" + std::string(text) + "\" is out of range (64..16384)"};
    return size;
}

CanvasScale ComputeCanvasScale(float windowWidth, float windowHeight, Vec2 reference, float match) {
    // A window without area would give a zero factor or a division by zero, so the reference size
    // is returned at scale 1.
    if (windowWidth <= 0 || windowHeight <= 0) return {reference, 1};
    // A blend in log space, so that doubling one side and halving the other keeps the scale.
    float factor = std::pow(windowWidth / reference.x, 1 - match) *
                   std::pow(windowHeight / reference.y, match);
    return {{windowWidth / factor, windowHeight / factor}, factor};
}

CanvasArea FitCanvasArea(float windowWidth, float windowHeight) {
    CanvasArea area{0, 0, windowWidth, windowHeight};
    if (windowWidth <= 0 || windowHeight <= 0) return area;
    float aspect = windowWidth / windowHeight;
    // Windows that are wide or tall enough are used whole; shapes in between get bars.
    if (aspect >= kNarrowestWide || aspect <= kWidestTall) return area;
    // Of the two shapes, the one that keeps more of the window.
    if (aspect * aspect >= kNarrowestWide * kWidestTall) {
        // Full width, with equal bars above and below. This keeps aspect / kNarrowestWide of the
        // window, the other branch kWidestTall / aspect; the condition is that comparison
        // multiplied out.
        area.height = windowWidth / kNarrowestWide;
        area.y = (windowHeight - area.height) / 2;
    } else {
        area.width = windowHeight * kWidestTall;
        area.x = (windowWidth - area.width) / 2;
    }
    return area;
}

// ---- UTF-8

std::string DropLastCharacter(std::string_view s) {
    if (s.empty()) return {};
    // Steps back over at most three continuation bytes, as a UTF-8 character has up to four. For
    // "aé" (61 C3 A9) k goes from 2 to 1 and "a" is left.
    size_t last = s.size() - 1, k = last;
    while (k > 0 && last - k < 3 && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80) --k;
    const Utf8Sequence q = DecodeUtf8(s, k);
    // The sequence must also reach the end of the string: in 'a' followed by a lone 0x80, k lands
    // on the 'a', whose size of 1 is not 2, so just the last byte goes.
    if (q.valid && q.size == s.size() - k) return std::string(s.substr(0, k));
    return std::string(s.substr(0, last));  // a stray byte goes on its own
}

std::string OneLine(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // The '\n' that follows gives the space, so a CR LF pair becomes one space and not two.
        // Other control characters are dropped, while bytes from 0x80 up pass, which keeps UTF-8
        // sequences whole.
        if (c == '\r' && i + 1 < s.size() && s[i + 1] == '\n') continue;
        if (c == '\n' || c == '\r' || c == '\t')
            out += ' ';
        else if (c >= 0x20 && c != 0x7F)
            out += static_cast<char>(c);
    }
    return out;
}

// ---- text classes

TextScript ClassifyText(std::string_view s) {
    // Only the letters that shaping always replaces by presentation forms tell logical text:
    // punctuation such as U+061F stays as it is in shaped text too.
    for (size_t i = 0; i < s.size();) {
        // NextCodePoint moves i on, so the loop has no step of its own.
        char32_t c = NextCodePoint(s, i);
        // One such letter decides for the whole text. U+0640 is left out because it can stand
        // unchanged in shaped text.
        if (c >= 0x0621 && c <= 0x064A && c != 0x0640) return TextScript::LogicalArabic;
    }
    return ContainsArabic(s) ? TextScript::ShapedArabic : TextScript::Plain;
}

bool ReadsRightToLeft(std::string_view s, TextScript script) {
    switch (script) {
        case TextScript::Plain:
            return false;
        case TextScript::LogicalArabic:
            return IsRightToLeft(s);
        case TextScript::ShapedArabic:
            return true;
    }
    return false;
}

// Turns left into right for right-to-left text and leaves centre and right as they are, unlike
// MirroredAlignment, which swaps both sides.
TextAnchor EffectiveAlignment(TextAnchor a, bool rightToLeft) {
    if (!rightToLeft) return a;
    switch (a) {
        case TextAnchor::UpperLeft:
            return TextAnchor::UpperRight;
        case TextAnchor::MiddleLeft:
            return TextAnchor::MiddleRight;
        case TextAnchor::LowerLeft:
            return TextAnchor::LowerRight;
        default:
            return a;
    }
}

TextAnchor MirroredAlignment(TextAnchor a) {
    int h = HorizontalPart(a);
    // 2 - h swaps left and right and keeps the centre: value 3 (row 1, column 0) becomes 5.
    return static_cast<TextAnchor>(VerticalPart(a) * 3 + (2 - h));
}

// Relies on the enum running row by row from the top, with left, centre and right in each row.
int HorizontalPart(TextAnchor a) {
    return static_cast<int>(a) % 3;
}
int VerticalPart(TextAnchor a) {
    return static_cast<int>(a) / 3;
}

// ---- wrapping

static std::vector<std::string> SplitWords(std::string_view paragraph) {
    // Runs of spaces give no empty words, so wrapping collapses them: " a  b " gives "a" and "b".
    // Other white space stays inside a word.
    std::vector<std::string> words;
    size_t i = 0;
    while (i < paragraph.size()) {
        while (i < paragraph.size() && paragraph[i] == ' ') ++i;
        size_t j = paragraph.find(' ', i);
        if (j == std::string_view::npos) j = paragraph.size();
        if (j > i) words.emplace_back(paragraph.substr(i, j - i));
        i = j;
    }
    return words;
}

static std::string Join(const std::vector<std::string>& words, size_t from, size_t to) {
    std::string s;
    for (size_t k = from; k < to; ++k) {
        if (k > from) s += ' ';
        s += words[k];
    }
    return s;
}

std::string LineToDraw(std::string_view logical, TextScript script, bool rightToLeft) {
    // A bidi mark of the paragraph's direction makes every line of it take that direction, even
    // one that starts with a Latin word; it draws nothing.
    if (script != TextScript::LogicalArabic) return std::string(logical);
    return (rightToLeft ? "\u200F" : "\u200E") + std::string(logical);
}

// Fills lines greedily: each takes at least one word, then more while they fit, so the loop
// advances even when the box has no width.
WrappedText WrapText(std::string_view text, TextScript script, bool rightToLeft, int maxWidth,
                     const MeasureFn& width) {
    auto display = [&](const std::string& logical) {
        return LineToDraw(logical, script, rightToLeft);
    };
    auto fits = [&](const std::string& logical) { return width(display(logical)) <= maxWidth; };

    WrappedText out;
    size_t start = 0;
    // With <= an empty text still gives one line, and "a\n" gives "a" and an empty line.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::vector<std::string> words = SplitWords(text.substr(start, end - start));
        // Shaped right-to-left text is in visual order: its first words are at the right end.
        const bool fromRight = script == TextScript::ShapedArabic;
        // Puts the words in reading order, and candidate turns each run back for drawing: "c b a"
        // is taken as a, b, c, and a first line of two words comes out as "b a".
        if (fromRight) std::reverse(words.begin(), words.end());
        std::vector<std::string> lines;
        size_t first = 0;
        while (first < words.size()) {
            size_t last = first + 1;
            auto candidate = [&](size_t to) {
                if (!fromRight) return Join(words, first, to);
                std::vector<std::string> run(words.begin() + first, words.begin() + to);
                std::reverse(run.begin(), run.end());
                return Join(run, 0, run.size());
            };
            while (last < words.size() && fits(candidate(last + 1))) ++last;
            if (last == first + 1 && !fits(words[first]) && script == TextScript::Plain) {
                // One word wider than the box: cut it between characters.
                const std::string& w = words[first];
                std::string piece;
                for (size_t i = 0; i < w.size();) {
                    size_t before = i;
                    NextCodePoint(w, i);
                    std::string longer = piece + w.substr(before, i - before);
                    // A piece takes at least one character, even one wider than the box; otherwise
                    // an empty line would be added.
                    if (!piece.empty() && !fits(longer)) {
                        lines.push_back(piece);
                        piece = w.substr(before, i - before);
                    } else {
                        piece = std::move(longer);
                    }
                }
                // The rest of the word gets its own line; the next word does not join it.
                if (!piece.empty()) lines.push_back(piece);
                out.splitWord = true;
            } else {
                // An Arabic word is left whole and too wide. The flag makes FitText try a smaller
                // size, and at the smallest CutLine shortens the line.
                if (last == first + 1 && !fits(words[first])) out.splitWord = true;
                lines.push_back(display(candidate(last)));
            }
            first = last;
        }
        if (words.empty()) lines.emplace_back();  // an empty line keeps its place
        for (auto& l : lines) out.lines.push_back(std::move(l));
        start = end + 1;
    }
    return out;
}

namespace {

constexpr std::string_view kEllipsis = "\u2026";

// The line cut on whole characters at its logical end, with an ellipsis, as long as still fits:
// at least the ellipsis. Shaped text is in visual order, so its logical end is at the left.
std::string CutLine(const std::string& line, TextScript script, int maxWidth,
                    const MeasureFn& width) {
    const bool visual = script == TextScript::ShapedArabic;
    // The direction mark of a logical line stays in front.
    size_t markBytes = 0;
    if (script == TextScript::LogicalArabic && line.size() >= 3 &&
        (line.compare(0, 3, "\u200E") == 0 || line.compare(0, 3, "\u200F") == 0))
        markBytes = 3;
    const std::string_view mark = std::string_view(line).substr(0, markBytes);
    const std::string_view body = std::string_view(line).substr(markBytes);
    // The indexing below takes the last entry as the end of the body: for "abc", 0, 1, 2, 3, so hi
    // starts at 3 characters.
    const std::vector<size_t> starts = CharacterStarts(body);
    // keep(k): the first k characters of the body in logical order.
    auto keep = [&](size_t k) {
        std::string s(mark);
        if (visual) {
            // Keeps the last k characters: with five characters and k = 2, from is starts[3].
            // Spaces that would touch the ellipsis are then dropped.
            size_t from = starts[starts.size() - 1 - k];
            std::string_view rest = body.substr(from);
            while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
            s += kEllipsis;
            s += rest;
        } else {
            std::string_view head = body.substr(0, starts[k]);
            while (!head.empty() && head.back() == ' ') head.remove_suffix(1);
            s += head;
            s += kEllipsis;
        }
        return s;
    };
    size_t lo = 0, hi = starts.size() - 1;  // keep(lo) is the fallback; find the largest that fits
    while (lo < hi) {
        // Rounded up, since with lo = 2 and hi = 3 a mid of 2 would set lo to itself for ever. The
        // search assumes that a longer text is not narrower.
        size_t mid = (lo + hi + 1) / 2;
        if (width(keep(mid)) <= maxWidth)
            lo = mid;
        else
            hi = mid - 1;
    }
    return keep(lo);
}

}  // namespace

TextBlockLayout FitText(std::string_view text, int px, int boxWidth, int boxHeight,
                        const FontMetrics& font, int minPx, bool wrap) {
    // Keeps the smallest size between 1 and px, so a minimum above px does not enlarge the text.
    minPx = std::max(1, std::min(minPx, px));
    TextScript script = ClassifyText(text);
    bool rtl = ReadsRightToLeft(text, script);
    TextBlockLayout layout;
    layout.rightToLeft = rtl;
    // Shrinks by a tenth, at least one pixel: 40, 36, 33, 30. The clamp below makes the last try
    // land exactly on minPx.
    for (int size = px;; size -= std::max(1, size / 10)) {
        size = std::max(size, minPx);
        MeasureFn measure = font.measure(size);
        // Without wrapping the limit is so large that lines break just at newlines; width is then
        // checked against the box below.
        WrappedText wrapped = WrapText(text, script, rtl, wrap ? boxWidth : INT_MAX / 2, measure);
        layout.px = size;
        layout.lines = std::move(wrapped.lines);
        layout.widths.clear();
        bool wide = false;
        for (auto& l : layout.lines) {
            layout.widths.push_back(measure(l));
            wide = wide || layout.widths.back() > boxWidth;
        }
        const LineMetrics m = font.lines(text, size);
        layout.lineSkip = m.lineSkip;
        layout.lineHeight = m.height;
        layout.ascent = m.ascent;
        layout.splitWord = wrapped.splitWord;
        // A split word counts as a misfit, so smaller sizes are tried before a broken word is
        // accepted.
        bool fits = !wrapped.splitWord && !wide && layout.blockHeight() <= boxHeight;
        if (fits) return layout;
        if (size > minPx) continue;
        // A word cut between characters still fits its box: only what overflows is cut.
        if (!wide && layout.blockHeight() <= boxHeight) return layout;
        size_t rows = 1;
        // The first row is kept even in a box too low for it. With a line height of 20, a skip of
        // 24 and a box of 70, (70 - 20) / 24 adds 2 rows, and the three take 68. The conditions
        // avoid a division by zero and a negative count.
        if (layout.lineSkip > 0 && boxHeight > layout.lineHeight)
            rows += static_cast<size_t>((boxHeight - layout.lineHeight) / layout.lineSkip);
        const bool dropped = layout.lines.size() > rows;
        if (dropped) {
            layout.lines.resize(rows);
            layout.widths.resize(rows);
        }
        for (size_t i = 0; i < layout.lines.size(); ++i) {
            // The last row kept gets an ellipsis even when it fits, if rows below it were dropped,
            // to show that the text goes on.
            if (layout.widths[i] <= boxWidth && !(dropped && i + 1 == layout.lines.size()))
                continue;
            layout.lines[i] = CutLine(layout.lines[i], script, boxWidth, measure);
            // Measured again so that widths still matches the lines entry by entry.
            layout.widths[i] = measure(layout.lines[i]);
        }
        layout.cut = true;
        return layout;
    }
}

}  // namespace qm
