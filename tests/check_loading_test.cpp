// check loads the mods as the programs do, but each mod once: listed again, a mod registers
// what it defined when it was read, without its file being read a second time.
#include "check_definitions.h"
#include "check_loading.h"
#include "check_modlist.h"
#include "node.h"
#include "report.h"
#include "support.h"

#include <cstdio>
#include <gtest/gtest.h>

namespace {

std::vector<std::string> registered() {
    std::vector<std::string> names;
    for (int i = 0; i < nextid; i++)
        names.push_back(nodelist[i]->name + " " +
                        std::to_string(static_cast<int>(nodelist[i]->red)));
    return names;
}

TEST(CheckLoadingTest, AModListedAgainRegistersWhatWasLearnt) {
    TempDir dir;
    makeWorkingDir("");
    resetRegistry();
    std::FILE* out = std::tmpfile();
    Report report(out, false);
    ModListCheck list(report);
    DefinitionsCheck definitions(report, list);
    ModsRead read;
    CheckLoading loading("tessaloam", list, definitions, read);

    writeFile("mods/extra", "a #ff0203\nb #000506\n");
    loading.loadMod("extra");
    writeFile("mods/extra", "c #070809\n");
    loading.loadMod("extra");
    ASSERT_EQ(std::remove("mods/extra"), 0);
    loading.loadMod("extra");
    EXPECT_EQ(registered(), (std::vector<std::string>{"extra:a 1", "extra:b 0", "extra:a 1",
                                                      "extra:b 0", "extra:a 1", "extra:b 0"}));

    // Listed again on a registry with room for one of its nodes, the first of them.
    while (nextid < NODELIST_SIZE - 1)
        new Node("filler", 0, 0, 0);
    loading.loadMod("extra");
    ASSERT_EQ(nextid, NODELIST_SIZE);
    EXPECT_EQ(nodelist[NODELIST_SIZE - 1]->name, "extra:a");
    // Past a full registry, the next file is still read, line by line, for the report.
    writeFile("mods/more", "d #010101\n");
    loading.loadMod("more");
    definitions.finish();
    list.finish();
    EXPECT_EQ(report.finish(), 0);
    std::rewind(out);
    std::string text;
    for (int c; (c = std::getc(out)) != EOF;)
        text += static_cast<char>(c);
    (void)std::fclose(out);
    EXPECT_NE(text.find("the registry is full at 1000 nodes: this definition and 1 more are not "
                        "registered"),
              std::string::npos)
        << text;
    resetRegistry();
}

} // namespace
