/*
 * Seals small pieces of data under a master secret of this user and opens them again. Sealing
 * takes the secret from the key file if there is one, else from a running Secret Service, and
 * creates one when neither has it, trying the service before the file. Opening gathers the secrets
 * from both places and tries them in turn, so a blob still opens after the preferred place has
 * changed. Both operations hold the same mutex, and failures come back as an empty result. Without
 * libsecret, stubs stand in for the service and the file alone is used.
 */
#include "platform/linux/key_protector_linux.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/crypto.h"
#include "core/files.h"

#ifdef TOVRA_HAVE_LIBSECRET
#include <libsecret/secret.h>
#endif

namespace tovra::linux_platform {
namespace {

// First byte of each blob; unprotect refuses a blob that starts with another value.
constexpr char kBlobVersion = 1;
// Exact length required of a master secret: service entries of another length are skipped, and a
// key file of another length is unusable.
constexpr std::size_t kSecretBytes = 32;

#ifdef TOVRA_HAVE_LIBSECRET

// How long we wait for the bus to say whether a Secret Service is running.
constexpr int kBusTimeoutMs = 1000;

const SecretSchema* master_schema() {
  static const SecretSchema schema = [] {
    SecretSchema s{};
    s.name = "org.tovra.VaultMasterKey";
    s.flags = SECRET_SCHEMA_NONE;
    s.attributes[0] = {"format", SECRET_SCHEMA_ATTRIBUTE_STRING};
    return s;
  }();
  return &schema;
}

// The Secret Service, only when it is already running on a session bus we
// know of. Never autolaunches a bus or activates a keyring daemon, so a
// headless run falls back to the file at once and no unlock prompt appears.
SecretService* running_service() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (!address || !*address) {
    // With no address set, GLib would try the socket in the runtime folder and then launch a bus,
    // so the search ends here unless that socket exists.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat st {};
    if (!runtime || !*runtime ||
        ::stat(files::join(runtime, "bus").c_str(), &st) != 0 || !S_ISSOCK(st.st_mode))
      return nullptr;
  }
  GError* err = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &err);
  if (!bus) {
    g_clear_error(&err);
    return nullptr;
  }
  // The bus itself answers NameHasOwner, so the question does not start the service.
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "NameHasOwner", g_variant_new("(s)", "org.freedesktop.secrets"), G_VARIANT_TYPE("(b)"),
      G_DBUS_CALL_FLAGS_NO_AUTO_START, kBusTimeoutMs, nullptr, &err);
  g_object_unref(bus);
  if (!reply) {
    g_clear_error(&err);
    return nullptr;
  }
  gboolean owned = FALSE;
  g_variant_get(reply, "(b)", &owned);
  g_variant_unref(reply);
  if (!owned) return nullptr;
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &err);
  g_clear_error(&err);
  return service;
}

GHashTable* master_attributes() {
  // Searching and storing share these attributes; if they differed, a stored secret would not be
  // found again.
  return secret_attributes_build(master_schema(), "format", "1", nullptr);
}

// Every unlocked master secret stored for this user.
std::vector<std::string> service_lookup(SecretService* service) {
  std::vector<std::string> out;
  GHashTable* attrs = master_attributes();
  GError* err = nullptr;
  // The flags ask for all matches with their secrets but not for unlocking, so locked items can
  // appear in the list and are skipped below.
  GList* items = secret_service_search_sync(
      service, master_schema(), attrs,
      static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS), nullptr,
      &err);
  g_clear_error(&err);
  for (GList* l = items; l != nullptr; l = l->next) {
    auto* item = static_cast<SecretItem*>(l->data);
    if (secret_item_get_locked(item)) continue;
    SecretValue* value = secret_item_get_secret(item);
    if (!value) continue;
    gsize len = 0;
    const gchar* text = secret_value_get(value, &len);
    auto bytes = crypto::from_hex(std::string_view(text, len));
    // Secrets are stored as hex text, 64 digits for 32 bytes. Text that does not decode to that
    // length is passed over.
    if (bytes && bytes->size() == kSecretBytes) out.push_back(std::move(*bytes));
    secret_value_unref(value);
  }
  g_list_free_full(items, g_object_unref);
  g_hash_table_unref(attrs);
  return out;
}

