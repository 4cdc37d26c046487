/*
 * Turns the text of one engine definition file into a TEngineDefinition, or into one error line
 * naming the faulty field. ReadEngineDefinition parses the JSON and hands the top object to
 * ReadTop. ReadTop reads identity, query, mature texts, skip conditions, paging, records, headers,
 * politeness and picture hosts, in that order, through TReader. TReader's typed getters check each
 * member and throw EDefinitionFault with the member's dotted path. The first fault stops the whole
 * read; ReadEngineDefinition catches it and returns nullptr, so no half-read definition is
 * returned.
 */
#include "engines/EngineDefinitionReader.h"

#include "core/Globals.h"
#include "engines/EngineFields.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <stdexcept>

namespace {
// A fault of the definition; its text names the field.
struct EDefinitionFault : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Every check in this file ends here; the exception unwinds to ReadEngineDefinition, the only
// place that catches it.
[[noreturn]] void Fault(const std::string& text) {
    throw EDefinitionFault(text);
}

std::string Quoted(const std::string& path) {
    return "\"" + path + "\"";
}

// Typed access to the members of one object, with the object's path for the messages.
class TReader {
public:
    // Path_ is this object's dotted path from the top, empty for the top object itself.
    TReader(QJsonObject object, std::string path) : Object_(std::move(object)), Path_(path) {}

    bool Has(const char* key) const { return Object_.contains(key); }
    // Example: the reader of "query" gives "query.address" for "address"; the top reader gives
    // plain "address".
    std::string PathOf(const char* key) const { return Path_.empty() ? key : Path_ + "." + key; }

