// Developer diagnostics: stderr in debug builds only, never in release.
#pragma once

#ifndef NDEBUG
#include <cstdio>
#define AFX_TRACE(...) std::fprintf(stderr, __VA_ARGS__)
#else
#define AFX_TRACE(...) ((void)0)
#endif
