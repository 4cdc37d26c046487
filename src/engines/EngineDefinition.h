#pragma once
// An engine as data: where its result pages are, how a search's options become query
// parameters, and how picture records are read out of its pages (HTML cut by markers, or
// JSON read by paths). Definitions are read from JSON files (see EngineDefinitionReader)
// and never change once read; crawl threads share them read-only.
#include "engines/EnginePoliteness.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class TSearchInfo;
class TFilter;

// A condition on the search and its filter: every key given must hold. Keys that ask
// about the filter (all but Mature and SourceOnly) never hold for a search without one,
// except Filter == false.
struct TEngineCondition {
    std::optional<bool> Filter, Mono, Colour, Gif, Jpg, Png, AllTypes, GifOnly, PngOnly, Suffixes,
        SourceOnly;
    std::optional<int> Mature; // MatureStrict, MatureModerate or MatureNone

    bool Holds(const TSearchInfo& search, const TFilter* filter) const;
};

// One case of a choice: its text when the condition holds.
struct TEngineChoice {
    TEngineCondition If;
    std::string Text;
};

// One step in building the query addresses: each address so far is crossed with the
// step's texts (an empty list leaves no address at all; a step whose When fails, or that
// has nothing to add, is left out).
struct TQueryPart {
    enum class TKind { Text, Choose, Types, Suffixes, Mature };
    TKind Kind = TKind::Text;
    std::optional<TEngineCondition> When;
    std::string Text;                   // Text: the text; Suffixes: the prefix
    std::vector<TEngineChoice> Choices; // Choose: the first that holds
    std::string Gif, Jpg, Png;          // Types: one text per allowed type, in this order
};

// Where a field of the picture record comes from, and how its text is made.
struct TFieldRule {
    // html: the markers around the field (none: the step only moves past them).
    std::string Start, End;
    // html: the field is read from the page text before the first occurrence of LookUntil
    // (case ignored when LookIgnoreCase): the text after the last LookAfter there, then
    // between Start and End. The page is not consumed.
    std::string LookUntil, LookAfter;
    bool LookIgnoreCase = false;
    // json: paths ("a.b.0.c") whose texts are joined with a space.
    std::vector<std::string> Paths;
    // json, instead of paths: a text with "{path}" read from the result, "{/path}" from the
    // whole answer and "{.}" for the result itself; empty when any of them is empty.
    std::string Template;
    // json: the value's text replaced by the text given for it ("true" -> "CC0 1.0"); "*"
    // stands for any other value. Without a match and without "*" the value stays.
    std::vector<std::pair<std::string, std::string>> Map;
    std::string Field;      // "source", "thumbnail", ...; empty: a step that only skips
    int Decode = 0;         // form-decoding passes (0, 1 or 2)
    bool Trim = false;      // blanks and control characters cut at both ends
    bool StripTags = false; // markup removed (<...>), entities &amp; &lt; &gt; &quot; read
    bool Required = false;  // html: an empty field ends the record there; json: drops it
    std::string Prepend;    // put before a non-empty value
    int DivideBy = 0;       // numbers: divided by this (bytes to KB: 1024)
};

struct TEngineDefinition {
    enum class TKind { Html, Json };

    std::string Name;    // lower-case letters, digits, "-" and "_": the file's identity
    std::string Caption; // shown in the options and the reports
    // The five engines the program was made with store their page counter in a column of
    // table Search and are switched by their own option key; the others keep both apart.
    std::string PageColumn; // e.g. "GooglePageNum"; empty for further engines
    std::string OptionKey;  // e.g. "UseGoogle"; "Use" + Name for further engines

    // Query addresses: Address with {keyword} form-encoded, then the parts in order.
    std::string Address;
    std::vector<TQueryPart> Parts;
    std::map<int, std::string> MatureTexts; // per MatureType; a missing one counts as strict
    // The conditions under which the engine does not take part in a search at all.
    std::vector<TEngineCondition> SkipWhen;

    // Page address: PageAddress with {query}, {page} (FirstPage + n), {offset}
    // (FirstOffset + n * PageSize) and {size} filled in for page n counted from 0.
    std::string PageAddress = "{query}";
    int PageSize = 20;
    int FirstPage = 1;
    int FirstOffset = 0;
    int MaxPages = 0; // pages a query may go to; 0 = no limit

    TKind Kind = TKind::Html;
    // html: the page text is cut to what follows the last KeepAfterLast (when found); the
    // steps cut one record; a valid record gets ThumbType when it is set.
    std::string KeepAfterLast;
    std::vector<TFieldRule> Steps;
    std::string ThumbType;
    // json: the path to the list of results (an array, or an object whose values are the
    // results), an optional number path that orders them, an optional path whose absence
    // marks the last page, and the fields.
    std::string ListPath, OrderPath, MorePath;
    std::vector<TFieldRule> Fields;
    // json: each result is fetched again from this address (a template as in
    // TFieldRule::Template, read from the result) and the fields are read from that
    // answer; empty: the fields are read from the result itself.
    std::string DetailAddress;
    // The answer lists every result at once (the service has no pages): it is fetched once
    // a run, and page n is its results n * PageSize to (n + 1) * PageSize.
    bool WholeList = false;

    // User-Agent and others; "{contact}" stands for the user's contact address (see
    // EngineHeaders).
    std::vector<std::pair<std::string, std::string>> Headers;
    TEnginePoliteness Politeness;
    // The picture hosts the engine speaks for (lower case): its per-host politeness and its
    // headers hold for every picture transfer to them, whichever engine found the picture.
    std::vector<std::string> PictureHosts;
    // A further engine's switch before the user sets it: on, or off for engines that must
    // not change anybody's searches by merely being delivered.
    bool OnByDefault = true;

    // Whether this is a further engine (no column of its own in table Search).
    bool IsFurther() const { return PageColumn.empty(); }
    // Whether its headers ask for the user's contact address.
    bool AsksForContact() const;
};

using TEngineDefinitionPtr = std::shared_ptr<const TEngineDefinition>;

// The longest text of a definition that goes into an address (an address, a part's
// text, a mature parameter), and the most query parts: a real definition has texts of a
// few hundred characters and a handful of parts. Each part crosses every address made so
// far, so both bound the work of making a search's addresses.
inline constexpr size_t MaxAddressText = 1024;
inline constexpr size_t MaxQueryParts = 32;

// The page counters of table Search a definition may name ("pageColumn"): its text goes
// into a statement, so nothing else is ever accepted.
inline constexpr const char* EnginePageColumns[] = {
    "GooglePageNum", "YahooPageNum", "PicSearchPageNum", "DittoPageNum", "ClipartPageNum"};

// The names a definition's field rules may fill.
inline constexpr const char* EngineFieldNames[] = {
    "source",  "thumbnail", "referrer",   "width",          "height",
    "size",    "type",      "name",       "license",        "creator",
    "landing", "title",     "creatorUrl", "licenseVersion", "licenseUrl"};
