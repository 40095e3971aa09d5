#!/usr/bin/env bash
# A file system whose file handles the library does not know how to read
# (a user-space file system's: type 0x81 holding the server's node id, not
# the inode number): every mode at -m 1 and 4 chooses and deletes exactly
# the files the policy names, and skips none. So it does where the file
# system is a user-space one itself (its handles are not used there, the
# birth times of these files are).
. "$(dirname "$0")/lib.sh"
SHIM=${TARQ_SERVER_HANDLE_SHIM:?}

FS=$W/fs
mkdir -p "$FS"
export TARQ_CONFIG=$W/tarq.conf
printf 'fs fs1 %s\n' "$FS" >"$TARQ_CONFIG"
cat >"$W/policy" <<'POL'
RULE 'd' DELETE WHERE NAME LIKE '%.dat'
POL
for userSpace in "" yes; do
  for mode in 0 0x8 0x10 0x18; do
    for m in 1 4; do
      what="mode $mode -m $m${userSpace:+, user-space file system}"
      rm -rf "${FS:?}"/*
      mkdir -p "$FS/sub/deeper"
      for f in a.dat keep.txt sub/b.dat sub/keep.txt sub/deeper/c.dat; do echo "$f" >"$FS/$f"; done
      ln "$FS/sub/keep.txt" "$FS/sub/deeper/linked.txt"
      export LD_PRELOAD=$SHIM
      [ -n "$userSpace" ] && export TARQ_SHIM_USER_SPACE=1
      run_pr "$FS" -P "$W/policy" -I yes -L 2 -m $m -d $mode
      unset LD_PRELOAD TARQ_SHIM_USER_SPACE
      expect_eq "$what: status" "$rc" 0
      expect_eq "$what: errors" "$(printf '%s\n' "$err" | grep -v '^policyrun: driver revision')" ""
      expect_eq "$what: deleted" "$(printf '%s\n' "$out" | grep '^DELETED' | sort)" \
        "DELETED $FS/a.dat
DELETED $FS/sub/b.dat
DELETED $FS/sub/deeper/c.dat"
      expect_has "$what: nothing skipped" "$out" "3 files have been migrated and/or deleted; 0 'skipped'"
      expect_eq "$what: files left" "$(cd "$FS" && find . -type f | sort)" "./keep.txt
./sub/deeper/linked.txt
./sub/keep.txt"
    done
  done
done

finish
