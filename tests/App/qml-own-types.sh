#!/usr/bin/env bash
# Every QML file under App/ read by Qt's qmllint against the built modules:
# fails when a file names a property or method that one of the program's own
# C++ types does not have (qmllint: Property "…" not found on type
# "ovik::…"), such as a call on a type that is not a singleton, which would
# otherwise throw only when a user reaches that line. qmllint's other
# warnings are not judged here.
#
#   qml-own-types.sh QMLLINT BUILD_QML_DIR QT_QML_DIR SOURCE_ROOT
#
# One file a run: qmllint ends with 255 on the first file with a warning and
# several files in one run can hide another's findings. The runs go side by
# side, one per core.
set -euo pipefail
qmllint=$1 build_qml=$2 qt_qml=$3 root=$4

if [ ! -x "$qmllint" ]; then
  echo "qmllint not found at '$qmllint' (Debian package qt6-declarative-dev-tools)" >&2
  exit 1
fi
for dir in "$build_qml" "$qt_qml"; do
  [ -d "$dir" ] || { echo "no QML import folder at $dir" >&2; exit 1; }
done

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cd "$root"
mapfile -d '' files < <(find App -name '*.qml' -print0 | sort -z)
if [ ${#files[@]} -eq 0 ]; then
  echo "no QML files under $root/App" >&2
  exit 1
fi

# Each run's output goes to a file of its own, its exit code beside it.
lint_one() {
  local file=$1 log
  log="$out/$(printf '%s' "$file" | tr '/' '_')"
  set +e
  "$qmllint" -I "$build_qml" -I "$qt_qml" "$file" >"$log.txt" 2>&1
  echo $? >"$log.rc"
}
export -f lint_one
export qmllint build_qml qt_qml out
printf '%s\0' "${files[@]}" | xargs -0 -n 1 -P "$(nproc)" bash -c 'lint_one "$1"' _

status=0
missing=0
for file in "${files[@]}"; do
  log="$out/$(printf '%s' "$file" | tr '/' '_')"
  rc=$(cat "$log.rc" 2>/dev/null || echo none)
  # 0: no warning; 255: some warning. Anything else: qmllint did not read
  # the file to its end, so its findings are unknown.
  if [ "$rc" != 0 ] && [ "$rc" != 255 ]; then
    echo "qmllint ended with $rc on $file:" >&2
    cat "$log.txt" >&2
    status=1
    continue
  fi
  if grep -E 'Property "[^"]+" not found on type "ovik::' "$log.txt" >&2; then
    missing=$((missing + 1))
    status=1
  fi
done
echo "${#files[@]} QML files read; $missing with a member missing on one of the program's own types"
exit $status
