// One frame of the screen: the static page on a redraw request, then the
// composed page (static page, wave area, overlays, message, menu), then the LCD.
#include "core/input/mouse.h"
#include "core/messages/msg.h"
#include "core/messages/settings_lock.h"
#include "core/state/sys_run_info.h"
#include "core/state/task_manage.h"
#include "platform/clock.h"
#include "ui/screen/qel_draw.h"

namespace {
constexpr int64_t kWaveFrameUs = 500000;  // a wave frame at least every half second
constexpr int kMousePointerGlyph = 0;
constexpr int kMousePointerColour = 0xC8C8AF;
}  // namespace

void qel_draw::DrawParaRefresh() {
  const _SysRunInfoOp& run = Shown();
  const _SysRunInfo& info = ShownInfo();
  para_.chStatus = int16_t(run.GetChStatus());
  para_.timeBaseType = int16_t(run.GetTimeBaseType());
  para_.displayFormat = int16_t(run.GetDiplayFormat());
  para_.graticule = int16_t(run.GetDiplayGraticule());
  para_.alternateTrig = info.alternateTrig;
  para_.independent = int16_t(run.IsIndependTimeBase());
  para_.split = int16_t(run.GetIndependTimeBaseSplit());
  para_.cursorOn = int16_t(run.IsCursorEnable());
  para_.mathType = int16_t(run.GetMathType());
  para_.fftMode = para_.mathType == 1 && MathOn() ? int16_t(info.fft.screen) : 0;
  para_.fftColumns = int16_t(info.fft.columns);
  para_.fftLayout = para_.fftMode == 2;
  para_.temperatureShown = int16_t(run.IsTemperatureOnOff());
  para_.transparent = int16_t(run.GetTransparent());
  para_.recordToVideo = int16_t(run.GetRecord2VideoStatus());
  para_.factoryMode = int16_t(run.GetFactoryMode());
}

bool qel_draw::MenuOnScreen() const { return Shown().IsMenuStatus() && !para_.recordToVideo; }

bool qel_draw::TakeFrameSettings(bool* refresh) {
  SettingsLock settings;
  plat::WallTime(&frameSec_, &frameUsec_);
  *refresh = SysRunStatus.IsDrawRefresh();
  const bool full = *refresh || SysRunStatus.GetTimeBaseAdjFlag() == 1;
  // Cleared before the page is drawn, so that a request made meanwhile is kept.
  if (full) SysRunStatus.ClearDrawRefresh();
  SysRunStatus.CopyRecord(shown_.get());
  if (full) DrawParaRefresh();
  return full;
}

void qel_draw::ExpireMenu() {
  // A change: made under the settings lock, on the menu as it is now (a
  // command may have hidden it since the frame started).
  SettingsLock settings;
  if (!SysRunStatus.IsMenuStatus() || !SysRunStatus.IsMenuTimeOver()) return;
  SysRunStatus.MenuOnOff();
  // A list does not outlive the menu it belongs to: hidden, it would still
  // take the knob and the push.
  if (Menu* m = menu_) m->MenuPopDisable();
}

int qel_draw::MainDisplay() {
  if (halted_) return 0;
  bool refresh = false;
  if (TakeFrameSettings(&refresh)) FullRedraw();

  // Without a redraw request or new data a frame waits for its half second,
  // measured on the whole monotonic time since the last composed frame.
  const int64_t now = plat::MonoUs();
  const bool workStep = workRefresh_.exchange(false);
  if (!refresh && !waveAreaRefresh_ && !workStep && framed_ && now - lastFrameUs_ < kWaveFrameUs) return 0;
  lastFrameUs_ = now;
  framed_ = true;

  Compose();
  if (halted_) return 1;
  waveAreaRefresh_ = 0;
  if (now < workUntilUs_) DrawWorkBar(workRow_, workCol_);  // another thread's progress
  if (displayType_ != 1) UpdateLcd();
  return 1;
}

