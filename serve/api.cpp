/*
 * Turns request bodies into filled structs, and picks the content policy out of a page's HTML.
 * Each body passes shallow() before the JSON parser sees it; its fields are then checked for
 * presence, type and range before they are read. A parser that refuses returns false with a
 * sentence in reason, and the struct it was filling may by then be partly written, so callers
 * should use it only after true. The parsers share no state and can be called in any order.
 */
#include "api.h"

#include "editrecord.h"
#include "headers.h"
#include "map.h"

#include <climits>
#include <nlohmann/json.hpp>
#include <optional>

namespace {

// The body's nesting, counted before it is parsed, so that no body makes the parser recurse deep.
bool shallow(const std::string& body) {
    // Counts the brackets open at once, stopping at the fifth. A stroke such as
    // {"seed":1,"cells":[[3,4,"NAME"]]} reaches 3, so the limit leaves one level to spare. Broken
    // JSON may pass here, since syntax is left to the parser.
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < body.size(); i++) {
        const char c = body[i];
        if (inString) {
            // The character after a backslash is skipped, so that an escaped quote does not end
            // the string and let brackets in the text count as nesting.
            if (c == '\\')
                i++;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > 4)
                return false;
        } else if (c == ']' || c == '}') {
            depth--;
        }
    }
    return true;
}

} // namespace

namespace {

// A page's name: letters and digits, short, so that it is one word of a history entry.
bool pageName(const nlohmann::json& value, std::string& page) {
    if (!value.is_string())
        return false;
    // The output is written before the name is checked, so a refused name is left in it.
    page = value.get<std::string>();
    if (page.empty() || page.size() > 32)
        return false;
    for (const char c : page) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
            return false;
    }
    return true;
}

} // namespace

bool parseHistoryRequest(const std::string& body, HistoryRequest& request, std::string& reason) {
    // A body nested too deep becomes a null value and one that does not parse a discarded value.
    // Neither is an object, so both end in the one reason below, and page is never dereferenced
    // for them.
    const nlohmann::json value =
        shallow(body) ? nlohmann::json::parse(body, nullptr, false) : nlohmann::json();
    const auto page = value.is_object() ? value.find("page") : value.end();
    if (!value.is_object() || page == value.end() || !pageName(*page, request.page)) {
        reason = "an undo or a redo is {\"page\":\"NAME\"}, NAME of 1 to 32 letters and digits";
        return false;
    }
    return true;
}

bool parseStroke(const std::string& body, Stroke& stroke, std::string& reason) {
    if (!shallow(body)) {
        reason = "the stroke is nested too deep";
        return false;
    }
    // The false turns exceptions off: a syntax error gives a discarded value, tested next.
    const nlohmann::json value = nlohmann::json::parse(body, nullptr, false);
    if (value.is_discarded() || !value.is_object()) {
        reason = "the stroke is not a JSON object";
        return false;
    }
    const auto seed = value.find("seed");
    // Only numbers written as integers pass, so 7.0 is refused, and so is 3000000000, which is
    // above INT32_MAX.
    if (seed == value.end() || !seed->is_number_integer() || *seed < INT32_MIN ||
        *seed > INT32_MAX) {
        reason = "the stroke names no seed of 32 bits";
        return false;
    }
    stroke.seed = seed->get<std::int32_t>();
    // Stands for a stroke that names no page. It cannot be mistaken for a given name, as
    // pageName() refuses a dash.
    stroke.page = "-";
    if (const auto page = value.find("page");
        page != value.end() && !pageName(*page, stroke.page)) {
        reason = "a stroke's page is a name of 1 to 32 letters and digits";
        return false;
    }
    const auto cells = value.find("cells");
    if (cells == value.end() || !cells->is_array() || cells->empty()) {
        reason = "the stroke paints no cells";
        return false;
    }
    // Bounds the work before any cell is read. Cells named twice count twice here and are both
    // kept, in the order given.
    if (cells->size() > static_cast<std::size_t>(MAP_SIZE) * MAP_SIZE) {
        reason = "the stroke paints more cells than the world has";
        return false;
    }
    // A stroke used before must not keep its old cells.
    stroke.cells.clear();
    for (const nlohmann::json& cell : *cells) {
        // The types are settled first because get() throws on a value of the wrong kind.
        if (!cell.is_array() || cell.size() != 3 || !cell[0].is_number_integer() ||
            !cell[1].is_number_integer() || !cell[2].is_string()) {
            reason = "each cell of a stroke is [X, Y, \"NAME\"]";
            return false;
        }
        // Read wide and narrowed only after the range check: 4294967297 cut to a 32-bit int would
        // be 1, a cell on the grid.
        const long long x = cell[0].get<long long>();
        const long long y = cell[1].get<long long>();
        if (x < 0 || x >= MAP_SIZE || y < 0 || y >= MAP_SIZE) {
            reason = "the cell x " + std::to_string(x) + ", y " + std::to_string(y) +
                     " is off the grid of 50 by 50";
            return false;
        }
        std::string name;
        if (!unescapedName(cell[2].get<std::string>(), name)) {
            reason = "a cell's name is empty or has an escape other than \\xHH";
            return false;
        }
        stroke.cells.push_back({static_cast<int>(x), static_cast<int>(y), name});
    }
    return true;
}

