#include "quiz/quiz_records.h"

#include <typeindex>

#include "common/records.h"

namespace qm {

void RegisterQuizRecords(net::ArgTypes& types) {
    if (types.Has(std::type_index(typeid(Players_Tabel)))) return;
    net::RegisterArgType<Players_Tabel>(
        types, "Players_Tabel",
        [](net::ArgWriter& w, const Players_Tabel& r) {
            w.Text(r.name);
            w.Int(r.questionsCount);
            w.Int(r.answersCount);
            w.Int(r.rightAnswers);
            w.Int(r.wrongAnswers);
            w.Int(r.FinalScore);
        },
        [](net::ArgReader& r) {
            Players_Tabel t;
            t.name = r.Text();
            t.questionsCount = r.Int();
            t.answersCount = r.Int();
            t.rightAnswers = r.Int();
            t.wrongAnswers = r.Int();
            t.FinalScore = r.Int();
            return t;
        });
}

}  // namespace qm
