/*
 * Parses a result page as JSON, finds the results at the definition's ListPath, optionally orders
 * them by OrderPath and cuts one page out of a whole list, then turns each result into either a
 * detail address or a picture record. A record field comes from a template filled from the result
 * and the whole answer, or from the joined texts of several paths, and then passes through the
 * field's value map. ReadJsonDetail applies the same field rules to a detail answer, whose root
 * stands for both the result and the whole answer.
 */
#include "engines/JsonRecordReader.h"

#include "engines/EngineFields.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cmath>
#include <optional>

namespace {
// The value at a dotted path ("query.pages", "imageinfo.0.url"); undefined when a step is
// missing. A number step indexes an array; the path "." is the value itself.
QJsonValue ValueAt(QJsonValue value, const std::string& path) {
    if (path.empty() || path == ".")
        return value;
    size_t start = 0;
    // The loop runs while start <= size so that a path ending in a dot still takes a last, empty
    // step: "a." looks up the key "" inside a.
    while (start <= path.size()) {
        size_t end = path.find('.', start);
        if (end == std::string::npos)
            end = path.size();
        QString step = QString::fromStdString(path.substr(start, end - start));
        if (value.isObject()) {
            value = value.toObject().value(step);
        } else if (value.isArray()) {
            bool isIndex = false;
            // A step that is not a whole number, or falls outside the array, makes the whole path
            // undefined.
            int index = step.toInt(&isIndex);
            QJsonArray array = value.toArray();
            if (!isIndex || index < 0 || index >= array.size())
                return QJsonValue(QJsonValue::Undefined);
            value = array.at(index);
        } else {
            return QJsonValue(QJsonValue::Undefined);
        }
        start = end + 1;
    }
    return value;
}

std::string TextOf(const QJsonValue& value) {
    if (value.isString())
        return value.toString().toStdString();
    if (value.isDouble()) {
        double number = value.toDouble();
        // Whole numbers below 1e15 print without a decimal point, so 1234567.0 gives "1234567";
        // other numbers use QString::number's default formatting.
        if (std::isfinite(number) && number == std::floor(number) && std::fabs(number) < 1e15)
            return std::to_string(static_cast<long long>(number));
        return QString::number(number).toStdString();
    }
    if (value.isBool())
        return value.toBool() ? "true" : "false";
    // Null, arrays, objects and undefined values give empty text.
    return {};
}

// A template's text: "{path}" from the result, "{/path}" from the whole answer, "{.}" the
// result itself. Empty when a placeholder is empty or not closed: an address with a part
// missing is no address.
std::string FillTemplate(const std::string& text, const QJsonValue& result,
                         const QJsonValue& root) {
    std::string filled;
    size_t at = 0;
    // at marks the end of the last placeholder, and the text between placeholders is copied as it
    // stands: "img/{id}/{size}" with id 7 and size 200 gives "img/7/200", but a blank size makes
    // the whole result "".
    for (size_t open = text.find('{'); open != std::string::npos; open = text.find('{', at)) {
        size_t close = text.find('}', open);
        if (close == std::string::npos)
            return "";
        std::string path = text.substr(open + 1, close - open - 1);
        std::string value = path.starts_with('/') ? TextOf(ValueAt(root, path.substr(1)))
                                                  : TextOf(ValueAt(result, path));
        if (TrimField(value).empty())
            return "";
        filled += text.substr(at, open - at) + value;
        at = close + 1;
    }
    return filled + text.substr(at);
}

std::string Mapped(const TFieldRule& rule, std::string value) {
    if (rule.Map.empty())
        return value;
    // The map compares the trimmed value and the first exact key wins; the last "*" entry is the
    // fallback, and without one an unmatched value passes through untrimmed.
    const std::string key = TrimField(value);
    const std::pair<std::string, std::string>* other = nullptr;
    for (const auto& entry : rule.Map) {
        if (entry.first == key)
            return entry.second;
        if (entry.first == "*")
            other = &entry;
    }
    return other ? other->second : value;
}

std::string ValueOf(const TFieldRule& rule, const QJsonValue& result, const QJsonValue& root) {
    if (!rule.Template.empty())
        return FillTemplate(rule.Template, result, root);
    // Without a template, the non-empty texts of the paths are joined by single spaces: paths
    // "title" and "author" holding "Sun" and "" give "Sun".
    std::string value;
    for (const std::string& path : rule.Paths) {
        std::string part = TextOf(ValueAt(result, path));
        if (part.empty())
            continue;
        value += value.empty() ? part : " " + part;
    }
    return value;
}

// The record of a result; nullptr when a required field is empty.
TPictureInfoPtr RecordOf(const TEngineDefinition& engine, const QJsonValue& result,
                         const QJsonValue& root) {
    auto record = std::make_shared<TPictureInfo>();
    for (const TFieldRule& rule : engine.Fields) {
        std::string value = Mapped(rule, ValueOf(rule, result, root));
        // A value of only blanks counts as empty, and one empty required field drops the whole
        // record.
        if (rule.Required && TrimField(value).empty())
            return nullptr;
        SetRecordField(*record, rule, std::move(value));
    }
    return record;
}

// The results: an array as it stands, an object's values (Commons keys them by page id).
std::vector<QJsonValue> ResultsOf(const QJsonValue& list) {
    std::vector<QJsonValue> results;
    if (list.isArray())
        for (const QJsonValue& item : list.toArray())
            results.push_back(item);
    else if (list.isObject())
        for (const QJsonValue& item : list.toObject())
            results.push_back(item);
    return results;
}

// fromJson yields only an object or an array, so the root is always one of them.
std::optional<QJsonValue> ParseJson(const std::string& text) {
    QJsonParseError error{};
    QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(text), &error);
    if (error.error != QJsonParseError::NoError || document.isNull())
        return std::nullopt;
    return document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
}

