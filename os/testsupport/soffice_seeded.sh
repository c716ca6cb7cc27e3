#!/bin/sh
# LibreOffice as the tests start it (the test launcher puts this first on PATH as "soffice";
# cmake/VxHelpers.cmake writes it with the real program's path). A profile about to be made gets
# a record of this LibreOffice's version first: without one, every start of a profile runs
# LibreOffice's own graphics self-tests (about a second of processor and a gigabyte of pages
# touched), whose results change nothing it converts. Everything else is LibreOffice's.
real="@VX_SOFFICE@"
profile=
for a in "$@"; do
  case $a in
    -env:UserInstallation=file://*) profile=${a#-env:UserInstallation=file://} ;;
  esac
done
# Without the argument LibreOffice keeps its profile in the configuration folder.
[ -n "$profile" ] || profile=${XDG_CONFIG_HOME:-$HOME/.config}/libreoffice/4
xcu=$profile/user/registrymodifications.xcu
# A path the URL escapes (%) is left to LibreOffice alone.
case $profile in *%*) xcu= ;; esac
if [ -n "$xcu" ] && [ ! -e "$xcu" ]; then
  version=$(sed -n '/<prop oor:name="ooSetupVersion">/{n;s/.*<value>\([^<]*\)<\/value>.*/\1/p;q}' \
    "@VX_SOFFICE_REGISTRY@" 2>/dev/null)
  if [ -n "$version" ] && mkdir -p "$profile/user"; then
    printf '%s\n' '<?xml version="1.0" encoding="UTF-8"?>' \
      '<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">' \
      "<item oor:path=\"/org.openoffice.Setup/Product\"><prop oor:name=\"ooSetupLastVersion\" oor:op=\"fuse\"><value>$version</value></prop></item>" \
      '</oor:items>' > "$xcu.$$" && ln "$xcu.$$" "$xcu" 2>/dev/null
    # (a link, not a rename: a profile LibreOffice wrote meanwhile is kept)
    rm -f "$xcu.$$"
  fi
fi
exec "$real" "$@"
