/*
 * Draws a class report as a PDF held in a string. Cairo streams the bytes into that string, while
 * Pages keeps the drawing context, the page count and y, the pen's height on the page. Text and
 * Box draw without moving y; the caller adds the height it gets back, and asks Need for room
 * before it draws a block. The layout is written once in distances from the start edge, and Pages
 * mirrors it for right-to-left pages. ReportPdf writes the title, then the results, the question
 * chart and the students' answers, and must call Finish to learn whether it all worked.
 */
#include "print/report_pdf.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <memory>

#include "base/score.h"
#include "questions/report_export.h"
#include "questions/report_questions.h"

// Fontconfig, under Pango, keeps its font caches for the life of the process by design; a leak
// check at exit would report them in every sanitized program that prints.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
extern "C" const char* __lsan_default_options() {
    // Keeps the leak checker from listing the suppressions it matched, which would otherwise add
    // output to a clean exit.
    return "print_suppressions=0";
}

namespace qm {

bool PdfAvailable() {
    return true;
}

namespace {

// A4 in points, and the printable area inside the margins.
constexpr double kPageW = 595, kPageH = 842, kMargin = 42;
// The area runs from 42 to 553 points, so kWidth is 511; the column tables below are made to end
// there.
constexpr double kLeft = kMargin, kRight = kPageW - kMargin, kWidth = kRight - kLeft;
// Content stops at 786 and the page number is drawn from 800, so the two do not meet.
constexpr double kTop = kMargin, kBottom = kPageH - kMargin - 14;  // a line for the page number
// Fonts that cover both scripts: Arabic with its marks first, Latin and digits after.
constexpr const char* kFonts = "Noto Sans Arabic, DejaVu Sans";

struct Rgb {
    double r, g, b;
};
constexpr Rgb kInk{0.12, 0.14, 0.2}, kMuted{0.38, 0.41, 0.48}, kGood{0.09, 0.49, 0.25},
    kBad{0.78, 0.2, 0.2}, kRule{0.82, 0.85, 0.9}, kBarOther{0.6, 0.64, 0.72},
    kWrongRow{0.98, 0.9, 0.9}, kHeaderRow{0.93, 0.95, 0.98};

// One caption in both languages; Pages::W picks the one for the page's direction.
struct Words {
    const char *english, *arabic;
};
constexpr Words kReport{"Class report", "تقرير الصف"}, kStudents{"students", "طلاب"},
    kQuestions{"questions", "أسئلة"}, kResults{"Results", "النتائج"}, kStudent{"Student", "الطالب"},
    kRightCol{"Right", "صحيحة"}, kAnswered{"Answers", "الإجابات"},
    kByQuestion{"By question, hardest first", "حسب السؤال، الأصعب أولاً"},
    kRightAnswer{"Right answer", "الإجابة الصحيحة"}, kAnswer{"Answer", "الإجابة"},
    kQuestion{"Question", "السؤال"}, kPoints{"Points", "النقاط"},
    kEachStudent{"Each student's answers", "إجابات كل طالب"},
    kNoAnswers{"No answers", "لا توجد إجابات"}, kNoAnswer{"(no answer)", "(بلا إجابة)"},
    kNobody{"No question was asked.", "لم يُطرح أي سؤال."}, kRightOf{"right of", "صحيحة من"},
    kNoName{"(no name)", "(بلا اسم)"};

// One deleter serves both handle types, the overload being chosen by the pointer.
struct CairoDeleter {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
    void operator()(cairo_t* c) const { cairo_destroy(c); }
};

// Cairo calls this repeatedly as it produces output, so the bytes are appended. The closure is the
// string given to Pages, which must outlive the surface.
cairo_status_t AppendBytes(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// Sides are relative to the reading direction: Start is left on a left-to-right page and right on
// a right-to-left one.
enum class Side { Start, End, Center };

// Pages in the order of reading: `x` is measured from the start edge (the left one, or the
// right one on a right-to-left page), so one layout serves both.
class Pages {
  public:
    Pages(std::string& out, bool rtl)
        : surface_(cairo_pdf_surface_create_for_stream(AppendBytes, &out, kPageW, kPageH)),
          cr_(cairo_create(surface_.get())),
          rtl_(rtl) {}

    bool rtl() const { return rtl_; }
    const char* W(const Words& w) const { return rtl_ ? w.arabic : w.english; }
    // Top of the next thing to draw, in points down the page. The drawing functions outside the
    // class move it themselves.
    double y = kTop;

    // The number goes on the last page before the surface is finished, as nothing can be drawn
    // afterwards; finishing writes out that page and the end of the file. Cairo keeps the first
    // error in the context, so one check here covers the earlier drawing, and the surface's own
    // status covers the writing.
    cairo_status_t Finish() {
        PageNumber();
        cairo_surface_finish(surface_.get());
        const cairo_status_t s = cairo_status(cr_.get());
        return s != CAIRO_STATUS_SUCCESS ? s : cairo_surface_status(surface_.get());
    }

    // Room for `h` points below y, else a new page.
    void Need(double h) {
        // At the top of a page a new one would give no more room, so a block taller than the 744
        // points available starts here instead of leaving an empty page behind.
        if (y + h > kBottom && y > kTop) NewPage();
    }
    // The number must be drawn before cairo_show_page, which ends the current page.
    void NewPage() {
        PageNumber();
        cairo_show_page(cr_.get());
        ++page_;
        y = kTop;
    }

    // A text in a box `w` wide at x from the start edge, wrapped; returns its height.
    double Text(double x, double w, const std::string& text, double size, Rgb color,
                Side side = Side::Start, bool bold = false, bool draw = true) {
        std::unique_ptr<PangoLayout, decltype(&g_object_unref)> layout(
            pango_cairo_create_layout(cr_.get()), &g_object_unref);
        PangoFontDescription* font = pango_font_description_from_string(kFonts);
        // An absolute size is not scaled by the font map's resolution, so size means points on the
        // page, the unit the rest of the layout uses.
        pango_font_description_set_absolute_size(font, size * PANGO_SCALE);
        pango_font_description_set_weight(font, bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
        pango_layout_set_font_description(layout.get(), font);
        // The layout has taken its own copy, so the description can be freed here.
        pango_font_description_free(font);
        pango_layout_set_text(layout.get(), text.data(), static_cast<int>(text.size()));
        pango_layout_set_width(layout.get(), static_cast<int>(w * PANGO_SCALE));
        // Breaks between words, but inside a word too long for the line, so a long unbroken answer
        // stays in its column.
        pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
        // Comes after the text, font and width are set, because Alignment lays the text out to
        // look at its first line.
        pango_layout_set_alignment(layout.get(), Alignment(layout.get(), side));
        int width = 0, height = 0;
        pango_layout_get_size(layout.get(), &width, &height);
        const double h = static_cast<double>(height) / PANGO_SCALE;
        if (draw) {
            cairo_set_source_rgb(cr_.get(), color.r, color.g, color.b);
            // Pango draws down from this point, so y is the top of the text and not its baseline.
            cairo_move_to(cr_.get(), X(x, w), y);
            pango_cairo_show_layout(cr_.get(), layout.get());
        }
        return h;
    }
    // Runs the same layout as Text without drawing. The height holds for the later drawing only if
    // width, size and weight are the same there.
    double Measure(double w, const std::string& text, double size, bool bold = false) {
        return Text(0, w, text, size, kInk, Side::Start, bold, false);
    }

    void Box(double x, double top, double w, double h, Rgb color) {
        cairo_set_source_rgb(cr_.get(), color.r, color.g, color.b);
        cairo_rectangle(cr_.get(), X(x, w), top, w, h);
        cairo_fill(cr_.get());
    }
    void Rule(double top) { Box(0, top, kWidth, 0.6, kRule); }

  private:
    // The left edge of a box on paper. With x 0 and w 28 it is 42 on a left-to-right page and 553
    // - 0 - 28 = 525 on a right-to-left one.
    double X(double x, double w) const { return rtl_ ? kRight - x - w : kLeft + x; }

    // Pango flips the alignment of a right-to-left paragraph; the side wanted is the page's.
    PangoAlignment Alignment(PangoLayout* layout, Side side) const {
        if (side == Side::Center) return PANGO_ALIGN_CENTER;
        PangoLayoutLine* first = pango_layout_get_line_readonly(layout, 0);
        const bool paragraphRtl =
            first && pango_layout_line_get_resolved_direction(first) == PANGO_DIRECTION_RTL;
        // An Arabic name at the Start of an English page: wantLeft and paragraphRtl are both true,
        // so PANGO_ALIGN_RIGHT is returned, which Pango flips to the left for that paragraph.
        const bool wantLeft = (side == Side::Start) != rtl_;
        return wantLeft != paragraphRtl ? PANGO_ALIGN_LEFT : PANGO_ALIGN_RIGHT;
    }

    // Text draws at y, so y is moved to the foot for the number and then put back.
    void PageNumber() {
        const double keep = y;
        y = kPageH - kMargin;
        Text(0, kWidth, std::to_string(page_), 8, kMuted, Side::Center);
        y = keep;
    }

    // Declared before cr_, which is created from it; members are destroyed in reverse, so the
    // context goes first.
    std::unique_ptr<cairo_surface_t, CairoDeleter> surface_;
    std::unique_ptr<cairo_t, CairoDeleter> cr_;
    bool rtl_;
    int page_ = 1;
};

std::string NameOf(const Pages& p, const Player_data& player) {
    const std::string name = TextOrEmpty(player.name);
    return name.empty() ? p.W(kNoName) : name;
}

void Heading(Pages& p, const std::string& text) {
    // Asked for before anything is drawn, so the title and its rule land on the same page.
    p.Need(60);
    p.y += 10;
    p.y += p.Text(0, kWidth, text, 15, kInk, Side::Start, true) + 4;
    p.Rule(p.y);
    p.y += 6;
}

struct Column {
    double x, w;
    Side side;
};

// One row of cells, as tall as its tallest cell, on a new page when it does not fit.
void Row(Pages& p, const std::vector<Column>& cols, const std::vector<std::string>& cells,
         double size, Rgb color, const Rgb* background = nullptr, bool bold = false) {
    // Heights are measured in a first pass, since the page break and the background both need the
    // row's height before any cell is drawn. There must be a cell for each column.
    std::vector<double> heights(cols.size());
    double inner = 0;
    for (size_t i = 0; i < cols.size(); ++i) {
        heights[i] = p.Measure(cols[i].w, cells[i], size, bold);
        inner = std::max(inner, heights[i]);
    }
    // Three points of space above the tallest cell and three below.
    const double h = inner + 6;
    p.Need(h);
    // A little wider than the cells, so no text touches its edge.
    if (background) p.Box(-4, p.y, kWidth + 8, h, *background);
    const double top = p.y;
    // Centred on the row: the Arabic font's lines are taller than the Latin one's.
    for (size_t i = 0; i < cols.size(); ++i) {
        // With a tallest cell of 20 and this one 14, it starts 3 + 3 = 6 points below the row's
        // top.
        p.y = top + 3 + (inner - heights[i]) / 2;
        p.Text(cols[i].x, cols[i].w, cells[i], size, color, cols[i].side, bold);
    }
    // The loop leaves y at the last cell's offset, so it is set from the row's top again.
    p.y = top + h;
}

void ResultsTable(Pages& p, const std::vector<Player_data>& players) {
    Heading(p, p.W(kResults));
    // Each column starts a few points after the previous one ends, and the last ends at 445 + 66 =
    // 511, the full width.
    const std::vector<Column> cols = {{0, 28, Side::Start},
                                      {32, 330, Side::Start},
                                      {370, 70, Side::Center},
                                      {445, 66, Side::Center}};
    Row(p, cols, {"#", p.W(kStudent), p.W(kRightCol), p.W(kAnswered)}, 10, kMuted, &kHeaderRow,
        true);
    size_t n = 0;
    for (const Player_data& player : players) {
        const std::string result = StudentResult(player);
        // "7/10" becomes "7" and "10". Without a slash, npos + 1 wraps to 0 and both cells would
        // show the whole text.
        const size_t slash = result.find('/');
        Row(p, cols,
            {std::to_string(++n), NameOf(p, player), result.substr(0, slash),
             result.substr(slash + 1)},
            10.5, kInk);
        p.Rule(p.y);
    }
}

constexpr double kLabelW = 170, kBarX = 178, kCountW = 40;
// 511 - 178 - 40 - 6 = 287 points for a full bar, which leaves room for the gap and the count
// after it.
constexpr double kBarMax = kWidth - kBarX - kCountW - 6;

// An answer's label, its bar (its share of everyone asked) and its count, on one line.
void Bar(Pages& p, size_t asked, const std::string& label, size_t count, Rgb ink, Rgb bar,
         bool bold) {
    const double top = p.y;
    const double labelH = p.Text(24, kLabelW - 24, label, 9.5, ink, Side::Start, bold);
    const double lineH = std::max(labelH, 14.0);
    // 3 of 12 asked gives 287 * 3 / 12 = 71.75 points. The test for 0 avoids a division by zero.
    const double barW = asked == 0 ? 0 : kBarMax * static_cast<double>(count) / asked;
    // At least one point wide, so an answer nobody chose still shows a mark.
    p.Box(kBarX, top + (lineH - 10) / 2, std::max(barW, 1.0), 10, bar);
    const std::string n = std::to_string(count);
    p.y = top + (lineH - p.Measure(kCountW, n, 9.5)) / 2;
    p.Text(kBarX + barW + 6, kCountW, n, 9.5, kInk);
    // Moves on from the saved top, as y was shifted to centre the count.
    p.y = top + lineH + 3;
}

void QuestionChart(Pages& p, const std::vector<QuestionStats>& questions) {
    Heading(p, p.W(kByQuestion));
    if (questions.empty()) {
        p.y += p.Text(0, kWidth, p.W(kNobody), 10.5, kMuted);
        return;
    }
    size_t n = 0;
    for (const QuestionStats& q : questions) {
        const double textH = p.Measure(kWidth - 60, q.question, 11, true);
        // Bar does not break pages itself, so room for the question and its bars is asked for
        // here. A bar with a short label takes 17 points, 14 for the line and 3 below it.
        p.Need(textH + 18 * static_cast<double>(q.answers.size()) + 30);
        const double top = p.y;
        p.Text(0, 22, std::to_string(++n) + ".", 11, kMuted, Side::Start, true);
        p.y = top;
        // The number, the percentage and the question share one top; only the question's height
        // moves y on. Half right counts as good: 3 of 6 is green, 3 of 7 red.
        p.Text(kWidth - 56, 56, std::to_string(q.PercentRight()) + "%", 13,
               q.right * 2 >= q.asked ? kGood : kBad, Side::End, true);
        p.y = top;
        p.y += p.Text(24, kWidth - 84, q.question, 11, kInk, Side::Start, true) + 2;
        p.y += p.Text(24, kWidth - 24,
                      std::to_string(q.right) + " " + p.W(kRightOf) + " " + std::to_string(q.asked),
                      9, kMuted) +
               4;
        for (const AnswerTally& a : q.answers) {
            Bar(p, q.asked, (a.right ? "✓ " : "") + a.answer, a.count, a.right ? kGood : kInk,
                a.right ? kGood : kBarOther, a.right);
        }
        // Those who were asked but did not answer: 10 asked and 8 answered gives a bar of 2. When
        // everyone answered there is no such bar.
        if (q.asked > q.answered)
            Bar(p, q.asked, p.W(kNoAnswer), q.asked - q.answered, kMuted, kRule, false);
        p.y += 6;
        p.Rule(p.y);
        p.y += 6;
    }
}

void StudentAnswers(Pages& p, const std::vector<Player_data>& players) {
    Heading(p, p.W(kEachStudent));
    const std::vector<Column> cols = {{0, 210, Side::Start},
                                      {216, 120, Side::Start},
                                      {342, 110, Side::Start},
                                      {456, 55, Side::End}};
    for (const Player_data& player : players) {
        // The heading, the captions and a first answer together, never a heading alone.
        p.Need(84);
        p.y += 6;
        // The result in a box of its own: run into a name, it would join the name's direction.
        Row(p, {{0, 420, Side::Start}, {426, 85, Side::End}},
            {NameOf(p, player), StudentResult(player)}, 12, kInk, nullptr, true);
        // A player without a question list and one with an empty list are shown alike.
        if (!player.Questions || player.Questions->empty()) {
            p.y += p.Text(0, kWidth, p.W(kNoAnswers), 10, kMuted) + 6;
            continue;
        }
        Row(p, cols, {p.W(kQuestion), p.W(kRightAnswer), p.W(kAnswer), p.W(kPoints)}, 9, kMuted,
            &kHeaderRow, true);
        // Row asks for room by itself, so a long list breaks between rows; the captions are not
        // repeated on the new page.
        for (const Question_form& f : *player.Questions) {
            const std::string given = TextOrEmpty(f.myAnswer);
            Row(p, cols,
                {TextOrEmpty(f.question), TextOrEmpty(f.rightAnswer),
                 given.empty() ? p.W(kNoAnswer) : given, std::to_string(f.score)},
                9.5, kInk, IsRightAnswer(f.score) ? nullptr : &kWrongRow);
        }
        p.y += 8;
    }
}

}  // namespace

Result<std::string> ReportPdf(const std::vector<Player_data>& players, const PdfOptions& options) {
    // Declared outside the block below, so that the surface writing into it is destroyed before
    // the string is returned.
    std::string out;
    cairo_status_t status;
    {
        Pages p(out, options.arabic);
        // Worked out before the first line is drawn, because the subtitle gives the number of
        // questions.
        const auto questions = ReportByQuestion(players);
        p.y += p.Text(0, kWidth, options.title.empty() ? p.W(kReport) : options.title, 20, kInk,
                      Side::Start, true);
        p.y += p.Text(0, kWidth,
                      std::to_string(players.size()) + " " + p.W(kStudents) + " · " +
                          std::to_string(questions.size()) + " " + p.W(kQuestions),
                      10.5, kMuted) +
               4;
        ResultsTable(p, players);
        QuestionChart(p, questions);
        StudentAnswers(p, players);
        status = p.Finish();
    }
    // On failure the bytes gathered so far are dropped, so a caller never receives part of a PDF.
    if (status != CAIRO_STATUS_SUCCESS)
        return Error{std::string("The PDF could not be made: ") + cairo_status_to_string(status)};
    return out;
}

}  // namespace qm
