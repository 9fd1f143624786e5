// Read-out FIFO reads of a record whose codes repeat (a plain signal without
// noise: SimAcquisition::CodePeriod). A tile holds the codes of the fewest
// whole periods that are a whole number of read steps long, per acquisition,
// channel and step; each code is worked out the first time a read reaches it
// and copied every time after: a read of a million points costs a tile and
// copies, a short one no more than before.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

namespace plat {

struct SimAcquisition;

class SimReadTile {
 public:
  // Writes the codes of channel ch of `a` at the n record addresses
  // `address + i x step` (whole, step whole) and returns true; false, with
  // nothing written, when they do not repeat within the tile's reach.
  bool Read(const SimAcquisition& a, int ch, double address, double step, uint8_t* dest, size_t n);

 private:
  struct Tile {
    uint64_t serial = ~0ull;
    double step = 0;
    size_t points = 0;                 // 0: the record does not repeat at this step
    double reachTiles = 0;             // tiles from `first` the codes stay within the phase slack
    double first = 0;                  // the address of codes[0]
    bool started = false;              // first is set for this acquisition and step
    size_t filled = 0;                 // codes[0, filled) worked out
    std::unique_ptr<uint8_t[]> codes;  // capacity codes, kept from one acquisition to the next
    size_t capacity = 0;
  };
  Tile tile_[2];
};

}  // namespace plat