// A whole list's results of one page; More says whether any follow.
std::vector<QJsonValue> Slice(std::vector<QJsonValue> results, int pageSize, int pageNum,
                              bool& more) {
    // A non-positive page size counts as 1 and a negative page as 0: with 50 results, size 20 and
    // page 2 give results 40 to 49 and More false.
    const size_t first = size_t(std::max(0, pageNum)) * size_t(std::max(1, pageSize));
    const size_t last = std::min(results.size(), first + size_t(std::max(1, pageSize)));
    more = last < results.size();
    if (first >= results.size())
        return {};
    return std::vector<QJsonValue>(results.begin() + std::ptrdiff_t(first),
                                   results.begin() + std::ptrdiff_t(last));
}
} // namespace

TJsonPage ReadJsonRecords(const TEngineDefinition& engine, const std::string& text, int pageNum) {
    TJsonPage page;
    std::optional<QJsonValue> root = ParseJson(text);
    if (!root) {
        page.Error = "the page is not JSON";
        page.More = false;
        return page;
    }
    // A missing list path is undefined and so gives no results; an empty path takes the root
    // itself.
    std::vector<QJsonValue> results = ResultsOf(ValueAt(*root, engine.ListPath));
    // Equal keys keep the page's order; a missing or non-numeric order value reads as 0.
    if (!engine.OrderPath.empty())
        std::stable_sort(results.begin(), results.end(), [&](const auto& a, const auto& b) {
            return ValueAt(a, engine.OrderPath).toDouble() <
                   ValueAt(b, engine.OrderPath).toDouble();
        });
    if (engine.WholeList)
        results = Slice(std::move(results), engine.PageSize, pageNum, page.More);
    for (const QJsonValue& result : results) {
        if (!engine.DetailAddress.empty()) {
            std::string url = FillTemplate(engine.DetailAddress, result, *root);
            if (!url.empty())
                page.DetailUrls.push_back(std::move(url));
        } else if (TPictureInfoPtr record = RecordOf(engine, result, *root);
                   record && record->IsValid()) {
            page.Records.push_back(std::move(record));
        }
    }
    // More stays true only when both the slice and MorePath allow it.
    if (!engine.MorePath.empty())
        page.More = page.More && !ValueAt(*root, engine.MorePath).isUndefined();
    return page;
}

TPictureInfoPtr ReadJsonDetail(const TEngineDefinition& engine, const std::string& text) {
    std::optional<QJsonValue> root = ParseJson(text);
    // The root serves as both result and answer, so "{path}" and "{/path}" read the same value.
    return root ? RecordOf(engine, *root, *root) : nullptr;
}
