# awk -f pose_gap.awk <server log> <client log>
# How far the client's simulated host car (vehicle 0) lies from the server's
# at the same tick, over the race from the client's start: the server's
# pose at a tick it did not log is taken between its nearest logged ticks
# on either side, within 15 ticks. Prints "<compared> <largest gap in m>
# <its tick> <median gap> <the client's frames a second>" (its frames over
# the ticks they spanned, 300 a second).
function pose(line, out,    rest, n, f) {
  rest = substr(line, index(line, "Vehicle 0 at tick ") + 18)
  n = split(rest, f, /[: ]+/)
  if (n < 4) return 0
  out["tick"] = f[1] + 0
  out["x"] = f[2] + 0
  out["y"] = f[3] + 0
  out["z"] = f[4] + 0
  return 1
}
# Each log from its race's start: the hub before it had cars and ticks of
# its own.
FNR == NR {
  if (index($0, "Event started: event:/race/racestarted")) serving = 1
  if (serving && index($0, "Vehicle 0 at tick ") && pose($0, p)) {
    x[p["tick"]] = p["x"]
    y[p["tick"]] = p["y"]
    z[p["tick"]] = p["z"]
  }
  next
}
index($0, "Event started: event:/race/racestarted") { racing = 1 }
racing && index($0, "Vehicle 0 at tick ") && pose($0, p) {
  t = p["tick"]
  if (!frames++) first = t
  last = t
  for (a = t; a > t - 15 && !(a in x); --a) {}
  for (b = t; b < t + 15 && !(b in x); ++b) {}
  if (!(a in x) || !(b in x)) next
  k = b > a ? (t - a) / (b - a) : 0
  dx = p["x"] - (x[a] + k * (x[b] - x[a]))
  dy = p["y"] - (y[a] + k * (y[b] - y[a]))
  dz = p["z"] - (z[a] + k * (z[b] - z[a]))
  gap = sqrt(dx * dx + dy * dy + dz * dz)
  gaps[n++] = gap
  if (gap > largest) {
    largest = gap
    at = t
  }
}
END {
  # Insertion sort for the median: a few hundred samples.
  for (i = 1; i < n; ++i) {
    v = gaps[i]
    for (j = i - 1; j >= 0 && gaps[j] > v; --j) gaps[j + 1] = gaps[j]
    gaps[j + 1] = v
  }
  median = n ? gaps[int(n / 2)] : 0
  rate = last > first ? (frames - 1) * 300 / (last - first) : 0
  printf "%d %.3f %d %.3f %.1f\n", n, largest, at, median, rate
}
