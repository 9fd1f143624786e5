// The screen picture server: every message on websocket port 9002 is answered
// with one JPEG of the screen as it is shown at that moment.
#include <turbojpeg.h>

#include <cstdio>
#include <vector>

#include "platform/thread.h"
#include "remote/web/web_control.h"
#include "remote/web/web_jpeg_bands.h"
#include "remote/ws/ws_server.h"

namespace {
constexpr int kWidth = 800, kHeight = 480;
constexpr int kPitch = kWidth * 4;

WSServerState_* picServer = nullptr;

// The server thread's copy of the shown page, brought up to date a row at a
// time, and the picture made of it a band at a time: a screen shown again
// unchanged (stopped, or a steady signal) is sent the same picture, and a
// change encodes only the bands it touched.
struct LastPicture {
  std::vector<uint32_t> page = std::vector<uint32_t>(size_t(kWidth) * kHeight);
  uint64_t serial = 0;  // of the page copied; 0: none
  JpegBands bands;
  JpegPicture jpeg;
};

// The picture of the shown page (empty when it could not be made); false
// when there is no page.
bool ScreenPicture(JpegPicture* out) {
  thread_local LastPicture c;
  const WebControlHooks* h = GetWebControlHooks();
  WebScreenRows changed;
  if (!h || !h->screen || !h->screen(c.page.data(), &c.serial, &changed)) return false;
  if (changed.any() || !c.jpeg.size()) c.jpeg = c.bands.Encode(c.page.data(), changed);
  *out = c.jpeg;
  return true;
}

int OnOpen(WSPipeOut_*, WSClient_* client) { return client ? 0 : -1; }
int OnClose(WSPipeOut_*, WSClient_*) { return 0; }

int OnMessage(WSPipeOut_*, WSClient_* client) {
  if (!client) return -1;
  JpegPicture jpeg;
  if (!ScreenPicture(&jpeg)) return -1;
  if (client->status != 0) return -1;  // busy or going: this picture is dropped
  return ws_send_data(client, WS_OPCODE_BIN, reinterpret_cast<const char*>(jpeg.data()), jpeg.size());
}

void* PicServerThreadFunc(void*) {
  picServer = ws_init("0.0.0.0", "9002");
  picServer->onopen = OnOpen;
  picServer->onclose = OnClose;
  picServer->onmessage = OnMessage;
  picServer->onlisten = [](WSServerState_* server) { NoteWebServerListening(WebServerKind::kPictures, server); };
  if (ws_start(picServer) < 0) std::printf("PicServer: the picture server could not run\n");
  ws_stop(picServer);
  picServer = nullptr;
  return nullptr;
}

// One compressor per thread, made on first use and kept, with the buffer it
// encodes into: as large as any picture of the screen can be, so the library
// never allocates or grows it.
struct Compressor {
  tjhandle handle = tjInitCompress();
  unsigned long capacity = tjBufSize(kWidth, kHeight, TJSAMP_420);
  unsigned char* buffer = tjAlloc(int(capacity));
  ~Compressor() {
    if (handle) tjDestroy(handle);
    tjFree(buffer);
  }
};
}  // namespace

JpegPicture bmp_to_jpeg(const uint32_t* page) {
  thread_local Compressor c;
  if (!page || !c.handle || !c.buffer) return {};
  unsigned char* out = c.buffer;
  unsigned long size = c.capacity;
  // 0x00RRGGBB words are the bytes B, G, R, 0 in memory.
  if (tjCompress2(c.handle, reinterpret_cast<const unsigned char*>(page), kWidth, kPitch, kHeight, TJPF_BGRX, &out,
                  &size, TJSAMP_420, kWebJpegQuality, TJFLAG_NOREALLOC) != 0 ||
      out != c.buffer)
    return {};
  return {c.buffer, size_t(size)};
}

int PicServerStart() { return plat::StartThread("PicServer", PicServerThreadFunc, nullptr); }
