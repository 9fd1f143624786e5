// Tiled reads of a repeating record.
#include "platform/sim/acquisition/sim_read_tile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/sim/acquisition/sim_acquire.h"

namespace plat {

namespace {
constexpr int kMaxTileCycles = 64;                  // periods a tile spans at most
constexpr double kMaxTilePoints = double(1 << 20);  // points a tile holds at most
// Phase, in cycles, a repeated tile may drift from the signal's own at most:
// what the one-sample formula's own rounding reaches far from the trigger.
constexpr double kPhaseSlack = 1e-11;
constexpr double kWholeSlack = 1e-15;  // a tile's span off whole periods, relative, still taken as whole
constexpr size_t kAddressBlock = 1024;  // addresses worked out together while a tile fills

// The fewest points `step` apart spanning whole periods of `period`
// addresses; *drift the cycles by which one tile misses them. 0 when no
// tile of at most kMaxTileCycles periods and kMaxTilePoints points does.
size_t TilePoints(double period, double step, double* drift) {
  if (!(period > 0.0) || !(step >= 1.0) || !std::isfinite(period)) return 0;
  for (int k = 1; k <= kMaxTileCycles; ++k) {
    const double points = k * period / step;
    if (points > kMaxTilePoints) return 0;
    const double whole = std::round(points);
    if (whole < 1.0) continue;
    const double off = std::fabs(whole * step / period - k);
    if (off <= kWholeSlack * k) {
      *drift = off;
      return size_t(whole);
    }
  }
  return 0;
}
}  // namespace

bool SimReadTile::Read(const SimAcquisition& a, int ch, double address, double step, uint8_t* dest,
                       size_t n) {
  Tile& t = tile_[ch & 1];
  if (t.serial != a.serial || t.step != step) {
    double drift = 0;
    t.serial = a.serial;
    t.step = step;
    t.points = TilePoints(a.CodePeriod(ch), step, &drift);
    t.reachTiles = drift > 0 ? kPhaseSlack / drift : std::numeric_limits<double>::infinity();
    t.filled = 0;
    t.started = false;
  }
  if (t.points == 0) return false;
  // Where the read starts in the tile, when the tile's reach holds it all.
  const double p = double(t.points);
  auto start = [&](size_t* j) {
    const double offset = (address - t.first) / step;
    if (offset != std::floor(offset)) return false;
    const double far = std::max(std::fabs(offset), std::fabs(offset + double(n)));
    if (far / p > t.reachTiles) return false;
    *j = size_t(offset - std::floor(offset / p) * p);
    return t.filled == t.points || *j <= t.filled;  // no stretch left unworked before it
  };
  size_t j = 0;
  if (!t.started || !start(&j)) {  // the tile starts here
    t.first = address;
    t.filled = 0;
    t.started = true;
    if (!start(&j)) return false;
  }
  if (t.capacity < t.points) {
    t.codes.reset(new uint8_t[t.points]);
    t.capacity = t.points;
  }
  // The codes this read is the first to reach are worked out.
  const size_t end = std::min(t.points, j + n);
  if (end > t.filled) {
    double at[kAddressBlock];
    for (size_t done = t.filled; done < end; done += kAddressBlock) {
      const size_t m = std::min(kAddressBlock, end - done);
      for (size_t i = 0; i < m; ++i) at[i] = t.first + double(done + i) * step;
      a.Codes(ch, at, m, t.codes.get() + done);
    }
    t.filled = end;
  }
  while (n > 0) {
    const size_t take = std::min(n, t.points - j);
    std::memcpy(dest, t.codes.get() + j, take);
    dest += take;
    n -= take;
    j = 0;
  }
  return true;
}

}  // namespace plat
