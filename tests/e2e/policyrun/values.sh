#!/usr/bin/env bash
# Conditions whose answer rests on how values are made: a time of day made
# a timestamp on the evaluation date given by -D, rounded interval
# fractions, and CASE over an integer and a decimal. Each rule is run alone
# over one file modified on 2024-01-02; the file's decision line says
# whether the rule chose it.
. "$(dirname "$0")/lib.sh"

FS=$W/fs
mkdir -p "$FS"
echo hello >"$FS/f"
touch -d 2024-01-02T03:04:05Z "$FS/f"
export TARQ_CONFIG=$W/tarq.conf
cat >"$TARQ_CONFIG" <<CONF
fs fs1 $FS
fileset fs1 0 root .
pool fs1 0 system data total=1000 used=10
CONF
D=2024-03-05@13:45:07

# decision CONDITION: the decision part of the file's line for a DELETE
# rule with that WHERE, or the run's error output when it fails.
decision() {
  printf "RULE 'd' DELETE WHERE %s\n" "$1" >"$W/policy"
  run_pr fs1 -P "$W/policy" -I test -L 6 -m 1 -D $D
  if [ "$rc" -ne 0 ] || [ -n "$err" ]; then
    printf 'status %s: %s\n' "$rc" "$err"
    return
  fi
  printf '%s\n' "$out" | grep "^$FS/f	" | sed 's/.*\] //'
}

chosen="RULE 'd' DELETE WEIGHT(inf)"
none="NO RULE APPLIES"
while IFS='|' read -r condition want; do
  case "$want" in
    chosen) want=$chosen ;;
    none) want=$none ;;
  esac
  expect_eq "$condition" "$(decision "$condition")" "$want"
done <<'CASES'
MODIFICATION_TIME > TIMESTAMP(TIME('00:00'))|none
MODIFICATION_TIME < TIMESTAMP(TIME('00:00'))|chosen
DATE(TIMESTAMP(TIME('13:45:07'))) = DATE('2024-03-05')|chosen
TIMESTAMP(TIME('13:45:07')) = CURRENT_TIMESTAMP|chosen
INTERVAL '1:59.95' MINUTE TO SECOND(1) = INTERVAL '2:00.0' MINUTE TO SECOND(1)|chosen
EXTRACT(SECOND FROM INTERVAL '0 23:59:59.95' DAY TO SECOND(1)) = 0|chosen
EXTRACT(MINUTE FROM INTERVAL '1:59.95' MINUTE TO SECOND(1)) = 2|chosen
CASE WHEN FILE_SIZE >= 0 THEN 2147483647 ELSE 1.25 END > 2147483646|chosen
CASE WHEN FILE_SIZE > 0 THEN 12345.0 ELSE 1.2345 END = 12345|chosen
CASES

finish
