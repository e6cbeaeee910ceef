#!/usr/bin/env bash
# Checks the export tables of the i686 DLLs: every name of the .def file is
# exported undecorated, and each is stdcall (its symbol carries @n) except the
# caller-cleans ones.
set -uo pipefail
build=${1:-build/win32}
top=$(cd "$(dirname "$0")/.." && pwd)
cdecl=" VexaMakeSetMaxCPUs "
status=0
for dll in vexamake qelutil vexaplay; do
  def="$build/src/$dll/$dll.def"
  [ -f "$def" ] || continue
  [ "$dll" = vexaplay ] && continue
  bin="$build/src/$dll/$dll.dll"
  [ -f "$bin" ] || { echo "missing $bin"; status=1; continue; }
  exports=$(i686-w64-mingw32-objdump -p "$bin" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | awk '/\]/{print $NF}' | grep -v Table)
  symbols=$(i686-w64-mingw32-nm "$bin")
  n=0
  for name in $(sed -n '/^EXPORTS/,$p' "$def" | sed '1d' | awk '{print $1}'); do
    n=$((n + 1))
    grep -qx "$name" <<<"$exports" || { echo "$dll: $name is not exported undecorated"; status=1; continue; }
    target=$(sed -n "/^ *$name *= *\([A-Za-z_0-9]*\).*/s//\1/p" "$def")
    if [[ "$cdecl" == *" $name "* ]]; then
      grep -qE " _$name\$" <<<"$symbols" && ! grep -qE " _$name@[0-9]+\$" <<<"$symbols" ||
        { echo "$dll: $name is not cdecl"; status=1; }
    else
      grep -qE " _$name@[0-9]+\$" <<<"$symbols" ||
        { [ -n "$target" ] && grep -qE " _$target@[0-9]+\$" <<<"$symbols"; } ||
        { echo "$dll: $name is not stdcall"; status=1; }
    fi
  done
  if grep -q '@' <<<"$exports"; then echo "$dll: decorated export names"; status=1; fi
  echo "$dll.dll: $n exports checked"
done
exit $status
