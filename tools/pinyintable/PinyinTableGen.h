#pragma once
// Builds the pinyin lookup tables of ChineseToPinyin from the Unihan data
// (Unihan_Readings.txt for the readings, Unihan_OtherMappings.txt for the
// GB 2312 zone codes) and renders them as the C++ source that is committed.

#include <string>

namespace pinyin_gen {

// Both arguments are the plain (decompressed) text of the two files. Throws
// std::runtime_error when the data cannot give a complete table.
std::string generateTableSource(const std::string& readings, const std::string& otherMappings);

}  // namespace pinyin_gen
