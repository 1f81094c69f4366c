# Writes the page's pinned hash of the resource file: cmake -DRES=... -DOUT=... -P this.
file(SHA256 ${RES} hash)
file(WRITE ${OUT}.new "// Made by the build from the resource file beside it: the page sends nothing\n// unless the fetched file has this SHA-256.\nexport const RESOURCE_SHA256 = '${hash}';\n")
file(COPY_FILE ${OUT}.new ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.new)
