import { describe, expect, it } from "vitest";
import { installNativeDouble, type WindowLabel } from "./nativeDouble";

describe("the native test double's permission table", () => {
  it.each<[WindowLabel, string, string]>([
    ["bar", "plugin:window|minimize", "admitted"],
    ["workspace", "plugin:window|minimize", "admitted"],
    ["bar", "plugin:event|emit", "Command plugin:event|emit not allowed by ACL"],
    ["bar", "plugin:dialog|open", "Command plugin:dialog|open not allowed by ACL"],
    ["bar", "read_cloud_bootstrap", "Command read_cloud_bootstrap not allowed by ACL"],
    ["bar", "report_avatar_state", "Command report_avatar_state not allowed by ACL"],
    ["bar", "open_log_folder", "Command open_log_folder not allowed by ACL"],
    ["bar", "updater_install", "Command updater_install not allowed by ACL"],
    ["workspace", "capture_dropped_window", "Command capture_dropped_window not allowed by ACL"],
    ["bar", "capture_dropped_window", "Command capture_dropped_window not found"],
    ["workspace", "App_info", "Command App_info not allowed by ACL"],
  ])("%s sending %s: %s", async (window, command, expected) => {
    const native = installNativeDouble({ window });
    native.handle("plugin:window|minimize", () => null);
    const outcome = await native.channel.invoke(command, {}).then(
      () => "admitted",
      (reason: unknown) => reason,
    );
    expect(outcome).toBe(expected);
  });

  it("logs every call with its outcome and runs scripted outcomes in order", async () => {
    const native = installNativeDouble();
    native.fail("configure", { code: "NATIVE_STATE", message: "m" }).reply("configure", "ok");
    await expect(native.channel.invoke("configure", { a: 1 })).rejects.toEqual({
      code: "NATIVE_STATE",
      message: "m",
    });
    await expect(native.channel.invoke("configure", { a: 2 })).resolves.toBe("ok");
    expect(native.callsOf("configure").map((call) => [call.args, call.outcome.kind])).toEqual([
      [{ a: 1 }, "rejected"],
      [{ a: 2 }, "resolved"],
    ]);
  });
});
