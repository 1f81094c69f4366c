// What a build says about its images: a stand-in build's version line and
// window title say so, one with the maker's images shows them as they are.
#include "app/product/build_notes.h"

#include "update/stand_in_guard.h"
#include "updater_version.h"

#include <gtest/gtest.h>

namespace dravo {
namespace {

TEST(BuildNotes, AStandInBuildSaysSoInItsVersionAndTitles)
{
    const std::string plainVersion = "lumora-updater-cli " UPDATER_VERSION;
    if (BuildHasStandInImages()) {
        EXPECT_EQ(VersionLine("lumora-updater-cli"),
                  plainVersion + " (stand-in firmware images: updates the simulated unit only)\n");
        EXPECT_EQ(WindowTitle(1), "Kivo Pelrix System v1.21 Updater" + std::string(STAND_IN_TITLE_SUFFIX));
        EXPECT_EQ(WindowTitle(3), "Kivo Pelrix System v1.21 Updater (3)" + std::string(STAND_IN_TITLE_SUFFIX));
        EXPECT_EQ(WithImagesNote("About Lumora Updater"), "About Lumora Updater" + std::string(STAND_IN_TITLE_SUFFIX));
    } else {
        EXPECT_EQ(VersionLine("lumora-updater-cli"), plainVersion + "\n");
        EXPECT_EQ(WindowTitle(1), "Kivo Pelrix System v1.21 Updater");
        EXPECT_EQ(WindowTitle(3), "Kivo Pelrix System v1.21 Updater (3)");
        EXPECT_EQ(WithImagesNote("About Lumora Updater"), "About Lumora Updater");
    }
}

// The title's suffix names the images in words a user reads; on Linux with the em dash.
TEST(BuildNotes, TheSuffixReadsStandInImages)
{
#ifdef _WIN32
    EXPECT_STREQ(STAND_IN_TITLE_SUFFIX, " - stand-in images");
#else
    EXPECT_STREQ(STAND_IN_TITLE_SUFFIX, " \xE2\x80\x94 stand-in images");
#endif
}

} // namespace
} // namespace dravo
