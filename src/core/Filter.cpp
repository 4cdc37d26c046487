/*
 * Splits the Postfixs column into domain suffixes, byte by byte, with no trimming or case change.
 */
#include "core/Filter.h"

#include "core/Globals.h"

std::vector<std::string> TFilter::SplitPostfixs(const std::string& text) {
    std::vector<std::string> items;
    std::string item;
    for (char c : text) {
        // Runs of separators, as in "\r\n", add no empty items.
        if (c == PostfixSeparator || c == '\r' || c == '\n') {
            if (!item.empty())
                items.push_back(std::move(item));
            item.clear();
        } else {
            item += c;
        }
    }
    if (!item.empty())
        items.push_back(std::move(item));
    return items;
}
