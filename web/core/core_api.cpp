// What the page's script calls. One update at a time; its waits suspend the
// call to lumora_execute, and meanwhile the script may call the others.

#include "app/ports/port_selection.h"
#include "app/session/guidance.h"
#include "record/json_writer.h"
#include "update/stand_in_guard.h"
#include "update/update_worker.h"
#include "web/core/page_record.h"
#include "web/core/page_resources.h"
#include "web/core/page_time.h"
#include "web/core/page_window.h"

#include <emscripten.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace dravo;
using namespace dravo::web;

namespace {

struct Page {
    CPageRecord record;
    CPageLink link{record};
    CPageView view;
    CPageWindow window{link, view};
    CPageTimeSource time;
    bool running = false;
    std::string text; // what lumora_text and lumora_record last gave
};

Page& ThePage()
{
    static Page page;
    return page;
}

} // namespace

extern "C" {

// Takes the resource file (already checked against its pinned hash) in a
// buffer from malloc, which is the core's from now on; 1 when it holds every
// image the plan writes.
EMSCRIPTEN_KEEPALIVE int lumora_set_resources(std::uint8_t* bytes, std::uint32_t length)
{
    return SetPageResources(OwnedBytes(bytes), length) ? 1 : 0;
}

// 1 when the page carries the stand-in images.
EMSCRIPTEN_KEEPALIVE int lumora_stand_in_images()
{
    return BuildHasStandInImages() ? 1 : 0;
}

// The expert's way past the stand-in guard, as the desktop's --allow-stand-in-images.
EMSCRIPTEN_KEEPALIVE void lumora_allow_stand_in_images()
{
    AllowStandInImagesOnAnyUnit();
}

// A string-table text, UTF-8; valid until the next call that gives text.
EMSCRIPTEN_KEEPALIVE const char* lumora_text(unsigned id)
{
    Page& page = ThePage();
    page.text = LoadPageText(id);
    return page.text.c_str();
}

// The port the window pre-selects among `count` names, each ending in a 0
// byte one after another in `names`; -1 when none is the unit's.
EMSCRIPTEN_KEEPALIVE int lumora_select_port(const char* names, std::uint32_t length, int instance)
{
    std::vector<std::string> list;
    if (names != nullptr) {
        std::uint32_t start = 0;
        for (std::uint32_t i = 0; i < length; ++i) {
            if (names[i] == '\0') {
                list.emplace_back(names + start, i - start);
                start = i + 1;
            }
        }
    }
    return SelectPort(list, instance);
}

// One message from MIDI IN.
EMSCRIPTEN_KEEPALIVE void lumora_arrive(const std::uint8_t* bytes, std::uint32_t length)
{
    if (bytes == nullptr)
        return;
    ThePage().link.Arrive({bytes, length});
}

// MIDI IN or OUT went away.
EMSCRIPTEN_KEEPALIVE void lumora_lose_link()
{
    ThePage().link.LoseLink();
}

// The page is being left.
EMSCRIPTEN_KEEPALIVE void lumora_close()
{
    ThePage().link.Close();
}

EMSCRIPTEN_KEEPALIVE int lumora_running()
{
    return ThePage().running ? 1 : 0;
}

// One whole update, verification after the writes. Returns how it ended:
// 0 completed, 1 failed, 2 interrupted by a close, 3 not started (one is
// running, or no images).
EMSCRIPTEN_KEEPALIVE int lumora_execute()
{
    Page& page = ThePage();
    if (page.running || !HavePageResources())
        return 3;
    page.running = true;
    page.link.PrepareExecute();
    page.view.PrepareExecute();
    page.record.Begin(page.time.NowMs());
    UpdateOptions options;
    options.verify = true;
    const UpdateOutcome outcome = RunUpdateWithOutcome(page.window, page.time, PageResourceAccess(), options);
    page.record.Finish(outcome, page.time.NowMs());
    page.link.State().m_busy = false;
    page.running = false;
    switch (outcome.result) {
    case UpdateResult::Completed:
        return 0;
    case UpdateResult::Aborted:
        return 2;
    case UpdateResult::Failed:
        break;
    }
    return 1;
}

// The outcome of the last update as one JSON object, "" before the first.
EMSCRIPTEN_KEEPALIVE const char* lumora_outcome()
{
    Page& page = ThePage();
    page.text.clear();
    const auto& ended = page.view.Ended();
    if (ended) {
        const UpdateOutcome& o = *ended;
        record::CJsonWriter json;
        json.BeginObject();
        json.Key("result").String(UpdateResultName(o.result));
        json.Key("errorText").Integer(o.errorText);
        json.Key("phase").String(UpdatePhaseName(o.phase));
        json.Key("planStep").Integer(o.planStep);
        json.Key("flashChanged").Boolean(o.flashChanged);
        json.Key("linkLost").Boolean(o.linkLost);
        json.Key("checkpoints").String(CheckpointFormName(o.checkpoints));
        json.Key("checkpointCount").Integer(o.checkpointCount);
        json.Key("rewrittenChunks").Integer(o.rewrittenChunks);
        json.Key("verified").Boolean(o.verified);
        json.Key("readBack").String(ReadBackName(o.readBack));
        json.Key("readBackText").String(ReadBackText(o));
        json.EndObject();
        page.text = json.Text();
    }
    return page.text.c_str();
}

// The last update's record, JSON Lines.
EMSCRIPTEN_KEEPALIVE const char* lumora_record()
{
    Page& page = ThePage();
    page.text = page.record.Text();
    return page.text.c_str();
}

} // extern "C"
