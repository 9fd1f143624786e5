// Read-out FIFO reads of a record whose codes repeat (a plain signal without
// noise: SimAcquisition::CodePeriod). The codes of the fewest whole periods
// that are a whole number of read steps long are worked out once per
// acquisition, channel and step, and reads of that record take their codes
// from them: a read of a million points costs a tile and copies.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace plat {

struct SimAcquisition;

class SimReadTile {
 public:
  // Writes the codes of channel ch of `a` at the n record addresses
  // `address + i x step` (whole, step whole) and returns true; false, with
  // nothing written, when they do not repeat within the tile's reach or a
  // tile would cost more than the `remaining` samples of the read it serves.
  bool Read(const SimAcquisition& a, int ch, double address, double step, size_t remaining, uint8_t* dest,
            size_t n);

 private:
  struct Tile {
    uint64_t serial = ~0ull;
    double step = 0;
    size_t points = 0;      // 0: the record does not repeat at this step
    double reachTiles = 0;  // tiles from `first` the codes stay within the phase slack
    double first = 0;       // the address of codes[0]
    std::vector<uint8_t> codes;  // empty until a read worth it
  };
  Tile tile_[2];
};

}  // namespace plat
