/*
 * Opens the XDG desktop portal's FileChooser dialog over a private session-bus connection and
 * turns its answer into local paths. portal_pick derives the request object path it expects from a
 * random token, subscribes to Response signals on that path, and only then calls OpenFile. If the
 * reply names a different path, it follows that one too. It then pumps the connection until a
 * matching Response arrives and hands it to uris_of_response, which keeps only the URIs
 * path_from_file_uri accepts. Connection and Message own the libdbus handles and release them when
 * they leave scope, so every early return frees them.
 */
#include "system/desktop_portal.hpp"

#include <dbus/dbus.h>

#include <random>
#include <string>

#include <fmt/format.h>

namespace glint::desktop {

namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";

class Connection {
public:
    // A private connection, so closing it in the destructor touches no shared one; any error
    // leaves connection_ null and portal_pick returns nothing. With exit-on-disconnect off, a
    // dropped bus ends the wait loop instead of the process.
    Connection() {
        DBusError error;
        dbus_error_init(&error);
        connection_ = dbus_bus_get_private(DBUS_BUS_SESSION, &error);
        dbus_error_free(&error);
        if (connection_) dbus_connection_set_exit_on_disconnect(connection_, FALSE);
    }
    ~Connection() {
        if (connection_) {
            dbus_connection_close(connection_);
            dbus_connection_unref(connection_);
        }
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    DBusConnection* get() const { return connection_; }

private:
    DBusConnection* connection_ = nullptr;
};

// Drops its one message reference when it leaves scope, so each return path in portal_pick frees
// both the call and the reply.
struct Message {
    DBusMessage* message = nullptr;
    ~Message() {
        if (message) dbus_message_unref(message);
    }
};

// Appends one {sv} entry to an a{sv} dict: the key as a string, then a variant of the given basic
// type. The signature is that one type code, for example "b" for DBUS_TYPE_BOOLEAN. `value` points
// at the value, and for a string that means a pointer to the const char*, as
// dbus_message_iter_append_basic expects.
void append_option(DBusMessageIter& dict, const char* key, int type, const void* value) {
    const char signature[2] = {static_cast<char>(type), '\0'};
    DBusMessageIter entry, variant;
    dbus_message_iter_open_container(&dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
    dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, static_cast<const void*>(&key));
    dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, signature, &variant);
    dbus_message_iter_append_basic(&variant, type, value);
    dbus_message_iter_close_container(&entry, &variant);
    dbus_message_iter_close_container(&dict, &entry);
}

// The request object the portal will answer on: derived from our unique bus
// name and a token of our choosing.
std::string request_path(DBusConnection* connection, const std::string& token) {
    // For example, the unique name ":1.42" and the token "glintpost7" give
    // "/org/freedesktop/portal/desktop/request/1_42/glintpost7".
    std::string sender = dbus_bus_get_unique_name(connection);
    if (!sender.empty() && sender.front() == ':') sender.erase(0, 1);
    for (char& c : sender) {
        if (c == '.') c = '_';
    }
    return fmt::format("{}/request/{}/{}", kPortalPath, sender, token);
}

// The "uris" of a Response signal's results.
std::vector<std::filesystem::path> uris_of_response(DBusMessage* signal) {
    std::vector<std::filesystem::path> paths;
    DBusMessageIter args;
    // A Response carries (u response, a{sv} results), and only response 0 is a choice. Any other
    // code, a malformed signal or an unreadable code gives an empty list, the same as a cancel;
    // `response` starts at 1 so a failed read never counts as success.
    if (!dbus_message_iter_init(signal, &args) || dbus_message_iter_get_arg_type(&args) != DBUS_TYPE_UINT32) {
        return paths;
    }
    dbus_uint32_t response = 1;
    dbus_message_iter_get_basic(&args, &response);
    if (response != 0 || !dbus_message_iter_next(&args) || dbus_message_iter_get_arg_type(&args) != DBUS_TYPE_ARRAY) {
        return paths;
    }
    DBusMessageIter dict;
    dbus_message_iter_recurse(&args, &dict);
    for (; dbus_message_iter_get_arg_type(&dict) == DBUS_TYPE_DICT_ENTRY; dbus_message_iter_next(&dict)) {
        DBusMessageIter entry, variant, list;
        dbus_message_iter_recurse(&dict, &entry);
        // Entries whose key is not a string, is not "uris", or whose value is not a variant
        // holding an array are skipped; string URIs that path_from_file_uri rejects are dropped.
        if (dbus_message_iter_get_arg_type(&entry) != DBUS_TYPE_STRING) continue;
        const char* key = nullptr;
        dbus_message_iter_get_basic(&entry, static_cast<void*>(&key));
        if (std::string_view(key) != "uris" || !dbus_message_iter_next(&entry)) continue;
        if (dbus_message_iter_get_arg_type(&entry) != DBUS_TYPE_VARIANT) continue;
        dbus_message_iter_recurse(&entry, &variant);
        if (dbus_message_iter_get_arg_type(&variant) != DBUS_TYPE_ARRAY) continue;
        dbus_message_iter_recurse(&variant, &list);
        for (; dbus_message_iter_get_arg_type(&list) == DBUS_TYPE_STRING; dbus_message_iter_next(&list)) {
            const char* uri = nullptr;
            dbus_message_iter_get_basic(&list, static_cast<void*>(&uri));
            if (auto path = path_from_file_uri(uri)) paths.push_back(std::move(*path));
        }
    }
    return paths;
}

// The value of one hex digit in either case, or -1 for anything else, which makes
// path_from_file_uri reject the whole URI.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::optional<std::filesystem::path> path_from_file_uri(std::string_view uri) {
    constexpr std::string_view scheme = "file://";
    if (!uri.starts_with(scheme)) return std::nullopt;
    uri.remove_prefix(scheme.size());
    if (uri.empty() || uri.front() != '/') return std::nullopt;  // another host
    std::string path;
    for (std::size_t i = 0; i < uri.size(); ++i) {
        if (uri[i] == '%') {
            // Two digits must follow the '%': "/a%2" ends one short and is refused, and "/a%20b"
            // decodes to "/a b".
            if (i + 2 >= uri.size()) return std::nullopt;
            const int high = hex_value(uri[i + 1]), low = hex_value(uri[i + 2]);
            if (high < 0 || low < 0) return std::nullopt;
            const char byte = static_cast<char>(high * 16 + low);
            // A decoded NUL byte is refused, since no path can hold one.
            if (byte == '\0') return std::nullopt;
            path += byte;
            i += 2;
        } else {
            path += uri[i];
        }
    }
    return std::filesystem::path(path);
}