    // A missing member is undefined, but an explicit null is not, so a null reaches the typed
    // getters and fails their type checks.
    QJsonValue Value(const char* key, bool required) const {
        QJsonValue value = Object_.value(key);
        if (value.isUndefined() && required)
            Fault("missing " + Quoted(PathOf(key)));
        return value;
    }
    // A missing optional member gives fallback; a present one must be a JSON string, even when
    // empty.
    std::string Text(const char* key, bool required = false, std::string fallback = {}) const {
        QJsonValue value = Value(key, required);
        if (value.isUndefined())
            return fallback;
        if (!value.isString())
            Fault(Quoted(PathOf(key)) + " must be text");
        return value.toString().toStdString();
    }
    // A text that goes into the engine's addresses, at most MaxAddressText long.
    std::string AddressText(const char* key, bool required = false,
                            std::string fallback = {}) const {
        // The limit counts bytes of the UTF-8 text, not characters.
        std::string text = Text(key, required, std::move(fallback));
        if (text.size() > MaxAddressText)
            Fault(Quoted(PathOf(key)) + " is longer than " + std::to_string(MaxAddressText) +
                  " characters");
        return text;
    }
    int Number(const char* key, bool required = false, int fallback = 0) const {
        QJsonValue value = Value(key, required);
        if (value.isUndefined())
            return fallback;
        // JSON numbers arrive as doubles: 0 to 1e9 with no fraction is accepted, so 20 passes
        // while 2.5, -1 or 3e9 fail; the bound keeps int(number) in range.
        double number = value.toDouble(-1);
        if (!value.isDouble() || number < 0 || number > 1e9 || number != int(number))
            Fault(Quoted(PathOf(key)) + " must be a whole number, 0 or more");
        return int(number);
    }
    bool Flag(const char* key, bool fallback = false) const {
        QJsonValue value = Value(key, false);
        if (value.isUndefined())
            return fallback;
        if (!value.isBool())
            Fault(Quoted(PathOf(key)) + " must be true or false");
        return value.toBool();
    }
    TReader Object(const char* key, bool required = false) const {
        QJsonValue value = Value(key, required);
        // A missing optional object yields a reader over an empty object, so chained reads on it
        // return their fallbacks; a missing required one has already faulted in Value.
        if (!value.isUndefined() && !value.isObject())
            Fault(Quoted(PathOf(key)) + " must be an object");
        return TReader(value.toObject(), PathOf(key));
    }
    QJsonArray Array(const char* key, bool required = false) const {
        QJsonValue value = Value(key, required);
        if (!value.isUndefined() && !value.isArray())
            Fault(Quoted(PathOf(key)) + " must be a list");
        return value.toArray();
    }
    const QJsonObject& Raw() const { return Object_; }
    const std::string& Path() const { return Path_; }

private:
    QJsonObject Object_;
    std::string Path_;
};

// For list elements, whose path ends in their index, e.g. query.parts.2.
TReader ElementObject(const QJsonValue& value, const std::string& path) {
    if (!value.isObject())
        Fault(Quoted(path) + " must be an object");
    return TReader(value.toObject(), path);
}

int MatureFromText(const std::string& text, const std::string& path) {
    if (text == "strict")
        return MatureStrict;
    if (text == "moderate")
        return MatureModerate;
    if (text == "none")
        return MatureNone;
    // Fault never returns, so no value is needed after it.
    Fault(Quoted(path) + " must be \"strict\", \"moderate\" or \"none\"");
}

TEngineCondition ReadCondition(const TReader& in) {
    TEngineCondition condition;
    const std::pair<const char*, std::optional<bool> TEngineCondition::*> flags[] = {
        {"filter", &TEngineCondition::Filter},
        {"mono", &TEngineCondition::Mono},
        {"colour", &TEngineCondition::Colour},
        {"gif", &TEngineCondition::Gif},
        {"jpg", &TEngineCondition::Jpg},
        {"png", &TEngineCondition::Png},
        {"allTypes", &TEngineCondition::AllTypes},
        {"gifOnly", &TEngineCondition::GifOnly},
        {"pngOnly", &TEngineCondition::PngOnly},
        {"suffixes", &TEngineCondition::Suffixes},
        {"sourceOnly", &TEngineCondition::SourceOnly}};
    // Every key must be a known condition and an unknown key faults, so a misspelt key cannot
    // widen a condition; {"gif": true, "mature": "none"} sets only Gif and Mature.
    for (const QString& key : in.Raw().keys()) {
        std::string name = key.toStdString();
        if (name == "mature") {
            condition.Mature = MatureFromText(in.Text("mature"), in.PathOf("mature"));
            continue;
        }
        auto flag = std::find_if(std::begin(flags), std::end(flags),
                                 [&](const auto& entry) { return name == entry.first; });
        if (flag == std::end(flags))
            Fault(Quoted(in.PathOf(name.c_str())) + " is not a condition");
        // flag->first is the table's key text, so Flag reads the member just matched; only true or
        // false is accepted.
        condition.*(flag->second) = in.Flag(flag->first);
    }
    return condition;
}

TQueryPart ReadPart(const TReader& in) {
    TQueryPart part;
    // when is read first and may go with any kind of part.
    if (in.Has("when"))
        part.When = ReadCondition(in.Object("when"));
    // Only one kind is taken, in this order: an object holding both text and types becomes a Text
    // part, and its types are never read.
    if (in.Has("text")) {
        part.Kind = TQueryPart::TKind::Text;
        part.Text = in.AddressText("text");
    } else if (in.Has("choose")) {
        part.Kind = TQueryPart::TKind::Choose;
        QJsonArray cases = in.Array("choose");
        for (qsizetype i = 0; i < cases.size(); ++i) {
            TReader entry = ElementObject(cases[i], in.PathOf("choose") + "." + std::to_string(i));
            TEngineChoice choice;
            // A case without if keeps an empty condition, which always holds, so it can serve as
            // the last, default case.
            if (entry.Has("if"))
                choice.If = ReadCondition(entry.Object("if"));
            choice.Text = entry.AddressText("text", true);
            part.Choices.push_back(std::move(choice));
        }
    } else if (in.Has("types")) {
        part.Kind = TQueryPart::TKind::Types;
        TReader types = in.Object("types");
        part.Gif = types.AddressText("gif");
        part.Jpg = types.AddressText("jpg");
        part.Png = types.AddressText("png");
    } else if (in.Has("suffixes")) {
        part.Kind = TQueryPart::TKind::Suffixes;
        part.Text = in.AddressText("suffixes");
    } else if (in.Has("mature")) {
        // A Mature part needs only the key; its value is never read, and the texts come from the
        // top-level mature object.
        part.Kind = TQueryPart::TKind::Mature;
    } else {
        Fault(Quoted(in.Path()) +
              " needs one of \"text\", \"choose\", \"types\", \"suffixes\", \"mature\"");
    }
    return part;
}

void CheckFieldName(const std::string& field, const std::string& path) {
    for (const char* name : EngineFieldNames)
        if (field == name)
            return;
    Fault(Quoted(path) + " names no field of a picture record: " + Quoted(field));
}

TFieldRule ReadStep(const TReader& in) {
    TFieldRule rule;
    // An empty or absent field makes a step that only moves past its markers; a named one must be
    // in EngineFieldNames.
    rule.Field = in.Text("field");
    if (!rule.Field.empty())
        CheckFieldName(rule.Field, in.PathOf("field"));
    rule.Start = in.Text("start", true);
    rule.End = in.Text("end", true);
    // Both markers are required even for lookBack steps, and empty markers fault.
    if (rule.Start.empty() || rule.End.empty())
        Fault(Quoted(in.Path()) + " needs markers that are not empty");
    if (in.Has("lookBack")) {
        TReader look = in.Object("lookBack");
        rule.LookUntil = look.Text("until", true);
        rule.LookAfter = look.Text("after");
        rule.LookIgnoreCase = look.Flag("ignoreCase");
    }
    // Values above 2 are cut to 2 instead of faulting, so decode 5 means two passes.
    rule.Decode = std::min(in.Number("decode"), 2);
    rule.Trim = in.Flag("trim");
    rule.StripTags = in.Flag("stripTags");
    rule.Required = in.Flag("required");
    rule.Prepend = in.Text("prepend");
    rule.DivideBy = in.Number("divideBy");
    return rule;
}

// A json field: a path, a list of paths, or an object with "path" or "paths".
TFieldRule ReadJsonField(const TReader& fields, const QString& key) {
    std::string name = key.toStdString();
    std::string path = fields.PathOf(name.c_str());
    // The key itself names the record field, so every key of fields must be a known field name.
    CheckFieldName(name, path);
    TFieldRule rule;
    rule.Field = name;
    QJsonValue value = fields.Raw().value(key);
    auto addPaths = [&](const QJsonArray& list) {
        for (const QJsonValue& item : list) {
            if (!item.isString() || item.toString().isEmpty())
                Fault(Quoted(path) + " must list paths as text");
            rule.Paths.push_back(item.toString().toStdString());
        }
    };
    // Examples: "src" gives one path, ["a", "b"] two paths whose texts are joined, and
    // {"template": "{id}"} a template.
    if (value.isString()) {
        rule.Paths.push_back(value.toString().toStdString());
    } else if (value.isArray()) {
        addPaths(value.toArray());
    } else if (value.isObject()) {
        TReader in(value.toObject(), path);
        // paths wins over template, and template over path; path is required only when neither of
        // the others is present.
        if (in.Has("paths"))
            addPaths(in.Array("paths"));
        else if (in.Has("template"))
            rule.Template = in.Text("template");
        else
            rule.Paths.push_back(in.Text("path", true));
        // A missing map gives an empty reader and no entries; each entry's value must be text.
        TReader map = in.Object("map");
        for (const QString& key : map.Raw().keys())
            rule.Map.emplace_back(key.toStdString(), map.Text(key.toStdString().c_str()));
        rule.Required = in.Flag("required");
        rule.StripTags = in.Flag("stripTags");
        rule.Trim = in.Flag("trim");
        rule.Prepend = in.Text("prepend");
        rule.DivideBy = in.Number("divideBy");
    } else {
        Fault(Quoted(path) + " must be a path, a list of paths or an object");
    }
    // An empty paths list, a single empty path, or an empty template with no paths all fault here;
    // list items were already checked non-empty in addPaths.
    if (rule.Template.empty() && (rule.Paths.empty() || rule.Paths.front().empty()))
        Fault(Quoted(path) + " needs a path");
    return rule;
}

// "thumbType" as the records' types are kept ("JPG", "PNG", "GIF"); "jpg", "jpeg" and MIME
// types are read too.
std::string ReadThumbType(const TReader& in) {
    std::string text = in.Text("thumbType");
    // An absent or empty thumbType gives empty, so no type is set; any other text must map to a
    // type.
    std::string type = PictureTypeFromText(text);
    if (!text.empty() && type.empty())
        Fault(Quoted(in.PathOf("thumbType")) + " must be \"jpg\", \"png\" or \"gif\"");
    return type;
}

void ReadRecords(const TReader& in, TEngineDefinition& definition) {
    // kind decides which members are read; members that belong to the other kind are ignored, not
    // rejected.
    std::string kind = in.Text("kind", true);
    if (kind == "html") {
        definition.Kind = TEngineDefinition::TKind::Html;
        definition.KeepAfterLast = in.Text("keepAfterLast");
        definition.ThumbType = ReadThumbType(in);
        QJsonArray steps = in.Array("steps", true);
        for (qsizetype i = 0; i < steps.size(); ++i)
            definition.Steps.push_back(
                ReadStep(ElementObject(steps[i], in.PathOf("steps") + "." + std::to_string(i))));
        if (definition.Steps.empty())
            Fault(Quoted(in.PathOf("steps")) + " is empty");
    } else if (kind == "json") {
        definition.Kind = TEngineDefinition::TKind::Json;
        definition.ListPath = in.Text("list", true);
        definition.OrderPath = in.Text("orderBy");
        definition.MorePath = in.Text("more");
        definition.ThumbType = ReadThumbType(in);
        // Without detail the reader is empty and address comes back empty, so the fields are read
        // from the result itself; with detail, address becomes required.
        definition.DetailAddress = in.Object("detail").Text("address", in.Has("detail"));
        TReader fields = in.Object("fields", true);
        for (const QString& key : fields.Raw().keys())
            definition.Fields.push_back(ReadJsonField(fields, key));
        if (definition.Fields.empty())
            Fault(Quoted(in.PathOf("fields")) + " is empty");
    } else {
        Fault(Quoted(in.PathOf("kind")) + " must be \"html\" or \"json\"");
    }
}

// "pictureHosts": host names, kept in lower case as UrlHostName gives them.
std::vector<std::string> HostList(const TReader& top) {
    std::vector<std::string> hosts;
    for (const QJsonValue& item : top.Array("pictureHosts")) {
        // Blank entries fault; names are trimmed and lowered so they compare with lower-case host
        // names.
        if (!item.isString() || item.toString().trimmed().isEmpty())
            Fault("\"pictureHosts\" must list host names as text");
        hosts.push_back(item.toString().trimmed().toLower().toStdString());
    }
    return hosts;
}

bool IsEngineName(const std::string& name) {
    // Example: "open-clip_2" passes; "Google", "" or a 41-character name fail.
    return !name.empty() && name.size() <= 40 && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    });
}

