#include "lan/lan_records.h"

#include <memory>
#include <typeindex>
#include <vector>

#include "common/records.h"

namespace qm {

void RegisterLanRecords(net::ArgTypes& types) {
    if (types.Has(std::type_index(typeid(Player_data)))) return;
    net::RegisterArgType<Question_form>(
        types, "Question_form",
        [](net::ArgWriter& w, const Question_form& q) {
            w.OptText(q.question);
            w.OptText(q.rightAnswer);
            w.OptText(q.myAnswer);
            w.Int(q.score);
        },
        [](net::ArgReader& r) {
            Question_form q;
            q.question = r.OptText();
            q.rightAnswer = r.OptText();
            q.myAnswer = r.OptText();
            q.score = r.Int();
            return q;
        });
    net::RegisterArgType<Player_data>(
        types, "Player_data",
        [](net::ArgWriter& w, const Player_data& p) {
            w.Int(p.id);
            w.OptText(p.name);
            if (p.Questions)
                w.List(*p.Questions);
            else
                w.Nil();
        },
        [](net::ArgReader& r) {
            Player_data p;
            p.id = r.Int();
            p.name = r.OptText();
            // A received entry always gets a list of its own, so answers can be recorded into it.
            p.Questions = std::make_shared<std::vector<Question_form>>();
            if (!r.Nil()) *p.Questions = r.List<Question_form>();
            return p;
        });
}

}  // namespace qm
