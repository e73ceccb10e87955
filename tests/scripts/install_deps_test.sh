#!/usr/bin/env bash
# The installer on a stand-in system: dpkg-query, id, sudo and apt-get are fakes that say what
# is installed and who runs, and record how they were called. Each case checks the status,
# what was run and what was printed: nothing missing; root (apt-get runs directly, its
# thousand lines of progress stay in a log that is removed); a user with sudo; a user without
# sudo (the missing packages and the command for root, status 1, nothing run); an install
# that fails (its log is shown and kept, status 1).
#   install_deps_test.sh PATH/TO/install-deps.sh
set -u
installer=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL ($case): $*"
  failures=$((failures + 1))
}

# The real tools the installer may use; sudo is deliberately not among them.
mkdir "$work/sys"
for t in bash sh env grep cat rm mktemp printf; do ln -s "$(command -v "$t")" "$work/sys/$t"; done

# setup UID INSTALLED APT_STATUS WITH_SUDO: fresh fakes and an empty record of calls.
setup() {
  fake="$work/fake"
  rm -rf "$fake" "$work/tmp" "$work/calls"
  mkdir "$fake" "$work/tmp"
  : >"$work/calls"
  printf '#!/bin/sh\necho %s\n' "$1" >"$fake/id"
  # dpkg-query -W -f=... PACKAGE: installed when INSTALLED is "all".
  printf '#!/bin/sh\n[ "%s" = all ] && printf "install ok installed"\nexit 0\n' "$2" >"$fake/dpkg-query"
  cat >"$fake/apt-get" <<APT
#!/bin/sh
echo "apt-get \$*" >>"$work/calls"
i=0
while [ \$i -lt 1100 ]; do echo "Unpacking package-\$i ..."; i=\$((i + 1)); done
exit $3
APT
  if [ "$4" = 1 ]; then
    printf '#!/bin/sh\necho "sudo $*" >>"%s"\nexec "$@"\n' "$work/calls" >"$fake/sudo"
  fi
  chmod +x "$fake"/*
}

run() {
  out=$(PATH="$fake:$work/sys" TMPDIR="$work/tmp" bash "$installer" 2>&1)
  status=$?
}

case="nothing missing"
setup 0 all 0 0
run
[ "$status" -eq 0 ] || fail "status $status"
[ ! -s "$work/calls" ] || fail "ran $(cat "$work/calls")"
[ -z "$out" ] || fail "printed: $out"

case="root"
setup 0 none 0 0
run
[ "$status" -eq 0 ] || fail "status $status: $out"
grep -q "^apt-get update" "$work/calls" || fail "no apt-get update"
grep -q "^apt-get install -y -qq --no-install-recommends .*cmake" "$work/calls" || fail "no install"
grep -q "^sudo" "$work/calls" && fail "used sudo as root"
echo "$out" | grep -q "Unpacking" && fail "progress shown"
[ "$(echo "$out" | grep -c '')" -eq 1 ] || fail "more than one line: $out"
[ -z "$(ls "$work/tmp")" ] || fail "log left behind"

case="user with sudo"
setup 1000 none 0 1
run
[ "$status" -eq 0 ] || fail "status $status: $out"
grep -q "^sudo env DEBIAN_FRONTEND=noninteractive apt-get install" "$work/calls" || fail "no sudo install: $(cat "$work/calls")"

case="user without sudo"
setup 1000 none 0 0
run
[ "$status" -eq 1 ] || fail "status $status"
[ ! -s "$work/calls" ] || fail "ran $(cat "$work/calls")"
echo "$out" | grep -q "Missing Debian packages: .*cmake" || fail "no package list: $out"
echo "$out" | grep -q "apt-get update && apt-get install -y --no-install-recommends .*cmake" ||
  fail "no command for root: $out"
echo "$out" | grep -q "command not found" && fail "$out"

case="failing install"
setup 0 none 100 0
run
[ "$status" -eq 1 ] || fail "status $status"
echo "$out" | grep -q "Unpacking package-1099" || fail "log not shown"
echo "$out" | grep -q "failed (status 100)" || fail "no failure line: $(echo "$out" | tail -2)"
[ -n "$(ls "$work/tmp")" ] || fail "log not kept"

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "all installer cases passed"
