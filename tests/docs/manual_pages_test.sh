#!/usr/bin/env bash
# The manual pages as man(1) renders them: every section a page needs, and
# no text the roff source loses on the way (a quote that opens a macro's
# argument and is taken for its quoting, a font change written without its
# backslash).
set -euo pipefail
docs=${1:-docs}
fail=0
problem() { echo "$*" >&2; fail=1; }

rendered() { MANWIDTH=200 man -l "$docs/$1" 2>&1; }

for page in zx840.1 zx840-cli.1 zx840-meter-sim.1; do
  source=$docs/$page
  text=$(rendered "$page")
  for section in NAME SYNOPSIS DESCRIPTION 'EXIT STATUS' ENVIRONMENT 'EXAMPLES\?' 'SEE ALSO'; do
    grep -q "^$section\$" <<<"$text" || problem "$page has no section ${section%\\?}"
  done
  # "\fI" written as a form feed and "I", or any other control character.
  if grep -nP '[\x00-\x08\x0b-\x1f]' "$source" >&2; then
    problem "$page holds control characters (a lost backslash?)"
  fi
  # A macro argument that starts with a quote ends at the next one, and
  # both are lost: .B "max": shows as max :. Arguments are split as roff
  # splits them.
  if awk '/^\.[A-Za-z]/ {
      n = split(substr($0, 2), c, "")
      i = 1
      while (i <= n && c[i] != " ") i++
      while (i <= n) {
        if (c[i] == " ") { i++; continue }
        if (c[i] != "\"") { while (i <= n && c[i] != " ") i++; continue }
        # Within the quotes "" stands for one; a single quote closes them.
        i++
        while (i <= n && !(c[i] == "\"" && c[i + 1] != "\"")) i += (c[i] == "\"" ? 2 : 1)
        if (i < n && c[i + 1] != " ") { print NR ":" $0; found = 1; next }
        i++
      }
    }
    END { exit !found }' "$source" >&2; then
    problem "$page: a quote opens a macro argument and is lost with it; write \\(dq"
  fi
  warnings=$(MANWIDTH=200 man --warnings -l "$source" 2>&1 >/dev/null || true)
  [ -z "$warnings" ] || problem "$page: $warnings"
done

# The texts that went wrong once, as a reader sees them.
expect() {
  grep -qF -- "$2" <<<"$(rendered "$1")" || problem "$1 does not show: $2"
}
expect zx840.1 'postgresql://USER[:PASSWORD]@HOST[:PORT]/DBNAME'
expect zx840-cli.1 '{"min": x, "max": y}'
expect zx840-cli.1 '{"3": max, "5": max, ...}'
expect zx840-cli.1 '"Checks": [{"Item": "Power", "Value": v,'
expect zx840-cli.1 '"Pass": bool}, ...]};'

[ "$fail" = 0 ] && echo "1 passed, 0 failed: the manual pages render as written"
exit "$fail"
