#include "core/SearchInfo.h"

int TSearchInfo::GetPageNum(const std::string& columnName) const {
    if (columnName == "GooglePageNum")
        return GooglePageNum;
    if (columnName == "YahooPageNum")
        return YahooPageNum;
    if (columnName == "PicSearchPageNum")
        return PicSearchPageNum;
    if (columnName == "DittoPageNum")
        return DittoPageNum;
    if (columnName == "ClipartPageNum")
        return ClipartPageNum;
    if (columnName == "CorbisPageNum")
        return CorbisPageNum;
    return 0;
}

bool IsSearchPageColumn(const std::string& name) {
    for (const char* column : {"GooglePageNum", "YahooPageNum", "PicSearchPageNum", "DittoPageNum",
                               "ClipartPageNum", "CorbisPageNum"})
        if (name == column)
            return true;
    return false;
}
