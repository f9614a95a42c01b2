// Words from books are outside input: any UTF-16 word and maximum position must give sorted points inside
// [2, limit] without touching memory outside the word. Input: a 16-bit maximum position, then UTF-16LE units.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/hyphen/epubHyphenator.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) return 0;
    int maxPosition = int16_t(data[0] | data[1] << 8);
    std::u16string word;
    for (size_t i = 2; i + 1 < size; i += 2) word.push_back(char16_t(data[i] | data[i + 1] << 8));

    std::vector<int> points = lumentra::epubHyphenator::sharedInstance().hyphenateWord(word, maxPosition);
    int limit = (maxPosition != 0 && maxPosition <= int(word.size())) ? maxPosition : int(word.size());
    int previous = 1;
    for (int p : points) {
        if (p <= previous || p > limit || p > int(word.size()) - 2) std::abort();
        previous = p;
    }
    return 0;
}