// Stores into the default collection only when it is unlocked already.
bool service_store(SecretService* service, const std::string& secret) {
  GError* err = nullptr;
  SecretCollection* collection = secret_collection_for_alias_sync(
      service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &err);
  g_clear_error(&err);
  if (!collection) return false;
  bool ok = false;
  if (!secret_collection_get_locked(collection)) {
    const std::string hex = crypto::to_hex(secret);
    SecretValue* value = secret_value_new(hex.c_str(), static_cast<gssize>(hex.size()),
                                          "text/plain");
    GHashTable* attrs = master_attributes();
    ok = secret_service_store_sync(service, master_schema(), attrs,
                                   g_dbus_proxy_get_object_path(G_DBUS_PROXY(collection)),
                                   "Tovra vault master key", value, nullptr, &err);
    g_clear_error(&err);
    g_hash_table_unref(attrs);
    secret_value_unref(value);
  }
  g_object_unref(collection);
  return ok;
}

#else  // no libsecret at build time: the file is the only store

// Declared so that protect and unprotect compile unchanged without libsecret; the null service
// makes them go on to the file.
struct SecretService;
SecretService* running_service() { return nullptr; }
std::vector<std::string> service_lookup(SecretService*) { return {}; }
bool service_store(SecretService*, const std::string&) { return false; }

#endif

void release(SecretService* service) {
#ifdef TOVRA_HAVE_LIBSECRET
  if (service) g_object_unref(service);
#endif
}

// mkdir -p where every folder we create is private to the user.
bool make_private_dirs(const std::string& path) {
  // Starts at 1 to pass over a leading slash and makes a folder at each later one: "/a/b" makes
  // "/a", then "/a/b". Folders already there keep their mode.
  for (std::size_t pos = 1; pos <= path.size(); ++pos) {
    if (pos != path.size() && path[pos] != '/') continue;
    const std::string prefix = path.substr(0, pos);
    if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  struct stat st {};
  // An existing plain file also gives EEXIST above, so the end of the path is checked to be a
  // folder.
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string seal(const std::string& secret, std::string_view bytes, std::string_view entropy) {
  // A fresh nonce for each blob, since repeating one under the same secret breaks the cipher. It
  // is no secret and travels in the blob, while the entropy is not stored: the caller must pass
  // the same entropy to open it. Sealing 32 bytes gives 1 + 12 + 32 + 16 = 61.
  const std::string nonce = crypto::random_bytes(crypto::kNonceBytes);
  std::string blob(1, kBlobVersion);
  blob += nonce;
  blob += crypto::aead_seal(secret, nonce, entropy, bytes);
  return blob;
}

}  // namespace

LinuxKeyProtector::LinuxKeyProtector(std::string config_dir, SecretService secret_service)
    : config_dir_(std::move(config_dir)), secret_service_(secret_service) {}

std::string LinuxKeyProtector::default_config_dir() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && xdg[0] == '/') return xdg;  // a relative value is invalid and ignored
  const char* home = std::getenv("HOME");
  if (home && *home) return files::join(home, ".config");
  std::vector<char> buf(16384);
  struct passwd pw {};
  struct passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found &&
      found->pw_dir && *found->pw_dir)
    return files::join(found->pw_dir, ".config");
  // An empty folder makes read_file_secret report kUnusable, so protect fails instead of writing
  // to a relative path.
  return "";
}

std::string LinuxKeyProtector::master_key_path() const {
  return files::join(files::join(config_dir_, "tovra"), "master.key");
}

LinuxKeyProtector::FileState LinuxKeyProtector::read_file_secret(std::string& out) const {
  if (config_dir_.empty()) return FileState::kUnusable;
  const std::string path = master_key_path();
  struct stat st {};
  // Only a path that does not exist counts as missing and lets protect make a secret. Another
  // error, such as denied access, may hide a secret that older blobs depend on.
  if (::stat(path.c_str(), &st) != 0)
    return (errno == ENOENT || errno == ENOTDIR) ? FileState::kMissing : FileState::kUnusable;
  auto bytes = files::read(path);
  if (!bytes || bytes->size() != kSecretBytes) return FileState::kUnusable;
  out = std::move(*bytes);
  return FileState::kValid;
}