// The page column is put into a statement, so only the catalog's own counters may be named.
void CheckPageColumn(const std::string& column) {
    std::string names;
    for (const char* name : EnginePageColumns) {
        // An empty column returns on the first pass; otherwise all five names are collected, and
        // they are used only for the message.
        if (column.empty() || column == name)
            return;
        names += std::string(names.empty() ? "" : ", ") + name;
    }
    Fault("\"pageColumn\" must be empty or one of " + names + ", not " + Quoted(column));
}

// "Use" and the name with its first letter in upper case: the option key of a further
// engine.
std::string FurtherOptionKey(const std::string& name) {
    std::string key = "Use" + name;
    // ReadTop checks the name with IsEngineName before calling this, so key[3] is the name's first
    // character: "mypics" gives "UseMypics", "3d" gives "Use3d".
    key[3] = char(std::toupper(static_cast<unsigned char>(key[3])));
    return key;
}

void ReadTop(const TReader& top, TEngineDefinition& definition) {
    definition.Name = top.Text("name", true);
    if (!IsEngineName(definition.Name))
        Fault("\"name\" must be lower-case letters, digits, \"-\" or \"_\"");
    definition.Caption = top.Text("caption", true);
    definition.PageColumn = top.Text("pageColumn");
    CheckPageColumn(definition.PageColumn);
    definition.OptionKey = top.Text("optionKey", false, FurtherOptionKey(definition.Name));

    TReader query = top.Object("query", true);
    definition.Address = query.AddressText("address", true);
    QJsonArray parts = query.Array("parts");
    // Counted before any part is read, so an oversized list faults without its parts being read.
    if (size_t(parts.size()) > MaxQueryParts)
        Fault("\"query.parts\" holds more than " + std::to_string(MaxQueryParts) + " parts");
    for (qsizetype i = 0; i < parts.size(); ++i)
        definition.Parts.push_back(
            ReadPart(ElementObject(parts[i], query.PathOf("parts") + "." + std::to_string(i))));

    TReader mature = top.Object("mature");
    // The three levels are read in a fixed order and other keys are ignored; MatureFromText cannot
    // fault on these fixed texts.
    for (const char* level : {"strict", "moderate", "none"})
        if (mature.Has(level))
            definition.MatureTexts[MatureFromText(level, "")] = mature.AddressText(level);
    QJsonArray skip = top.Array("skipWhen");
    for (qsizetype i = 0; i < skip.size(); ++i)
        definition.SkipWhen.push_back(
            ReadCondition(ElementObject(skip[i], "skipWhen." + std::to_string(i))));

    TReader page = top.Object("page", true);
    // Without page.address the page is the query address itself; find differs from rfind only when
    // {query} occurs twice or more, so zero or one occurrence passes.
    definition.PageAddress = page.AddressText("address", false, "{query}");
    // Each "{query}" copies the whole query address into the page's.
    if (definition.PageAddress.find("{query}") != definition.PageAddress.rfind("{query}"))
        Fault("\"page.address\" may hold \"{query}\" only once");
    // size is required and must be at least 1; firstPage defaults to 1, the others to 0, where
    // maxPages 0 means no limit.
    definition.PageSize = page.Number("size", true);
    if (definition.PageSize < 1)
        Fault("\"page.size\" must be 1 or more");
    definition.FirstPage = page.Number("firstPage", false, 1);
    definition.FirstOffset = page.Number("firstOffset");
    definition.MaxPages = page.Number("maxPages");
    definition.WholeList = page.Flag("whole");

    // records is read before headers and politeness, so a records fault is the one reported even
    // when those are wrong too.
    ReadRecords(top.Object("records", true), definition);

    TReader headers = top.Object("headers");
    // Header values must be text; names are kept as given, case included.
    for (const QString& key : headers.Raw().keys())
        definition.Headers.emplace_back(key.toStdString(), headers.Text(key.toStdString().c_str()));
    TReader politeness = top.Object("politeness");
    definition.Politeness.MinIntervalMs = politeness.Number("minIntervalMs");
    definition.Politeness.MaxTransfersPerHost = politeness.Number("maxTransfersPerHost");
    definition.Politeness.DailyRequestCap = politeness.Number("dailyRequestCap");
    definition.Politeness.Serial = politeness.Flag("serial");
    definition.Politeness.PictureIntervalMs = politeness.Number("pictureIntervalMs");
    definition.PictureHosts = HostList(top);
    // An absent onByDefault means on.
    definition.OnByDefault = top.Flag("onByDefault", true);
}
} // namespace

TEngineDefinitionPtr ReadEngineDefinition(const std::string& text, std::string& error) {
    // parseError is checked before document: a parse failure reports Qt's error text and its
    // character offset.
    QJsonParseError parseError{};
    QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(text), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        error = "not valid JSON (" + parseError.errorString().toStdString() + " at character " +
                std::to_string(parseError.offset) + ")";
        return nullptr;
    }
    // A top-level array parses but is rejected.
    if (!document.isObject()) {
        error = "not a JSON object";
        return nullptr;
    }
    // The definition is filled through a non-const pointer and returned as TEngineDefinitionPtr,
    // which is const from then on.
    auto definition = std::make_shared<TEngineDefinition>();
    try {
        ReadTop(TReader(document.object(), ""), *definition);
    } catch (const EDefinitionFault& fault) {
        error = fault.what();
        return nullptr;
    }
    // error is cleared only on success, so a caller's old text never survives a good read.
    error.clear();
    return definition;
}
