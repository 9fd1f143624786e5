// The two grid panels of the measure drawing: every parameter of the master
// source, and the picker of the user-selected parameters.
#include <algorithm>
#include <cstdio>

#include "analysis/measure/measure_draw.h"
#include "analysis/measure/measure_draw_bands.h"
#include "analysis/measure/task_measure.h"
#include "ui/screen/qel_draw.h"

namespace {
constexpr int kGridColumns = 4;
constexpr int kAllX = 62, kAllY = 100, kAllTitleX = 67, kAllTitleY = 105;
constexpr int kAllBands = kMeaParas / kGridColumns;  // the grid's rows
constexpr int kAllRows[kAllBands] = {26, 52, 76, 110, 135, 160, 186, 215, 240};
constexpr int kAllCols[kGridColumns] = {22, 162, 301, 440};
constexpr int kAcRmsCol = 445;
constexpr int kNameEnd = 58;
constexpr const char* kAllTitle = "All parameters";  // without the language file's title
constexpr int kValueText = 48;

// A text drawn at a row covers the glyph box's rows below it (WordOut), so
// the grid's rows are bands that leave one another alone.
constexpr int kGlyphRows = 24;
constexpr bool BandsApart() {
  for (int i = 1; i < kAllBands; ++i)
    if (kAllRows[i] - kAllRows[i - 1] < kGlyphRows) return false;
  return true;
}
static_assert(kAllBands * kGridColumns == kMeaParas && BandsApart(), "the grid's rows overlap");

// The rows the all-parameters panel's base may cover: the panel, its title
// and every band.
constexpr int kAllBaseTop = std::min({kAllY, kAllTitleY, kAllY + kAllRows[0]});
constexpr int AllBaseBottom(int panelBottom) {
  return std::max({panelBottom, kAllTitleY + kGlyphRows, kAllY + kAllRows[kAllBands - 1] + kGlyphRows});
}

constexpr int kPickX = 180, kPickY = 45, kPickTitleX = 185, kPickTitleY = 50;
constexpr int kPickRows[9] = {26, 52, 76, 106, 132, 156, 181, 212, 237};
constexpr int kPickCols[kGridColumns] = {22, 121, 220, 318};
constexpr int kPickCentre = 49, kCellWidth = 99, kCellHeight = 24, kMarkGap = 10;
constexpr int kInfoX = 190, kInfoNameY = 309, kIconX = 270, kIconY = 307, kInfoTextY = 329, kInfoWidth = 400;

int Master() { return MeasureSourceOf(int(uint16_t(TaskMeasure.TaskMenu.GetMenuItem(kMeaMasterSrc)))); }

int NameWidth(Draw& d, int para) {
  const MeasureParaRow& r = MeasureParaInfo[para];
  return r.text ? d.Stringlen(kFontUnicode, r.text) : d.Stringlen(kFontAscii, r.name);
}

void Name(Draw& d, int row, int col, int para, int colour) {
  const MeasureParaRow& r = MeasureParaInfo[para];
  if (r.text)
    d.DrawLanguage(row, col, r.text, colour, DRAW_CURRENT);
  else
    d.DrawString(row, col, r.name, colour, DRAW_CURRENT);
}

void Title(Draw& d, int row, int col, const uint16_t* text, const char* fallback) {
  if (text)
    d.DrawLanguage(row, col, text, kMeaValueColour, DRAW_CURRENT);
  else
    d.DrawString(row, col, fallback, kMeaValueColour, DRAW_CURRENT);
}
}  // namespace

// The all-parameters panel in its own buffer, which nothing else draws on:
// the base (picture and title) and each grid row drawn only when what it
// shows changed, in the order of a whole drawing, so the buffer holds what a
// whole drawing makes. The merge runs every frame: the traces beneath change.
void _measure_draw::DrawAllPara() {
  MeaFontScope font(kMeaPanelFont);
  if (!allBuffer_) {
    allBuffer_.reset(new uint32_t[size_t(kWidth) * kHeight]());
    allBands_.reset(new MeaPanelBands(kAllBands));
  }
  if (QelDraw.FullFrames()) allBands_->Forget();
  target_ = allBuffer_.get();
  const int master = Master();
  AllParaBase();
  const int colour = Colour(master);
  for (int band = 0; band < kAllBands; ++band) AllParaBand(band, master, colour);
  Merge();
  target_ = buffer_.get();
}