int64_t qel_draw::NextIdleFrameUs() const {
  return framed_ && !halted_ ? lastFrameUs_ + kWaveFrameUs : 0;
}

void qel_draw::FullRedraw() {
  ClearDisplayMemory(DRAW_STATIC);
  DrawPictrue(ElementPos[0].row, ElementPos[0].column, 0, DRAW_STATIC);
  DrawPictrue(ElementPos[2].row, ElementPos[2].column, 2, DRAW_STATIC);
  statusText_[0] = 0;

  if (para_.timeBaseType)
    DrawGridFrameZoom();
  else if (para_.displayFormat == 0)
    DrawGridFrameYT(1);
  else
    DrawGridFrameXY(para_.displayFormat);

  if (Shown().GetUsbInsertStatus()) DrawPictrue(450, 676, 115, DRAW_STATIC);
  if (Shown().GetNetInsertStatus()) DrawPictrue(450, 699, 116, DRAW_STATIC);
  DisplayTime();

  static const int kActiveMark[6] = {4, 5, 6, 7, 0, 8};
  const int active = Shown().GetActivCh();
  if (active >= 0 && active < 6) {
    const ElementPosRow& at = ElementPos[kActiveMark[active]];
    DrawPictrue(at.row, at.column, kActiveMark[active], DRAW_STATIC);
  }

  ArrowProcess();
  DisplayTimeBase();
  DisplayPreTrig();
  DisplayTrigger();
  DisplayChInfo();
  DisplayWaveIndicator();

  currentTask_ = TaskManage.GetTaskCurrId();
  task* current = TaskManage.FindTaskbyId(currentTask_);
  menu_ = current ? &current->TaskMenu : nullptr;
  DrawQelMenu(currentTask_, menu_);
}

void qel_draw::Compose() {
  menuThisFrame_ = MenuOnScreen();
  tabThisFrame_ = TitleTabNow(currentTask_, short(Shown().IsMenuStatus()), menu_);
  frameMark_ = para_.timeBaseType == 1 ? ZoomMarkNow() : ZoomMark{};
  PlanRaster();
  gridPlan_ = PlanGrid();
  StaticPageToNormalPage();  // the wave area's rows with it: no second copy of them

  DrawWaveArea();
  KeepFrameRaster();
  if (MathOn()) DisplayChArrow();
  DrawGrid();

  DisplayTriggerCursor();
  DrawAcqStatus(Shown());
  DisplayYOffset();
  if (Shown().IsCymometerEnable() && !para_.recordToVideo && para_.fftMode != 2) DrawFreqResult();

  // The zoom marks before the tasks' boxes and panels, which lie over them.
  if (frameMark_.left >= 0) DrawZoomIndicator();
  TaskManage.RunTaskDisplay();

  if (para_.temperatureShown) DrawTemperature();

  // A message is shown for 5 s, then cleared without being drawn again.
  if (QelMsg.GetMessageID() >= 0 && !QelMsg.ExpireMessage()) {
    msginfo info;
    if (QelMsg.GetMessage(&info) >= 0) {
      DrawMessage(&info);
      if (halted_) return;
    }
  }

  DrawTopMenuTitle(tabThisFrame_);
  if (menuThisFrame_) {
    ExpireMenu();
    CopyMenuBuffToTFTBuff();
    DrawQelMenuPop(currentTask_, menu_);
  }

  if (MouseOp.MosueDevStatus() == 1) {
    int row = 0, column = 0;
    MouseOp.GetMousePos(&row, &column);
    DrawIco(row, column, kMousePointerGlyph, kMousePointerColour, DRAW_CURRENT);
  }

  // Read each frame: the mode is restored while the modules register, after
  // the first page was drawn.
  para_.factoryMode = int16_t(Shown().GetFactoryMode());
  if (para_.factoryMode) {
    if (Font* f = GetUserFontPointer()) f->SetCurrFont(2);
    DrawString(430, 578, para_.factoryMode == 1 ? "Single Board" : "Produ Line", 0x01F801, DRAW_CURRENT);
  }
}
