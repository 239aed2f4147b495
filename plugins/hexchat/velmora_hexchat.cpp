// The HexChat plugin file: HexChat's entry points around HexchatLink. Load it with
// /load /path/to/velmora.so, or put it in HexChat's addons folder.
#include "plugins/hexchat/hexchat_adapter.h"

#include <memory>

namespace {

std::unique_ptr<plugins::HexchatLink> plugin_link;

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int hexchat_plugin_init(hexchat_plugin* plugin_handle,
                                                               char** plugin_name,
                                                               char** plugin_desc,
                                                               char** plugin_version, char*) {
    static char name[] = "velmora";
    static char desc[] = "Serves the Velmora chat link to Rodir Edozaz";
    static char version[] = "1.0";
    *plugin_name = name;
    *plugin_desc = desc;
    *plugin_version = version;
    plugin_link = std::make_unique<plugins::HexchatLink>(plugin_handle);
    plugin_link->Start();
    return 1;
}

__attribute__((visibility("default"))) int hexchat_plugin_deinit() {
    plugin_link.reset();  // closes the programs' connections and removes the socket
    return 1;
}

}  // extern "C"
