/*
 * Decides whether a command message from a given window, web view and page origin may run, using
 * the allow and deny grant tables of the permission data. A matching deny entry refuses the
 * command before any allow entry is looked at; otherwise the allow entries that match are
 * returned. An entry matches only for a local context on the application's own origin, and only
 * when its window or web view patterns match the label.
 */
#include "lib/permissions.hpp"

#include <fnmatch.h>

#include <string>

#include "platform/app_origin.hpp"

namespace tavro::app {

namespace {

bool any_pattern_matches(std::span<const std::string_view> patterns, std::string_view label) {
  const std::string subject(label);
  for (auto pattern : patterns) {
    // With flags 0, fnmatch reads the pattern as a shell glob, so "*" also spans "/"; it returns 0
    // on a match.
    if (fnmatch(std::string(pattern).c_str(), subject.c_str(), 0) == 0) return true;
  }
  return false;
}

bool entry_matches(const context::GrantEntry& entry, std::string_view window_label,
                   std::string_view webview_label, std::string_view origin) {
  // Entries of any other context never match, so a page from another origin gets no grants and
  // passes no deny entry.
  const bool context_matches =
      entry.context == context::ExecutionContext::kLocal && is_local_origin(origin);
  return context_matches && (any_pattern_matches(entry.windows, window_label) ||
                             any_pattern_matches(entry.webviews, webview_label));
}

}  // namespace

bool is_local_origin(std::string_view origin) { return origin == platform::kAppOrigin; }

std::optional<std::vector<context::GrantEntry>> check_command_permission(
    const context::PermissionData& permissions, std::string_view command,
    std::string_view window_label, std::string_view webview_label, std::string_view origin) {
  if (const auto* denied = context::find_grants(permissions.denied, command)) {
    for (const auto& entry : denied->entries) {
      if (entry_matches(entry, window_label, webview_label, origin)) return std::nullopt;
    }
  }
  const auto* allowed = context::find_grants(permissions.allowed, command);
  if (allowed == nullptr) return std::nullopt;
  std::vector<context::GrantEntry> kept;
  for (const auto& entry : allowed->entries) {
    if (entry_matches(entry, window_label, webview_label, origin)) kept.push_back(entry);
  }
  // Gives nothing rather than an empty list, so a result that holds a value always holds at least
  // one entry.
  if (kept.empty()) return std::nullopt;
  return kept;
}

bool is_permission_controlled(const context::PermissionData& permissions,
                              std::string_view command) {
  // Every name with this prefix counts as controlled, listed in a table or not.
  if (command.starts_with("plugin:")) return true;
  if (context::find_grants(permissions.allowed, command) != nullptr) return true;
  if (context::find_grants(permissions.denied, command) != nullptr) return true;
  // A name that only a manifest's allow or deny list names is still controlled, though no grant
  // table lists it.
  for (const auto& manifest : permissions.manifests) {
    for (const auto& permission : manifest.permissions) {
      for (auto name : permission.allow) {
        if (name == command) return true;
      }
      for (auto name : permission.deny) {
        if (name == command) return true;
      }
    }
  }
  return false;
}

}  // namespace tavro::app
