// The inputs of a panel's drawing in its own buffer, as a key: a drawing
// whose key equals the one the buffer holds would draw the same pixels, so
// it is left out and only the merge runs.
#pragma once
#include <cstdint>
#include <string>

class PanelDrawKey {
 public:
  PanelDrawKey& Word(uint64_t w) {
    key_.append(reinterpret_cast<const char*>(&w), sizeof w);
    return *this;
  }
  PanelDrawKey& Pointer(const void* p) { return Word(uint64_t(reinterpret_cast<uintptr_t>(p))); }
  // A text up to its end, the end kept: "ab" + "c" is not "a" + "bc".
  PanelDrawKey& Text(const char* t) {
    if (t) key_.append(t);
    key_.push_back('\0');
    return *this;
  }
  const std::string& Bytes() const { return key_; }

 private:
  std::string key_;
};

// The key of what a panel buffer holds.
class KeptPanel {
 public:
  // Whether the buffer must be drawn for `key`: then it is taken as held.
  bool Renew(const PanelDrawKey& key) {
    if (held_ && key.Bytes() == key_) return false;
    key_ = key.Bytes();
    held_ = true;
    return true;
  }
  // The buffer was written otherwise: the next drawing is made whole.
  void Forget() { held_ = false; }

 private:
  std::string key_;
  bool held_ = false;
};
