# shellcheck shell=bash
# The version as the version resource gives it (PRODUCTVERSION a,b,c,d -> a.b.c.d),
# read here on its own so the tests do not take the build's word for it.
resource_version() { # repo-root
  sed -n 's/^[[:space:]]*PRODUCTVERSION[[:space:]]*\([0-9]*\)[[:space:]]*,[[:space:]]*\([0-9]*\)[[:space:]]*,[[:space:]]*\([0-9]*\)[[:space:]]*,[[:space:]]*\([0-9]*\).*/\1.\2.\3.\4/p' \
    "$1/res/updater.rc"
}
