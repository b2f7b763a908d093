// A client of the desktop's secret store through libsecret's own search, as a browser asks
// for its key: every match, unlocked when need be, with the secrets loaded by libsecret.
//   libsecret-search NAME VALUE...           prints "secret BYTES" for each item whose secret
//                                            it has
//   libsecret-search --async NAME VALUE...   the same through the asynchronous search on a main
//                                            loop, as a program with a window calls it, and
//                                            before each secret the item's "label TEXT" and
//                                            its "attribute NAME VALUE" lines, sorted
#include <libsecret/secret.h>

#include <cstdio>
#include <cstring>

namespace {

struct AsyncSearch {
    GMainLoop* loop = nullptr;
    GList* items = nullptr;
    GError* error = nullptr;
};

void searched(GObject*, GAsyncResult* result, gpointer data) {
    auto* search = static_cast<AsyncSearch*>(data);
    search->items = secret_service_search_finish(nullptr, result, &search->error);
    g_main_loop_quit(search->loop);
}

void printDescription(SecretItem* item) {
    gchar* label = secret_item_get_label(item);
    std::printf("label %s\n", label);
    g_free(label);
    GHashTable* attributes = secret_item_get_attributes(item);
    GList* names =
        g_list_sort(g_hash_table_get_keys(attributes), reinterpret_cast<GCompareFunc>(std::strcmp));
    for (GList* name = names; name != nullptr; name = name->next) {
        std::printf("attribute %s %s\n", static_cast<const char*>(name->data),
                    static_cast<const char*>(g_hash_table_lookup(attributes, name->data)));
    }
    g_list_free(names);
    g_hash_table_unref(attributes);
}

}  // namespace

int main(int argc, char** argv) {
    const bool async = argc > 1 && std::strcmp(argv[1], "--async") == 0;
    GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
    for (int i = async ? 2 : 1; i + 1 < argc; i += 2) {
        g_hash_table_insert(attributes, argv[i], argv[i + 1]);
    }
    GError* error = nullptr;
    const auto flags = static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK |
                                                      SECRET_SEARCH_LOAD_SECRETS);
    GList* items = nullptr;
    if (async) {
        AsyncSearch search{g_main_loop_new(nullptr, FALSE), nullptr, nullptr};
        secret_service_search(nullptr, nullptr, attributes, flags, nullptr, searched, &search);
        g_main_loop_run(search.loop);
        g_main_loop_unref(search.loop);
        items = search.items;
        error = search.error;
    } else {
        items = secret_service_search_sync(nullptr, nullptr, attributes, flags, nullptr, &error);
    }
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
        if (async) {
            printDescription(SECRET_ITEM(item->data));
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