void _measure_draw::AllParaBase() {
  UseFont();
  const _PicPos pos = PanelRect(kMeaPicAllPara, kAllX, kAllY);
  std::u16string& key = allBands_->Start();
  const PicInfo* info = Pictures().GetPictureMsg(kMeaPicAllPara);
  MeaPanelBands::AddWord(key, uintptr_t(info ? info->pixels : nullptr));
  MeaPanelBands::AddWord(key, uint64_t(uint16_t(pos.width)) | uint64_t(uint16_t(pos.height)) << 16);
  Font* f = GetUserFontPointer();
  MeaPanelBands::AddWord(key, uintptr_t(f));
  if (f) {  // the glyph tables in force
    MeaPanelBands::AddWord(key, uintptr_t(f->GetCurrFont(kFontAscii)));
    MeaPanelBands::AddWord(key, uintptr_t(f->GetCurrFont(kFontUnicode)));
  }
  if (Mea_AllParaTitle)
    MeaPanelBands::AddText(key, Mea_AllParaTitle);
  else
    MeaPanelBands::AddText(key, kAllTitle);
  if (!allBands_->NewBase()) {
    SetPictureInfo(kMeaPicAllPara, &pos);
    return;
  }
  Panel(kMeaPicAllPara, kAllX, kAllY);
  Title(*this, kAllTitleY, kAllTitleX, Mea_AllParaTitle, kAllTitle);
  allBands_->SaveBase(allBuffer_.get(), kAllBaseTop, AllBaseBottom(pos.y + pos.height));
}

void _measure_draw::AllParaBand(int band, int master, int colour) {
  struct Cell {
    int para, end;
    char value[kValueText];
  } cells[kGridColumns];
  std::u16string& key = allBands_->Start();
  MeaPanelBands::AddWord(key, uint32_t(colour));
  for (int i = 0; i < kGridColumns; ++i) {
    Cell& c = cells[i];
    c.para = band * kGridColumns + i;
    c.end = kAllX + (c.para == kParaAcRms ? kAcRmsCol : kAllCols[i]) + kNameEnd;
    FloatElement e{};
    const bool valid = MeasureParaCalcu.GetMeasureParaResult(master, c.para, &e) == 0;
    ValueText(c.value, sizeof c.value, c.para, master, valid ? &e : nullptr, false);
    const MeasureParaRow& r = MeasureParaInfo[c.para];
    if (r.text)
      MeaPanelBands::AddText(key, r.text);
    else
      MeaPanelBands::AddText(key, r.name);
    MeaPanelBands::AddText(key, c.value);
  }
  const int row = kAllY + kAllRows[band];
  if (!allBands_->Renew(band, allBuffer_.get(), row, row + kGlyphRows)) return;
  for (const Cell& c : cells) {
    Name(*this, row, c.end - NameWidth(*this, c.para), c.para, colour);
    DrawString(row, c.end, c.value, kMeaValueColour, DRAW_CURRENT);
  }
}

void _measure_draw::DrawUserDef() {
  MeaFontScope font(kMeaPanelFont);
  const int master = Master();
  const int colour = Colour(master);
  Panel(kMeaPicUserDef, kPickX, kPickY);
  Title(*this, kPickTitleY, kPickTitleX, Mea_UserDefTitle, "User defined");
  const int cursor = TaskMeasure.GetUserDefSelPos();
  for (int k = 0; k < kMeaParas; ++k) {
    const int row = kPickY + kPickRows[k / kGridColumns];
    const int cell = kPickX + kPickCols[k % kGridColumns];
    const int col = cell + kPickCentre - NameWidth(*this, k) / 2;
    Name(*this, row, col, k, kMeaValueColour);
    if (TaskMeasure.FindUserDef(k, master) >= 0) DrawString(row, col - kMarkGap, "*", colour, DRAW_CURRENT);
    if (k == cursor) DrawRect(row - 4, cell, kCellWidth, kCellHeight, colour, DRAW_CURRENT);
  }
  if (cursor >= 0 && cursor < kMeaParas) {
    Name(*this, kInfoNameY, kInfoX, cursor, colour);
    DrawPictrue(kIconY, kIconX, cursor, DRAW_CURRENT);
    if (const uint16_t* text2 = MeasureParaInfo[cursor].text2)
      DrawLanguageTxt(kInfoTextY, kInfoX, text2, kInfoWidth, kMeaValueColour, DRAW_CURRENT);
  }
  Merge();
}
