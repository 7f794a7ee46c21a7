#!/usr/bin/env bash
# Fails when a Windows program needs a DLL that Windows does not bring
# itself (the MinGW runtime's libstdc++-6.dll, libgcc_s_seh-1.dll,
# libwinpthread-1.dll, ...): vizo.exe is one file that runs as it is.
#   tests/windows/system_dlls_only.sh OBJDUMP PROGRAM.exe...
set -euo pipefail
objdump=$1
shift
status=0
for program in "$@"; do
  dlls=$("$objdump" -p "$program" | sed -n 's/^[[:space:]]*DLL Name: //p')
  if [ -z "$dlls" ]; then
    echo "$program: no imports found (not a Windows program?)"
    status=1
  fi
  for dll in $dlls; do
    case ${dll,,} in
      kernel32.dll | advapi32.dll | msvcrt.dll | user32.dll | shell32.dll | ole32.dll | ws2_32.dll) ;;
      *)
        echo "$program needs $dll, which Windows does not bring"
        status=1
        ;;
    esac
  done
  echo "$program: $(paste -sd' ' <<<"$dlls")"
done
exit "$status"
