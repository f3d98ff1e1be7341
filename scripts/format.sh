#!/usr/bin/env bash
# Applies the tree's style to the whole tree: clang-format (.clang-format) to every tracked
# C++ source and header, and ESLint's fixes (eslint.config.js) to the JavaScript that
# `npm run lint` reads. Generated tables (*.generated.*) are left as their generator writes them.
#
#   scripts/format.sh           rewrite the files in place
#   scripts/format.sh --check   change nothing; list what is not formatted and end non-zero
#
# Needs clang-format (Debian: apt-get install clang-format) and ESLint (npm ci). ESLint
# reports what it cannot fix (long lines, mostly) after fixing the rest; those do not fail
# the script, `npm run lint` lists them.
set -euo pipefail
cd "$(dirname "$0")/.."

check=false
case "${1:-}" in
  --check) check=true ;;
  "") ;;
  -h|--help) sed -n '2,11p' "$0"; exit 0 ;;
  *) echo "format.sh: unknown argument $1" >&2; exit 2 ;;
esac

command -v clang-format >/dev/null || { echo "format.sh: clang-format not found (apt-get install clang-format)" >&2; exit 2; }
[ -x node_modules/.bin/eslint ] || { echo "format.sh: ESLint not found (npm ci)" >&2; exit 2; }

mapfile -t cxx < <(git ls-files -- '*.cpp' '*.hpp' '*.h' ':!:*.generated.*')
js_paths=(lib bin index.js index.mjs scripts bench eslint.config.js)

if $check; then
  status=0
  for file in "${cxx[@]}"; do
    if ! clang-format --style=file "$file" | cmp -s - "$file"; then
      echo "not formatted: $file"
      status=1
    fi
  done
  node_modules/.bin/eslint "${js_paths[@]}" || status=1
  exit $status
fi

printf '%s\0' "${cxx[@]}" | xargs -0 -n 50 clang-format --style=file -i
# --fix rewrites what it can and still reports the rest; that report is for `npm run lint`.
node_modules/.bin/eslint --fix "${js_paths[@]}" || true
echo "format.sh: formatted ${#cxx[@]} C++ files and the JavaScript; review with git diff"
