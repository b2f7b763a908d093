// A client of the desktop's secret store through libsecret's own search, as a browser asks
// for its key: every match, unlocked when need be, with the secrets loaded by libsecret.
//   libsecret-search NAME VALUE...   prints "secret BYTES" for each item whose secret it has
#include <libsecret/secret.h>

#include <cstdio>

int main(int argc, char** argv) {
    GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
    for (int i = 1; i + 1 < argc; i += 2) {
        g_hash_table_insert(attributes, argv[i], argv[i + 1]);
    }
    GError* error = nullptr;
    const auto flags = static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK |
                                                      SECRET_SEARCH_LOAD_SECRETS);
    GList* items = secret_service_search_sync(nullptr, nullptr, attributes, flags, nullptr, &error);
    g_hash_table_unref(attributes);
    if (error != nullptr) {
        std::fprintf(stderr, "%s\n", error->message);
        g_error_free(error);
        return 1;
    }
    int shown = 0;
    for (GList* item = items; item != nullptr; item = item->next) {
        SecretValue* value = secret_item_get_secret(SECRET_ITEM(item->data));
        if (value == nullptr) {
            continue;
        }
        gsize length = 0;
        const gchar* bytes = secret_value_get(value, &length);
        std::printf("secret %.*s\n", static_cast<int>(length), bytes);
        secret_value_unref(value);
        ++shown;
    }
    g_list_free_full(items, g_object_unref);
    return shown > 0 ? 0 : 2;
}
