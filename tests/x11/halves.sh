# Timing transitions from the screen, sourced by the window tests that measure them.
# They run the saver with one effect and two pictures and record the screen with
# `xprobe watch-changes SECONDS QUIET_MS PREFIX`: the first still frame is the first
# picture, the changes up to the second still frame are an erase half and a reveal
# half.

# The erase and reveal seconds of the second change from a watch-changes record: the
# erase runs from the first change to the darkest frame, the reveal from the change
# after it (the darkest itself when it was not wholly black) to the last change.
halves() {  # halves WATCHFILE
  awk '
    $1 == "quiet" { q = $2; if (q == 2) exit; next }
    $1 == "change" && q == 1 {
      n++; t[n] = $2; lit[n] = $3
      if (n == 1 || $3 < lit[dark]) dark = n
    }
    END {
      if (n < 3) exit
      rs = lit[dark] == 0 && dark < n ? t[dark + 1] : t[dark]
      printf "%.3f %.3f\n", (t[dark] - t[1]) / 1000, (t[n] - rs) / 1000
    }' "$1"
}

# Whether SECONDS lies within LO to HI.
in_band() { awk -v s="$1" -v lo="$2" -v hi="$3" 'BEGIN { exit !(s >= lo && s <= hi) }'; }
