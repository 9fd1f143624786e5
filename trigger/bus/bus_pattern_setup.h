// The bus trigger patterns' block of a setup file, saved and recalled with
// the trigger module's own block.
#pragma once
#include "core/state/task.h"  // SetupFileRecord

bool SaveBusPatternBlock(SetupFileRecord* rec);
// True when the file holds the block whole and sound, or holds none.
bool CheckBusPatternBlock(const SetupFileRecord& rec);
// Takes the patterns when the file holds the block (true), leaves them when
// it holds none (true); false for a block cut short or holding no pattern.
bool LoadBusPatternBlock(const SetupFileRecord& rec);
