#include "platform/qt/engine_translation.h"

namespace tovra::qt {

std::optional<int> web_error_status(int net_error) {
  switch (net_error) {
    case -200: return 1;  // ERR_CERT_COMMON_NAME_INVALID
    case -201: return 2;  // ERR_CERT_DATE_INVALID
    case -117: return 3;  // ERR_BAD_SSL_CLIENT_AUTH_CERT
    case -206: return 4;  // ERR_CERT_REVOKED
    case -103: return 9;  // ERR_CONNECTION_ABORTED
    case -101: return 10;  // ERR_CONNECTION_RESET
    case -102:             // ERR_CONNECTION_REFUSED
    case -104: return 12;  // ERR_CONNECTION_FAILED
    default:
      // The other certificate errors (authority, contents, weak key, ...).
      if (net_error <= -202 && net_error >= -299) return 5;
      return std::nullopt;
  }
}

int web_resource_context(int t) {
  switch (t) {
    case 0: return 1;     // main frame: document
    case 1: return 100;   // frame or iframe
    case 2: return 2;     // stylesheet
    case 3: return 6;     // script
    case 4: return 3;     // image
    case 5: return 5;     // font
    case 8: return 4;     // media
    case 12: return 3;    // favicon: an image
    case 13: return 7;    // XMLHttpRequest and fetch
    case 14: return 14;   // ping
    case 19: return 1;    // navigation preload of a main frame
    case 20: return 100;  // ... of a sub-frame
    case 254: return 11;  // websocket
    default: return 0;
  }
}

}  // namespace tovra::qt
