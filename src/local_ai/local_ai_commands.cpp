/*
 * Implements the AI page commands on top of the keychain, the provider table and the run registry
 * in NativeState. Key and status commands work on the keychain and reply with build_ai_status;
 * without a keychain they use a stub or the same checks ending in KEYCHAIN_UNAVAILABLE.
 * start_local_ai reads and checks every argument, reads the provider key on the blocking pool,
 * registers the request id and only then spawns run_ai_turn; cancel_local_ai only signals a
 * registered turn. test_ai_provider lists a provider's models, from a fixed list for the built-in
 * one.
 */
#include "local_ai/local_ai_commands.hpp"

#include <exception>
#include <memory>
#include <utility>

#include "lib/native_state.hpp"
#include "local_ai/agent_message_reader.hpp"
#include "local_ai/ai_errors.hpp"
#include "local_ai/ai_keys.hpp"
#include "local_ai/model_list.hpp"
#include "local_ai/provider_test.hpp"
#include "local_ai/turn_arguments.hpp"
#include "local_ai/turn_runner.hpp"
#include "tavro/common/keychain.hpp"

namespace tavro::local_ai {
namespace {

// The one refusal used wherever the keychain is missing or stubbed.
NativeError keychain_unavailable() {
  return native_error("KEYCHAIN_UNAVAILABLE",
                      "Der geschützte System-Schlüsselspeicher ist nicht verfügbar. Inhalte "
                      "werden nicht unverschlüsselt gespeichert.");
}

// The strict record readers' own refusal text becomes the argument rejection's reason.
template <class T>
app::ReadResult<T> as_arg(Result<T> read) {
  // A failed read keeps only its message; its code is not part of the rejection.
  if (!read) return app::ReadError{std::move(read).error().message};
  return std::move(read).value();
}

app::ReadResult<std::vector<AgentMessage>> read_messages_arg(const nlohmann::json& value) {
  return as_arg(read_agent_messages(value));
}

app::ReadResult<std::vector<ToolSpec>> read_tools_arg(const nlohmann::json& value) {
  return as_arg(read_tool_specs(value));
}

// Blocking keychain work of a task, on the blocking pool.
template <class Fn>
auto on_blocking_pool(app::App& app, Fn work) -> std::invoke_result_t<Fn> {
  try {
    // Blocks until the pool has run the work; any exception from scheduling or from the work
    // becomes the native state error record, which must convert to the work's result type.
    return app.runtime().run_blocking(std::move(work)).get();
  } catch (...) {
    return native_state_error_record();
  }
}

Result<std::optional<SecretText>> read_provider_key(app::App& app,
                                                    const providers::AiProvider& provider) {
  // A missing keychain state is reported as KEYCHAIN_UNAVAILABLE, not as a missing key.
  Keychain* keychain = app.state<Keychain>();
  if (keychain == nullptr) return keychain_unavailable();
  return read_ai_key(*keychain, provider.keychain_account);
}

}  // namespace

app::CommandOutcome ai_status(app::CommandCall& call) {
  Keychain* keychain = call.app().state<Keychain>();
  if (keychain == nullptr) {
    // Without a keychain no key can be read: every keyed provider shows as not configured.
    class NoKeychain final : public Keychain {
     public:
      Result<std::optional<SecretText>> read(const KeychainEntry&) override {
        return keychain_unavailable();
      }
      Status store(const KeychainEntry&, std::string_view) override {
        return keychain_unavailable();
      }
      Result<KeychainRemoval> remove(const KeychainEntry&) override {
        return keychain_unavailable();
      }
    } none;
    return platform::Json(build_ai_status(none));
  }
  return platform::Json(build_ai_status(*keychain));
}

app::CommandOutcome set_ai_key(app::CommandCall& call) {
  // Each optional read gives a result whose value is itself optional: a failed read rejects the
  // call, an absent argument becomes nullopt below.
  auto provider = call.args().optional<std::string>("provider");
  if (!provider) return std::move(provider).rejection();
  auto key = call.args().optional<std::string>("key");
  if (!key) return std::move(key).rejection();

  // The views point into provider and key, which live until the command returns.
  const std::optional<std::string_view> provider_id =
      *provider ? std::optional<std::string_view>(**provider) : std::nullopt;
  const std::optional<std::string_view> key_text =
      *key ? std::optional<std::string_view>(**key) : std::nullopt;

  Keychain* keychain = call.app().state<Keychain>();
  Status changed = [&]() -> Status {
    if (keychain != nullptr) return local_ai::set_ai_key(*keychain, provider_id, key_text);
    // Same order of checks as with a keychain: provider first, then whether it takes a key.
    Result<const providers::AiProvider*> row = providers::find_ai_provider(provider_id);
    if (!row) return std::move(row).error();
    if (!(*row)->keychain_account) {
      return native_error("AI_KEY_NOT_NEEDED",
                          "Dieser Dienst läuft auf deinem Computer und braucht keinen Schlüssel.");
    }
    return keychain_unavailable();
  }();
  // Without a keychain every branch above returns an error, so past this line keychain is never
  // null.
  if (!changed) return std::move(changed).error();

  nlohmann::ordered_json status = build_ai_status(*keychain);
  try {
    // The event carries the same record the command returns.
    call.app().platform().emit_to_all(std::string(kAiStatusEvent), status.dump());
  } catch (...) {
    // The change is made; a status event that cannot be sent is not a failure.
  }
  return platform::Json(std::move(status));
}

app::CommandOutcome start_local_ai(app::CommandCall& call) {
  const app::CommandArgs& args = call.args();
  // The first bad argument rejects the call before any check or side effect.
  LocalAiArguments arguments;
  {
    auto request_id = args.required<std::string>("requestId");
    if (!request_id) return std::move(request_id).rejection();
    arguments.request_id = std::move(*request_id);
    auto system = args.optional<std::string>("system");
    if (!system) return std::move(system).rejection();
    arguments.system = std::move(*system);
    auto input = args.optional<std::string>("input");
    if (!input) return std::move(input).rejection();
    arguments.input = std::move(*input);
    auto messages = args.optional("messages", read_messages_arg);
    if (!messages) return std::move(messages).rejection();
    arguments.messages = std::move(*messages);
    auto tools = args.optional("tools", read_tools_arg);
    if (!tools) return std::move(tools).rejection();
    arguments.tools = std::move(*tools);
    auto provider = args.optional<std::string>("provider");
    if (!provider) return std::move(provider).rejection();
    arguments.provider = std::move(*provider);
    auto model = args.required<std::string>("model");
    if (!model) return std::move(model).rejection();
    arguments.model = std::move(*model);
    auto effort = args.required<std::string>("effort");
    if (!effort) return std::move(effort).rejection();
    arguments.effort = std::move(*effort);
    auto max_tokens = args.required<std::uint32_t>("maxTokens");
    if (!max_tokens) return std::move(max_tokens).rejection();
    arguments.max_tokens = *max_tokens;
    auto tool_choice = args.optional<std::string>("toolChoice");
    if (!tool_choice) return std::move(tool_choice).rejection();
    arguments.tool_choice = std::move(*tool_choice);
  }

  Result<AiTurnInput> input = check_local_ai_arguments(std::move(arguments));
  if (!input) return std::move(input).error();

  app::App& app = call.app();
  AiTurnJob job;
  // The key is read before the turn is registered, so a missing or unreadable key leaves the
  // registry untouched; providers needing no key skip the keychain.
  if (needs_provider_key(*input->provider)) {
    const providers::AiProvider& provider = *input->provider;
    Result<std::optional<SecretText>> key =
        on_blocking_pool(app, [&app, &provider] { return read_provider_key(app, provider); });
    if (!key) return std::move(key).error();
    if (!*key) return errors::not_configured();
    job.key = std::move(*key);
  }
  job.input = std::move(*input);

  auto* native = app.state<app::NativeState>();
  if (native == nullptr) return native_state_error_record();
  {
    // The inner scope releases the registry lock before the turn is spawned.
    Result<StateGuard<app::RunRegistry>> registry = native_state_error(native->run_registry);
    if (!registry) return std::move(registry).error();
    // A full registry or a request id already present is refused, so one id never stands for two
    // turns.
    if ((*registry)->size() >= app::kMaxRuns || (*registry)->contains(job.input.request_id)) {
      return native_error("TASK_RUNNING", "Tavro arbeitet schon an einer Aufgabe.");
    }
    (*registry)->emplace(job.input.request_id, job.handle);
  }

  // The turn waits on the network for minutes: it runs on the blocking pool, which grows.
  auto shared_job = std::make_shared<AiTurnJob>(std::move(job));
  try {
    // The shared pointer, captured by value, keeps the job alive past this frame; the task moves
    // it into run_ai_turn.
    app.runtime().spawn_blocking([&app, shared_job] { run_ai_turn(app, std::move(*shared_job)); });
  } catch (...) {
    // Not started: the entry must not block two slots forever.
    if (auto registry = native->run_registry.lock())
      (*registry)->erase(shared_job->input.request_id);
    return native_state_error_record();
  }
  return platform::Json(nullptr);
}

app::CommandOutcome cancel_local_ai(app::CommandCall& call) {
  auto request_id = call.args().required<std::string>("requestId");
  if (!request_id) return std::move(request_id).rejection();
  auto* native = call.app().state<app::NativeState>();
  if (native == nullptr) return native_state_error_record();
  Result<StateGuard<app::RunRegistry>> registry = native_state_error(native->run_registry);
  if (!registry) return std::move(registry).error();
  // A request id not in the registry is ignored; the reply is null either way.
  if (auto entry = (*registry)->find(*request_id); entry != (*registry)->end()) {
    entry->second.cancel();
  }
  return platform::Json(nullptr);
}

app::CommandOutcome test_ai_provider(app::CommandCall& call) {
  auto provider_id = call.args().required<std::string>("provider");
  if (!provider_id) return std::move(provider_id).rejection();
  Result<const providers::AiProvider*> row = providers::find_ai_provider(*provider_id);
  if (!row) return std::move(row).error();
  const providers::AiProvider& provider = **row;
  // The built-in provider answers from its fixed list, with no network request and no key.
  if (provider.api_kind == providers::ApiKind::kBuiltIn) {
    return platform::Json(model_list_reply(fixed_model_list(provider)));
  }

  app::App& app = call.app();
  Result<std::vector<std::string>> models =
      on_blocking_pool(app, [&app, &provider]() -> Result<std::vector<std::string>> {
        std::optional<SecretText> key;
        // Local providers are probed without a key; any other provider needs a stored one, and its
        // absence is the not-configured error before any request.
        if (!provider.local) {
          Result<std::optional<SecretText>> stored = read_provider_key(app, provider);
          if (!stored) return std::move(stored).error();
          if (!*stored) return errors::not_configured();
          key = std::move(*stored);
        }
        return probe_ai_provider(provider, key);
      });
  if (!models) return std::move(models).error();
  return platform::Json(model_list_reply(*models));
}

}  // namespace tavro::local_ai
