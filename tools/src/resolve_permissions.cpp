// Build-time generator: resolves the capability files into the per-command tables that the
// program tests every command message against, and writes them as constant C++ data.
//
// Inputs: the list of the application's commands (each gets "allow-" and "deny-" permissions
// named after it), the command sets that the command channel serves itself, the ordered list
// of enabled capabilities, and one file per capability. Any inconsistency (an unknown
// permission, a capability that is missing, defined twice, or not enabled, a remote
// capability) stops the build, so a mistake can never widen what a page may do.
//
// Usage: tavro-resolve-permissions --app-commands <json> --framework <json> --enabled <json>
//          --out <cpp> <capability.json>...

#include <algorithm>
#include <exception>
#include <iostream>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "generated_source.hpp"

using nlohmann::json;
using tavro::tools::cpp_string_literal;

namespace {

struct Permission {
  std::string identifier;
  std::vector<std::string> allow;
  std::vector<std::string> deny;
};

struct Manifest {
  std::string name;
  std::vector<Permission> permissions;
};

struct Capability {
  std::string identifier;
  std::vector<std::string> windows;
  std::vector<std::string> webviews;
  std::vector<std::string> permissions;
};

struct Grant {
  std::size_t capability;  // index into the enabled capabilities
};

[[noreturn]] void fail(const std::string& message) { throw std::runtime_error(message); }

json read_json(const std::string& file) {
  try {
    return json::parse(tavro::tools::read_file(file));
  } catch (const json::exception& error) {
    fail(file + ": " + error.what());
  }
}

std::string hyphenated(std::string name) {
  std::replace(name.begin(), name.end(), '_', '-');
  return name;
}

std::vector<std::string> string_list(const json& value, const std::string& where) {
  if (!value.is_array()) fail(where + " must be a list of texts");
  std::vector<std::string> out;
  for (const auto& item : value) {
    if (!item.is_string()) fail(where + " must be a list of texts");
    out.push_back(item.get<std::string>());
  }
  return out;
}

Manifest app_manifest(const std::string& file) {
  const json doc = read_json(file);
  Manifest manifest{"__app-acl__", {}};
  std::set<std::string> seen;
  for (const auto& command : string_list(doc.at("commands"), file + " commands")) {
    if (!seen.insert(command).second) fail(file + ": command listed twice: " + command);
    manifest.permissions.push_back({"allow-" + hyphenated(command), {command}, {}});
    manifest.permissions.push_back({"deny-" + hyphenated(command), {}, {command}});
  }
  return manifest;
}

std::vector<Manifest> framework_manifests(const std::string& file) {
  const json doc = read_json(file);
  std::vector<Manifest> manifests;
  for (const auto& [set, commands] : doc.at("sets").items()) {
    Manifest manifest{set, {}};
    for (const auto& command : string_list(commands, file + " " + set)) {
      const auto bar = command.find('|');
      if (!command.starts_with("plugin:") || bar == std::string::npos) {
        fail(file + ": not a framework command name: " + command);
      }
      const std::string short_name = hyphenated(command.substr(bar + 1));
      manifest.permissions.push_back({set + ":allow-" + short_name, {command}, {}});
      manifest.permissions.push_back({set + ":deny-" + short_name, {}, {command}});
    }
    manifests.push_back(std::move(manifest));
  }
  return manifests;
}

Capability read_capability(const std::string& file) {
  const json doc = read_json(file);
  static const std::set<std::string> known = {"identifier", "description", "windows",
                                              "webviews",   "local",       "permissions"};
  for (const auto& [key, value] : doc.items()) {
    if (key == "remote") fail(file + ": capabilities for remote pages are not supported");
    if (!known.contains(key)) fail(file + ": unknown key " + key);
  }
  Capability capability;
  capability.identifier = doc.at("identifier").get<std::string>();
  capability.windows = string_list(doc.at("windows"), file + " windows");
  if (doc.contains("webviews"))
    capability.webviews = string_list(doc["webviews"], file + " webviews");
  if (doc.value("local", true) != true) fail(file + ": a capability must apply to local pages");
  capability.permissions = string_list(doc.at("permissions"), file + " permissions");
  if (capability.windows.empty() && capability.webviews.empty()) {
    fail(file + ": a capability must name windows or web views");
  }
  return capability;
}

std::string array_of_views(const std::string& name, const std::vector<std::string>& values) {
  std::string out = "constexpr std::array<std::string_view, " + std::to_string(values.size()) +
                    "> " + name + "{{";
  for (const auto& v : values) out += cpp_string_literal(v) + ", ";
  out += "}};\n";
  return out;
}

std::string generate(const std::vector<Manifest>& manifests,
                     const std::vector<Capability>& capabilities,
                     const std::map<std::string, std::vector<Grant>>& allowed,
                     const std::map<std::string, std::vector<Grant>>& denied) {
  std::string out =
      "// Generated by tavro-resolve-permissions. Do not edit.\n"
      "#include <array>\n"
      "#include \"context/permission_data.hpp\"\n\n"
      "namespace tavro::context::generated {\n"
      "namespace {\n\n";

  std::vector<std::string> enabled;
  for (std::size_t i = 0; i < capabilities.size(); ++i) {
    out += array_of_views("kWindows" + std::to_string(i), capabilities[i].windows);
    out += array_of_views("kWebviews" + std::to_string(i), capabilities[i].webviews);
    enabled.push_back(capabilities[i].identifier);
  }
  out += array_of_views("kEnabled", enabled);

  auto emit_map = [&out](const std::string& name,
                         const std::map<std::string, std::vector<Grant>>& map) {
    std::size_t n = 0;
    std::string table =
        "constexpr std::array<CommandGrants, " + std::to_string(map.size()) + "> " + name + "{{";
    // std::map orders its keys byte-wise, as the lookup's binary search expects.
    for (const auto& [command, grants] : map) {
      const std::string entries = name + "Entries" + std::to_string(n++);
      out += "constexpr std::array<GrantEntry, " + std::to_string(grants.size()) + "> " + entries +
             "{{";
      for (const auto& grant : grants) {
        out += "{ExecutionContext::kLocal, kWindows" + std::to_string(grant.capability) +
               ", kWebviews" + std::to_string(grant.capability) + "}, ";
      }
      out += "}};\n";
      table += "\n    {" + cpp_string_literal(command) + ", " + entries + "},";
    }
    out += table + "\n}};\n";
  };
  emit_map("kAllowed", allowed);
  emit_map("kDenied", denied);

  std::string manifest_table = "constexpr std::array<PermissionManifest, " +
                               std::to_string(manifests.size()) + "> kManifests{{";
  std::size_t p = 0;
  for (std::size_t m = 0; m < manifests.size(); ++m) {
    std::string defs = "constexpr std::array<PermissionDef, " +
                       std::to_string(manifests[m].permissions.size()) + "> kPermissions" +
                       std::to_string(m) + "{{";
    for (const auto& permission : manifests[m].permissions) {
      const std::string allow = "kAllow" + std::to_string(p);
      const std::string deny = "kDeny" + std::to_string(p++);
      out += array_of_views(allow, permission.allow);
      out += array_of_views(deny, permission.deny);
      defs +=
          "\n    {" + cpp_string_literal(permission.identifier) + ", " + allow + ", " + deny + "},";
    }
    out += defs + "\n}};\n";
    manifest_table += "\n    {" + cpp_string_literal(manifests[m].name) + ", kPermissions" +
                      std::to_string(m) + "},";
  }
  out += manifest_table + "\n}};\n";

  out +=
      "\n}  // namespace\n\n"
      "PermissionData permission_data() { return {kManifests, kAllowed, kDenied, kEnabled}; }\n\n"
      "}  // namespace tavro::context::generated\n";
  return out;
}

int run(int argc, char** argv) {
  std::string app_commands, framework, enabled_file, out;
  std::vector<std::string> capability_files;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) fail("missing value after " + arg);
      return argv[++i];
    };
    if (arg == "--app-commands") {
      app_commands = value();
    } else if (arg == "--framework") {
      framework = value();
    } else if (arg == "--enabled") {
      enabled_file = value();
    } else if (arg == "--out") {
      out = value();
    } else if (arg.starts_with("--")) {
      fail("unknown argument " + arg);
    } else {
      capability_files.push_back(arg);
    }
  }
  if (app_commands.empty() || framework.empty() || enabled_file.empty() || out.empty()) {
    fail("--app-commands, --framework, --enabled and --out are required");
  }

  std::vector<Manifest> manifests{app_manifest(app_commands)};
  for (auto& manifest : framework_manifests(framework)) manifests.push_back(std::move(manifest));
  std::map<std::string, const Permission*> permissions;
  for (const auto& manifest : manifests) {
    for (const auto& permission : manifest.permissions) {
      if (!permissions.emplace(permission.identifier, &permission).second) {
        fail("permission defined twice: " + permission.identifier);
      }
    }
  }

  std::map<std::string, Capability> defined;
  for (const auto& file : capability_files) {
    Capability capability = read_capability(file);
    const std::string id = capability.identifier;
    if (!defined.emplace(id, std::move(capability)).second) fail("capability defined twice: " + id);
  }

  const auto enabled = string_list(read_json(enabled_file).at("enabled"), enabled_file);
  std::vector<Capability> capabilities;
  for (const auto& id : enabled) {
    auto it = defined.find(id);
    if (it == defined.end()) fail("enabled capability has no file: " + id);
    capabilities.push_back(std::move(it->second));
    defined.erase(it);
  }
  if (!defined.empty()) fail("capability is defined but not enabled: " + defined.begin()->first);

  std::map<std::string, std::vector<Grant>> allowed, denied;
  for (std::size_t c = 0; c < capabilities.size(); ++c) {
    std::set<std::string> seen;
    for (const auto& id : capabilities[c].permissions) {
      if (!seen.insert(id).second) fail(capabilities[c].identifier + " lists twice: " + id);
      auto it = permissions.find(id);
      if (it == permissions.end()) fail(capabilities[c].identifier + ": unknown permission " + id);
      for (const auto& command : it->second->allow) allowed[command].push_back({c});
      for (const auto& command : it->second->deny) denied[command].push_back({c});
    }
  }

  tavro::tools::write_if_changed(out, generate(manifests, capabilities, allowed, denied));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::exception& error) {
    std::cerr << "tavro-resolve-permissions: " << error.what() << "\n";
    return 1;
  }
}
