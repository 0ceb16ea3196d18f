// Writes the pinyin tables of ChineseToPinyin (run by hand; the output is committed):
//   ninja vyr-pinyin-table && ./tools/pinyintable/vyr-pinyin-table
//     <(bzcat /usr/share/unicode/Unihan_Readings.txt.bz2)
//     <(bzcat /usr/share/unicode/Unihan_OtherMappings.txt.bz2)
//     > <repo>/VyrSDK/MessagingService/UI/contacts/PinyinTables.cpp
// (one command line).
#include <fstream>
#include <iostream>
#include <sstream>

#include "tools/pinyintable/PinyinTableGen.h"

static bool readAll(const char* path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    out = s.str();
    return true;
}

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: vyr-pinyin-table Unihan_Readings.txt Unihan_OtherMappings.txt > PinyinTables.cpp\n";
        return 2;
    }
    std::string readings, mappings;
    if (!readAll(argv[1], readings) || !readAll(argv[2], mappings)) {
        std::cerr << "vyr-pinyin-table: cannot read the Unihan files\n";
        return 1;
    }
    try {
        std::cout << pinyin_gen::generateTableSource(readings, mappings);
    } catch (const std::exception& e) {
        std::cerr << "vyr-pinyin-table: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
