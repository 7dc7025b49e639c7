import { describe, expect, it, vi } from "vitest";
import { installNativeDouble } from "../../../test/nativeDouble";

async function load(native: boolean) {
  const double = native ? installNativeDouble({ window: "workspace" }) : undefined;
  vi.resetModules();
  (await import("../../i18n/language")).setLanguage("de");
  return { double, commands: await import("./aiCommands") };
}

describe("AI command wrappers", () => {
  it("have no provider outside the desktop program", async () => {
    const { commands } = await load(false);
    await expect(commands.readAiStatus()).resolves.toEqual({ providers: [] });
    await expect(commands.setAiKey("openai", "k")).rejects.toThrow(
      "Die KI lässt sich in der Desktop-App verbinden.",
    );
    await expect(commands.testAiProvider("openai")).rejects.toThrow(
      "Die KI lässt sich in der Desktop-App verbinden.",
    );
  });

  it("read the status, store keys and list models through the native side", async () => {
    const { double, commands } = await load(true);
    const status = {
      configured: false,
      provider: "GLM Coding Plan",
      model: "glm-5.3",
      providers: [{ id: "openai", label: "OpenAI", configured: true, local: false }],
    };
    double!.reply("ai_status", status).reply("set_ai_key", status);
    double!.reply("test_ai_provider", { models: ["gpt-5.5", 7, "gpt-5.9"] });

    await expect(commands.readAiStatus()).resolves.toEqual({ providers: status.providers });
    await expect(commands.setAiKey("openai", null)).resolves.toEqual({
      providers: status.providers,
    });
    expect(double!.callsOf("set_ai_key")[0]!.args).toEqual({ provider: "openai", key: null });
    await expect(commands.testAiProvider("openai")).resolves.toEqual(["gpt-5.5", "gpt-5.9"]);

    const rejected = { code: "AI_KEY_REJECTED", message: "Der Schlüssel wurde abgelehnt." };
    double!.fail("test_ai_provider", rejected);
    await expect(commands.testAiProvider("openai")).rejects.toEqual(rejected);
  });
});
