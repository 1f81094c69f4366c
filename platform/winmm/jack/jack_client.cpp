#include "platform/winmm/jack/jack_client.h"

#include <cstdio>
#include <mutex>
#include <set>

namespace dravo::winmm {

namespace {

std::mutex g_ownMutex;
std::set<std::string> g_ownClients;

void JackMessage([[maybe_unused]] const char* text)
{
#ifndef NDEBUG
    std::fprintf(stderr, "jack: %s\n", text);
#endif
}

void InstallMessageHandlers()
{
    static std::once_flag once;
    // libjack prints every failed connection attempt otherwise.
    std::call_once(once, [] {
        jack_set_error_function(JackMessage);
        jack_set_info_function(JackMessage);
    });
}

} // namespace

jack_client_t* OpenJackClient(const std::string& server, const char* name)
{
    InstallMessageHandlers();
    jack_status_t status{};
    jack_client_t* client = nullptr;
    if (server.empty()) {
        client = jack_client_open(name, JackNoStartServer, &status);
    } else {
        const auto options = static_cast<jack_options_t>(JackNoStartServer | JackServerName);
        client = jack_client_open(name, options, &status, server.c_str());
    }
    if (client != nullptr) {
        std::lock_guard lock(g_ownMutex);
        g_ownClients.insert(jack_get_client_name(client));
    }
    return client;
}

void CloseJackClient(jack_client_t* client)
{
    if (client == nullptr)
        return;
    {
        std::lock_guard lock(g_ownMutex);
        g_ownClients.erase(jack_get_client_name(client));
    }
    jack_client_close(client);
}

bool IsOwnJackClient(const std::string& clientName)
{
    std::lock_guard lock(g_ownMutex);
    return g_ownClients.contains(clientName);
}

} // namespace dravo::winmm
