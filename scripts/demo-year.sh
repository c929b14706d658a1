#!/usr/bin/env bash
# Writes a year of made-up binkd traffic of the demo system Harbour Lights BBS, ending now:
# DIR/inbound.his and DIR/outbound.his in binkd's layout, through quorbel-history. The node
# polls its fsxNet hub every five minutes and its AgoraNet hub every hour; five links call
# it a few times a day. About 125,000 sessions, 14 MB; the same every run but for the end.
#
# Usage: scripts/demo-year.sh DIR [QUORBEL-HISTORY]   (default: build/quorbel-history)
set -euo pipefail
dir=${1:?usage: scripts/demo-year.sh DIR [QUORBEL-HISTORY]}
tool=${2:-"$(dirname "$0")/../build/quorbel-history"}
mkdir -p "$dir"
# binkd stamps its wall clock: the local time now, as seconds since 1970 read as UTC.
offset=$(date +%z)
sign=${offset:0:1}
hours=$((10#${offset:1:2}))
minutes=$((10#${offset:3:2}))
now=$(( $(date +%s) $sign (hours * 3600 + minutes * 60) ))

generate() {  # $1: in or out
  awk -v now="$now" -v which="$1" '
    # The calendar date of a day number (days since 1970-01-01).
    function civil(z,   era, doe, yoe, doy, mp, d, m, y) {
      z += 719468
      era = int((z >= 0 ? z : z - 146096) / 146097)
      doe = z - era * 146097
      yoe = int((doe - int(doe / 1460) + int(doe / 36524) - int(doe / 146096)) / 365)
      y = yoe + era * 400
      doy = doe - (365 * yoe + int(yoe / 4) - int(yoe / 100))
      mp = int((5 * doy + 2) / 153)
      d = doy - int((153 * mp + 2) / 5) + 1
      m = mp < 10 ? mp + 3 : mp - 9
      if (m <= 2) y++
      return sprintf("%04d-%02d-%02d", y, m, d)
    }
    function stamp(t) {
      return civil(int(t / 86400)) sprintf(" %02d:%02d:%02d", int(t % 86400 / 3600),
                                            int(t % 3600 / 60), t % 60)
    }
    # A number from 0 to n - 1 that depends only on k (the same every run).
    function pick(k, n) { return int((k * 7919 + int(k / 7) * 104729 + 13) % 1000003 % n) }
    function session(t, address, domain, name, loc, secs, rcvd, sent) {
      printf "%s %s secs=%d rcvd=%d sent=%d domain=\"%s\" name=\"%s\" loc=\"%s\"\n",
             stamp(t), address, secs, rcvd, sent, domain, name, loc
    }
    BEGIN {
      end = now - now % 300
      start = end - 365 * 86400
      if (which == "out") {
        for (t = start + 300; t <= end; t += 300) {
          k = int(t / 300)
          hour = int(t % 86400 / 3600)
          weekend = (int(t / 86400) + 4) % 7 >= 5
          # Quiet days and busy ones, and the evenings busier than the nights.
          busy = ((hour >= 18 && hour <= 23) ? 4 : (hour >= 8 ? 2 : 1)) * (1 + pick(int(t / 86400), 5))
          rcvd = pick(k, 10) < 3 ? pick(k + 1, 9000) * busy * (weekend ? 2 : 1) : 0
          sent = pick(k + 2, 10) < 2 ? pick(k + 3, 4000) * busy : 0
          if (pick(k + 4, 2000) == 0) rcvd += 1048576 + pick(k + 5, 8388608)  # a file echo
          session(t, "21:1/100.0", "fsxnet", "fsxNet Hub 1", "Wellington, New Zealand",
                  5 + int(rcvd / 20000), rcvd, sent)
          if (t % 3600 == 1800)
            session(t + 17, "46:1/100.0", "agoranet", "AgoraNet Hub", "Brooklyn, NY, USA",
                    9 + pick(k, 30), pick(k + 6, 3) ? pick(k + 7, 60000) : 0, pick(k + 8, 20000))
        }
      } else {
        split("2:5020/2140.0|2:240/5853.0|1:153/757.0|3:712/848.0|21:4/106.0", addresses, "|")
        split("fidonet|fidonet|fidonet|fidonet|fsxnet", domains, "|")
        split("Moscow Nights Point Station|Caf\\xC3\\xA9 M\\xC3\\xBCller BBS|Radio Freqs BBS|" \
              "The Sydney Harbour Bridge Board|Harbour Lights Uplink", names, "|")
        split("Moskva, Russia|M\\xC3\\xBCnchen, Germany|Vancouver, BC, Canada|" \
              "Sydney, New South Wales, Australia, Ear|Kiel, Germany", places, "|")
        split("3|8|4|6|2", calls, "|")  # calls a day
        for (day = int(start / 86400) + 1; day <= int(end / 86400); day++) {
          for (l = 1; l <= 5; l++) {
            for (c = 0; c < calls[l]; c++) {
              k = day * 31 + l * 7 + c
              t = day * 86400 + int(86400 / calls[l]) * c + pick(k, int(86400 / calls[l]))
              if (t > end) continue
              times[t] = sprintf("%d|%d", l, k)
            }
          }
          # In the order of their starts, as binkd appends them.
          n = 0
          for (t in times) order[++n] = t + 0
          for (i = 2; i <= n; i++) {
            v = order[i]
            for (j = i - 1; j >= 1 && order[j] > v; j--) order[j + 1] = order[j]
            order[j + 1] = v
          }
          for (i = 1; i <= n; i++) {
            split(times[order[i]], parts, "|")
            l = parts[1]; k = parts[2]
            mood = 1 + pick(day * 3 + l, 4)
            rcvd = pick(k + 1, 4) ? pick(k + 2, 60000) * mood : 0
            sent = pick(k + 3, 3) ? pick(k + 4, 100000) * mood : 0
            session(order[i], addresses[l], domains[l], names[l], places[l],
                    10 + int((rcvd + sent) / 9000), rcvd, sent)
          }
          delete times
          delete order
        }
      }
    }'
}

generate in | "$tool" --binkd write "$dir/inbound.his" -
generate out | "$tool" --binkd write "$dir/outbound.his" -
