// The document-start script of our own pages: the bridge (page_bridge.js, carried as text) called
// with this process's settings.
#include <nlohmann/json.hpp>

#include "platform/bulk_transfers.hpp"
#include "platform/graphics_renderer.hpp"
#include "platform/page_bridge_js.hpp"
#include "platform/page_channel.hpp"

namespace tavro::platform {

std::string page_bridge_script(std::string_view deliver_key, RendererKind renderer,
                               std::string_view sender_key) {
  // The ordered form keeps the keys in the page's settings text in the order set here.
  nlohmann::ordered_json settings;
  settings["deliverKey"] = std::string(deliver_key);
  settings["bulkThreshold"] = kBulkThreshold;
  settings["bulkMessageRequest"] = std::string(kBulkMessageRequest);
  settings["bulkBodyHeader"] = std::string(kBulkBodyHeader);
  // The sender key becomes the value the bridge puts in the kBulkBodyHeader mark of its posts.
  settings["bulkBodyBytes"] = std::string(sender_key);
  settings["bulkBodyRefusal"] = std::string(kBulkBodyRefusal);
  const auto kind = renderer_kind_text(renderer);
  // An empty renderer text becomes JSON null, which the page reads as unknown.
  settings["renderer"] =
      kind.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(std::string(kind));
  std::string script(kPageBridgeJs);
  // The settings object follows in parentheses, so the bridge text is called with it:
  // bridge({"deliverKey":...});
  script += "(";
  script += settings.dump();
  script += ");\n";
  return script;
}

}  // namespace tavro::platform
