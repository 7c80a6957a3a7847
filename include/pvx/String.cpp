// Splitting a Pvx::String at delimiter characters.
#include "String.h"

namespace Pvx {

// Hops from piece to piece: skips delimiters, finds the next one, appends what lies between, and
// stops when only delimiters or nothing remain.
void String::Tokenize(std::vector<String>& list, const char* delimiters) const {
    // Null means no delimiters, so a non-empty text stays one piece.
    const std::string cut = delimiters != nullptr ? delimiters : "";
    size_t start = text_.find_first_not_of(cut);
    while (start != std::string::npos) {
        size_t end = text_.find_first_of(cut, start);
        list.emplace_back(text_.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = text_.find_first_not_of(cut, end);
    }
}

}  // namespace Pvx
