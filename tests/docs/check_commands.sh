#!/usr/bin/env bash
# The commands the README gives are those that CI and the presets run:
# .ci/run runs the README's test command as it stands; the test presets the
# README and doc/contributing.md name exist; every test has a label, and
# the quick preset's labels are labels of tests, so that the quick run and
# the selections by label leave no test out by accident.
#
#   check_commands.sh CTEST BUILD_DIR SOURCE_DIR
set -euo pipefail
ctest=$1 build_dir=$2 source_dir=$3
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

test_command=$(grep -m 1 '^    tests/install-deps && ' "$source_dir/README.md" | sed 's/^    //') ||
  true
if [ -z "$test_command" ]; then
  fail "README.md has no test command (an indented line starting with 'tests/install-deps && ')"
else
  grep -qF -- "'$test_command'" "$source_dir/.ci/run" ||
    fail ".ci/run does not run the README's test command as it stands:"$'\n'"  $test_command"
  # shellcheck disable=SC2016 # the command's text, unexpanded
  case $test_command in
  *'ctest --test-dir build -j"$(nproc)" --output-on-failure'*) ;;
  *) fail "the README's test command does not run ctest on every core: $test_command" ;;
  esac
fi

# The presets named in the documents.
presets=$(cd "$source_dir" && "$ctest" --list-presets 2>&1 | sed -n 's/^  "\([^"]*\)".*/\1/p')
while read -r named; do
  grep -qx "$named" <<<"$presets" || fail "the documents name the test preset $named, which CMakePresets.json lacks"
done < <(cat "$source_dir/README.md" "$source_dir"/doc/*.md |
  grep -o 'ctest --preset [a-z_]*' | awk '{ print $3 }' | sort -u)

unlabelled=$("$ctest" --test-dir "$build_dir" -N -LE . | grep -E '^ *Test +#' || true)
[ -z "$unlabelled" ] || fail "tests without a label:"$'\n'"$unlabelled"
labels=$("$ctest" --test-dir "$build_dir" --print-labels | sed -n 's/^  //p')
quick=$(sed -n 's/.*"label": "^(\(.*\))\$".*/\1/p' "$source_dir/CMakePresets.json")
[ -n "$quick" ] || fail "CMakePresets.json: no quick preset with a label filter ^(...)$"
for label in ${quick//|/ }; do
  grep -qx "$label" <<<"$labels" || fail "the quick preset's label $label is no test's label"
done
[ "$failures" -eq 0 ] || exit 1
echo "the README's commands are those CI runs; every test has a label"
