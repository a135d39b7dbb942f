#!/usr/bin/env bash
# Writes lines of text to trim, with ASCII white space and other bytes at
# their ends, and the answers of libtrim.so for them, called by the
# reference host, into WORK/trim, for sql/trim.test.
#
# Environment: WORK, UDF_HOST, UDF_LIBRARY.
set -euo pipefail
dir=$WORK/trim
rm -rf "$dir"
mkdir -p "$dir"
printf '%b\n' 'plain' '  both  ' '\t\v\f\rcontrols\r\f\v\t' '   ' '' \
  'inner  space kept' ' a' 'b ' '\xc3\xa9t\xc3\xa9 ' \
  ' \xc2\xa0no-break space is not ASCII\xc2\xa0 ' \
  '  a string longer than twelve bytes, stored out of line  ' \
  'x\x01 ' >"$dir/input"
"$UDF_HOST" --lib "$UDF_LIBRARY" --function trim --rows "$dir/input" \
  >"$dir/answers" 2>/dev/null
