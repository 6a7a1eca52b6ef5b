# Lines the checking scripts share (the installed game's catalogs, its
# terminal bytes, the package): source this file, then call them.

# Skips the check (exit 77) when a tool it runs is missing.
NeedTools() {
  local tool
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null; then
      echo "SKIP: $tool is not installed (tools/install-deps.sh installs it)"
      exit 77
    fi
  done
}

# A check that failed, counted; the script goes on to the next.
failures=0
Fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# An empty scratch folder.
FreshFolder() {
  rm -rf "$1"
  mkdir -p "$1"
}

# The build tree installed under a prefix, as the package installs it;
# the check ends at once when it cannot be.
InstallGame() {  # build tree, prefix, log
  cmake --install "$1" --prefix "$2" >"$3" 2>&1 ||
    { cat "$3"; echo "FAIL: cmake --install failed"; exit 1; }
}

# The end of a check: status 1 after any failure (the scratch folder kept
# to look at), else the folder removed and PASS.
Finish() {  # scratch folder
  ((failures == 0)) || exit 1
  rm -rf "$1"
  echo "PASS"
}
