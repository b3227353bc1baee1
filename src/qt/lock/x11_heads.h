// The monitors' places as the server's Xinerama extension lists them. Qt knows the
// monitors RandR tells; a server that tells its heads through Xinerama only (a nested
// server, an older driver) has more of them there, and each gets its slideshow too.
#pragma once
#include <sys/uio.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <QGuiApplication>
#include <QRect>
#include <cstdlib>
#include <vector>

namespace bf::qt {

inline std::vector<QRect> XineramaHeads(xcb_connection_t* c) {
  std::vector<QRect> heads;
  if (!c) return heads;
  static xcb_extension_t xinerama{"XINERAMA", 0};
  const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xinerama);
  if (!ext || !ext->present) return heads;
  // QueryScreens: the request's header alone (xcb puts in the opcodes and length).
  uint32_t request = 0;
  iovec parts[3];
  parts[2].iov_base = &request;
  parts[2].iov_len = sizeof request;
  static const xcb_protocol_request_t kQueryScreens{1, &xinerama, 5, 0};
  const unsigned sequence = xcb_send_request(c, 0, parts + 2, &kQueryScreens);
  xcb_generic_error_t* error = nullptr;
  auto* reply = static_cast<uint8_t*>(xcb_wait_for_reply(c, sequence, &error));
  std::free(error);
  if (!reply) return heads;
  const auto* r = reinterpret_cast<const xcb_generic_reply_t*>(reply);
  uint32_t number = 0;
  __builtin_memcpy(&number, reply + 8, 4);
  // Each head: x, y (16 bits, signed), width, height; as many as the reply holds.
  const size_t room = (size_t(r->length) * 4) / 8;
  for (uint32_t i = 0; i < number && i < room && i < 64; ++i) {
    int16_t x, y;
    uint16_t w, h;
    const uint8_t* at = reply + 32 + i * 8;
    __builtin_memcpy(&x, at, 2);
    __builtin_memcpy(&y, at + 2, 2);
    __builtin_memcpy(&w, at + 4, 2);
    __builtin_memcpy(&h, at + 6, 2);
    heads.emplace_back(x, y, w, h);
  }
  std::free(reply);
  return heads;
}

// The same on Qt's own connection.
inline std::vector<QRect> XineramaHeads() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return XineramaHeads(x11 ? x11->connection() : nullptr);
}

}  // namespace bf::qt
