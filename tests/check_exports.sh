#!/bin/bash
# Every plug-in exports exactly one dynamic symbol: main.
#   check_exports.sh PLUGIN_DIR...
status=0
count=0
for dir in "$@"; do
    for f in "$dir"/*.kbx; do
        [ -e "$f" ] || continue
        count=$((count + 1))
        exports=$(nm -D --defined-only "$f" | awk '{print $3}' | sort | tr '\n' ' ')
        if [ "$exports" != "main " ]; then
            echo "$(basename "$f") exports: $exports"
            status=1
        fi
    done
done
[ "$count" -gt 0 ] || { echo "no plug-ins in $*"; exit 1; }
echo "$count plug-ins export only main"
exit $status
