#include "platform/qt/engine_translation.h"

namespace tovra::qt {

ResourceType resource_type(QWebEngineUrlRequestInfo::ResourceType type) {
  using Info = QWebEngineUrlRequestInfo;
  switch (type) {
    case Info::ResourceTypeMainFrame:
    case Info::ResourceTypeNavigationPreloadMainFrame: return ResourceType::kDocument;
    case Info::ResourceTypeSubFrame:
    case Info::ResourceTypeNavigationPreloadSubFrame: return ResourceType::kSubFrame;
    case Info::ResourceTypeStylesheet: return ResourceType::kStylesheet;
    case Info::ResourceTypeScript: return ResourceType::kScript;
    case Info::ResourceTypeImage:
    case Info::ResourceTypeFavicon: return ResourceType::kImage;
    case Info::ResourceTypeFontResource: return ResourceType::kFont;
    case Info::ResourceTypeMedia: return ResourceType::kMedia;
    case Info::ResourceTypeXhr: return ResourceType::kXhr;
    case Info::ResourceTypePing: return ResourceType::kPing;
    case Info::ResourceTypeWebSocket: return ResourceType::kWebsocket;
    default: return ResourceType::kOther;
  }
}

NavigationError navigation_error(int net_error) {
  switch (net_error) {
    case -200: return NavigationError::kCertNameMismatch;   // ERR_CERT_COMMON_NAME_INVALID
    case -201: return NavigationError::kCertExpired;        // ERR_CERT_DATE_INVALID
    case -117: return NavigationError::kClientCertRefused;  // ERR_BAD_SSL_CLIENT_AUTH_CERT
    case -206: return NavigationError::kCertRevoked;        // ERR_CERT_REVOKED
    case -103: return NavigationError::kConnectionAborted;  // ERR_CONNECTION_ABORTED
    case -101: return NavigationError::kConnectionReset;    // ERR_CONNECTION_RESET
    case -102:                                              // ERR_CONNECTION_REFUSED
    case -104: return NavigationError::kCannotConnect;      // ERR_CONNECTION_FAILED
    default:
      // The other certificate errors (authority, contents, weak key, ...).
      if (net_error <= -202 && net_error >= -299) return NavigationError::kCertInvalid;
      return NavigationError::kOther;
  }
}

std::vector<PermissionKind> permission_kinds(QWebEnginePage::Feature feature) {
  switch (feature) {
    case QWebEnginePage::Notifications: return {PermissionKind::kNotifications};
    case QWebEnginePage::Geolocation: return {PermissionKind::kGeolocation};
    case QWebEnginePage::MediaAudioCapture: return {PermissionKind::kMicrophone};
    case QWebEnginePage::MediaVideoCapture: return {PermissionKind::kCamera};
    case QWebEnginePage::MediaAudioVideoCapture: return {PermissionKind::kCamera, PermissionKind::kMicrophone};
    case QWebEnginePage::MouseLock: return {PermissionKind::kPointerLock};
    // The screen with or without its sound: one question, "share your screen".
    case QWebEnginePage::DesktopVideoCapture:
    case QWebEnginePage::DesktopAudioVideoCapture: return {PermissionKind::kScreenCapture};
    default: return {PermissionKind::kUnknown};
  }
}

}  // namespace tovra::qt
