#!/usr/bin/env bash
# Rebuilds the encoding fixtures from the UTF-8 texts in src/ with iconv.
# Names: <text>.<encoding>[-bom].txt; -bom files start with the UTF-16
# signature. tst_encodingcheck names the attempt of the decoding chain that
# reads each one, and whether the check must warn.
set -euo pipefail
cd "$(dirname "$0")"
fixture() { # text encoding [bom]
    local text=$1 enc=$2 bom=${3:-} name
    name=$text.$(echo "$enc" | tr 'A-Z' 'a-z' | tr -d '-')${bom:+-bom}.txt
    {
        case $bom in
        le) printf '\xFF\xFE' ;;
        be) printf '\xFE\xFF' ;;
        esac
        iconv -f UTF-8 -t "$enc" "src/$text.txt"
    } >"$name"
}
for t in en de fr es ru el; do fixture $t UTF-8; done
for t in en de fr es ru; do fixture $t UTF-16LE le; done
for t in en de fr ru; do fixture $t UTF-16BE be; done
for t in en de ru; do fixture $t UTF-16LE; done
for t in en fr ru; do fixture $t UTF-16BE; done
for t in de fr es de-spring fr-oresund es-ultima; do fixture $t CP1252; done
for t in ru ru-echo; do fixture $t CP1251; done
fixture ru KOI8-R
fixture el CP1253