namespace {

// The body as a JSON object, or nullopt with the reason.
std::optional<nlohmann::json> jsonObject(const std::string& body, const char* what,
                                         std::string& reason) {
    // A body nested too deep is never parsed, and stays null.
    nlohmann::json value;
    if (shallow(body))
        value = nlohmann::json::parse(body, nullptr, false);
    // Covers three cases at once: too deep (still null), not parsed (discarded), and valid JSON of
    // another kind, such as a list.
    if (value.is_discarded() || !value.is_object()) {
        reason = std::string(what) + " is not a JSON object";
        return std::nullopt;
    }
    return value;
}

} // namespace

bool parseFind(const std::string& body, FindRequest& request, std::string& reason) {
    const std::optional<nlohmann::json> value = jsonObject(body, "the search", reason);
    if (!value)
        return false;
    const auto page = value->find("page");
    const auto where = value->find("where");
    // The rule differs from pageName(): '-' and '_' are allowed and the length limit is
    // PAGE_NAME_MAX. The type test must stay ahead of the get() calls.
    if (page == value->end() || !page->is_string() || page->get<std::string>().empty() ||
        page->get<std::string>().size() > PAGE_NAME_MAX ||
        page->get<std::string>().find_first_not_of(
            "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_") !=
            std::string::npos) {
        reason = "the search names no page of at most " + std::to_string(PAGE_NAME_MAX) +
                 " letters, digits, '-' and '_'";
        return false;
    }
    if (where == value->end() || !where->is_string()) {
        reason = "the search has no condition";
        return false;
    }
    // Both fields are set only once all checks have passed, so a refused search leaves request as
    // it was. The condition may be any string, even an empty one; its content is not looked at
    // here.
    request.page = page->get<std::string>();
    request.where = where->get<std::string>();
    return true;
}

namespace {

// The page that asks, when it names one: "-" when it does not, false when it names no page.
bool askingPage(const nlohmann::json& value, std::string& page) {
    // An absent page is fine but a malformed one is an error, so {"page":""} is refused while {}
    // gives "-".
    const auto given = value.find("page");
    if (given == value.end()) {
        page = "-";
        return true;
    }
    return pageName(*given, page);
}

} // namespace

bool parseSeedChoice(const std::string& body, SeedChoice& choice, std::string& reason) {
    const std::optional<nlohmann::json> value = jsonObject(body, "the choice", reason);
    if (!value)
        return false;
    const auto given = value->find("seed");
    if (given == value->end() || !given->is_number_integer() || *given < INT32_MIN ||
        *given > INT32_MAX) {
        reason = "the choice names no seed of 32 bits";
        return false;
    }
    // May change choice.page even when it fails, while choice.seed is set only on success.
    if (!askingPage(*value, choice.page)) {
        reason = "the choice's page is no name of 1 to 32 letters and digits";
        return false;
    }
    choice.seed = given->get<std::int32_t>();
    return true;
}

bool parseEntryChoice(const std::string& body, EntryChoice& choice, std::string& reason) {
    const std::optional<nlohmann::json> value = jsonObject(body, "the choice", reason);
    if (!value)
        return false;
    const auto given = value->find("at");
    // Zero is a valid entry. The upper bound is that of long, the type read below, and so depends
    // on the platform.
    if (given == value->end() || !given->is_number_integer() || *given < 0 || *given > LONG_MAX) {
        reason = "the choice names no entry of the history: {\"at\":N}, N from 0";
        return false;
    }
    if (!askingPage(*value, choice.page)) {
        reason = "the choice's page is no name of 1 to 32 letters and digits";
        return false;
    }
    choice.at = given->get<long>();
    return true;
}

std::string pagePolicy(const std::string& html) {
    // Matched as exact text, so the meta tag must keep this attribute order, spacing and double
    // quotes. The first match counts; with none, the policy returned lets the page load nothing.
    const std::string start = "http-equiv=\"Content-Security-Policy\" content=\"";
    const std::size_t at = html.find(start);
    if (at == std::string::npos)
        return "default-src 'none'";
    const std::size_t from = at + start.size();
    // Takes what lies up to the closing quote: content="default-src 'self'" gives default-src
    // 'self'. The single quotes inside a policy do not end it.
    return html.substr(from, html.find('"', from) - from);
}
