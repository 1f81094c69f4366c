// A JACK client in a process of its own, for tests that kill it: an echo peer named
// by its argument, on the default server, until it is stopped or killed.
#include "jack_peer.h"

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t g_stop = 0;

void OnSignal(int)
{
    g_stop = 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CLIENT-NAME\n", argv[0]);
        return 2;
    }
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGINT, OnSignal);
    dravo::winmm::test::JackEchoPeer peer(argv[1]);
    if (peer.client() == nullptr)
        return 1;
    while (g_stop == 0)
        pause();
    return 0;
}
