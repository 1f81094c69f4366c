/*
 * Routes alsa-lib's error messages to AlsaMessage. In a release build it prints nothing. In a
 * debug build it prints one stderr line with the location, the formatted text and, for a non-zero
 * error, its description.
 */
#include "platform/winmm/alsa/alsa_messages.h"

#include <alsa/asoundlib.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace dravo::winmm {

namespace {

void AlsaMessage([[maybe_unused]] const char* file, [[maybe_unused]] int line, [[maybe_unused]] const char* function,
                 [[maybe_unused]] int error, [[maybe_unused]] const char* format, ...)
{
#ifndef NDEBUG
    std::va_list arguments;
    va_start(arguments, format);
    std::fprintf(stderr, "alsa: %s:%d:(%s) ", file != nullptr ? file : "?", line, function != nullptr ? function : "?");
    std::vfprintf(stderr, format, arguments);
    if (error != 0)
        std::fprintf(stderr, ": %s", snd_strerror(error));
    std::fputc('\n', stderr);
    va_end(arguments);
#endif
}

} // namespace

void QuietAlsaLib()
{
    static std::once_flag once;
    // call_once installs the handler a single time, even when several threads get here first.
    std::call_once(once, [] { snd_lib_error_set_handler(AlsaMessage); });
}

} // namespace dravo::winmm