std::optional<std::vector<std::filesystem::path>> portal_pick(PortalDialog dialog) {
    Connection connection;
    if (!connection.get()) return std::nullopt;

    // A fresh random token per call gives a distinct request path, so a Response to some other
    // request does not match.
    std::random_device random;
    const std::string token = fmt::format("glintpost{}", random());
    const std::string path = request_path(connection.get(), token);
    const std::string match =
        fmt::format("type='signal',interface='org.freedesktop.portal.Request',member='Response',path='{}'", path);
    DBusError error;
    dbus_error_init(&error);
    // The match is added before the call is sent, so a Response that comes quickly is not missed.
    dbus_bus_add_match(connection.get(), match.c_str(), &error);
    if (dbus_error_is_set(&error)) {
        dbus_error_free(&error);
        return std::nullopt;
    }

    Message call{
        dbus_message_new_method_call(kPortalName, kPortalPath, "org.freedesktop.portal.FileChooser", "OpenFile")};
    if (!call.message) return std::nullopt;
    const char* parent_window = "";
    const char* title = "";
    DBusMessageIter args, options;
    dbus_message_iter_init_append(call.message, &args);
    dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, static_cast<const void*>(&parent_window));
    dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, static_cast<const void*>(&title));
    dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{sv}", &options);
    const char* token_text = token.c_str();
    // Files asks for multiple selection and Folder for a directory chooser; the other flag is
    // false in each case.
    const dbus_bool_t multiple = dialog == PortalDialog::Files;
    const dbus_bool_t directory = dialog == PortalDialog::Folder;
    append_option(options, "handle_token", DBUS_TYPE_STRING, static_cast<const void*>(&token_text));
    append_option(options, "multiple", DBUS_TYPE_BOOLEAN, &multiple);
    append_option(options, "directory", DBUS_TYPE_BOOLEAN, &directory);
    dbus_message_iter_close_container(&args, &options);

    // Blocks for up to 10000 ms, but only for the method's reply, which names the request handle;
    // the user's choice comes later as a signal.
    Message reply{dbus_connection_send_with_reply_and_block(connection.get(), call.message, 10000, &error)};
    if (!reply.message) {
        dbus_error_free(&error);
        return std::nullopt;  // no portal on this bus
    }

    // Older portals choose their own request path; follow the one they name.
    std::string answer_path = path;
    const char* named = nullptr;
    // The reply's object path, when it can be read; otherwise the derived path is kept. Any error
    // this call sets is freed just after.
    if (dbus_message_get_args(reply.message, &error, DBUS_TYPE_OBJECT_PATH, &named, DBUS_TYPE_INVALID) && named &&
        answer_path != named) {
        answer_path = named;
        const std::string named_match = fmt::format(
            "type='signal',interface='org.freedesktop.portal.Request',member='Response',path='{}'", answer_path);
        // An error here is not checked; the loop below still filters signals by answer_path.
        dbus_bus_add_match(connection.get(), named_match.c_str(), nullptr);
    }
    dbus_error_free(&error);

    // The dialog is modal to the user; wait for its answer while the bus lives.
    while (dbus_connection_read_write(connection.get(), 500)) {
        while (DBusMessage* raw = dbus_connection_pop_message(connection.get())) {
            // Each popped message is wrapped so it is released whether or not it matches; the
            // matching one is parsed before its wrapper is destroyed on return.
            Message message{raw};
            if (dbus_message_is_signal(raw, "org.freedesktop.portal.Request", "Response") &&
                dbus_message_has_path(raw, answer_path.c_str())) {
                return uris_of_response(raw);
            }
        }
    }
    return std::vector<std::filesystem::path>{};
}

}  // namespace glint::desktop
