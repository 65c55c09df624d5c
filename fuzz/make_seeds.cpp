// Writes the fuzzer's seed corpus: valid streams of each kind in the forms our writer uses,
// so fuzzing starts from deep inside the format rather than from the header.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "questions/stored_files.h"

namespace {

// Builds small question banks, a question file and a report in memory, turns each into bytes with
// its Write function and stores each as one file in the folder given on the command line. The
// folder is created first, because opening a stream does not create directories. Files of the same
// name are overwritten.
void Save(const std::filesystem::path& dir, const std::string& name,
          const std::vector<uint8_t>& bytes) {
    std::ofstream(dir / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);
    using namespace qm;
    // Covers the unusual field values in one record: multi-byte text, an absent string next to an
    // empty one, and a string of 130 bytes, whose length no longer fits in seven bits.
    const Question_Data arabic{"\xD9\x85\xD8\xA7\xD8\x9F",
                               "\xD9\x86\xD8\xB9\xD9\x85",
                               std::nullopt,
                               "",
                               std::string(130, 'x'),
                               20};
    const Question_Data plain{"2+2?", "4", "3", "5", "22", 10};
    Save(dir, "bank-empty", WriteQuestionBank({}));
    Save(dir, "bank-1", WriteQuestionBank({arabic}));
    Save(dir, "bank-5", WriteQuestionBank({plain, arabic, plain, plain, arabic}));
    Save(dir, "file-3", WriteQuestionFile({ToBtnData(plain), ToBtnData(arabic), ToBtnData(plain)}));
    // Entries 1 and 4 point to this same list, while 3 and 5 have separate empty ones and 2 has
    // neither name nor list.
    const auto shared = std::make_shared<std::vector<Question_form>>(
        std::vector<Question_form>{{"2+2?", "4", "4", 10}, {"3+3?", "6", std::nullopt, -10}});
    Save(dir, "report",
         WriteReport({{1, "Huda", shared},
                      {2, std::nullopt, nullptr},
                      {3, "Sam", std::make_shared<std::vector<Question_form>>()},
                      {4, "Omar", shared},
                      {5, "Lina", std::make_shared<std::vector<Question_form>>()}}));
    return 0;
}
