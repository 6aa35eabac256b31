// The page as bytes, from the builder alone: names of any bytes become text, the legend sums the
// cells, and the page carries its mark. What it does in a browser is tests/page_test.py's.
#include "page.h"
#include "pageassets.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace {

// What the page carries as its picture: a PNG's signature is enough here.
const std::string PNG = "\x89PNG\r\n\x1a\n";

// A cell whose entry names the id.
CellId holding(int id) {
    CellId cell;
    cell.holds = CellId::Holds::id;
    cell.id = id;
    cell.plain = true;
    return cell;
}

// A world of the given nodes, every cell holding id 0 but those that are set.
PageWorld worldOf(const std::vector<std::string>& names) {
    PageWorld world;
    for (std::size_t i = 0; i < names.size(); i++)
        world.nodes.push_back(
            {static_cast<int>(i), names[i], 0x102030u + static_cast<unsigned>(i)});
    world.unknown = world.nodes.back();
    for (auto& column : world.ids.cells)
        for (auto& cell : column)
            cell = holding(0);

    return world;
}

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        count++;
    return count;
}

TEST(PageTest, NamesOfAnyBytesAreText) {
    const struct {
        const char* name;
        const char* shown; // as it stands in the page's markup
    } cases[] = {
        {"a:<b>", "a:&lt;b&gt;"},
        {"a:</script><script>alert(1)</script>",
         "a:&lt;/script&gt;&lt;script&gt;alert(1)&lt;/script&gt;"},
        {"a:&amp;", "a:&amp;amp;"},
        {"a:\"x'", "a:&quot;x&#39;"},
        {"a:back\\slash", "a:back\\x5cslash"},
        {"a:\x01\x1f\x7f", "a:\\x01\\x1f\\x7f"},
        {"a:Gr\xc3\xbc\xc3\x9f"
         "e",
         "a:Gr\xc3\xbc\xc3\x9f"
         "e"},
        {"a:\xe2\x82\xac\xf0\x9f\x98\x80", "a:\xe2\x82\xac\xf0\x9f\x98\x80"},
        {"a:\xff\xfe", "a:\\xff\\xfe"},
        // Cut short, overlong, a surrogate, past U+10FFFF, a C1 control, a lone continuation.
        {"a:\xe2\x82", "a:\\xe2\\x82"},
        {"a:\xc0\xaf\xe0\x80\xaf", "a:\\xc0\\xaf\\xe0\\x80\\xaf"},
        {"a:\xed\xa0\x80", "a:\\xed\\xa0\\x80"},
        {"a:\xf4\x90\x80\x80", "a:\\xf4\\x90\\x80\\x80"},
        {"a:\xc2\x85", "a:\\xc2\\x85"},
        {"a:\x80<", "a:\\x80&lt;"},
    };
    for (const auto& c : cases) {
        PageWorld world = worldOf({"base:air", c.name});
        world.ids.cells[3][4] = holding(1);
        world.mods = {c.name};
        const std::string html = page(world, PNG, 750);
        const std::string shown(c.shown);
        // The name in its cell, in the title that shows it whole and in the row's name.
        EXPECT_NE(html.find("<td title=\"" + shown + "\"><bdi>" + shown + "</bdi></td>"),
                  std::string::npos)
            << c.shown;
        EXPECT_NE(html.find("aria-label=\"" + shown + ", #102031, 1 cell\""), std::string::npos)
            << c.shown;
        EXPECT_NE(html.find("<bdi>" + std::string(c.shown) + "</bdi>"), std::string::npos)
            << c.shown;
        // The page's own two scripts end where they should, and nothing else opens one.
        EXPECT_EQ(occurrences(html, "</script"), 2u) << c.shown;
        EXPECT_EQ(occurrences(html, "<script"), 2u) << c.shown;
    }
}

TEST(PageTest, TheLegendCountsEachNodeAndGathersTheUndefinedIds) {
    PageWorld world = worldOf({"base:air", "base:stone", "base:unknown"});
    world.unknown = world.nodes[2];
    for (int y = 40; y < 50; y++)
        world.ids.cells[7][y] = holding(1);
    world.ids.cells[0][0] = holding(57);
    world.ids.cells[1][0] = holding(-1);
    world.ids.cells[2][0] = holding(57);
    world.ids.cells[49][49] = CellId();
    // An entry too long to be an id is no id, -1 or any other.
    world.ids.cells[3][0].holds = CellId::Holds::overlong;
    // The id one past the last that the registry holds.
    world.ids.cells[4][0] = holding(3);
    world.seed = -5;
    const std::string html = page(world, PNG, 750);
    EXPECT_NE(html.find("<td>0</td><td "
                        "title=\"base:air\"><bdi>base:air</bdi></td><td>#102030</td><td>2484</td>"),
              std::string::npos);
    EXPECT_NE(
        html.find("<td>1</td><td "
                  "title=\"base:stone\"><bdi>base:stone</bdi></td><td>#102031</td><td>10</td>"),
        std::string::npos);
    EXPECT_NE(html.find("<td>-1, 3, 57, too long, none (undefined)</td><td "
                        "title=\"base:unknown\"><bdi>base:unknown</bdi></td>"
                        "<td>#102032</td><td>6</td>"),
              std::string::npos);
    // The swatches' colours, a row's at the row's place.
    EXPECT_NE(html.find("\"colours\":[\"#102030\",\"#102031\",\"#102032\"]"), std::string::npos);
    // A node the world does not hold has no row.
    EXPECT_EQ(html.find("<td>2</td>"), std::string::npos);
    EXPECT_NE(html.find("<title>Tessaloam -5</title>"), std::string::npos);
    EXPECT_NE(html.find("Seed -5."), std::string::npos);

    world.unknown.reset();
    world.seed.reset();
    const std::string black = page(world, PNG, 750);
    EXPECT_NE(
        black.find("<td title=\"(no node)\"><bdi>(no node)</bdi></td><td>#000000</td><td>6</td>"),
        std::string::npos);
    EXPECT_NE(black.find("<title>Tessaloam</title>"), std::string::npos);
    EXPECT_EQ(black.find("Seed"), std::string::npos);
}

