#!/usr/bin/env bash
# Fails when a Windows program needs a DLL that Windows does not bring
# itself (the MinGW runtime's libstdc++-6.dll, libgcc_s_seh-1.dll,
# libwinpthread-1.dll, ...): vizo.exe and vizo-setup.exe are each one file
# that runs as it is on Windows 8.1 and later (the manifest's systems),
# whose System32 holds every DLL named below.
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
      # What Qt's Windows platform and its drawing ask for.
      authz.dll | comdlg32.dll | d3d9.dll | d3d11.dll | dwmapi.dll | dxgi.dll | gdi32.dll | imm32.dll) ;;
      netapi32.dll | oleaut32.dll | shcore.dll | shlwapi.dll | userenv.dll | uxtheme.dll | version.dll) ;;
      winmm.dll | wtsapi32.dll | api-ms-win-core-winrt-l1-1-0.dll | api-ms-win-core-winrt-string-l1-1-0.dll) ;;
      api-ms-win-core-synch-l1-2-0.dll | mpr.dll) ;;
      *)
        echo "$program needs $dll, which Windows does not bring"
        status=1
        ;;
    esac
  done
  echo "$program: $(paste -sd' ' <<<"$dlls")"
done
exit "$status"
