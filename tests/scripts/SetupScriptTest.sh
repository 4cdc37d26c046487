#!/usr/bin/env bash
# Runs scripts/setup.sh against stand-ins for dpkg-query, apt-get, sudo and id, so that its
# decisions can be checked on a machine where every package is present: which packages it
# asks apt-get to install, what it tells the user, and how it ends when installing fails.
set -uo pipefail
SETUP="$(cd "$(dirname "$0")/../.." && pwd)/scripts/setup.sh"
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

# Real tools the script may use; sudo is only there when a case provides it.
TOOLS="$WORK/tools"
mkdir -p "$TOOLS"
for t in bash awk grep sed tail mktemp rm env cat; do
    ln -s "$(command -v "$t")" "$TOOLS/$t"
done

# The stand-ins. State file: "<package> installed|removed"; a package not named in it
# counts as installed when FAKE_DEFAULT=installed, and as never known otherwise.
FAKES="$WORK/fakes"
mkdir -p "$FAKES"
cat >"$FAKES/dpkg-query" <<'FAKE'
#!/usr/bin/env bash
shift 2 # -W -f=...
rc=0
for p in "$@"; do
    state=$(awk -v p="$p" '$1 == p {print $2}' "$FAKE_STATE" | tail -n 1)
    [ -z "$state" ] && state=$FAKE_DEFAULT
    case $state in
    installed) [ "$p" = libgl-dev ] && echo "$p:amd64 install ok installed" || echo "$p install ok installed" ;;
    removed) echo "$p deinstall ok config-files" ;;
    *) echo "dpkg-query: no packages found matching $p" >&2; rc=1 ;;
    esac
done
exit $rc
FAKE
cat >"$FAKES/apt-get" <<'FAKE'
#!/usr/bin/env bash
echo "apt-get $*" >>"$FAKE_LOG"
case $1 in
update) [ "$FAKE_FAIL" = update ] && { echo "E: could not resolve the mirror"; exit 100; } ;;
install)
    [ "$FAKE_FAIL" = install ] && { echo "E: Unable to locate package"; exit 100; }
    for p in "$@"; do
        case $p in -*|install) ;; *) [ "$FAKE_FAIL" = held ] || echo "$p installed" >>"$FAKE_STATE" ;; esac
    done ;;
esac
exit 0
FAKE
cat >"$FAKES/sudo" <<'FAKE'
#!/usr/bin/env bash
echo "sudo" >>"$FAKE_LOG"
exec "$@"
FAKE
printf '#!/usr/bin/env bash\necho "$FAKE_UID"\n' >"$FAKES/id"
chmod +x "$FAKES"/*

passed=0
failed=0
# run_case NAME UID SUDO(yes|no) FAIL DEFAULT STATE EXPECT_RC EXPECT_INSTALL EXPECT_TEXT
run_case() {
    local name=$1 uid=$2 with_sudo=$3 fail=$4 default=$5 state=$6 want_rc=$7 want_install=$8 want_text=$9
    local dir="$WORK/$name"
    mkdir -p "$dir/bin"
    cp "$FAKES/dpkg-query" "$FAKES/apt-get" "$FAKES/id" "$dir/bin/"
    [ "$with_sudo" = yes ] && cp "$FAKES/sudo" "$dir/bin/"
    printf '%s\n' $state | paste -d' ' - - >"$dir/state" 2>/dev/null || : >"$dir/state"
    : >"$dir/log"
    FAKE_STATE="$dir/state" FAKE_LOG="$dir/log" FAKE_FAIL=$fail FAKE_DEFAULT=$default FAKE_UID=$uid \
        PATH="$dir/bin:$TOOLS" bash "$SETUP" >"$dir/out" 2>"$dir/err"
    local rc=$?
    local install
    install=$(grep '^apt-get install' "$dir/log" | sed 's/^apt-get install -y -qq --no-install-recommends //')
    local problems=()
    [ "$rc" -eq "$want_rc" ] || problems+=("exit status $rc, expected $want_rc")
    [ "$install" = "$want_install" ] || problems+=("installed '$install', expected '$want_install'")
    if [ -n "$want_text" ]; then
        grep -qF -- "$want_text" "$dir/out" "$dir/err" || problems+=("no line '$want_text'")
    else
        [ ! -s "$dir/out" ] && [ ! -s "$dir/err" ] || problems+=("printed something when nothing was to do")
    fi
    if [ "$uid" != 0 ] && [ -n "$install" ] && ! grep -qx sudo "$dir/log"; then
        problems+=("apt-get ran without sudo as a user")
    fi
    if [ ${#problems[@]} -eq 0 ]; then
        passed=$((passed + 1))
        echo "ok: $name"
    else
        failed=$((failed + 1))
        echo "FAILED: $name: ${problems[*]}"
        sed 's/^/  out: /' "$dir/out"
        sed 's/^/  err: /' "$dir/err"
    fi
}

#        name                 uid  sudo fail    default    state                                   rc install               text
run_case all-present          0    no   none    installed  ""                                      0  ""                    ""
run_case removed-and-unknown  0    no   none    installed  "clang removed aria2 unknown"           0  "clang aria2"         "Installing: clang aria2"
run_case nothing-known        1000 yes  none    unknown    ""                                      0  "$(bash -c "source <(sed -n '/^PACKAGES=(/,/^)/p' '$SETUP'); echo \${PACKAGES[*]}")" "Installing: cmake"
run_case user-through-sudo    1000 yes  none    installed  "hyperfine unknown"                     0  "hyperfine"           "Installing: hyperfine"
run_case user-without-sudo    1000 no   none    installed  "hyperfine unknown"                     1  ""                    "Install them with: sudo apt-get install hyperfine"
run_case no-network           0    no   update  installed  "xvfb unknown sqlite3 removed"          1  ""                    "Install them with: sudo apt-get install sqlite3 xvfb"
run_case not-in-registry      0    no   install installed  "xvfb unknown"                          1  "xvfb"                "could not install: xvfb"
run_case held-back            0    no   held    installed  "xauth removed"                         1  "xauth"               "Install them with: sudo apt-get install xauth"

# Every script the README names says why it fails: here the build tool fails without a word.
ROOT=$(dirname "$SETUP")/..
mkdir -p "$WORK/silent/bin"
cp "$FAKES/dpkg-query" "$WORK/silent/bin/"
printf '#!/usr/bin/env bash\nexit 3\n' >"$WORK/silent/bin/cmake"
chmod +x "$WORK/silent/bin/cmake"
: >"$WORK/silent/state"
for script in run test package demo screenshot; do
    FAKE_STATE="$WORK/silent/state" FAKE_DEFAULT=installed PATH="$WORK/silent/bin:$PATH" \
        KESTRA_BUILD_DIR="$WORK/silent/build" bash "$ROOT/scripts/$script.sh" >/dev/null 2>"$WORK/silent/err"
    rc=$?
    if [ "$rc" -ne 0 ] && grep -q 'cmake.*failed (status 3)' "$WORK/silent/err"; then
        passed=$((passed + 1))
        echo "ok: $script.sh names the failed command"
    else
        failed=$((failed + 1))
        echo "FAILED: $script.sh ended with status $rc and said: $(cat "$WORK/silent/err")"
    fi
done

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
