#!/usr/bin/env bash
# Runs the shell examples of README.md and docs/manual.md that need no host, no display and no packages: every
# command in a ```sh block that starts with `zundrel-render`, with the built renderer in its place. The examples are
# written on the demo clip (resources/demo/demo.wav), so they run as a reader would type them, from the top of the
# repository; here they run in a temporary folder where `resources` leads to the repository's, so that what they
# write lands there. HOME is a temporary folder too: the renderer creates its preset library there.
# A command continues on the next line after a trailing backslash. Every other line (comments, apt-get, cmake, the
# plug-in in a host) is skipped. Fails naming each example that broke, and when no example is found at all.
# Usage: run_examples.sh ZUNDREL_RENDER [DOCUMENT...]   (default: README.md docs/manual.md)
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
repository="$(cd "$here/../.." && pwd)"
render="${1:?usage: run_examples.sh ZUNDREL_RENDER [DOCUMENT...]}"
shift
[ -x "$render" ] || { echo "not an executable: $render" >&2; exit 1; }
render="$(cd "$(dirname "$render")" && pwd)/$(basename "$render")"
documents=("$@")
[ ${#documents[@]} -gt 0 ] || documents=("$repository/README.md" "$repository/docs/manual.md")

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Prints the examples of one document, one a record: LINE<TAB>COMMAND, the record ended by a NUL byte.
examples_of() {
    awk '
        /^```sh[[:space:]]*$/ { inside = 1; next }
        /^```/ { inside = 0; command = ""; next }
        !inside { next }
        {
            line = $0
            if (command == "") {
                if (line !~ /^[[:space:]]*zundrel-render([[:space:]]|$)/) next
                start = NR
                sub(/^[[:space:]]+/, "", line)
            }
            if (line ~ /\\$/) { command = command substr(line, 1, length(line) - 1) " "; next }
            command = command line
            printf "%d\t%s%c", start, command, 0
            command = ""
        }' "$1"
}

found=0
failed=0
for document in "${documents[@]}"; do
    name="${document#"$repository"/}"
    while IFS=$'\t' read -r -d '' line command; do
        found=$((found + 1))
        folder="$work/example-$found"
        mkdir -p "$folder/home"
        ln -s "$repository/resources" "$folder/resources"
        # The example runs in a shell of its own, where zundrel-render is the built renderer.
        if ! (cd "$folder" && HOME="$folder/home" RENDER="$render" timeout 300 bash -c \
            'zundrel-render() { "$RENDER" "$@"; }; '"$command" >"$folder/log" 2>&1); then
            failed=$((failed + 1))
            echo "FAILED: $name:$line: $command"
            sed 's/^/    /' "$folder/log"
        else
            echo "ok: $name:$line: $command"
        fi
    done < <(examples_of "$document")
done

if [ "$found" -eq 0 ]; then
    echo "no zundrel-render example found in: ${documents[*]}"
    exit 1
fi
echo "$((found - failed)) of $found examples ran"
[ "$failed" -eq 0 ]
