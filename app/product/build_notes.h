// What a build says about itself wherever a user looks: the version line and
// the window's title. A build with the stand-in images says so; one with the
// maker's images looks as it always has.
#pragma once

#include <string>
#include <string_view>

namespace dravo {

// Added to the window's title and the About box's caption in a stand-in build.
// Window texts on Windows are bytes of the ANSI code page, which differs from
// one system to the next: there an ASCII dash stands for the em dash.
#ifdef _WIN32
inline constexpr char STAND_IN_TITLE_SUFFIX[] = " - stand-in images";
#else
inline constexpr char STAND_IN_TITLE_SUFFIX[] = " \xE2\x80\x94 stand-in images";
#endif

// What --version prints: "PROGRAM VERSION\n", and in a stand-in build
// "PROGRAM VERSION (stand-in firmware images: updates the simulated unit only)\n".
std::string VersionLine(std::string_view program);

// The title of instance `instance`'s window: InstanceTitle, with the suffix in
// a stand-in build. The instance's mutex keeps the plain InstanceTitle.
std::string WindowTitle(int instance);

// `text` with the suffix in a stand-in build.
std::string WithImagesNote(std::string_view text);

} // namespace dravo