// The cells are data, not markup: a world of 2500 different ids has no more elements than one
// of a single id, bar its legend's rows.
TEST(PageTest, TheCellsAreCarriedOnceAsData) {
    const PageWorld plain = worldOf({"base:air"});
    PageWorld varied = plain;
    for (int x = 0; x < MAP_SIZE; x++)
        for (int y = 0; y < MAP_SIZE; y++)
            varied.ids.cells[x][y] = holding(1000 + x * MAP_SIZE + y);
    const std::string html = page(plain, PNG, 750);
    const std::string many = page(varied, PNG, 750);
    EXPECT_EQ(occurrences(html, "<"), occurrences(many, "<"));
    EXPECT_LT(html.size(), 8000u);
    EXPECT_NE(html.find("\"runs\":[0,2500]"), std::string::npos);
}

// What tells the page to a reader, a browser and a search engine, and what lets it lay itself
// out once.
TEST(PageTest, ThePageSaysWhatItIsAndHowBigItsPictureIs) {
    PageWorld world = worldOf({"base:air"});
    world.seed = 17;
    const std::string html = page(world, PNG, 1500);
    EXPECT_NE(html.find("<meta name=\"description\" content=\"The world of seed 17 of Tessaloam"),
              std::string::npos);
    EXPECT_NE(html.find("<img id=\"picture\" tabindex=\"0\" width=\"1500\" height=\"1500\""),
              std::string::npos);
    EXPECT_NE(html.find("<th><span class=\"label\">swatch</span></th>"), std::string::npos);
    // The outlines' width is the SVG attribute's, which validators know, not a CSS property.
    EXPECT_EQ(occurrences(html, "vector-effect=\"non-scaling-stroke\""), 2u);
    EXPECT_EQ(occurrences(html, "vector-effect:"), 0u);
    // Every marker of the template is filled.
    EXPECT_EQ(html.find("{{"), std::string::npos);
    EXPECT_NE(page(worldOf({"base:air"}), PNG, 750).find("content=\"A world of Tessaloam"),
              std::string::npos);
}

TEST(PageTest, APageIsKnownByItsFirstBytes) {
    const std::string html = page(worldOf({"base:air"}), PNG, 750);
    EXPECT_TRUE(isPage(html));
    EXPECT_TRUE(isPage(html.substr(0, PAGE_START.size())));
    EXPECT_FALSE(isPage(html.substr(0, PAGE_START.size() - 1)));
    EXPECT_FALSE(isPage(""));
    EXPECT_FALSE(isPage("\x89PNG\r\n\x1a\n"));
    EXPECT_FALSE(isPage("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                        "<title>mine</title>\n"));
    // The policy lets in what the page holds and nothing else.
    EXPECT_NE(html.find("default-src 'none'; img-src data:; style-src 'sha256-"),
              std::string::npos);
    EXPECT_NE(html.find("script-src 'sha256-"), std::string::npos);
    EXPECT_NE(html.find("src=\"data:image/png;base64,iVBORw0KGgo=\""), std::string::npos);
}

// The page carries its files as they are, to the last byte, and each once: the style and the
// script inline, the rest as the page itself.
TEST(PageTest, ThePagesFilesAreEmbeddedWhole) {
    const struct {
        const char* file;
        std::string_view embedded;
    } cases[] = {
        {"page.html", PAGE_HTML},
        {"page.css", PAGE_CSS},
        {"page.js", PAGE_JS},
    };
    for (const auto& c : cases) {
        std::ifstream file(std::string(SOURCE_DIR) + "/pictures/" + c.file, std::ios::binary);
        std::ostringstream bytes;
        bytes << file.rdbuf();
        ASSERT_TRUE(file) << c.file;
        EXPECT_EQ(c.embedded, bytes.str()) << c.file;
    }
    const std::string html = page(worldOf({"base:air"}), PNG, 750);
    EXPECT_EQ(occurrences(html, "<style>" + std::string(PAGE_CSS) + "</style>"), 1u);
    EXPECT_EQ(occurrences(html, "<script>" + std::string(PAGE_JS) + "</script>"), 1u);
    EXPECT_TRUE(isPage(PAGE_HTML));
}

} // namespace
