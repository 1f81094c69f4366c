/*
 * Gives the C++ core the page's script as plain functions. Each Host call forwards to an import
 * declared here, which runs the method of the same name on Module.host. The wait and the error box
 * are EM_ASYNC_JS imports, so the core's call stack stays suspended until the script's promise
 * settles. That is how a wait inside lumora_execute lets the script call the other exports
 * meanwhile. Pointers cross as addresses into the module's memory and are read there.
 */
#include "web/core/page_host.h"

#include <emscripten.h>

// Each import calls the function of the same name on Module.host. Texts go
// over as UTF-8 from the module's memory.

// clang-format off
EM_JS(int, lumora_host_send, (const std::uint8_t* message, std::uint32_t length), {
    return Module.host.send(HEAPU8.slice(message, message + length));
});
EM_JS(double, lumora_host_now, (), {
    return Module.host.now();
});
// The await suspends the whole wasm call, so nothing after HostWait runs until the script's wait
// promise resolves, whatever resolved it.
EM_ASYNC_JS(void, lumora_host_wait, (std::uint32_t milliseconds), {
    await Module.host.wait(milliseconds);
});
EM_JS(void, lumora_host_wake, (), {
    Module.host.wake();
});
EM_JS(void, lumora_host_show_step, (const char* text), {
    Module.host.showStep(UTF8ToString(text));
});
EM_JS(void, lumora_host_show_status, (const char* text), {
    Module.host.showStatus(UTF8ToString(text));
});
EM_JS(void, lumora_host_set_range, (std::int32_t low, std::int32_t high), {
    Module.host.setProgressRange(low, high);
});
EM_JS(void, lumora_host_set_progress, (std::int32_t position), {
    Module.host.setProgress(position);
});
// Asynchronous like the wait: the worker stays suspended while the box is open, and both texts are
// decoded from UTF-8 before the script sees them.
EM_ASYNC_JS(void, lumora_host_show_error, (int textId, const char* text, const char* guidance), {
    await Module.host.showError(textId, UTF8ToString(text), UTF8ToString(guidance));
});
EM_JS(void, lumora_host_return_to_idle, (), {
    Module.host.returnToIdle();
});
EM_JS(void, lumora_host_enable_execute, (int on), {
    Module.host.enableExecute(on !== 0);
});
// clang-format on

namespace dravo::web {

int HostSend(const std::uint8_t* message, std::uint32_t length)
{
    // The import's HEAPU8.slice copies the bytes, so the script holds its own array and the
    // caller's buffer may change once this returns.
    return lumora_host_send(message, length);
}

double HostNow()
{
    return lumora_host_now();
}

void HostWait(std::uint32_t milliseconds)
{
    lumora_host_wait(milliseconds);
}

void HostWake()
{
    lumora_host_wake();
}

void HostShowStep(const char* text)
{
    lumora_host_show_step(text);
}

void HostShowStatus(const char* text)
{
    lumora_host_show_status(text);
}

void HostSetProgressRange(std::int32_t low, std::int32_t high)
{
    lumora_host_set_range(low, high);
}

void HostSetProgress(std::int32_t position)
{
    lumora_host_set_progress(position);
}

void HostShowError(int textId, const char* text, const char* guidance)
{
    lumora_host_show_error(textId, text, guidance);
}

void HostReturnToIdle()
{
    lumora_host_return_to_idle();
}

void HostEnableExecute(bool on)
{
    // A JavaScript boolean cannot cross directly; it goes over as 1 or 0 and is turned back by on
    // !== 0.
    lumora_host_enable_execute(on ? 1 : 0);
}

} // namespace dravo::web