std::optional<std::string> LinuxKeyProtector::create_file_secret() const {
  const std::string dir = files::join(config_dir_, "tovra");
  if (!make_private_dirs(dir)) return std::nullopt;
  const std::string path = master_key_path();
  const std::string secret = crypto::random_bytes(kSecretBytes);
  // The secret is written to a private temporary file and linked into place,
  // so the final name never holds a partial secret and never replaces one.
  const std::string tmp = path + "." + crypto::to_hex(crypto::random_bytes(6)) + ".tmp";
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return std::nullopt;
  // A short write counts as failure, and the data is flushed before the file gets its final name,
  // so a crash should not leave that name on an incomplete secret.
  bool ok = ::write(fd, secret.data(), secret.size()) == static_cast<ssize_t>(secret.size()) &&
            ::fsync(fd) == 0;
  if (::close(fd) != 0) ok = false;
  // link fails with EEXIST when the name is taken, where rename would replace the other process's
  // secret.
  const bool linked = ok && ::link(tmp.c_str(), path.c_str()) == 0;
  // Kept before unlink can overwrite it; the race check below needs it.
  const int link_errno = errno;
  ::unlink(tmp.c_str());
  if (linked) return secret;
  if (ok && link_errno == EEXIST) {  // another process won the race: use its secret
    std::string theirs;
    if (read_file_secret(theirs) == FileState::kValid) return theirs;
  }
  return std::nullopt;
}

std::optional<std::string> LinuxKeyProtector::protect(std::string_view bytes,
                                                      std::string_view entropy) {
  std::lock_guard lock(mu_);
  std::string secret;
  const FileState file = read_file_secret(secret);
  if (file == FileState::kValid) return seal(secret, bytes, entropy);
  if (file == FileState::kUnusable) return std::nullopt;

  if (secret_service_ == SecretService::kUseIfRunning) {
    // Declared with auto because inside this class SecretService names the enum, not the service's
    // type.
    if (auto* service = running_service()) {
      auto stored = service_lookup(service);
      std::optional<std::string> chosen;
      if (!stored.empty()) {
        // Several entries may match. Sealing takes the first, and unprotect tries them all, so
        // blobs sealed under another entry still open.
        chosen = stored.front();
      } else {
        std::string fresh = crypto::random_bytes(kSecretBytes);
        // A fresh secret is used only once the service has stored it; otherwise the blob could not
        // be opened later. On failure the file is tried next.
        if (service_store(service, fresh)) chosen = std::move(fresh);
      }
      release(service);
      if (chosen) return seal(*chosen, bytes, entropy);
    }
  }
  auto created = create_file_secret();
  if (!created) return std::nullopt;
  return seal(*created, bytes, entropy);
}

std::optional<std::string> LinuxKeyProtector::unprotect(std::string_view blob,
                                                        std::string_view entropy) {
  // The size of a blob with empty content, 1 + 12 + 16 = 29 bytes; the check keeps both substr
  // calls below in range.
  constexpr std::size_t kMinBlob = 1 + crypto::kNonceBytes + crypto::kTagBytes;
  if (blob.size() < kMinBlob || blob[0] != kBlobVersion) return std::nullopt;
  const std::string_view nonce = blob.substr(1, crypto::kNonceBytes);
  const std::string_view sealed = blob.substr(1 + crypto::kNonceBytes);

  std::lock_guard lock(mu_);
  std::vector<std::string> secrets;
  std::string from_file;
  // Unlike in protect, an unusable file does not end the attempt, because the service may hold the
  // right secret.
  if (read_file_secret(from_file) == FileState::kValid) secrets.push_back(std::move(from_file));
  if (secret_service_ == SecretService::kUseIfRunning) {
    if (auto* service = running_service()) {
      for (auto& s : service_lookup(service)) secrets.push_back(std::move(s));
      release(service);
    }
  }
  for (const auto& secret : secrets) {
    // A wrong secret fails the tag check, which is how the right one is found without the blob
    // naming it.
    if (auto bytes = crypto::aead_open(secret, nonce, entropy, sealed)) return bytes;
  }
  return std::nullopt;
}

}  // namespace tovra::linux_platform
