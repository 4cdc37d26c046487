/*
 * Turns a JSON result page into picture records by the dotted paths of an engine's definition.
 * ReadJsonRecords parses the text, finds the result list at ListPath and takes its items (an
 * array's elements or an object's values). It stable-sorts them by the number at OrderPath when
 * one is given, then builds one record per result with RecordOf. RecordOf joins, for each field
 * rule, the non-empty texts of its paths with spaces and hands the text to SetRecordField. More
 * stays true unless MorePath is given and missing from the page.
 */
#include "web/JsonRecordReader.h"

#include "web/EngineFields.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cmath>

namespace {
// The value at a dotted path ("query.pages", "imageinfo.0.url"); undefined when a step is
// missing. A number step indexes an array.
QJsonValue ValueAt(QJsonValue value, const std::string& path) {
    if (path.empty())
        return value;
    size_t start = 0;
    // Each pass takes the text up to the next dot as one step, so "imageinfo.0.url" walks
    // imageinfo, then index 0, then url; the loop ends when start passes the end of the path.
    while (start <= path.size()) {
        size_t end = path.find('.', start);
        if (end == std::string::npos)
            end = path.size();
        QString step = QString::fromStdString(path.substr(start, end - start));
        if (value.isObject()) {
            value = value.toObject().value(step);
        } else if (value.isArray()) {
            bool isIndex = false;
            // A step that is not a whole number, or an index outside the array, makes the whole
            // path undefined.
            int index = step.toInt(&isIndex);
            QJsonArray array = value.toArray();
            if (!isIndex || index < 0 || index >= array.size())
                return QJsonValue(QJsonValue::Undefined);
            value = array.at(index);
        } else {
            // A scalar cannot be stepped into, so a path longer than the data gives undefined.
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
        // Whole numbers below 1e15 print without a fraction (1024.0 gives "1024"); any other
        // number goes through QString::number.
        if (std::isfinite(number) && number == std::floor(number) && std::fabs(number) < 1e15)
            return std::to_string(static_cast<long long>(number));
        return QString::number(number).toStdString();
    }
    if (value.isBool())
        return value.toBool() ? "true" : "false";
    // Null, arrays, objects and undefined values give empty text, which RecordOf skips.
    return {};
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

TPictureInfoPtr RecordOf(const TEngineDefinition& engine, const QJsonValue& result) {
    auto record = std::make_shared<TPictureInfo>();
    for (const TFieldRule& rule : engine.Fields) {
        std::string value;
        for (const std::string& path : rule.Paths) {
            std::string part = TextOf(ValueAt(result, path));
            if (part.empty())
                continue;
            // Paths giving "Red", "" and "car" yield "Red car".
            value += value.empty() ? part : " " + part;
        }
        SetRecordField(*record, rule, std::move(value));
    }
    return record;
}
} // namespace

TJsonPage ReadJsonRecords(const TEngineDefinition& engine, const std::string& text) {
    TJsonPage page;
    QJsonParseError error{};
    QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(text), &error);
    if (error.error != QJsonParseError::NoError || document.isNull()) {
        page.Error = "the page is not JSON";
        page.More = false;
        return page;
    }
    QJsonValue root =
        document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
    std::vector<QJsonValue> results = ResultsOf(ValueAt(root, engine.ListPath));
    // A result with no number at OrderPath sorts as 0, and the stable sort keeps page order among
    // equal keys.
    if (!engine.OrderPath.empty())
        std::stable_sort(results.begin(), results.end(), [&](const auto& a, const auto& b) {
            return ValueAt(a, engine.OrderPath).toDouble() <
                   ValueAt(b, engine.OrderPath).toDouble();
        });
    for (const QJsonValue& result : results)
        page.Records.push_back(RecordOf(engine, result));
    // Without a MorePath the page always reports more results.
    if (!engine.MorePath.empty())
        page.More = !ValueAt(root, engine.MorePath).isUndefined();
    return page;
}
