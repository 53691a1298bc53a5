#include "platform/qt/shell_hooks.h"

namespace tovra::qt {

bool is_fallback_failure(int net_error) {
  switch (net_error) {
    case -101:  // ERR_CONNECTION_RESET
    case -102:  // ERR_CONNECTION_REFUSED
    case -103:  // ERR_CONNECTION_ABORTED
    case -104:  // ERR_CONNECTION_FAILED
    case -117:  // ERR_BAD_SSL_CLIENT_AUTH_CERT
      return true;
    default:
      // -200..-299: the certificate errors (name, date, authority, revoked, invalid, ...).
      return net_error <= -200 && net_error >= -299;
  }
}

const char* request_type_text(int t) {
  switch (t) {
    case 0: return "document";        // main frame
    case 1: return "subdocument";     // frame or iframe
    case 2: return "stylesheet";
    case 3: return "script";
    case 4: return "image";
    case 5: return "font";
    case 7: return "object";
    case 8: return "media";
    case 12: return "image";          // favicon
    case 13: return "xmlhttprequest";
    case 14: return "ping";
    case 254: return "websocket";
    default: return "other";
  }
}

}  // namespace tovra::qt
