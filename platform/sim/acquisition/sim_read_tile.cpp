// Tiled reads of a repeating record.
#include "platform/sim/acquisition/sim_read_tile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/sim/acquisition/sim_acquire.h"

namespace plat {

namespace {
constexpr int kMaxTileCycles = 64;                   // periods a tile spans at most
constexpr double kMaxTilePoints = double(1 << 20);   // points a tile holds at most
// Phase, in cycles, a repeated tile may drift from the signal's own at most:
// what the one-sample formula's own rounding reaches far from the trigger.
constexpr double kPhaseSlack = 1e-11;
constexpr double kWholeSlack = 1e-15;  // a tile's span off whole periods, relative, still taken as whole
constexpr size_t kAddressBlock = 1024;  // addresses worked out together while a tile is made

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

bool SimReadTile::Read(const SimAcquisition& a, int ch, double address, double step, size_t remaining,
                       uint8_t* dest, size_t n) {
  Tile& t = tile_[ch & 1];
  if (t.serial != a.serial || t.step != step) {
    double drift = 0;
    t.serial = a.serial;
    t.step = step;
    t.points = TilePoints(a.CodePeriod(ch), step, &drift);
    t.reachTiles = drift > 0 ? kPhaseSlack / drift : std::numeric_limits<double>::infinity();
    t.codes.clear();
  }
  if (t.points == 0) return false;
  // Where the read starts in the tile, when the tile holds it all.
  auto within = [&](double* offset) {
    *offset = (address - t.first) / step;
    if (*offset != std::floor(*offset)) return false;
    const double far = std::max(std::fabs(*offset), std::fabs(*offset + double(n)));
    return far / double(t.points) <= t.reachTiles;
  };
  double offset = 0;
  if (t.codes.empty() || !within(&offset)) {
    if (t.points > remaining / 2) return false;
    t.first = address;
    t.codes.resize(t.points);
    double at[kAddressBlock];
    for (size_t done = 0; done < t.points; done += kAddressBlock) {
      const size_t m = std::min(kAddressBlock, t.points - done);
      for (size_t i = 0; i < m; ++i) at[i] = address + double(done + i) * step;
      a.Codes(ch, at, m, t.codes.data() + done);
    }
    if (!within(&offset)) return false;
  }
  const double p = double(t.points);
  size_t j = size_t(offset - std::floor(offset / p) * p);
  while (n > 0) {
    const size_t take = std::min(n, t.points - j);
    std::memcpy(dest, t.codes.data() + j, take);
    dest += take;
    n -= take;
    j = 0;
  }
  return true;
}

}  // namespace plat
