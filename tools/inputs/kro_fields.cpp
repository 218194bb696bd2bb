// Comma-separated fields and blank-separated words.
#include "inputs/kro_fields.h"

// Both splitters scan once from left to right and return copies, but differ on repeated
// separators: neighbouring commas give an empty field, while a run of blanks gives no word.
std::vector<std::string> KROSplitCommas(const std::string& text) {
    std::vector<std::string> fields;
    size_t start = 0;
    while (true) {
        const size_t comma = text.find(',', start);
        fields.push_back(text.substr(start, comma == std::string::npos ? std::string::npos
                                                                         : comma - start));
        // The test comes after the push, so the text behind the last comma is kept: "a," gives "a"
        // and an empty field.
        if (comma == std::string::npos) {
            return fields;
        }
        start = comma + 1;
    }
}

std::vector<std::string> KROSplitWords(const std::string& text) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) {
            ++i;
        }
        const size_t start = i;
        while (i < text.size() && text[i] != ' ' && text[i] != '\t') {
            ++i;
        }
        // Trailing blanks leave start at the end of the text, and no empty word is added.
        if (i > start) {
            words.push_back(text.substr(start, i - start));
        }
    }
    return words;
}
